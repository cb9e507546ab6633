// The field checks of one reading/notation pair: reading, notation, length order, dashes, and their fault order.
#include "check/field_check.h"
#include "text/dashes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/sjis_literal.h"
#include "line_check_fixture.h"
#include "support/memory.h"

using namespace kanvet;

namespace {

// Repeats the whole byte string, so a two-byte character is never split: thirty of あ make 60 bytes
// but 30 characters, which is what the length limit counts. A count of zero or less gives an empty
// string.
std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// GoogleTest sets a fixture up once per TEST_F, not once per table row, so the loops below reset
// the check state themselves before each case. Without that, faults and flags of one row would
// carry into the next.
class FieldCheckTest : public CheckStateTest {};

// One call and what it must leave behind. The prepared text is expected for failing rows too, and
// the errors are compared in the order in which they were recorded.
struct PreparedCase {
    const char* name;
    std::string field;
    Flags flags;
    bool ok;
    std::vector<int> errors;
    std::string prepared;
};

// A count fault ends the check before the characters are looked at or folded: a kanji and 30 kana
// make 31 characters and give only 4, and 31 katakana come back as katakana. A character fault
// comes later and does not stop the folding, so half-width ｱ gives 2 and is still returned as あ.
// Switching the length check off also lets an empty reading through.
TEST_F(FieldCheckTest, ReadingCheckCountsThenCharactersThenFolds) {
    const std::vector<PreparedCase> cases = {
        {"30 characters pass", times(sj(u8"あ"), 30), {}, true, {}, times(sj(u8"あ"), 30)},
        {"31 characters fail, unfolded", times(sj(u8"カ"), 31), {}, false, {4}, times(sj(u8"カ"), 31)},
        {"empty", "", {}, false, {4}, ""},
        {"empty without -s", "", {{FlagCheckLength, 0}}, true, {}, ""},
        {"too long with a kanji: only the count",
         sj(u8"漢") + times(sj(u8"あ"), 30),
         {},
         false,
         {4},
         sj(u8"漢") + times(sj(u8"あ"), 30)},
        {"kanji", sj(u8"か漢"), {}, false, {2}, sj(u8"か漢")},
        {"half-width katakana, folded all the same", sj(u8"ｱ"), {}, false, {2}, sj(u8"あ")},
        {"ASCII letter", "a", {}, false, {2}, sj(u8"Ａ")},
        {"space", sj(u8"あ い"), {}, false, {2}, sj(u8"あ　い")},
        {"double quote", "\"", {}, false, {2}, sj(u8"”")},
        {"ASCII digit", sj(u8"あ1"), {}, false, {2}, sj(u8"あ１")},
        {"full-width letters and digits", sj(u8"ＡＢ１２"), {}, true, {}, sj(u8"ＡＢ１２")},
        {"small full-width letters folded", sj(u8"ａｂ"), {}, true, {}, sj(u8"ＡＢ")},
        {"katakana folded", sj(u8"カタカナ"), {}, true, {}, sj(u8"かたかな")},
        {"katakana kept without -z", sj(u8"カタカナ"), {{FlagFoldCase, 0}}, true, {}, sj(u8"カタカナ")},
        {"sound mark joined", sj(u8"か゛"), {}, true, {}, sj(u8"が")},
        {"double-byte symbols", sj(u8"ー・〇"), {}, true, {}, sj(u8"ー・〇")},
    };
    for (const PreparedCase& c : cases) {
        resetCheckState();
        apply(c.flags);
        char* prepared = nullptr;
        EXPECT_EQ(checkReading(&prepared, c.field), c.ok) << c.name;
        // Takes the buffer over before the ASSERT below, which leaves the test function when it
        // fails. The check hands out a buffer even when it answers false, so it needs an owner in
        // either case.
        HeapPtr<char> owner(prepared);
        // An ASSERT and not an EXPECT, because building a std::string from a null pointer is
        // undefined.
        ASSERT_NE(prepared, nullptr) << c.name;
        EXPECT_EQ(std::string(prepared), c.prepared) << c.name;
        EXPECT_EQ(listedErrors(), c.errors) << c.name;
    }
}

TEST_F(FieldCheckTest, ReadingCheckUsesOnlyTheFieldBytes) {
    // The field is the first four bytes, two kana of two bytes each. No NUL follows them, so a
    // check that read on would meet the tab and then 漢, which a reading may not hold.
    const std::string line = sj(u8"かな\t漢字:名詞");
    char* prepared = nullptr;
    EXPECT_TRUE(checkReading(&prepared, {line.data(), sj(u8"かな").size()}));
    HeapPtr<char> owner(prepared);
    EXPECT_EQ(std::string(prepared), sj(u8"かな"));
}

// Missing quotes do not stop the count, so 31 unquoted kanji record 3 and then 4. The count is
// taken inside the quotes with a doubled quote as one character: 29 kanji and one doubled quote
// make 30 and pass. A single quote cannot both open and close, so it stays as text of one
// character and gives 3 without 4.
TEST_F(FieldCheckTest, NotationCheckRunsQuotesAndCountThenUnescapesAndFolds) {
    const Flags w = {{FlagRequireQuotes, 1}};
    const std::vector<PreparedCase> cases = {
        {"quoted", sj(u8"\"漢字\""), {}, true, {}, sj(u8"漢字")},
        {"quoted under -W", sj(u8"\"漢字\""), w, true, {}, sj(u8"漢字")},
        {"unquoted under -W", sj(u8"漢字"), w, false, {3}, sj(u8"漢字")},
        {"unquoted and too long under -W", times(sj(u8"漢"), 31), w, false, {3, 4}, times(sj(u8"漢"), 31)},
        {"two quotes only", "\"\"", w, false, {4}, ""},
        {"30 characters inside quotes", "\"" + times(sj(u8"漢"), 30) + "\"", {}, true, {}, times(sj(u8"漢"), 30)},
        {"31 characters inside quotes", "\"" + times(sj(u8"漢"), 31) + "\"", {}, false, {4}, times(sj(u8"漢"), 31)},
        {"doubled quote counts once",
         "\"" + times(sj(u8"漢"), 29) + "\"\"\"",
         {},
         true,
         {},
         times(sj(u8"漢"), 29) + sj(u8"”")},
        {"doubled quote becomes one, folded", "\"a\"\"b\"", {}, true, {}, sj(u8"Ａ”Ｂ")},
        {"doubled quote becomes one, unfolded", "\"a\"\"b\"", {{FlagFoldCase, 0}}, true, {}, "a\"b"},
        {"lone quote is not stripped", "\"", w, false, {3}, sj(u8"”")},
        {"empty without -s", "", {{FlagCheckLength, 0}}, true, {}, ""},
        {"katakana folded", sj(u8"カナ"), {}, true, {}, sj(u8"かな")},
    };
    for (const PreparedCase& c : cases) {
        resetCheckState();
        apply(c.flags);
        char* prepared = nullptr;
        EXPECT_EQ(checkNotation(&prepared, c.field), c.ok) << c.name;
        HeapPtr<char> owner(prepared);
        ASSERT_NE(prepared, nullptr) << c.name;
        EXPECT_EQ(std::string(prepared), c.prepared) << c.name;
        EXPECT_EQ(listedErrors(), c.errors) << c.name;
    }
}

// A faulty reading ends the pair, so 漢 gives only 2 although its notation would give 3 and 4. A
// dash fault does not end it: the match still runs and may add 1, and 6 alone is enough to answer
// false. Lengths are compared on the prepared texts: か゛ folds to one character, fewer than the two
// of 漢字, and gives 7, while unfolded it counts two and passes.
TEST_F(FieldCheckTest, PairStagesRunInOrderAndTheFirstFailureEndsThePair) {
    const Flags w = {{FlagRequireQuotes, 1}};
    const Flags dashes = {{FlagCheckDashes, 1}};
    const std::vector<PairCase> cases = {
        {"consistent", sj(u8"ひきだし"), sj(u8"引き出し"), {}, true, {}},
        {"bad reading hides a bad notation", sj(u8"漢"), times(sj(u8"漢"), 31), w, false, {2}},
        {"reading count before anything", "", times(sj(u8"漢"), 31), w, false, {4}},
        {"notation 3 then 4", sj(u8"かんじ"), times(sj(u8"漢"), 31), w, false, {3, 4}},
        {"notation longer than reading", sj(u8"か"), sj(u8"漢字"), {}, false, {7}},
        {"equal lengths pass", sj(u8"かん"), sj(u8"漢字"), {}, true, {}},
        {"empty reading without -s meets the length order", "", sj(u8"漢"), {{FlagCheckLength, 0}}, false, {7}},
        {"empty reading without -s and -j mismatches",
         "",
         sj(u8"漢"),
         {{FlagCheckLength, 0}, {FlagLengthOrder, 0}},
         false,
         {1}},
        {"lengths compared after folding", sj(u8"か゛"), sj(u8"漢字"), {}, false, {7}},
        {"lengths unfolded without -z", sj(u8"か゛"), sj(u8"漢字"), {{FlagFoldCase, 0}}, true, {}},
        {"mismatch", sj(u8"かんじかが"), sj(u8"漢字かな"), {}, false, {1}},
        {"dash fault then mismatch", sj(u8"かき"), sj(u8"ーく"), dashes, false, {6, 1}},
        {"dash fault alone fails the pair", sj(u8"かー"), sj(u8"漢ー"), dashes, false, {6}},
        {"quoted notation matched without its quotes", sj(u8"かな"), sj(u8"\"かな\""), w, true, {}},
    };
    for (const PairCase& c : cases) {
        resetCheckState();
        apply(c.flags);
        EXPECT_EQ(checkFieldPair(c.reading, c.notation), c.ok)
            << c.name;
        EXPECT_EQ(listedErrors(), c.errors) << c.name;
    }
}

// The fields of a pair are read to their byte length only, whether they are matched where they
// lie in the line (default options) or as copies (-D, -Y, no -z).
TEST_F(FieldCheckTest, PairFieldsEndAtTheirLength) {
    // "かない<TAB>仮なで": read as "かな" and "仮な" the pair passes; one character more of either fails.
    const std::string line = sj(u8"かない\t仮なで");
    // Seven bytes in: three kana of two bytes and the tab.
    const char* notation = line.data() + sj(u8"かない\t").size();
    const std::size_t two = sj(u8"かな").size();
    for (const Flags& flags : {Flags{}, Flags{{FlagDebug, 1}}, Flags{{FlagSubstitute, 1}}, Flags{{FlagFoldCase, 0}}}) {
        resetCheckState();
        apply(flags);
        bool usable = false;
        // Output is captured because the debug flag makes the check print.
        std::string out = captureStdout(
            [&] {
                EXPECT_TRUE(checkFieldPair({line.data(), two}, {notation, two}));
                // One character more makes the notation 仮なで, three characters against a reading of
                // two.
                EXPECT_FALSE(checkFieldPair({line.data(), two}, {notation, two + 2}));
                // Three characters against two keep the length order, so it is the match that must
                // refuse: the reading now ends in い, the notation in な.
                EXPECT_FALSE(checkFieldPair({line.data(), two + 2}, {notation, two}));
            },
            &usable);
        if (usable && optionFlag(FlagDebug)) {
            // Each of the three calls may print, so only the text up to the first carriage return,
            // from the passing call, is compared.
            EXPECT_EQ(out.substr(0, out.find('\r')), sj(u8"Debug:[見出し] {かな} : [漢字] {仮な} (仮な)"));
        }
    }
}

// Listing a character is not enough: with the flag off 亜・亜 still counts three against two and
// gives 7. With the flag on, ・ is left out and two meet two.
TEST_F(FieldCheckTest, SkipCharactersLeaveTheLengthOrderUnderP) {
    const std::string reading = sj(u8"ああ");
    const std::string notation = sj(u8"亜・亜");
    addSkipChar(0x8145);  // ・
    EXPECT_FALSE(checkFieldPair(reading, notation));
    EXPECT_EQ(listedErrors(), std::vector<int>{7});

    // Also drops the 7 recorded above, so the empty list at the end speaks for the second call
    // alone. The character is listed anew afterwards.
    resetCheckState();
    addSkipChar(0x8145);
    setOptionFlag(FlagSkipChars, 1);
    EXPECT_EQ(notationLength(notation.c_str()), 2);
    EXPECT_TRUE(checkFieldPair(reading, notation));
    EXPECT_EQ(listedErrors(), std::vector<int>{});
}

// The text is seven bytes but four characters. The count falls to three only once the flag is set
// and ・ is listed.
TEST_F(FieldCheckTest, NotationLengthCountsCharacters) {
    const std::string text = sj(u8"亜・a亜");
    EXPECT_EQ(notationLength(text.c_str()), 4);
    setOptionFlag(FlagSkipChars, 1);
    EXPECT_EQ(notationLength(text.c_str()), 4);  // nothing listed
    addSkipChar(0x8145);
    EXPECT_EQ(notationLength(text.c_str()), 3);
    EXPECT_EQ(notationLength("a\x82"), 1);  // a lead byte before the terminator is no character
}

// The answer expected with the dash check on; with it off, each text must pass.
struct DashCase {
    std::string text;
    bool ok;
};

// ー needs a kana directly before it, so かーー fails at its second ー. － may follow a full-width
// letter, a digit or another －, so Ａ－－ passes, while a single-byte letter does not serve. A dash
// that opens the text has nothing to follow and fails.
TEST_F(FieldCheckTest, DashesFollowKanaOrWideLettersDigitsAndSymbols) {
    const std::vector<DashCase> cases = {
        {sj(u8"カー"), true},   {sj(u8"かー"), true},     {sj(u8"ーか"), false},
        {sj(u8"－Ａ"), false},  {sj(u8"漢ー"), false},    {sj(u8"かーー"), false},
        {sj(u8"Ａ－Ｂ"), true}, {sj(u8"１－２"), true},   {sj(u8"か－"), false},
        {sj(u8"、ー"), false},  {sj(u8"Ａ－－"), true},   {sj(u8"ー"), false},
        {sj(u8"a－"), false},   {sj(u8"漢字かな"), true}, {"", true},
    };
    for (const DashCase& c : cases) {
        resetCheckState();
        EXPECT_TRUE(checkDashes(c.text.c_str())) << "without --: " << showSjis(c.text);
        EXPECT_EQ(listedErrors(), std::vector<int>{});
        // No second reset is needed, since the run without the flag is expected to record nothing.
        setOptionFlag(FlagCheckDashes, 1);
        EXPECT_EQ(checkDashes(c.text.c_str()), c.ok) << showSjis(c.text);
        EXPECT_EQ(listedErrors(), c.ok ? std::vector<int>{} : std::vector<int>{6}) << showSjis(c.text);
    }
}

// Suppression empties the list but leaves the answer false, so a caller cannot take an empty list
// to mean that the pair passed.
TEST_F(FieldCheckTest, FaultsAreRecordedNotUnderE) {
    setOptionFlag(FlagSuppressErrors, 1);
    const std::string reading = sj(u8"漢");
    const std::string notation = sj(u8"漢");
    EXPECT_FALSE(checkFieldPair(reading, notation));
    EXPECT_EQ(listedErrors(), std::vector<int>{});
}

}  // namespace
