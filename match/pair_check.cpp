// Notation normalisation and the pair check: dash check, debug line, matcher, mismatch fault.
#include "match/pair_check.h"

#include <cstring>

#include "text/lists.h"
#include "text/dashes.h"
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

// Writes the kana/width conversion of notation to dst (conversionSize bytes), a copy when the
// stages hold no conversion; returns true when the [漢字変換] map is to be applied as well.
bool convertNotation(char* dst, const char* notation, unsigned stages) {
    normaliseKanaWidth(dst, notation, (stages & ConvertStage) != 0);
    return (stages & MapStage) != 0;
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
    if (!convertNotation(first, notation, pairStages())) return first;
    char* mapped = static_cast<char*>(checkedCalloc(conversionSize(std::strlen(first))));
    mapNotation(mapped, first);
    freeIfSet(first);
    return mapped;
}

bool checkPair(const char* reading, const char* notation) {
    const unsigned stages = pairStages();
    // Without conversion and map the normalised notation is the notation itself; everything
    // below only reads it, so no copy is made.
    const char* normalised = notation;
    if ((stages & (ConvertStage | MapStage)) != 0) {
        char* converted = reserveWork(convertedWork, conversionSize(std::strlen(notation)));
        if (convertNotation(converted, notation, stages)) {
            char* mapped = reserveWork(mappedWork, conversionSize(std::strlen(converted)));
            mapNotation(mapped, converted);
            converted = mapped;
        }
        normalised = converted;
    }
    bool dashesOk = (stages & DashStage) == 0 || checkDashes(normalised);
    if ((stages & DebugStage) != 0) printStdout(kPairDebugFormat, reading, normalised, notation);
    bool matchOk = matchReading(reading, normalised);
    if (!matchOk) addError(ErrorMismatch);
    return dashesOk && matchOk;
}

bool notationConvertedForMatching() { return (pairStages() & (ConvertStage | MapStage)) != 0; }

bool notationMappedForMatching() { return (pairStages() & MapStage) != 0; }

}  // namespace kanvet
