// Notation normalisation and the pair check of one reading and one notation.
#pragma once

#include "match/matcher.h"
#include "report/errors.h"
#include "support/flags.h"

namespace kanvet {

// The stages of the pair check besides the matcher, one bit each. Every stage the pair check
// runs is switched on by pairStages alone, and a pair is checked in place only when none is on.
enum PairStage : unsigned {
    SubstituteStage = 1u << 0,  // the reading substitution that matchEntry runs (-Y)
    ConvertStage = 1u << 1,     // kana/width conversion of the notation (-u, unless -z folds instead)
    MapStage = 1u << 2,         // the [漢字変換] map (-L); under -Y those pairs are substitution entries
    DashStage = 1u << 3,        // the dash check (--)
    DebugStage = 1u << 4,       // the debug line (-D)
};

// Returns the stages the current flags switch on.
inline unsigned pairStages() {
    unsigned stages = 0;
    if (optionFlag(FlagSubstitute)) stages |= SubstituteStage;
    if (optionFlag(FlagConvertKana) && !optionFlag(FlagFoldCase)) stages |= ConvertStage;
    if (!optionFlag(FlagSubstitute) && optionFlag(FlagConvertOldKana)) stages |= MapStage;
    if (optionFlag(FlagCheckDashes)) stages |= DashStage;
    if (optionFlag(FlagDebug)) stages |= DebugStage;
    return stages;
}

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
inline bool pairMatchesInPlace() { return pairStages() == 0; }
// Returns true when the first variant a substitution search checks (the notation as it stands)
// goes to the matcher alone: -Y without -X and with no other stage on. A pair whose texts match
// as they stand is then passed without a search, and can be matched where it lies with
// pairPassesInPlace; only one that does not match is searched.
inline bool substitutionRootMatchesInPlace() {
    return pairStages() == SubstituteStage && optionFlag(FlagExactSubstitution) == 0;
}
// Returns true when the reading and notation stretches (without NUL) match as the pair check's
// matcher compares them; doubleByte tells that both hold only double-byte characters. Records nothing.
inline bool pairPassesInPlace(TextRange reading, TextRange notation, bool doubleByte) {
    return doubleByte ? matchDoubleByteRange(reading, notation) : matchReadingRange(reading, notation);
}
// Returns what matchEntry returns when pairMatchesInPlace holds, for stretches without NUL;
// doubleByte tells that both hold only double-byte characters. Adds error 1.
inline bool checkPairInPlace(TextRange reading, TextRange notation, bool doubleByte) {
    bool ok = pairPassesInPlace(reading, notation, doubleByte);
    if (!ok) addError(ErrorMismatch);
    return ok;
}

}  // namespace kanvet
