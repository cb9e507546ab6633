// The option flag store: the flag numbers and one byte per flag, read by every layer.
#pragma once

#include <cstdint>

namespace kanvet {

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

// The flag bytes; read through optionFlag.
extern unsigned char optionFlags[kFlagCount];

// Returns the flag's byte, 0 or 1 (0 for a number outside the table).
inline int optionFlag(int flag) { return flag >= 0 && flag < kFlagCount ? optionFlags[flag] : 0; }
// Sets a flag to 1 when value is not 0, else to 0 (a number outside the table is ignored).
void setOptionFlag(int flag, int value);
// Inverts a flag (a number outside the table is ignored).
void invertOptionFlag(int flag);
// Sets every flag to 0.
void clearOptionFlags();

}  // namespace kanvet
