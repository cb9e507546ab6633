// Notation normalisation and the pair check: dash check, debug line, matcher, mismatch fault.
#include "match/pair_check.h"

#include <cstring>

#include "config/lists.h"
#include "lines/dashes.h"
#include "match/matcher.h"
#include "report/errors.h"
#include "support/flags.h"
#include "support/memory.h"
#include "support/sjis.h"
#include "support/streams.h"
#include "support/work_buffer.h"

namespace kanvet {

namespace {

// "Debug:[見出し] {%s} : [漢字] {%s} (%s)\n": reading, normalised notation, notation as given.
constexpr const char* kPairDebugFormat = "Debug:[\x8c\xa9\x8fo\x82\xb5] {%s} : [\x8a\xbf\x8e\x9a] {%s} (%s)\n";

// Returns the bytes a conversion of a text of n bytes may need.
std::size_t conversionSize(std::size_t n) { return 2 * n + 12; }

// Returns true when the notation's kana and width are converted (-u, unless -z folds instead).
bool convertsKanaWidth() { return optionFlag(FlagConvertKana) && !optionFlag(FlagFoldCase); }

// Returns true when the notation goes through the [漢字変換] map (-L). Under substitution the
// [漢字変換] pairs are substitution entries, not a character map.
bool mapsOldKana() { return !optionFlag(FlagSubstitute) && optionFlag(FlagConvertOldKana); }

// Writes the kana/width conversion of notation to dst (conversionSize bytes); returns true when
// the [漢字変換] map is to be applied as well.
bool convertNotation(char* dst, const char* notation) {
    normaliseKanaWidth(dst, notation, convertsKanaWidth());
    return mapsOldKana();
}

// Writes every character of src through the [漢字変換] map to dst (conversionSize bytes).
void mapNotation(char* dst, const char* src) {
    *dst = '\0';
    for (const char* p = src; *p != '\0';) dst = writeChar(dst, convertChar(readChar(p)));
}

// The normalised notation of the pair being checked, and the map's output: reused by every pair.
WorkBuffer convertedWork;
WorkBuffer mappedWork;

}  // namespace

char* normaliseNotation(const char* notation) {
    char* first = static_cast<char*>(checkedCalloc(conversionSize(std::strlen(notation))));
    if (!convertNotation(first, notation)) return first;
    char* mapped = static_cast<char*>(checkedCalloc(conversionSize(std::strlen(first))));
    mapNotation(mapped, first);
    freeIfSet(first);
    return mapped;
}

bool checkPair(const char* reading, const char* notation) {
    // Without conversion and map the normalised notation is the notation itself; everything
    // below only reads it, so no copy is made.
    const char* normalised = notation;
    if (convertsKanaWidth() || mapsOldKana()) {
        char* converted = reserveWork(convertedWork, conversionSize(std::strlen(notation)));
        if (convertNotation(converted, notation)) {
            char* mapped = reserveWork(mappedWork, conversionSize(std::strlen(converted)));
            mapNotation(mapped, converted);
            converted = mapped;
        }
        normalised = converted;
    }
    bool dashesOk = checkDashes(normalised);
    if (optionFlag(FlagDebug)) printStdout(kPairDebugFormat, reading, normalised, notation);
    bool matchOk = matchReading(reading, normalised);
    if (!matchOk) addError(ErrorMismatch);
    return dashesOk && matchOk;
}

bool pairMatchesInPlace() {
    return !optionFlag(FlagSubstitute) && !optionFlag(FlagDebug) && !optionFlag(FlagCheckDashes) &&
           !convertsKanaWidth() && !mapsOldKana();
}

bool checkPairInPlace(TextRange reading, TextRange notation, bool doubleByte) {
    bool ok = doubleByte ? matchDoubleByteRange(reading, notation) : matchReadingRange(reading, notation);
    if (!ok) addError(ErrorMismatch);
    return ok;
}

}  // namespace kanvet
