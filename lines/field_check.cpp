// Field checks of one reading/notation pair, run in a fixed order; the first failing stage ends the pair.
#include "lines/field_check.h"

#include <optional>

#include "config/lists.h"
#include "driver/options.h"
#include "lines/quotes.h"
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

// Returns the folded form of text under -z (releasing text), else text itself.
char* foldIfAsked(char* text) {
    if (!optionFlag(FlagFoldCase)) return text;
    char* folded = foldForCompare(text);
    freeIfSet(text);
    return folded;
}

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
    *result = dupStringN(field, length);
    if (optionFlag(FlagCheckLength) && !countInLimits(sjisLength(*result))) return addError(ErrorLength);
    bool ok = checkReadingChars(*result);
    *result = foldIfAsked(*result);
    return ok;
}

bool checkReadingChars(const char* text) {
    for (const char* p = text; *p != '\0';)
        if (kRefusedInReading[classifyChar(p)]) return addError(ErrorBadReading);
    return true;
}

bool checkNotation(char** result, const char* field, std::size_t length) {
    HeapPtr<char> work(dupStringN(field, length));

    bool quotesOk = stripQuotes(work.get()) || !optionFlag(FlagRequireQuotes);
    if (!quotesOk) addError(ErrorNotQuoted);

    bool countOk = !optionFlag(FlagCheckLength) || countInLimits(countQuotedChars(work.get()));
    if (!countOk) addError(ErrorLength);

    *result = foldIfAsked(unescapeQuotes(work.get()));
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
