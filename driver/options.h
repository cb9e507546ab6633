// The option table, the twenty option flags, the options text of the report header, help and usage.
#pragma once

#include <cstdint>

// Flag numbers; each is inverted by the option named in its comment.
enum OptionFlagNumber : int {
    FlagDebug = 0,               // -D debug lines on standard output
    FlagRequireQuotes = 1,       // -W notation must be enclosed in double quotes
    FlagConvertKana = 2,         // -u kana and width conversion of the notation
    FlagCheckLength = 3,         // -s 1 to 30 characters
    FlagWriteAll = 4,            // -A copy correct lines too
    FlagSuppressErrors = 5,      // -E no fault recorded
    FlagExplain = 6,             // -M explanation lines
    FlagConvertOldKana = 7,      // -L the [漢字変換] map
    FlagStrictSymbols = 8,       // -K letters, digits, katakana, symbols are literal
    FlagJoinSpecialKanji = 9,    // -G [特殊漢字] between kanji counts as kanji
    FlagSkipChars = 10,          // -P [読み飛ばし] characters are ignored
    FlagQuiet = 11,              // -Q no banner, no progress
    FlagArabicAsKanji = 12,      // -N full-width digits count as kanji
    FlagCheckDashes = 13,        // -- use of ー and －
    FlagPercent = 15,            // -q progress in per cent
    FlagSubstitute = 16,         // -Y reading substitution
    FlagFoldCase = 17,           // -z fold before comparing
    FlagLengthOrder = 18,        // -j reading at least as long as notation
    FlagTiming = 19,             // -T time taken
    FlagExactSubstitution = 20,  // -X variants must equal the reading
};

constexpr int kFlagCount = 21;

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

// The flag bytes; read through optionFlag.
extern unsigned char gOptionFlags[kFlagCount];

// Returns the flag's byte, 0 or 1 (0 for a number outside the table).
inline int optionFlag(int flag) { return flag >= 0 && flag < kFlagCount ? gOptionFlags[flag] : 0; }
// Sets a flag directly (tests and fuzzers only; the program changes flags through applyOption).
void setOptionFlag(int flag, int value);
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
// Writes the help screen to standard error and ends the program with exit code 0.
[[noreturn]] void showHelp();
// Writes the usage message to standard error and ends the program with exit code 1.
[[noreturn]] void showUsage();
