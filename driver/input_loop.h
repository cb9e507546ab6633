// The check of an input's pieces in every format and encoding, and what the long options
// change in a run: the settings for the inputs after them, the configuration an input loads, and the
// exit code of a normal end.
#pragma once

#include <cstddef>
#include <string_view>

#include "check/line_check.h"
#include "driver/long_options.h"
#include "support/text_buffer.h"
#include "support/text_codec.h"
#include "support/utf8_pieces.h"

namespace kanvet {

// Every read takes at most kReadLimit - 1 bytes; a longer line arrives in pieces.
constexpr std::size_t kReadLimit = 2048;
// The bytes of the buffer a piece is read into: the piece, its terminating zero byte and the bytes
// past it that the quick UTF-8 conversion reads.
constexpr std::size_t kLineBuffer = kReadLimit + 1 + kUtf8ReadPast;

// Which configuration the inputs after --config / --no-config load.
enum class ConfigChoice { Search, File, None };

// The settings the long options have made so far; each input is checked with them as they stand.
struct LongSettings {
    OutputFormat format = OutputFormat::Report;
    InputEncoding encoding = InputEncoding::ShiftJis;
    bool exitCode = false;
    ConfigChoice config = ConfigChoice::Search;
    const char* configFile = nullptr;  // an argument of the command line, for ConfigChoice::File
    bool duplicates = false;           // a line whose entry an earlier line gave is faulty (code 10)
};

// Returns the settings in force.
LongSettings& longSettings();
// Sets every setting back to its default (at start-up).
void resetLongSettings();
// Makes UTF-8 inputs read their whole lines in stretches converted at once (on, the default until
// resetLongSettings) or every piece on its own (off): both give the same bytes.
void chooseUtf8Stretches(bool on);
// Makes the per-cent progress (-q) ask for the percentage only once the bytes read leave the span
// over which it stays the same (on, the default) or at every piece (off): both write the same
// texts at the same moments. A setting for tests: resetLongSettings leaves it as set.
void choosePercentSpans(bool on);

// Handles arg when it is a long option and returns true: settings change, --help and --version end
// the program with 0, an unknown option or a bad value ends it with the usage message and 1.
// Returns false for an argument that is no long option.
bool applyLongArgument(const char* arg);

// Returns true when the banner, the progress and the closing line end are left out for the
// current input because its format is for tools and standard error is no terminal.
bool toolFormatSilencesProgress();
// Loads the configuration the current input names: the search of the program's places, FILE after
// emptying the lists and the substitution table, or nothing after emptying them.
void loadInputConfiguration();
// Switches the report's Shift-JIS texts to UTF-8 for a UTF-8 input (off for a Shift-JIS one).
void beginInputEncoding();
// Checks the current input piece by piece to the current output in the current format and encoding,
// showing the progress of its lines when progress holds. After the first piece the byte order mark
// warning is written when it applies; under --exit-code a faulty line makes the run end with 2.
void checkInputPieces(bool progress);
// Writes the warning for a byte order mark that the input's encoding (UTF-8 when utf8) does not
// expect, when the input's first piece starts with one.
void warnByteOrderMark(std::string_view piece, bool utf8);
// Writes the timing line of -T with elapsed, where the current format puts it.
void writeTimingLine(std::string_view elapsed);
// Notes that the check did not see all of the current input (its reading ended at a 0x1A with bytes
// after it, or a line held a zero byte): under --exit-code the run then ends with 2.
void noteInputNotSeenWhole();
// Returns the exit code of a normal end: 2 when an input checked under --exit-code had a faulty line.
int normalExitCode();

// Appends the block of long options that --help writes after the help screen (Shift-JIS).
void appendLongOptionsHelp(TextBuffer& out);

}  // namespace kanvet
