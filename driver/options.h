// The option table, the options text of the report header, help and usage.
#pragma once

#include <cstdint>

#include "support/flags.h"
#include "support/text_buffer.h"

namespace kanvet {

// One row of the option table.
struct OptionEntry {
    const char* text;   // "-" and a letter, or "--"
    std::uint8_t flag;  // flag number
    std::uint8_t defaultValue;
    const char* description;  // padded with blanks to 34 bytes
};

constexpr int kOptionCount = 20;
// The option table, in lookup and help order.
extern const OptionEntry kOptionTable[kOptionCount];

// Sets every row's flag to its default, in table order.
void setDefaultFlags();
// Returns the first row whose option text equals arg exactly, or nullptr.
const OptionEntry* findOption(const char* arg);
// Inverts the row's flag and appends arg and a blank to the options text.
void applyOption(const OptionEntry* row, const char* arg);
// Returns the options text for the report header.
const char* optionText();
// Sets the options text to a single blank.
void resetOptionText();
// Appends the help screen (Shift-JIS, LF ends) with the state column as the flags stand.
void appendHelpScreen(TextBuffer& out);
// Writes the help screen to standard error and ends the program with exit code 0.
[[noreturn]] void showHelp();
// Writes the usage message to standard error and ends the program with exit code 1.
[[noreturn]] void showUsage();

}  // namespace kanvet
