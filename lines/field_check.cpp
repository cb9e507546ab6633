// Field checks of one reading/notation pair, run in a fixed order; the first failing stage ends the pair.
#include "lines/field_check.h"

#include <cstring>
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

// Work texts of the two checks, and the prepared texts of the pair being checked: one buffer
// each serves every line, so the checks allocate nothing once the buffers have grown.
WorkBuffer readingWork;
WorkBuffer notationWork;
WorkBuffer preparedReadingWork;
WorkBuffer preparedNotationWork;

// Returns the folded form of text in buffer.
char* foldInto(WorkBuffer& buffer, const char* text) {
    char* out = reserveWork(buffer, 2 * std::strlen(text) + 1);
    foldForCompareInto(out, text);
    return out;
}

// Checks the reading field and leaves its prepared form in *prepared (a work buffer);
// returns true when the reading is valid.
bool prepareReading(char** prepared, const char* field, std::size_t length) {
    char* text = copyToWork(readingWork, field, length);
    if (optionFlag(FlagCheckLength) && !countInLimits(sjisLength(text))) {
        *prepared = text;  // the reading is not folded then
        return addError(ErrorLength);
    }
    bool ok = checkReadingChars(text);
    *prepared = optionFlag(FlagFoldCase) ? foldInto(preparedReadingWork, text) : text;  // folded whatever it holds
    return ok;
}

// Checks the notation field and leaves its prepared form in *prepared (a work buffer);
// returns true when the quote test and the count test passed.
bool prepareNotation(char** prepared, const char* field, std::size_t length) {
    char* work = copyToWork(notationWork, field, length);

    bool quotesOk = stripQuotes(work) || !optionFlag(FlagRequireQuotes);
    if (!quotesOk) addError(ErrorNotQuoted);

    bool countOk = !optionFlag(FlagCheckLength) || countInLimits(countQuotedChars(work));
    if (!countOk) addError(ErrorLength);

    // Each doubled quote becomes one; under -z the folded form is the prepared notation.
    char* unescaped = unescapeQuotesInPlace(work);
    *prepared = optionFlag(FlagFoldCase) ? foldInto(preparedNotationWork, unescaped) : unescaped;
    return quotesOk && countOk;
}

}  // namespace

bool checkFieldPair(const char* reading, std::size_t readingBytes,
                    const char* notation, std::size_t notationBytes) {
    char* preparedReading = nullptr;
    if (!prepareReading(&preparedReading, reading, readingBytes)) return false;

    char* preparedNotation = nullptr;
    if (!prepareNotation(&preparedNotation, notation, notationBytes)) return false;

    if (optionFlag(FlagLengthOrder) && sjisLength(preparedReading) < notationLength(preparedNotation))
        return addError(ErrorNotationLonger);

    return matchEntry(preparedReading, preparedNotation);
}

bool checkReading(char** result, const char* field, std::size_t length) {
    char* prepared = nullptr;
    bool ok = prepareReading(&prepared, field, length);
    *result = dupString(prepared);
    return ok;
}

bool checkReadingChars(const char* text) {
    for (const char* p = text; *p != '\0';)
        if (kRefusedInReading[classifyChar(p)]) return addError(ErrorBadReading);
    return true;
}

bool checkNotation(char** result, const char* field, std::size_t length) {
    char* prepared = nullptr;
    bool ok = prepareNotation(&prepared, field, length);
    *result = dupString(prepared);
    return ok;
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
