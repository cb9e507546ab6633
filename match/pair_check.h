// Notation normalisation and the pair check of one reading and one notation.
#pragma once

#include "match/matcher.h"

namespace kanvet {

// Returns a new text: the notation as the matcher compares it (kana/width conversion, the
// [漢字変換] map).
char* normaliseNotation(const char* notation);
// Returns true when the pair check hands the matcher another text than the notation it is given
// (a kana/width conversion or the [漢字変換] map is on).
bool notationConvertedForMatching();
// Returns true when the [漢字変換] map changes the notation before matching (which it never does under -Y).
bool notationMappedForMatching();
// Returns true when the dash check passes and the notation matches the reading; adds errors 6 and 1.
bool checkPair(const char* reading, const char* notation);
// Returns true when the pair check of a field pair runs the matcher alone on the texts as they
// are (no substitution, conversion, map, dash check or debug line), so that a pair can be
// checked where it lies with checkPairInPlace.
bool pairMatchesInPlace();
// Returns true when the first variant a substitution search checks (the notation as it stands)
// goes to the matcher alone: -Y without -X and with no other stage on. A pair whose texts match
// as they stand is then passed without a search, and can be matched where it lies with
// pairPassesInPlace; only one that does not match is searched.
bool substitutionRootMatchesInPlace();
// Returns true when the reading and notation stretches (without NUL) match as the pair check's
// matcher compares them; doubleByte tells that both hold only double-byte characters. Records nothing.
bool pairPassesInPlace(TextRange reading, TextRange notation, bool doubleByte);
// Returns what matchEntry returns when pairMatchesInPlace holds, for stretches without NUL;
// doubleByte tells that both hold only double-byte characters. Adds error 1.
bool checkPairInPlace(TextRange reading, TextRange notation, bool doubleByte);

}  // namespace kanvet
