// The line check: kinds, the pairs each kind checks, the debug lines, and lines of arbitrary bytes.
#include "check/line_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../support/sjis_literal.h"
#include "line_check_fixture.h"

using namespace kanvet;

namespace {

// Runs checkLine on a writable copy of bytes; stores the line as the check left it. The faults
// of the line's result are the test's list (listedErrors) afterwards.
bool check(const std::string& bytes, std::string* after = nullptr) {
    // The bytes are copied because checkLine writes into the line it is given. Building from
    // iterators keeps a NUL inside bytes, which the case "a\tb\0:c\n" depends on; the terminator
    // is then added behind the last byte.
    std::vector<char> line(bytes.begin(), bytes.end());
    line.push_back('\0');
    const LineResult result = checkLine(line.data());
    // Assignment replaces the test's list, so after several calls listedErrors shows the faults of
    // the last line alone.
    testFaults() = result.faults;
    // The length comes from bytes, not from a search for the terminator, so a byte that the check
    // has overwritten with NUL still shows up in the copy.
    if (after != nullptr) *after = std::string(line.data(), bytes.size());
    return result.ok;
}

// Adds nothing to the fixture; it gives these tests their own suite name and inherits the reset
// before and after each test.
class LineCheckTest : public CheckStateTest {};

// One raw line, the flags it is checked under and the expected outcome. The errors are compared as
// a vector, so their order counts as well as their values.
struct LineCase {
    const char* name;
    std::string line;
    Flags flags;
    bool ok;
    std::vector<int> errors;
};

// In the compound and ai cases the position of the broken pair shows in the codes: "か/漢" fails
// with 7 on its first pair and never reaches the second, while "かん/漢" passes the first and gets 2
// from the second.
TEST_F(LineCheckTest, EachKindChecksItsPairs) {
    const Flags w = {{FlagRequireQuotes, 1}};
    const std::vector<LineCase> cases = {
        {"empty line", "\n", {}, true, {}},
        {"comment", sj(u8";漢\tか:x\n"), {}, true, {}},
        {"spaces only", "   \n", {}, false, {5}},
        {"no colon", sj(u8"かな\t漢字\n"), {}, false, {5}},
        {"standard", sj(u8"かな\t仮名:名詞\n"), {}, true, {}},
        {"standard, only fields 0 and 1 checked", sj(u8"かな\t仮名:漢:a\tb|c/d\n"), {}, true, {}},
        {"standard without a line feed", sj(u8"かな\t仮名:名詞"), {}, true, {}},
        {"quoted notation holding colon and TAB", sj(u8"かなかなか\t\"漢:\t字\":名詞\n"), {}, true, {}},
        {"compound", sj(u8"よみ/かな\t読み/仮名:名詞\n"), {}, true, {}},
        {"compound whose first pair fails adds nothing for the second",
         sj(u8"か/漢\t漢字/仮名:名詞\n"),
         {},
         false,
         {7}},
        {"compound whose second pair fails", sj(u8"かん/漢\t漢字/仮名:名詞\n"), {}, false, {2}},
        {"ai", sj(u8"かん|かな\t漢字:名詞|仮名:名詞|\n"), {}, true, {}},
        {"ai whose first pair fails adds nothing for the second",
         sj(u8"か|漢\t漢字:名詞|仮名:名詞|\n"),
         {},
         false,
         {7}},
        {"ai checks field 4 as its second notation", sj(u8"かん|か\t漢字:名詞|仮名:名詞|\n"), {}, false, {7}},
        {"unclosed quoted notation swallows the colon", sj(u8"かな\t\"漢字:名詞\n"), {}, false, {5}},
        {"quoted notation under -W", sj(u8"かな\t\"仮名\":名詞\n"), w, true, {}},
        {"NUL cuts the line before its colon", std::string("a\tb\0:c\n", 7), {}, false, {5}},
        {"lone lead byte before the line feed", sj(u8"かな\t仮名:") + "\x82\n", {}, true, {}},
        {"a lead byte takes the colon after it", sj(u8"かな\t仮") + "\x82:x\n", {}, false, {5}},
    };
    for (const LineCase& c : cases) {
        // SetUp runs once for the whole test, not once per case, so without this reset the flags
        // of one case would still be set for the next.
        resetCheckState();
        apply(c.flags);
        EXPECT_EQ(check(c.line), c.ok) << c.name;
        EXPECT_EQ(listedErrors(), c.errors) << c.name;
    }
}

// Pins which faults come together and which end the check early. The same 31-kanji notation yields
// 3 and 4 after a good reading, but a lone 4 after an empty reading and a lone 2 after a kanji
// reading, so there the notation was not examined.
TEST_F(LineCheckTest, ErrorOrders) {
    std::string kanji31;
    // Each kanji takes two bytes, so the notation is 62 bytes long.
    for (int i = 0; i < 31; ++i) kanji31 += sj(u8"漢");
    const std::vector<LineCase> cases = {
        {"4 from the reading before anything", "\t" + kanji31 + ":x\n", {{FlagRequireQuotes, 1}}, false, {4}},
        {"3 then 4", sj(u8"かな\t") + kanji31 + ":x\n", {{FlagRequireQuotes, 1}}, false, {3, 4}},
        {"7", sj(u8"か\t漢字:x\n"), {}, false, {7}},
        {"6 then 1", sj(u8"かき\tーく:x\n"), {{FlagCheckDashes, 1}}, false, {6, 1}},
        {"2 hides notation faults", sj(u8"漢\t") + kanji31 + ":x\n", {{FlagRequireQuotes, 1}}, false, {2}},
    };
    for (const LineCase& c : cases) {
        resetCheckState();
        apply(c.flags);
        EXPECT_EQ(check(c.line), c.ok) << c.name;
        EXPECT_EQ(listedErrors(), c.errors) << c.name;
    }
}

// The line keeps its length and every other byte; the place of the line feed holds NUL afterwards,
// as in "abc\n" becoming "abc\0". The second line has no colon and is invalid, yet it is cut in
// the same way.
TEST_F(LineCheckTest, CutsTheLineFeedOnly) {
    std::string after;
    check(sj(u8"かな\t仮名:名詞\n"), &after);
    EXPECT_EQ(after, sj(u8"かな\t仮名:名詞") + std::string(1, '\0'));
    check("abc\n", &after);
    EXPECT_EQ(after, std::string("abc\0", 4));
}

TEST_F(LineCheckTest, DebugLinesNameTheKindThenEachPair) {
    // The flag has to be set before the capture starts, since the checks inside it print their
    // lines as they run.
    setOptionFlag(FlagDebug, 1);
    bool usable = false;
    std::string out = captureStdout(
        [] {
            check(";\n");
            check("x\n");
            check(sj(u8"かな\tカナ:名詞\n"));
            check(sj(u8"か/な\t仮/名:名詞\n"));
            check(sj(u8"か|な\t仮:名詞|名:名詞|\n"));
        },
        &usable);
    // The body has already run by now; on a terminal the text is converted on its way out, so its
    // bytes cannot be compared.
    if (!usable) GTEST_SKIP() << "standard output is a terminal";
    // Comment and invalid lines print their kind and nothing more; the others add one line per
    // pair. The notation カナ appears as かな because the pair is printed in its folded form.
    EXPECT_EQ(out, sj(u8"Debug:コメント行\r\n"
                      u8"Debug:不正行\r\n"
                      u8"Debug:標準行\r\n"
                      u8"Debug:[見出し] {かな} : [漢字] {かな} (かな)\r\n"
                      u8"Debug:連語行\r\n"
                      u8"Debug:[見出し] {か} : [漢字] {仮} (仮)\r\n"
                      u8"Debug:[見出し] {な} : [漢字] {名} (名)\r\n"
                      u8"Debug:ＡＩ行\r\n"
                      u8"Debug:[見出し] {か} : [漢字] {仮} (仮)\r\n"
                      u8"Debug:[見出し] {な} : [漢字] {名} (名)\r\n"));
}

// The result's ok flag is separate from its fault list: with errors suppressed a line can fail and
// still list nothing, so an empty list must not be read as a pass.
TEST_F(LineCheckTest, SuppressedFaultsStillFailTheLine) {
    setOptionFlag(FlagSuppressErrors, 1);
    EXPECT_FALSE(check("x\n"));
    EXPECT_FALSE(check(sj(u8"か\t漢字:x\n")));
    EXPECT_EQ(listedErrors(), std::vector<int>{});
}

TEST_F(LineCheckTest, LongPairsWithoutTheLengthCheck) {
    // Without -s, readings and notations of any length go through matching and substitution.
    setOptionFlag(FlagCheckLength, 0);
    setOptionFlag(FlagSubstitute, 1);
    // The reading text comes first and the notation it stands for second: 漢 may be read as かん.
    addSubstitution(sj(u8"かん").c_str(), sj(u8"漢").c_str());
    std::string reading, notation;
    // Gives a reading of 1800 characters (3600 bytes) and a notation of 1200 characters (2400
    // bytes). They match because each 漢 is replaced by かん and each じ matches itself.
    for (int i = 0; i < 600; ++i) {
        reading += sj(u8"かんじ");
        notation += sj(u8"漢じ");
    }
    EXPECT_TRUE(check(reading + "\t" + notation + ":x\n"));
    EXPECT_FALSE(check(sj(u8"ん\t") + notation + ":x\n"));
}

TEST_F(LineCheckTest, EachResultHoldsItsKindAndOnlyItsOwnFaults) {
    // One line after the other with nothing emptied between them: a line's result holds the
    // faults of that line alone. Under -Y -- the first variant of ＡＢ fails the matcher and a
    // later one passes: the passing line carries no fault.
    setOptionFlag(FlagStrictSymbols, 1);
    setOptionFlag(FlagSubstitute, 1);
    setOptionFlag(FlagCheckDashes, 1);
    addSubstitution(sj(u8"えー").c_str(), sj(u8"Ａ").c_str());
    addSubstitution(sj(u8"びー").c_str(), sj(u8"Ｂ").c_str());
    struct KindCase {
        std::string line;
        bool ok;
        LineKind kind;
        std::vector<int> faults;
    };
    // Failing and passing lines alternate on purpose: the comment line follows one with faults 6
    // and 1, so anything carried over would appear in its empty list.
    const std::vector<KindCase> cases = {
        {sj(u8"かき	ーく:x\n"), false, Standard, {6, 1}},
        {";\n", true, Comment, {}},
        {sj(u8"えーびー	ＡＢ:x\n"), true, Standard, {}},
        {"x\n", false, Invalid, {5}},
        {sj(u8"か/漢	漢字/仮名:名詞\n"), false, Compound, {7}},
        {sj(u8"かん|か	漢字:名詞|仮名:名詞|\n"), false, Ai, {7}},
        {sj(u8"えーびー	Ａい:x\n"), false, Standard, {1}},
    };
    for (const KindCase& c : cases) {
        std::vector<char> line(c.line.begin(), c.line.end());
        line.push_back('\0');
        // checkLine is called directly, since the helper check returns only ok and would drop the
        // kind.
        const LineResult result = checkLine(line.data());
        EXPECT_EQ(result.ok, c.ok) << showSjis(c.line);
        EXPECT_EQ(result.kind, c.kind) << showSjis(c.line);
        // Only the first count entries of codes belong to the result, so the comparison stops
        // there.
        EXPECT_EQ(std::vector<int>(result.faults.codes, result.faults.codes + result.faults.count), c.faults)
            << showSjis(c.line);
    }
}

TEST_F(LineCheckTest, AStandardLineCheckedInlineGetsWhatTheRulesGive) {
    // checkSplitLine takes a standard line by itself; checkSplitLineByRules takes every line by
    // its kind's rule. Both give the same result, one line after the other, under flags that add,
    // suppress and search: lines that pass, fail with one fault or several, hold more fields, are
    // of the other kinds, or only look standard from the third separator on.
    const std::vector<std::string> lines = {
        sj(u8"かな\t仮名:名詞"),
        sj(u8"かき\tーく:x"),
        sj(u8"かな\t仮名:漢:a\tb|c/d"),
        sj(u8"か\t漢字:名詞"),
        sj(u8"えーびー\tＡい:x"),
        sj(u8"えーびー\tＡＢ:x"),
        sj(u8"かなかなか\t\"漢:\t字\":名詞"),
        sj(u8"かな\t:名詞"),
        sj(u8"\t:"),
        sj(u8"かな\t仮名|名詞"),
        sj(u8"かな:仮名\t名詞"),
        sj(u8"か/漢\t漢字/仮名:名詞"),
        sj(u8"かん|かな\t漢字:名詞|仮名:名詞|"),
        ";\t:",
        "x",
        "",
        "abc\t\x82:\x82\xa0",
    };
    const std::vector<Flags> flagSets = {
        {},
        {{FlagSuppressErrors, 1}},
        {{FlagStrictSymbols, 1}, {FlagSubstitute, 1}, {FlagCheckDashes, 1}},
        {{FlagFoldCase, 1}, {FlagCheckLength, 1}, {FlagLengthOrder, 1}},
        {{FlagDebug, 1}},
    };
    static FieldTable table;
    for (const Flags& flags : flagSets) {
        // The reset also empties the substitution table, which is why both substitutions are added
        // again for every flag set.
        resetCheckState();
        addSubstitution(sj(u8"えー").c_str(), sj(u8"Ａ").c_str());
        addSubstitution(sj(u8"びー").c_str(), sj(u8"Ｂ").c_str());
        for (const auto& [flag, value] : flags) setOptionFlag(flag, value);
        // In the second round the first line follows the last one, so a result that depended on
        // what was checked before would have another chance to differ.
        for (int round = 0; round < 2; ++round) {
            for (const std::string& text : lines) {
                SCOPED_TRACE(showSjis(text) + " under " + testing::PrintToString(flags));
                std::vector<char> bytes(text.begin(), text.end());
                bytes.push_back('\0');
                // Both routes work from this one split, so the splitting itself cannot cause a
                // difference between them. The size leaves out the terminator.
                const int count = splitFieldsForCheck(bytes.data(), text.size(), table);
                const LineResult inline_ = checkSplitLine(table, count);
                const LineResult byRules = checkSplitLineByRules(table, count);
                EXPECT_EQ(inline_.ok, byRules.ok);
                EXPECT_EQ(inline_.kind, byRules.kind);
                EXPECT_EQ(std::vector<int>(inline_.faults.codes, inline_.faults.codes + inline_.faults.count),
                          std::vector<int>(byRules.faults.codes, byRules.faults.codes + byRules.faults.count));
            }
        }
    }
}

TEST_F(LineCheckTest, AQuestionAboutAFaultRecordsNothing) {
    addError(ErrorMismatch);
    // A code not yet listed would be added, while one already in the list would not, so a fault is
    // listed once.
    EXPECT_TRUE(errorWouldBeAdded(ErrorDashes));
    EXPECT_FALSE(errorWouldBeAdded(ErrorMismatch));
    EXPECT_EQ(listedErrors(), std::vector<int>{1});
    setOptionFlag(FlagSuppressErrors, 1);
    EXPECT_FALSE(errorWouldBeAdded(ErrorDashes));
    // With no check in progress there is no list to add to.
    setOptionFlag(FlagSuppressErrors, 0);
    // The call returns the list in use until now, which must be put back afterwards so that later
    // faults are recorded in the test's list again.
    ErrorList* before = recordFaultsIn(nullptr);
    EXPECT_FALSE(errorWouldBeAdded(ErrorDashes));
    // Without a list the fault is dropped, and the final check still finds only the mismatch, code
    // 1.
    addError(ErrorDashes);
    recordFaultsIn(before);
    EXPECT_EQ(listedErrors(), std::vector<int>{1});
}

// A small deterministic generator, so that a failure can be repeated.
std::uint32_t nextRandom(std::uint32_t& state) {
    // Each of the three steps is reversible, so a nonzero state never turns into 0. A state of 0
    // would stay 0 for good, so the seed must not be 0.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

TEST_F(LineCheckTest, LinesOfAnyBytesAreCheckedWithoutHarm) {
    // Separators, quotes, line ends, lead bytes, trail bytes, kana, kanji halves and the dash marks.
    static const unsigned char alphabet[] = {'\t', ':',  ';',  '|',  '/',  '"',  '"',  '\n', ' ',  'a',  '0',
                                             0x81, 0x82, 0x83, 0x88, 0xE0, 0xFC, 0x9F, 0xA0, 0xB1, 0xDE, 0x40,
                                             0x5B, 0x7C, 0x7F, 0x80, 0xA9, 0xFD, 0xFF, 0x22, 0x3A};
    // These entries stay in force for all flag sets. The key here is a lead byte without its trail
    // byte, so the substitution search also meets half a character in its own table.
    addSubstitution(sj(u8"あ").c_str(), "\x82");
    addSubstitution("", sj(u8"亜").c_str());
    addSkipChar(0x8145);
    addSpecialKanji(0x8396);
    addSpecialHiragana(0x815B);
    addConversionPair(0x82EF, 0x82A6);
    const Flags flagSets[] = {
        {},
        {{FlagCheckLength, 0}, {FlagRequireQuotes, 1}, {FlagCheckDashes, 1}, {FlagSkipChars, 1}},
        {{FlagFoldCase, 0}, {FlagConvertOldKana, 1}, {FlagStrictSymbols, 1}, {FlagJoinSpecialKanji, 1}},
        {{FlagSubstitute, 1}, {FlagCheckLength, 0}, {FlagArabicAsKanji, 1}},
        {{FlagSubstitute, 1}, {FlagExactSubstitution, 1}, {FlagFoldCase, 0}},
    };
    // The state runs on from one flag set to the next, so each set gets its own 4000 lines, and
    // the fixed seed gives the same 20000 lines on every run.
    std::uint32_t state = 2463534242u;
    for (const Flags& flags : flagSets) {
        // Only the flags go back to their defaults; resetCheckState would also empty the lists and
        // the table filled above.
        setDefaultFlags();
        apply(flags);
        for (int n = 0; n < 4000; ++n) {
            // Lengths run from 0 to 63 bytes, so empty lines occur too.
            std::size_t length = nextRandom(state) % 64;
            std::string line;
            // The alphabet has 31 entries and repeats some bytes, which makes them more frequent:
            // the quote stands in it three times, the colon and the bar twice.
            for (std::size_t i = 0; i < length; ++i)
                line += static_cast<char>(alphabet[nextRandom(state) % sizeof alphabet]);
            // The answer is ignored, because random lines have no expected result; what counts is
            // that the check returns and keeps its list within bounds.
            check(line);
            ASSERT_LE(testFaults().count, 9);
            clearErrors();
        }
    }
}

}  // namespace
