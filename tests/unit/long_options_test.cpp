// Recognising long options and the line that names a bad one.
#include <gtest/gtest.h>

#include <string>

#include "driver/long_options.h"

using namespace kanvet;

namespace {

// What decides is the start of the argument: two hyphens and then a small letter. "--X", "--1" and
// "---x" fail at the third character, and "--Format=gnu" fails there too, although capitals are
// accepted in the value after "=". The bare "--" and the empty string have no third character to
// look at.
TEST(LongOptions, ArgumentsThatAreNoLongOptions) {
    for (const char* arg : {"--", "-", "-A", "--X", "--Format=gnu", "--1", "---x", "---", "x--y", ""})
        EXPECT_EQ(parseLongOption(arg).kind, LongOptionKind::NotLong) << arg;
}

// Every case states all four results, so an option must also leave alone what it does not set:
// "--help" still has to give Report, ShiftJis and an empty value.
TEST(LongOptions, KnownOptionsAndTheirValues) {
    struct Case {
        const char* arg;
        LongOptionKind kind;
        OutputFormat format;
        InputEncoding encoding;
        // Non-empty only for --config. The argument is split at its first "=", so "--config==x"
        // keeps the second one and gives "=x".
        const char* value;
    } cases[] = {
        {"--help", LongOptionKind::Help, OutputFormat::Report, InputEncoding::ShiftJis, ""},
        {"--version", LongOptionKind::Version, OutputFormat::Report, InputEncoding::ShiftJis, ""},
        {"--exit-code", LongOptionKind::ExitCode, OutputFormat::Report, InputEncoding::ShiftJis, ""},
        {"--no-config", LongOptionKind::NoConfig, OutputFormat::Report, InputEncoding::ShiftJis, ""},
        {"--format=report", LongOptionKind::Format, OutputFormat::Report, InputEncoding::ShiftJis, ""},
        {"--format=gnu", LongOptionKind::Format, OutputFormat::Gnu, InputEncoding::ShiftJis, ""},
        {"--format=JSON", LongOptionKind::Format, OutputFormat::Json, InputEncoding::ShiftJis, ""},
        {"--format=Clean", LongOptionKind::Format, OutputFormat::Clean, InputEncoding::ShiftJis, ""},
        {"--encoding=shift-jis", LongOptionKind::Encoding, OutputFormat::Report, InputEncoding::ShiftJis, ""},
        {"--encoding=SJIS", LongOptionKind::Encoding, OutputFormat::Report, InputEncoding::ShiftJis, ""},
        {"--encoding=cp932", LongOptionKind::Encoding, OutputFormat::Report, InputEncoding::ShiftJis, ""},
        {"--encoding=Shift_JIS", LongOptionKind::Encoding, OutputFormat::Report, InputEncoding::ShiftJis, ""},
        {"--encoding=utf-8", LongOptionKind::Encoding, OutputFormat::Report, InputEncoding::Utf8, ""},
        {"--encoding=UTF8", LongOptionKind::Encoding, OutputFormat::Report, InputEncoding::Utf8, ""},
        {"--config=my.cfg", LongOptionKind::Config, OutputFormat::Report, InputEncoding::ShiftJis, "my.cfg"},
        {"--config==x", LongOptionKind::Config, OutputFormat::Report, InputEncoding::ShiftJis, "=x"},
    };
    for (const Case& c : cases) {
        LongOption o = parseLongOption(c.arg);
        EXPECT_EQ(o.kind, c.kind) << c.arg;
        EXPECT_EQ(o.format, c.format) << c.arg;
        EXPECT_EQ(o.encoding, c.encoding) << c.arg;
        EXPECT_EQ(o.value, c.value) << c.arg;
    }
}

TEST(LongOptions, EveryValueIsTakenInCapitalsToo) {
    // Each accepted value of --format and --encoding, written in capitals, means what it means in
    // small letters: every letter is folded, the first and last of the alphabet too.
    for (const char* value : {"report", "gnu", "json", "clean"}) {
        std::string capitals = value;
        // Only a to z are shifted; hyphens, underscores and digits stay, so "shift_jis" becomes
        // "SHIFT_JIS" and "cp932" becomes "CP932".
        for (char& c : capitals) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        LongOption small = parseLongOption(std::string("--format=") + value);
        // The argument is a temporary string that is gone after this statement, so only kind and
        // format are read from the result below.
        LongOption big = parseLongOption("--format=" + capitals);
        // The kind is checked as well because equal formats alone would not show that the value in
        // capitals was accepted.
        EXPECT_EQ(big.kind, LongOptionKind::Format) << capitals;
        EXPECT_EQ(big.format, small.format) << capitals;
    }
    for (const char* value : {"shift-jis", "sjis", "cp932", "shift_jis", "utf-8", "utf8"}) {
        std::string capitals = value;
        for (char& c : capitals) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        // The spelling in small letters serves as the reference, so no expected encoding is
        // written out here. The option name itself stays in small letters in both arguments.
        LongOption small = parseLongOption(std::string("--encoding=") + value);
        LongOption big = parseLongOption("--encoding=" + capitals);
        EXPECT_EQ(big.kind, LongOptionKind::Encoding) << capitals;
        EXPECT_EQ(big.encoding, small.encoding) << capitals;
    }
}

TEST(LongOptions, ProblemLinesNameTheWholeArgument) {
    struct Case {
        const char* arg;
        // The full expected output with its newline, or null for an argument that is no long
        // option and so has no problem line.
        const char* line;
    } cases[] = {
        {"--colour", "Unknown option: --colour\n"},
        {"--colour=red", "Unknown option: --colour=red\n"},
        {"--format=xml", "Bad value: --format=xml (report, gnu, json, clean)\n"},
        {"--format", "Bad value: --format (report, gnu, json, clean)\n"},
        {"--format=", "Bad value: --format= (report, gnu, json, clean)\n"},
        {"--encoding=latin1", "Bad value: --encoding=latin1 (shift-jis, sjis, cp932, utf-8)\n"},
        {"--encoding", "Bad value: --encoding (shift-jis, sjis, cp932, utf-8)\n"},
        {"--exit-code=1", "Bad value: --exit-code=1 (takes no value)\n"},
        {"--help=", "Bad value: --help= (takes no value)\n"},
        {"--version=x", "Bad value: --version=x (takes no value)\n"},
        {"--no-config=a", "Bad value: --no-config=a (takes no value)\n"},
        {"--config", "Bad value: --config (needs =FILE)\n"},
        {"--config=", "Bad value: --config= (needs =FILE)\n"},
        {"--Help", nullptr},
    };
    for (const Case& c : cases) {
        LongOption o = parseLongOption(c.arg);
        if (c.line == nullptr) {
            EXPECT_EQ(o.kind, LongOptionKind::NotLong) << c.arg;
            continue;
        }
        // An assertion that ends the test, so appendLongOptionProblem is reached only with the two
        // kinds that describe a problem.
        ASSERT_TRUE(o.kind == LongOptionKind::Unknown || o.kind == LongOptionKind::BadValue) << c.arg;
        // A new buffer for each case, so the comparison sees one line and nothing from the case
        // before.
        TextBuffer out;
        appendLongOptionProblem(o, c.arg, out);
        EXPECT_EQ(std::string(out.view()), c.line);
    }
}

}  // namespace
