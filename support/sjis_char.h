// Shift-JIS character codes and the character classes the classifier gives them.
#pragma once

#include <cstdint>

namespace kanvet {

// One character: lead byte * 256 + trail byte, or the single byte itself. The terminator reads as 0.
using SjisChar = std::uint16_t;

// The class of one character (strict pairing). 0..4 are the single-byte classes.
enum CharClass : int {
    AsciiLetter = 0,
    AsciiDigit = 1,
    HalfKana = 2,
    AsciiSymbol = 3,
    OtherByte = 4,
    WideLetter = 5,
    WideDigit = 6,
    Kanji = 7,
    Hiragana = 8,
    Katakana = 9,
    WideSymbol = 10,
};

}  // namespace kanvet
