// Field checks of one reading/notation pair, run in a fixed order; the first failing stage ends the pair.
#include "lines/field_check.h"

#include <optional>

#include "config/lists.h"
#include "driver/options.h"
#include "lines/quotes.h"
#include "lines/work_buffer.h"
#include "match/substitution.h"
#include "report/errors.h"
#include "support/memory.h"
#include "support/sjis.h"

namespace {

constexpr long kMinChars = 1;
constexpr long kMaxChars = 30;

// Character classes a reading may not hold: every single-byte class, and kanji.
constexpr bool kRefusedInReading[] = {
    true,   // AsciiLetter
    true,   // AsciiDigit
    true,   // HalfKana
    true,   // AsciiSymbol
    true,   // OtherByte
    false,  // WideLetter
    false,  // WideDigit
    true,   // Kanji
    false,  // Hiragana
    false,  // Katakana
    false,  // WideSymbol
};

// A dash mark and the classes of the character before it that let it pass.
struct DashRule {
    SjisChar mark;
    bool allowedAfter[11];
};

constexpr DashRule kDashRules[] = {
    // ー, the long-vowel mark, lengthens kana only.
    {0x815B, {false, false, false, false, false, false, false, false, true, true, false}},
    // －, the full-width minus, joins letters, digits and symbols.
    {0x817C, {false, false, false, false, false, true, true, false, false, false, true}},
};

// Returns true when the count lies within the length limits.
bool countInLimits(long count) { return count >= kMinChars && count <= kMaxChars; }

// Work texts of the two checks: under -z the copy of a field is only a step on the way to its
// folded form, so one buffer per check serves every line.
WorkBuffer readingWork;
WorkBuffer notationWork;

}  // namespace

bool checkFieldPair(const char* reading, std::size_t readingBytes,
                    const char* notation, std::size_t notationBytes) {
    char* preparedReading = nullptr;
    bool readingOk = checkReading(&preparedReading, reading, readingBytes);
    HeapPtr<char> readingText(preparedReading);
    if (!readingOk) return false;

    char* preparedNotation = nullptr;
    bool notationOk = checkNotation(&preparedNotation, notation, notationBytes);
    HeapPtr<char> notationText(preparedNotation);
    if (!notationOk) return false;

    if (optionFlag(FlagLengthOrder) && sjisLength(readingText.get()) < notationLength(notationText.get()))
        return addError(ErrorNotationLonger);

    return matchEntry(readingText.get(), notationText.get());
}

bool checkReading(char** result, const char* field, std::size_t length) {
    const bool fold = optionFlag(FlagFoldCase) != 0;
    char* text = fold ? copyToWork(readingWork, field, length) : dupStringN(field, length);
    if (optionFlag(FlagCheckLength) && !countInLimits(sjisLength(text))) {
        *result = fold ? dupString(text) : text;  // the reading is not folded then
        return addError(ErrorLength);
    }
    bool ok = checkReadingChars(text);
    *result = fold ? foldForCompare(text) : text;  // folded whatever the characters were
    return ok;
}

bool checkReadingChars(const char* text) {
    for (const char* p = text; *p != '\0';)
        if (kRefusedInReading[classifyChar(p)]) return addError(ErrorBadReading);
    return true;
}

bool checkNotation(char** result, const char* field, std::size_t length) {
    char* work = copyToWork(notationWork, field, length);

    bool quotesOk = stripQuotes(work) || !optionFlag(FlagRequireQuotes);
    if (!quotesOk) addError(ErrorNotQuoted);

    bool countOk = !optionFlag(FlagCheckLength) || countInLimits(countQuotedChars(work));
    if (!countOk) addError(ErrorLength);

    // Each doubled quote becomes one; under -z the folded form is the prepared notation.
    *result = optionFlag(FlagFoldCase) ? foldForCompare(unescapeQuotesInPlace(work)) : unescapeQuotes(work);
    return quotesOk && countOk;
}

long notationLength(const char* text) {
    if (!optionFlag(FlagSkipChars)) return sjisLength(text);
    long count = 0;
    for (const char* p = text; *p != '\0'; p = sjisAdvance(p, 1)) {
        // A lead byte before the terminator is no character, as in the plain count.
        if (isLeadByte(static_cast<unsigned char>(*p)) && p[1] == '\0') break;
        if (!isSkipChar(p)) ++count;
    }
    return count;
}

bool checkDashes(const char* text) {
    if (!optionFlag(FlagCheckDashes)) return true;
    std::optional<CharClass> previous;
    for (const char* p = text; *p != '\0';) {
        SjisChar code = 0;
        CharClass cls = classifyChar(p, &code);
        for (const DashRule& rule : kDashRules)
            if (code == rule.mark && (!previous || !rule.allowedAfter[*previous])) return addError(ErrorDashes);
        previous = cls;
    }
    return true;
}
