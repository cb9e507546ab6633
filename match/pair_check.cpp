// Notation normalisation and the pair check: dash check, debug line, matcher, mismatch fault.
#include "match/pair_check.h"

#include <cstring>

#include "config/lists.h"
#include "driver/options.h"
#include "lines/field_check.h"
#include "match/matcher.h"
#include "report/errors.h"
#include "support/memory.h"
#include "support/sjis.h"
#include "support/streams.h"

namespace {

// "Debug:[見出し] {%s} : [漢字] {%s} (%s)\n": reading, normalised notation, notation as given.
constexpr const char* kPairDebugFormat = "Debug:[\x8c\xa9\x8fo\x82\xb5] {%s} : [\x8a\xbf\x8e\x9a] {%s} (%s)\n";

// Returns a zero-filled block large enough for any conversion of a text of n bytes.
char* conversionBlock(std::size_t n) { return static_cast<char*>(checkedCalloc(2 * n + 12)); }

}  // namespace

char* normaliseNotation(const char* notation) {
    bool convert = optionFlag(FlagConvertKana) && !optionFlag(FlagFoldCase);
    char* first = conversionBlock(std::strlen(notation));
    normaliseKanaWidth(first, notation, convert);
    // Under substitution the [漢字変換] pairs are substitution entries, not a character map.
    if (optionFlag(FlagSubstitute) || !optionFlag(FlagConvertOldKana)) return first;

    char* mapped = conversionBlock(std::strlen(first));
    char* w = mapped;
    for (const char* p = first; *p != '\0';) w = writeChar(w, convertChar(readChar(p)));
    freeIfSet(first);
    return mapped;
}

bool checkPair(const char* reading, const char* notation) {
    HeapPtr<char> normalised(normaliseNotation(notation));
    bool dashesOk = checkDashes(normalised.get());
    if (optionFlag(FlagDebug)) printStdout(kPairDebugFormat, reading, normalised.get(), notation);
    bool matchOk = matchReading(reading, normalised.get());
    if (!matchOk) addError(ErrorMismatch);
    return dashesOk && matchOk;
}
