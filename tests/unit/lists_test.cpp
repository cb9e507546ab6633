// Unit tests of the configuration lists and their queries.
#include "text/lists.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "../support/sjis_literal.h"
#include "driver/options.h"
#include "line_check_fixture.h"

using namespace kanvet;

namespace {

// Returns the code of a one-character text.
SjisChar code(std::u8string_view oneChar) { return charAt(sj(oneChar).c_str()); }

// Every test starts and ends with default flags and empty lists.
class ConfigurationLists : public CheckStateTest {};

TEST_F(ConfigurationLists, EmptyListsAnswerIdentityAndFalse) {
    const std::string text = sj(u8"漢・ヶ字ー");
    for (SjisChar c : {code(u8"ゑ"), code(u8"・"), SjisChar('a'), SjisChar(0)}) {
        EXPECT_EQ(convertChar(c), c);
        EXPECT_FALSE(isSpecialHiragana(c));
    }
    for (const char* p = text.c_str(); *p != '\0'; p = sjisAdvance(p, 1)) {
        EXPECT_FALSE(isSkipChar(p));
        EXPECT_FALSE(isJoiningKanjiMark(Kanji, p));
    }
}

TEST_F(ConfigurationLists, FirstConversionPairDecides) {
    addConversionPair(code(u8"ゑ"), code(u8"え"));
    addConversionPair(code(u8"ゐ"), code(u8"い"));
    addConversionPair(code(u8"ゑ"), code(u8"ヱ"));  // a later pair with the same key is never reached
    EXPECT_EQ(convertChar(code(u8"ゑ")), code(u8"え"));
    EXPECT_EQ(convertChar(code(u8"ゐ")), code(u8"い"));
    EXPECT_EQ(convertChar(code(u8"え")), code(u8"え"));  // values are no keys
    EXPECT_EQ(convertChar(code(u8"ヱ")), code(u8"ヱ"));
}

// Loading the same configuration again appends the same entries once more; no answer changes.
TEST_F(ConfigurationLists, LoadingTwiceChangesNoAnswer) {
    auto load = [] {
        addConversionPair(code(u8"ゑ"), code(u8"え"));
        addSpecialKanji(code(u8"ヶ"));
        addSkipChar(code(u8"・"));
        addSpecialHiragana(code(u8"ー"));
    };
    const std::string text = sj(u8"三ヶ月・ー");
    auto answers = [&] {
        std::string a;
        a += std::to_string(convertChar(code(u8"ゑ"))) + std::to_string(convertChar(code(u8"ゐ")));
        for (const char* p = text.c_str(); *p != '\0'; p = sjisAdvance(p, 1))
            a += std::string(isSkipChar(p) ? "S" : "-") + (isJoiningKanjiMark(Kanji, p) ? "J" : "-") +
                 (isSpecialHiragana(charAt(p)) ? "H" : "-");
        return a;
    };
    load();
    const std::string once = answers();
    load();
    EXPECT_EQ(answers(), once);
    EXPECT_EQ(once, std::to_string(code(u8"え")) + std::to_string(code(u8"ゐ")) + "----J----S----H");
}

TEST_F(ConfigurationLists, JoiningKanjiMark) {
    addSpecialKanji(code(u8"ヶ"));
    setOptionFlag(FlagArabicAsKanji, 1);  // the query never looks at -N
    struct Case {
        std::optional<CharClass> previous;
        std::u8string_view text;  // the position is the start of the text
        bool joins;
    };
    const Case cases[] = {
        {Kanji, u8"ヶ月", true},         {Kanji, u8"ヶ々", true},  // 々 is of class Kanji
        {std::nullopt, u8"ヶ月", false},                           // no previous character
        {Hiragana, u8"ヶ月", false},     {WideDigit, u8"ヶ月", false},
        {Kanji, u8"ヶ", false},    // the mark ends the text
        {Kanji, u8"ヶ１", false},  // a full-width digit is no kanji here, whatever -N says
        {Kanji, u8"ヶあ", false},        {Kanji, u8"ヵ月", false},  // not listed
        {Kanji, u8"ｹ月", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isJoiningKanjiMark(c.previous, sj(c.text).c_str()), c.joins) << showSjis(sj(c.text));
}

TEST_F(ConfigurationLists, SkipCharLooksAtItsPositionOnly) {
    addSkipChar(code(u8"・"));
    const std::string text = sj(u8"漢・字");
    const char* p = text.c_str();
    EXPECT_FALSE(isSkipChar(p));
    EXPECT_TRUE(isSkipChar(p + 2));
    EXPECT_FALSE(isSkipChar(p + 4));
    EXPECT_FALSE(isSkipChar(p + 6));  // the terminator
    // Membership compares whole codes: the full-width and the half-width middle dot differ.
    EXPECT_FALSE(isSkipChar("\xa5"));
    addSkipChar(0xA5);
    EXPECT_TRUE(isSkipChar("\xa5"));
}

TEST_F(ConfigurationLists, SpecialHiraganaComparesWholeCodes) {
    addSpecialHiragana(code(u8"ー"));
    EXPECT_TRUE(isSpecialHiragana(code(u8"ー")));
    EXPECT_FALSE(isSpecialHiragana(0xB0));  // ｰ
    EXPECT_FALSE(isSpecialHiragana(0x81));  // the lead byte of ー alone
    EXPECT_FALSE(isSpecialHiragana(code(u8"－")));
}

TEST_F(ConfigurationLists, ClearEmptiesEveryList) {
    addConversionPair('a', 'b');
    addSpecialKanji(code(u8"ヶ"));
    addSkipChar(code(u8"・"));
    addSpecialHiragana(code(u8"ー"));
    clearConfigurationLists();
    EXPECT_EQ(convertChar('a'), 'a');
    EXPECT_FALSE(isJoiningKanjiMark(Kanji, sj(u8"ヶ月").c_str()));
    EXPECT_FALSE(isSkipChar(sj(u8"・").c_str()));
    EXPECT_FALSE(isSpecialHiragana(code(u8"ー")));
}

// The [特殊平仮名] list's number changes when an entry is added and when the list is emptied while
// it holds one; emptying it again, or changing another list, leaves the number.
TEST_F(ConfigurationLists, SpecialHiraganaRevisionFollowsItsListAlone) {
    clearConfigurationLists();
    const std::uint64_t empty = specialHiraganaRevision();
    clearConfigurationLists();
    addSkipChar(code(u8"・"));
    addSpecialKanji(code(u8"ヶ"));
    EXPECT_EQ(specialHiraganaRevision(), empty);
    addSpecialHiragana(code(u8"ー"));
    const std::uint64_t listed = specialHiraganaRevision();
    EXPECT_NE(listed, empty);
    clearConfigurationLists();
    const std::uint64_t emptied = specialHiraganaRevision();
    EXPECT_NE(emptied, listed);
    EXPECT_NE(emptied, empty);
    clearConfigurationLists();
    EXPECT_EQ(specialHiraganaRevision(), emptied);
}

}  // namespace
