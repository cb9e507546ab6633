// The long options ("--name" and "--name=value"): recognising one argument and naming what is wrong with it.
#pragma once

#include <string_view>

#include "support/text_buffer.h"

namespace kanvet {

// What an argument asks for.
enum class LongOptionKind {
    NotLong,     // not a long option: "--" alone, "--X", "--1", "---", anything not "--" and a-z
    Help,        // --help
    Version,     // --version
    ExitCode,    // --exit-code
    Format,      // --format=FORMAT (format set)
    Encoding,    // --encoding=ENC (encoding set)
    Config,      // --config=FILE (value holds FILE)
    NoConfig,    // --no-config
    Output,      // --output=FILE (value holds FILE)
    Duplicates,  // --duplicates
    Unknown,     // an unknown name: "Unknown option: ARG"
    BadValue,    // a value the option does not take: "Bad value: ARG (HINT)"
};

// What the output receives for an input.
enum class OutputFormat { Report, Gnu, Json, Clean };
// How an input is read.
enum class InputEncoding { ShiftJis, Utf8 };

// One recognised argument.
struct LongOption {
    LongOptionKind kind = LongOptionKind::NotLong;
    OutputFormat format = OutputFormat::Report;
    InputEncoding encoding = InputEncoding::ShiftJis;
    std::string_view value;  // the FILE of --config or --output
    std::string_view hint;   // for BadValue: the text between the parentheses
};

// Returns what the argument is; every argument is looked at whole.
LongOption parseLongOption(std::string_view arg);

// Appends the line written before the usage message for an Unknown or BadValue argument:
// "Unknown option: ARG\n" or "Bad value: ARG (HINT)\n", ARG as given.
void appendLongOptionProblem(const LongOption& option, std::string_view arg, TextBuffer& out);

}  // namespace kanvet
