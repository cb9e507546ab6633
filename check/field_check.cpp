// Field checks of one reading/notation pair, run in a fixed order; the first failing stage ends the pair.
#include "check/field_check.h"

#include <cstring>
#include <optional>

#include "match/pair_check.h"
#include "match/substitution.h"
#include "match/variant_search.h"
#include "report/errors.h"
#include "support/flags.h"
#include "support/memory.h"
#include "support/pair_scan.h"
#include "support/sjis.h"
#include "support/work_buffer.h"
#include "text/lists.h"
#include "text/quotes.h"

namespace kanvet {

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

// The double-byte characters a plain notation may hold are those that folding copies as they stand
// (kFoldKeptCodes), so that a field made only of them needs no folding. A plain reading holds none of a class a
// reading may not hold; among the double-byte characters that is the kanji class alone: the
// kanji 0x889F-0x9872 and 0x989F-0xEA9E and the marks 0x8152-0x8159 (ヽ ヾ ゝ ゞ 〃 仝 々 〆).
// The codes 0x8540-0x889E and those from 0xEA9F on are symbols, which a reading may hold.
constexpr CodeSet kPlainReadingChars =
    makeCodeSet([](SjisChar code) { return foldKeepsCode(code) && !kRefusedInReading[classOfCode(code)]; });

// A prepared text of the pair: the bytes [begin, end), which hold no NUL. It is terminated at
// end unless it was left in place in the line.
struct PreparedText {
    const char* begin = nullptr;
    const char* end = nullptr;
    long count = -1;          // its characters, -1 when not known
    bool doubleByte = false;  // made only of double-byte characters
    bool folded = false;      // the fold of a field that folding changes
};

// Returns true when the bytes [begin, end) are double-byte characters only, each a lead byte
// followed by a trail byte.
bool onlyPairs(const char* begin, const char* end) {
    if ((end - begin) % 2 != 0) return false;
    for (const auto* p = reinterpret_cast<const unsigned char*>(begin); p < reinterpret_cast<const unsigned char*>(end);
         p += 2)
        if (!isLeadByte(p[0]) || !isTrailByte(p[1])) return false;
    return true;
}

// Returns the prepared text for a work text that folding or quote handling made; one of
// double-byte characters only (a quoted notation of kanji and kana, say) is matched two bytes at
// a time.
PreparedText workText(const char* text) {
    const char* end = text + std::strlen(text);
    return {text, end, -1, onlyPairs(text, end)};
}

// Returns true when every character that folds one to one may stand in a reading, so that one
// table of folds serves both fields.
constexpr bool pairFoldsAllowedInReading() {
    for (unsigned i = 0; i < kPairFoldLeads * 256; ++i) {
        auto code = static_cast<SjisChar>((kFirstPairFoldLead << 8) + i);
        if (pairFoldOf(code) != 0 && kRefusedInReading[classOfCode(code)]) return false;
    }
    return true;
}
static_assert(pairFoldsAllowedInReading(), "a character that folds one to one is refused in a reading");

// Returns true when every pair the quick test of readings passes is a plain reading character.
constexpr bool quickReadingPairsPlain() {
    for (unsigned code = 0x8100; code < 0x8300; ++code) {
        auto lead = static_cast<unsigned char>(code >> 8), trail = static_cast<unsigned char>(code & 0xFF);
        if (pair_scan::KanaPairs::has(lead, trail) && !kPlainReadingChars.hasCode(code)) return false;
    }
    return true;
}
static_assert(quickReadingPairsPlain(), "the quick test passes a reading pair that is not plain");

// Returns the prepared text of a field whose first kept bytes are pairs of the set plain: its fold
// in buffer when every other pair folds one to one, else one of count -1.
PreparedText foldedField(WorkBuffer& buffer, const char* field, std::size_t kept, std::size_t length,
                         const CodeSet& plain) {
    char* out = reserveWork(buffer, length + 1);
    if (!foldPairsInto(out, field, kept, length, plain)) return {};
    return {out, out + length, static_cast<long>(length / 2), true, true};
}

// Returns the prepared text of a field made only of plain double-byte characters (its count:
// the byte length halved), or one of count -1 when it holds anything else. Such a field holds no
// double quote and needs no folding: it stays in the line when inPlace, else it is copied to
// buffer. Under -z a field whose other characters all fold one to one (katakana, small letters)
// is plain as well: the same pass over its pairs writes its fold to buffer.
[[gnu::always_inline]] inline PreparedText plainField(WorkBuffer& buffer, const char* field, std::size_t length,
                                                      bool reading, bool inPlace) {
    if (length % 2 != 0) return {};
    const CodeSet& plain = reading ? kPlainReadingChars : kFoldKeptCodes;
    const auto* p = reinterpret_cast<const unsigned char*>(field);
    // Most fields hold only kana (readings) or kanji and kana (notations): a quick test of
    // eight pairs at a time passes them whole; any other field is walked pair by pair.
    const bool quick = reading ? pair_scan::allPairsIn<pair_scan::KanaPairs>(field, length)
                               : pair_scan::allPairsIn<pair_scan::KanjiKanaPairs>(field, length);
    std::size_t kept = quick ? length : 0;
    while (kept < length && plain.hasCode(pairCodeAt(field + kept))) kept += 2;
    const auto count = static_cast<long>(length / 2);
    if (kept == length) {
        // A plain field holds no NUL, so all its bytes are copied.
        const char* text = inPlace ? field : copyBytesToWork(buffer, field, length);
        return {text, text + length, count, true};
    }
    if (!optionFlag(FlagFoldCase) || pairFoldAt(p[kept], p[kept + 1]) == 0) return {};
    return foldedField(buffer, field, kept, length, plain);
}

// Checks the reading field and leaves its prepared form in *prepared; returns true when the
// reading is valid.
[[gnu::always_inline]] inline bool prepareReading(PreparedText* prepared, const char* field, std::size_t length, bool inPlace) {
    PreparedText plain = plainField(preparedReadingWork, field, length, true, inPlace);
    if (plain.count >= 0) {
        // Hiragana and symbols only, or their fold: valid.
        if (optionFlag(FlagCheckLength) && !countInLimits(plain.count)) {
            // The reading is not folded then.
            *prepared = plain.folded ? workText(copyToWork(readingWork, field, length)) : plain;
            return failWith(ErrorLength);
        }
        *prepared = plain;
        return true;
    }
    char* text = copyToWork(readingWork, field, length);
    if (optionFlag(FlagCheckLength) && !countInLimits(sjisLength(text))) {
        *prepared = workText(text);  // the reading is not folded then
        return failWith(ErrorLength);
    }
    bool ok = checkReadingChars(text);
    // Folded whatever it holds.
    *prepared = workText(optionFlag(FlagFoldCase) ? foldInto(preparedReadingWork, text) : text);
    return ok;
}

// Checks the notation field and leaves its prepared form in *prepared; returns true when the
// quote test and the count test passed.
[[gnu::always_inline]] inline bool prepareNotation(PreparedText* prepared, const char* field, std::size_t length, bool inPlace) {
    PreparedText plainText = plainField(preparedNotationWork, field, length, false, inPlace);
    const long plain = plainText.count;
    char* work = nullptr;
    if (plain >= 0)
        *prepared = plainText;
    else
        work = copyToWork(notationWork, field, length);

    // A plain field holds no quote to strip and counts its characters already.
    bool quotesOk = (plain < 0 && stripQuotes(work)) || !optionFlag(FlagRequireQuotes);
    if (!quotesOk) addError(ErrorNotQuoted);

    bool countOk = !optionFlag(FlagCheckLength) || countInLimits(plain >= 0 ? plain : countQuotedChars(work));
    if (!countOk) addError(ErrorLength);

    if (plain < 0) {
        // Each doubled quote becomes one; under -z the folded form is the prepared notation.
        char* unescaped = unescapeQuotesInPlace(work);
        *prepared = workText(optionFlag(FlagFoldCase) ? foldInto(preparedNotationWork, unescaped) : unescaped);
    }
    return quotesOk && countOk;
}

// Returns the notation's character count for the length order, [読み飛ばし] characters left
// out under -P; a lead byte at the end of the stretch is no character.
long lengthForOrder(const PreparedText& text) {
    if (!optionFlag(FlagSkipChars)) {
        if (text.count >= 0) return text.count;
        return sjisLength(text.begin);
    }
    long count = 0;
    for (const char* p = text.begin; p < text.end;) {
        bool lead = isLeadByte(static_cast<unsigned char>(*p));
        if (lead && p + 1 == text.end) break;
        if (!isSkipChar(p)) ++count;
        p += lead ? 2 : 1;
    }
    return count;
}

// Returns what the search over the reading substitution's variants answers for copies of the
// stretches, and records its faults.
[[gnu::noinline]] bool searchCopies(TextRange reading, TextRange notation) {
    const auto readingBytes = static_cast<std::size_t>(reading.end - reading.begin);
    const auto notationBytes = static_cast<std::size_t>(notation.end - notation.begin);
    return matchEntry(copyBytesToWork(readingWork, reading.begin, readingBytes),
                      copyBytesToWork(notationWork, notation.begin, notationBytes));
}

// Returns the prepared text with its bytes in buffer, terminated, when they were left in the line.
PreparedText terminated(WorkBuffer& buffer, const PreparedText& text, const char* field) {
    if (text.begin != field) return text;
    const auto length = static_cast<std::size_t>(text.end - text.begin);
    const char* copy = copyBytesToWork(buffer, field, length);
    return {copy, copy + length, text.count, text.doubleByte};
}

// Returns the fold of the length bytes at text in preparedNotationWork when folding is on (-z)
// and every pair of them is one that folding keeps or folds one to one, else nullptr.
[[gnu::noinline]] const char* foldedNotationText(const char* text, std::size_t length) {
    if (optionFlag(FlagFoldCase) == 0) return nullptr;
    char* out = reserveWork(preparedNotationWork, length + 1);
    return foldPairsInto(out, text, 0, length, kFoldKeptCodes) ? out : nullptr;
}

// Returns checkFieldPairFully(readingField, notationField) for a pair of even byte counts (the
// notation's text notationText, between its quotes if it has them) checked where it lies: by the
// matcher alone when InPlace, else as the first variant of the substitution search, the rest
// searched on copies.
template <bool InPlace>
[[gnu::always_inline]] inline bool checkQuickPair(std::string_view readingField, std::string_view notationField,
                                                  std::string_view notationText) {
    const char* reading = readingField.data();
    const char* notation = notationText.data();
    const std::size_t readingBytes = readingField.size();
    const std::size_t notationBytes = notationText.size();
    const pair_scan::KanjiKanaScan notationScan = pair_scan::scanKanjiKana(notation, notationBytes);
    if (!pair_scan::allPairsIn<pair_scan::KanaPairs>(reading, readingBytes))
        return checkFieldPairFully(readingField, notationField);
    if (notationScan == pair_scan::KanjiKanaScan::Other) {
        // Under -z a notation whose other pairs fold one to one (katakana, small letters) is
        // matched by its fold.
        notation = foldedNotationText(notation, notationBytes);
        if (notation == nullptr) return checkFieldPairFully(readingField, notationField);
    }
    const auto readingCount = static_cast<long>(readingBytes / 2);
    const auto notationCount = static_cast<long>(notationBytes / 2);
    if (optionFlag(FlagCheckLength) != 0 && (!countInLimits(readingCount) || !countInLimits(notationCount)))
        return checkFieldPairFully(readingField, notationField);
    if (optionFlag(FlagLengthOrder) != 0) {
        if (optionFlag(FlagSkipChars) != 0) return checkFieldPairFully(readingField, notationField);
        if (readingCount < notationCount) return failWith(ErrorNotationLonger);
    }
    const TextRange readingRange{reading, reading + readingBytes};
    const TextRange notationRange{notation, notation + notationBytes};
    // A notation of kanji only stands for any reading where the matcher finds none of its
    // characters as it is.
    const bool kanjiOnly = notationScan == pair_scan::KanjiKanaScan::KanjiOnly && kanjiNotationsPassWhole();
    if constexpr (InPlace) {
        if (!kanjiOnly) return checkPairInPlace(readingRange, notationRange, true);
        const bool ok = (readingBytes == 0) == (notationBytes == 0);
        if (!ok) addError(ErrorMismatch);
        return ok;
    } else {
        // Under -Y the notation as it stands is the search's first variant: only a pair that
        // fails it is copied and searched.
        const bool passes = kanjiOnly ? (readingBytes == 0) == (notationBytes == 0)
                                      : pairPassesInPlace(readingRange, notationRange, true);
        return passes || searchCopies(readingRange, notationRange);
    }
}

// Returns checkQuickPair<true>, made apart from the choice of the route, which stays short.
[[gnu::noinline]] bool checkQuickPairInPlace(std::string_view readingField, std::string_view notationField,
                                             std::string_view notationText) {
    return checkQuickPair<true>(readingField, notationField, notationText);
}

// Returns checkQuickPair<false>, made apart so that the route without -Y keeps its own registers.
[[gnu::noinline]] bool checkQuickPairFirstVariant(std::string_view readingField, std::string_view notationField,
                                                  std::string_view notationText) {
    return checkQuickPair<false>(readingField, notationField, notationText);
}

}  // namespace

bool checkFieldPair(std::string_view readingField, std::string_view notationField) {
    // Most pairs are a reading of kana and a notation of kanji and kana, checked where they lie:
    // such a pair is told by the quick tests, its counts are its lengths halved, and only one that
    // breaks a count rule, or that -W or -P reads otherwise, takes the whole route, which records
    // its faults. A notation in double quotes is what lies between them, which holds no quote
    // when the quick test passes it (no byte of a kanji or kana is one).
    const bool quoted = notationField.size() >= 2 && notationField.front() == '"' && notationField.back() == '"';
    const std::string_view notationText = quoted ? notationField.substr(1, notationField.size() - 2) : notationField;
    if (((readingField.size() | notationText.size()) & 1) != 0 || (optionFlag(FlagRequireQuotes) != 0 && !quoted))
        return checkFieldPairFully(readingField, notationField);
    if (pairMatchesInPlace()) return checkQuickPairInPlace(readingField, notationField, notationText);
    if (substitutionRootMatchesInPlace()) return checkQuickPairFirstVariant(readingField, notationField, notationText);
    return checkFieldPairFully(readingField, notationField);
}

bool checkFieldPairFully(std::string_view readingField, std::string_view notationField) {
    const char* reading = readingField.data();
    const char* notation = notationField.data();
    const std::size_t readingBytes = readingField.size();
    const std::size_t notationBytes = notationField.size();
    // Where the matcher alone decides, plain fields are matched where they lie in the line.
    const bool inPlace = pairMatchesInPlace();
    // Under -Y most notations match as they stand, the first variant the search would check:
    // that one is matched where it lies, and only a pair that fails it is copied and searched.
    const bool rootInPlace = !inPlace && substitutionRootMatchesInPlace();
    PreparedText preparedReading;
    if (!prepareReading(&preparedReading, reading, readingBytes, inPlace || rootInPlace)) return false;

    PreparedText preparedNotation;
    if (!prepareNotation(&preparedNotation, notation, notationBytes, inPlace || rootInPlace)) return false;

    if (optionFlag(FlagLengthOrder)) {
        long readingCount = preparedReading.count >= 0 ? preparedReading.count : sjisLength(preparedReading.begin);
        if (readingCount < lengthForOrder(preparedNotation)) return failWith(ErrorNotationLonger);
    }

    const TextRange readingRange{preparedReading.begin, preparedReading.end};
    const TextRange notationRange{preparedNotation.begin, preparedNotation.end};
    const bool doubleByte = preparedReading.doubleByte && preparedNotation.doubleByte;
    if (inPlace) return checkPairInPlace(readingRange, notationRange, doubleByte);
    if (rootInPlace) {
        if (pairPassesInPlace(readingRange, notationRange, doubleByte)) return true;
        preparedReading = terminated(readingWork, preparedReading, reading);
        preparedNotation = terminated(notationWork, preparedNotation, notation);
    }
    return matchEntry(preparedReading.begin, preparedNotation.begin);
}

bool checkReading(char** result, std::string_view field) {
    PreparedText prepared;
    bool ok = prepareReading(&prepared, field.data(), field.size(), false);
    *result = dupString(prepared.begin);
    return ok;
}

bool checkReadingChars(const char* text) {
    for (const char* p = text; *p != '\0';)
        if (kRefusedInReading[classifyChar(p)]) return failWith(ErrorBadReading);
    return true;
}

bool checkNotation(char** result, std::string_view field) {
    PreparedText prepared;
    bool ok = prepareNotation(&prepared, field.data(), field.size(), false);
    *result = dupString(prepared.begin);
    return ok;
}

long notationLength(const char* text) { return lengthForOrder({text, text + std::strlen(text), -1, false}); }

}  // namespace kanvet
