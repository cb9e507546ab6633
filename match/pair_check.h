// Notation normalisation and the pair check of one reading and one notation.
#pragma once

// Returns a new text: the notation as the matcher compares it (kana/width conversion, the
// [漢字変換] map).
char* normaliseNotation(const char* notation);
// Returns true when the dash check passes and the notation matches the reading; adds errors 6 and 1.
bool checkPair(const char* reading, const char* notation);
