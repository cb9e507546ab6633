// The two routes of the field checks: plain fields taken as they stand (or, under -z, folded in
// the same pass when their other characters fold one to one), the rest copied, checked
// character by character and folded. Every double-byte code of leads 0x81-0x84 goes through both.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../support/sjis_literal.h"
#include "line_check_fixture.h"
#include "check/field_check.h"
#include "match/pair_check.h"
#include "match/variant_search.h"
#include "support/memory.h"
#include "support/pair_scan.h"
#include "support/sjis.h"
#include "text/lists.h"

namespace {

class FieldRouteTest : public CheckStateTest {};

// Returns the folded form of text.
std::string folded(const std::string& text) {
    HeapPtr<char> f(foldForCompare(text.c_str()));
    return std::string(f.get());
}

// Returns the two bytes of a double-byte code.
std::string bytesOf(unsigned code) { return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}; }

// Every field the sweep checks for one code: the code alone and after kana that take a sound
// mark (は takes both marks, か only ゛), so that a mark taken as it stands shows.
std::vector<std::string> fieldsWith(unsigned code) {
    const std::string c = bytesOf(code);
    return {c, sj(u8"は") + c, sj(u8"か") + c, c + sj(u8"は")};
}

// Runs body for every field of every double-byte code of leads 0x81-0x84.
template <typename Body>
void sweep(Body body) {
    for (unsigned lead = 0x81; lead <= 0x84; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;  // not a trail byte
            unsigned code = lead << 8 | trail;
            for (const std::string& field : fieldsWith(code)) body(static_cast<SjisChar>(code), field);
        }
}

// A reading holds no kanji; among the double-byte codes that is all it may not hold. Both routes
// of the reading check agree with the class table, and the prepared reading is the folded one.
TEST_F(FieldRouteTest, ReadingCheckAgreesWithTheClassTableOnEveryCode) {
    for (int fold : {1, 0}) {
        sweep([&](SjisChar code, const std::string& field) {
            resetCheckState();
            setOptionFlag(FlagFoldCase, fold);
            const bool allowed = classOfCode(code) != Kanji;
            char* prepared = nullptr;
            EXPECT_EQ(checkReading(&prepared, field), allowed) << showSjis(field);
            HeapPtr<char> owner(prepared);
            EXPECT_EQ(listedErrors(), allowed ? std::vector<int>{} : std::vector<int>{2}) << showSjis(field);
            EXPECT_EQ(std::string(prepared), fold ? folded(field) : field) << showSjis(field);
            clearErrors();
            EXPECT_EQ(checkReadingChars(field.c_str()), allowed) << showSjis(field);
        });
        if (HasFailure()) return;
    }
}

// The notation check gives what folding gives under -z, and the field as it stands without.
TEST_F(FieldRouteTest, NotationCheckGivesWhatFoldingGivesOnEveryCode) {
    for (int fold : {1, 0}) {
        sweep([&](SjisChar, const std::string& field) {
            resetCheckState();
            setOptionFlag(FlagFoldCase, fold);
            char* prepared = nullptr;
            EXPECT_TRUE(checkNotation(&prepared, field)) << showSjis(field);
            HeapPtr<char> owner(prepared);
            EXPECT_EQ(std::string(prepared), fold ? folded(field) : field) << showSjis(field);
            EXPECT_EQ(listedErrors(), std::vector<int>{}) << showSjis(field);
        });
        if (HasFailure()) return;
    }
}

// A pair checked where it lies in the line (default options) answers as the matcher answers on
// the folded texts: the reading is the folded notation, so は゜ meets ぱ and ａ meets Ａ.
TEST_F(FieldRouteTest, InPlacePairAnswersAsTheFoldedTextsOnEveryCode) {
    ASSERT_TRUE(pairMatchesInPlace());
    sweep([&](SjisChar code, const std::string& notation) {
        if (classOfCode(code) == Kanji) return;
        const std::string reading = folded(notation);
        resetCheckState();
        const bool expected = matchEntry(folded(reading).c_str(), folded(notation).c_str());
        const std::vector<int> expectedErrors = listedErrors();
        clearErrors();
        EXPECT_EQ(checkFieldPair(reading, notation), expected)
            << showSjis(reading) << " / " << showSjis(notation);
        EXPECT_EQ(listedErrors(), expectedErrors) << showSjis(reading) << " / " << showSjis(notation);
    });
}

// Under -Y a pair whose notation matches as it stands is passed where it lies, and only the rest
// is copied and searched: on random pairs over a small table, checkFieldPair answers and records
// what the search answers and records on the prepared texts, under -K, -z, -P and -G and without.
TEST_F(FieldRouteTest, UnderYThePairMatchedWhereItLiesAnswersAsTheSearch) {
    // Reading pieces and what a notation may show for each: itself, its katakana, a kanji that
    // the table reads as it, a kanji it does not, a symbol, a small full-width letter, single bytes,
    // nothing (in the reading) for a character skipped under -P.
    struct Piece {
        std::u8string reading;
        std::vector<std::u8string> shown;
    };
    const std::vector<Piece> pieces = {
        {u8"がっこう", {u8"がっこう", u8"ガッコウ", u8"学校", u8"校"}},
        {u8"ひと", {u8"ひと", u8"ヒト", u8"人", u8"山"}},
        {u8"やま", {u8"やま", u8"ヤマ", u8"山", u8"人"}},
        {u8"の", {u8"の", u8"ノ", u8"之", u8"・"}},
        {u8"えー", {u8"えー", u8"エー", u8"ａ", u8"Ａ"}},
        {u8"ぱ", {u8"ぱ", u8"は゜", u8"ﾊﾟ", u8"ば"}},
        {u8"えい", {u8"えい", u8"A", u8"1", u8"ｴｲ"}},
        {u8"a", {u8"a", u8"A", u8"ａ", u8"1"}},
        {u8"", {u8"-", u8"・", u8"", u8"-"}},
    };
    const std::vector<Flags> flagSets = {{},
                                         {{FlagStrictSymbols, 1}},
                                         {{FlagFoldCase, 0}, {FlagConvertKana, 0}},
                                         {{FlagStrictSymbols, 1}, {FlagFoldCase, 0}, {FlagConvertKana, 0}},
                                         {{FlagSkipChars, 1}},
                                         {{FlagJoinSpecialKanji, 1}}};
    std::mt19937 rng(31122026);
    std::uniform_int_distribution<std::size_t> count(1, 4), piece(0, pieces.size() - 1), shown(0, 3);
    for (const Flags& flags : flagSets) {
        resetCheckState();
        apply(flags);
        setOptionFlag(FlagSubstitute, 1);
        setOptionFlag(FlagCheckLength, 0);
        setOptionFlag(FlagLengthOrder, 0);
        ASSERT_TRUE(substitutionRootMatchesInPlace());
        addSkipChar(0x8145);  // ・
        addSkipChar('-');
        addSpecialKanji(0x8396);  // ヶ
        for (const auto& [replacement, key] : {std::pair{u8"がっこう", u8"学校"}, {u8"ひと", u8"人"}, {u8"やま", u8"山"},
                                              {u8"の", u8"之"}, {u8"えー", u8"Ａ"}})
            addSubstitution(sj(replacement).c_str(), sj(key).c_str());
        for (int i = 0; i < 3000; ++i) {
            std::u8string reading, notation;
            for (std::size_t n = count(rng); n > 0; --n) {
                const Piece& p = pieces[piece(rng)];
                reading += p.reading;
                notation += p.shown[shown(rng)];
            }
            const std::string r = sj(reading), n = sj(notation);
            clearErrors();
            char* preparedReading = nullptr;
            char* preparedNotation = nullptr;
            const bool prepared = checkReading(&preparedReading, r) &&
                                  checkNotation(&preparedNotation, n);
            HeapPtr<char> readingOwner(preparedReading), notationOwner(preparedNotation);
            if (!prepared) continue;
            const bool expected = matchEntry(preparedReading, preparedNotation);
            const std::vector<int> expectedErrors = listedErrors();
            // The fields lie in their line, where neither ends in a NUL.
            const std::string line = r + "\t" + n + "\n";
            clearErrors();
            EXPECT_EQ(checkFieldPair({line.data(), r.size()}, {line.data() + r.size() + 1, n.size()}), expected)
                << showSjis(r) << " / " << showSjis(n);
            EXPECT_EQ(listedErrors(), expectedErrors) << showSjis(r) << " / " << showSjis(n);
        }
        if (HasFailure()) return;
    }
}

// A quoted notation is copied, its quotes taken off and, when what is left is double-byte
// characters only, matched two bytes at a time where the matcher alone decides: on random pairs,
// checkFieldPair answers and records what matchEntry answers and records on the prepared texts,
// under -K, -z, -P, -G, -N and without, with the [特殊平仮名] list empty and not.
TEST_F(FieldRouteTest, QuotedNotationsAnswerAsTheMatcherOnThePreparedTexts) {
    struct Piece {
        std::u8string reading;
        std::vector<std::u8string> shown;
    };
    const std::vector<Piece> pieces = {
        {u8"がっこう", {u8"がっこう", u8"学校", u8"校", u8"ガッコウ"}},
        {u8"ひと", {u8"ひと", u8"人", u8"山", u8"ひ人"}},
        {u8"やま", {u8"やま", u8"山", u8"ま", u8"ヤマ"}},
        {u8"の", {u8"の", u8"之", u8"・", u8"\"\""}},
        {u8"えー", {u8"えー", u8"Ａ", u8"ａ", u8"ー"}},
        {u8"いち", {u8"１", u8"一", u8"1", u8"いち"}},
        {u8"か", {u8"か", u8"ヶ", u8"ｶ", u8"化"}},
        // A single byte before a kana, which a walk of pairs would read out of step.
        {u8"えのか", {u8"1のか", u8"\"\"のか", u8"ｴのか", u8"aの化"}},
    };
    const std::vector<Flags> flagSets = {{},
                                         {{FlagStrictSymbols, 1}},
                                         {{FlagFoldCase, 0}, {FlagConvertKana, 0}},
                                         {{FlagFoldCase, 0}, {FlagConvertKana, 0}, {FlagStrictSymbols, 1}},
                                         {{FlagSkipChars, 1}},
                                         {{FlagJoinSpecialKanji, 1}},
                                         {{FlagArabicAsKanji, 1}, {FlagStrictSymbols, 1}}};
    std::mt19937 rng(20261231);
    std::uniform_int_distribution<std::size_t> count(1, 5), piece(0, pieces.size() - 1), shown(0, 3);
    long doubleByteOnly = 0;
    for (bool listed : {false, true}) {
        for (const Flags& flags : flagSets) {
            resetCheckState();
            apply(flags);
            setOptionFlag(FlagCheckLength, 0);
            setOptionFlag(FlagLengthOrder, 0);
            ASSERT_TRUE(pairMatchesInPlace());
            addSkipChar(0x8145);  // ・
            addSpecialKanji(0x8396);  // ヶ
            if (listed) addSpecialHiragana(0x815B);  // ー
            for (int i = 0; i < 2000; ++i) {
                std::u8string reading, notation = u8"\"";
                for (std::size_t n = count(rng); n > 0; --n) {
                    const Piece& p = pieces[piece(rng)];
                    reading += p.reading;
                    notation += p.shown[shown(rng)];
                }
                notation += u8"\"";
                const std::string r = sj(reading), n = sj(notation);
                clearErrors();
                char* preparedReading = nullptr;
                char* preparedNotation = nullptr;
                const bool prepared = checkReading(&preparedReading, r) && checkNotation(&preparedNotation, n);
                HeapPtr<char> readingOwner(preparedReading), notationOwner(preparedNotation);
                if (!prepared) continue;
                doubleByteOnly += std::string(preparedNotation).find_first_of("\"1") == std::string::npos;
                const bool expected = matchEntry(preparedReading, preparedNotation);
                const std::vector<int> expectedErrors = listedErrors();
                // The fields lie in their line, where neither ends in a NUL.
                const std::string line = r + "\t" + n + "\n";
                clearErrors();
                EXPECT_EQ(checkFieldPair({line.data(), r.size()}, {line.data() + r.size() + 1, n.size()}), expected)
                    << showSjis(r) << " / " << showSjis(n) << (listed ? ", ー listed" : "");
                EXPECT_EQ(listedErrors(), expectedErrors) << showSjis(r) << " / " << showSjis(n);
            }
            if (HasFailure()) return;
        }
    }
    // Most of the notations left double-byte characters only, which the two-byte walk took.
    EXPECT_GT(doubleByteOnly, 6000);
}

// A pair told by the quick tests is checked at once, every other by the stages one by one: on
// random pairs of kana, kanji and the characters either test refuses, at and around the length
// limits and of odd byte counts, with notations in quotes and not, checkFieldPair answers and
// records what checkFieldPairFully answers and records, under each flag that changes the route
// or a count rule.
TEST_F(FieldRouteTest, QuickPairsAnswerAsTheStagesOneByOne) {
    const std::vector<std::string> readingPieces = {sj(u8"か"), sj(u8"ん"), sj(u8"ー"), sj(u8"ぁ"), sj(u8"ゐ"),
                                                    sj(u8"カ"), sj(u8"漢"), sj(u8"・"), "a",        sj(u8"が")};
    // The plain pieces first; 0x8840 is a symbol under a kanji lead, which -K finds as it is.
    const std::vector<std::string> notationPieces = {sj(u8"漢"), sj(u8"字"), "\x88\x40", sj(u8"亜"), sj(u8"か"),
                                                     sj(u8"ー"), sj(u8"々"), sj(u8"カ"), sj(u8"・"), sj(u8"１"),
                                                     "\"",       "a",        "\x88\x7F"};
    const std::vector<Flags> flagSets = {{},
                                         {{FlagCheckLength, 0}},
                                         {{FlagLengthOrder, 0}},
                                         {{FlagCheckLength, 0}, {FlagLengthOrder, 0}},
                                         {{FlagRequireQuotes, 1}},
                                         {{FlagSkipChars, 1}},
                                         {{FlagStrictSymbols, 1}, {FlagArabicAsKanji, 1}},
                                         {{FlagJoinSpecialKanji, 1}},
                                         {{FlagFoldCase, 0}},
                                         {{FlagFoldCase, 0}, {FlagConvertKana, 0}},
                                         {{FlagSubstitute, 1}},
                                         {{FlagSubstitute, 1}, {FlagStrictSymbols, 1}},
                                         {{FlagSubstitute, 1}, {FlagExactSubstitution, 1}},
                                         {{FlagSubstitute, 1}, {FlagLengthOrder, 0}, {FlagRequireQuotes, 1}},
                                         {{FlagCheckDashes, 1}}};
    std::mt19937 rng(1231);
    // Counts of characters around the limits of 1 and 30, and a piece now and then that refuses.
    const int counts[] = {0, 1, 2, 3, 5, 8, 29, 30, 31};
    std::uniform_int_distribution<std::size_t> countPick(0, std::size(counts) - 1);
    long quick = 0, kanjiOnly = 0, quotedQuick = 0;
    for (const Flags& flags : flagSets) {
        for (bool listKanji : {false, true}) {
            resetCheckState();
            apply(flags);
            addSkipChar(0x8145);  // ・
            addSkipChar(0x815B);  // ー, which the quick tests pass
            addSpecialHiragana(0x815B);
            if (listKanji) addSpecialHiragana(0x889F);  // 亜, a kanji to be found as it is
            // Under -Y a notation that does not match as it stands is searched with these.
            for (const auto& [replacement, key] :
                 {std::pair{u8"かん", u8"漢"}, {u8"じ", u8"字"}, {u8"か", u8"漢"}, {u8"い", u8"ゐ"}})
                addSubstitution(sj(replacement).c_str(), sj(key).c_str());
            for (int i = 0; i < 3000; ++i) {
                std::string reading, notation;
                const auto build = [&](std::string& text, const std::vector<std::string>& pieces, std::size_t plain) {
                    for (int n = counts[countPick(rng)]; n > 0; --n) {
                        const std::size_t pick = rng() % 10 == 0 ? rng() % pieces.size() : rng() % plain;
                        text += pieces[pick];
                    }
                };
                build(reading, readingPieces, 3);
                // Notations of kanji only, and of kanji and kana.
                build(notation, notationPieces, i % 2 == 0 ? 4 : 6);
                // A notation about as long as the reading, so that the length order tells.
                if (i % 3 == 0) notation = reading.substr(0, reading.size() & ~std::size_t{1}) + sj(u8"ー");
                // A notation that does not match as it stands, but that the search may match.
                if (i % 5 == 4) {
                    reading = sj(u8"かいる");
                    const char8_t* const shown[] = {u8"かゐる", u8"漢ゐる", u8"かゐ", u8"ゐる"};
                    notation = sj(shown[rng() % 4]);
                }
                // Notations in double quotes, some with quotes inside or cut short.
                if (i % 4 == 1) notation = "\"" + notation + "\"";
                if (i % 16 == 3) notation = "\"" + notation;
                const std::string line = reading + "\t" + notation + "\n";
                const std::string_view r{line.data(), reading.size()},
                    n{line.data() + reading.size() + 1, notation.size()};
                clearErrors();
                const bool expected = checkFieldPairFully(r, n);
                const std::vector<int> expectedErrors = listedErrors();
                clearErrors();
                EXPECT_EQ(checkFieldPair(r, n), expected) << showSjis(reading) << " / " << showSjis(notation);
                EXPECT_EQ(listedErrors(), expectedErrors) << showSjis(reading) << " / " << showSjis(notation);
                const bool inQuotes = n.size() >= 2 && n.front() == '"' && n.back() == '"';
                const std::string_view inner = inQuotes ? n.substr(1, n.size() - 2) : n;
                const bool quickPair = pair_scan::allPairsIn<pair_scan::KanaPairs>(r.data(), r.size()) &&
                                       pair_scan::allPairsIn<pair_scan::KanjiKanaPairs>(inner.data(), inner.size()) &&
                                       r.size() % 2 == 0 && inner.size() % 2 == 0;
                quick += quickPair;
                quotedQuick += quickPair && inQuotes;
                kanjiOnly += quickPair && pair_scan::allPairsIn<pair_scan::KanjiPairs>(inner.data(), inner.size());
            }
            if (HasFailure()) return;
        }
    }
    // Enough pairs of each route, or the comparison proves little.
    const auto pairs = static_cast<long>(flagSets.size()) * 2 * 3000;
    EXPECT_GT(quick, pairs / 5);
    EXPECT_LT(quick, pairs - pairs / 5);
    EXPECT_GT(kanjiOnly, pairs / 10);
    EXPECT_GT(quotedQuick, pairs / 20);
}

// Fields of katakana and small letters, which fold one to one, around the length limits: the
// prepared reading is folded when its count passes and the field as given when it does not, the
// notation folded either way, with the faults of the route that copies.
TEST_F(FieldRouteTest, FieldsThatFoldOneToOneKeepTheLengthRuleOfTheCopyingRoute) {
    auto times = [](const std::string& piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    };
    struct Case {
        std::string field;
        bool lengthOk;
    };
    const std::vector<Case> cases = {
        {times(sj(u8"カ"), 30), true},
        {times(sj(u8"カ"), 31), false},
        {times(sj(u8"あ"), 29) + sj(u8"ｂ"), true},
        {sj(u8"ｂ") + times(sj(u8"あ"), 30), false},
        {times(sj(u8"ア"), 15) + times(sj(u8"α"), 16), false},
        {std::string(), false},
    };
    for (const Case& c : cases) {
        resetCheckState();
        char* prepared = nullptr;
        EXPECT_EQ(checkReading(&prepared, c.field), c.lengthOk) << showSjis(c.field);
        HeapPtr<char> reading(prepared);
        EXPECT_EQ(std::string(prepared), c.lengthOk ? folded(c.field) : c.field) << showSjis(c.field);
        EXPECT_EQ(listedErrors(), c.lengthOk ? std::vector<int>{} : std::vector<int>{4}) << showSjis(c.field);
        clearErrors();
        EXPECT_EQ(checkNotation(&prepared, c.field), c.lengthOk) << showSjis(c.field);
        HeapPtr<char> notation(prepared);
        EXPECT_EQ(std::string(prepared), folded(c.field)) << showSjis(c.field);
        EXPECT_EQ(listedErrors(), c.lengthOk ? std::vector<int>{} : std::vector<int>{4}) << showSjis(c.field);
    }
}

TEST_F(FieldRouteTest, SoundMarksJoinAndKanjiMarksAreRefusedWhateverTheRoute) {
    const std::string pa = sj(u8"ぱ");
    const std::string haMark = sj(u8"は゜");
    EXPECT_TRUE(checkFieldPair(pa, haMark));
    for (std::u8string_view mark : {u8"ヽ", u8"ヾ", u8"ゝ", u8"ゞ", u8"〃", u8"仝", u8"々", u8"〆"}) {
        const std::string reading = sj(u8"か") + sj(mark);
        char* prepared = nullptr;
        EXPECT_FALSE(checkReading(&prepared, reading)) << showSjis(reading);
        HeapPtr<char> owner(prepared);
    }
    // The symbols after lead 0x85 a reading may hold; kanji it may not.
    for (unsigned code : {0x8540u, 0x879Fu, 0x889Eu, 0xEA9Fu, 0xFC40u}) {
        const std::string reading = sj(u8"か") + bytesOf(code);
        char* prepared = nullptr;
        EXPECT_TRUE(checkReading(&prepared, reading)) << std::hex << code;
        HeapPtr<char> owner(prepared);
    }
    for (unsigned code : {0x889Fu, 0x9872u, 0x989Fu, 0xEA9Eu}) {
        const std::string reading = sj(u8"か") + bytesOf(code);
        char* prepared = nullptr;
        EXPECT_FALSE(checkReading(&prepared, reading)) << std::hex << code;
        HeapPtr<char> owner(prepared);
    }
}

}  // namespace
