// Notation normalisation and the pair check of one reading and one notation.
#include "match/pair_check.h"
#include "match/variant_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../support/sjis_literal.h"
#include "line_check_fixture.h"
#include "support/memory.h"
#include "support/sjis.h"

using namespace kanvet;

namespace {

// Flags, character lists, the conversion map and the error list are shared state that the checks
// read or write through free functions. A test that runs several cases must therefore reset that
// state between them.
class PairCheckTest : public CheckStateTest {};

// Case folding is on by default and then normalisation copies the notation as it stands, so
// conversion tests have to switch it off.
const Flags kNoFold = {{FlagFoldCase, 0}};
const Flags kNoFoldNoConvert = {{FlagFoldCase, 0}, {FlagConvertKana, 0}};

struct NormaliseCase {
    const char* name;
    std::string notation;
    Flags flags;
    std::string normalised;
};

TEST_F(PairCheckTest, NormaliseConvertsOnlyWithUAndWithoutZ) {
    // Converted text can differ in length from its source. The five single bytes of ｶﾞｲﾄﾞ become
    // three double-byte characters, as each sound mark merges into its kana, while the four bytes
    // of ab-1 grow to eight.
    const std::vector<NormaliseCase> cases = {
        {"defaults: an exact copy", sj(u8"ジョンｶﾞ"), {}, sj(u8"ジョンｶﾞ")},
        {"katakana to hiragana", sj(u8"ジョン"), kNoFold, sj(u8"じょん")},
        {"half-width with sound marks", sj(u8"ｶﾞｲﾄﾞ"), kNoFold, sj(u8"がいど")},
        {"ASCII widened, not raised", "ab-1", kNoFold, sj(u8"ａｂ－１")},
        {"the double quote stays a single byte", sj(u8"漢\"ｱ"), kNoFold, sj(u8"漢\"あ")},
        {"no conversion without -u", sj(u8"ジョンｶﾞ"), kNoFoldNoConvert, sj(u8"ジョンｶﾞ")},
    };
    for (const NormaliseCase& c : cases) {
        // A case lists only the flags that differ from the defaults, so settings left by the case
        // before would change its meaning.
        resetCheckState();
        apply(c.flags);
        HeapPtr<char> n(normaliseNotation(c.notation.c_str()));
        EXPECT_EQ(std::string(n.get()), c.normalised) << c.name;
    }
}

TEST_F(PairCheckTest, ConversionMapAppliesUnderLButNotUnderY) {
    // Both arguments are Shift-JIS codes with the lead byte in the high half, first the character
    // to replace and then its replacement.
    addConversionPair(0x82EF, 0x82A6);  // ゑ becomes え
    const std::string notation = sj(u8"ゑびす");
    HeapPtr<char> unmapped(normaliseNotation(notation.c_str()));
    EXPECT_EQ(std::string(unmapped.get()), notation);

    // The registered pair had no effect above; this flag is what makes normalisation consult the
    // map.
    setOptionFlag(FlagConvertOldKana, 1);
    HeapPtr<char> mapped(normaliseNotation(notation.c_str()));
    EXPECT_EQ(std::string(mapped.get()), sj(u8"えびす"));

    // The old kana flag is still set, so this shows that substitution overrides it and the
    // notation is copied unchanged.
    setOptionFlag(FlagSubstitute, 1);
    HeapPtr<char> substituting(normaliseNotation(notation.c_str()));
    EXPECT_EQ(std::string(substituting.get()), notation);
}

TEST_F(PairCheckTest, PairCheckNormalisesThenMatches) {
    const Flags strict = {{FlagFoldCase, 0}, {FlagConvertKana, 0}, {FlagStrictSymbols, 1}};
    const Flags dashes = {{FlagCheckDashes, 1}};
    // The last member lists the expected faults in the order they are added. For かき against ーく the
    // dash adds 6, yet matching still runs and adds 1 for き against く. For かー against 漢ー the match
    // succeeds, but the 6 alone makes the result false. In ｶ- the ASCII hyphen is first widened to
    // －, which the dash check then reports.
    const std::vector<PairCase> cases = {
        {"katakana read as hiragana without -z", sj(u8"じょん"), sj(u8"ジョン"), kNoFold, true, {}},
        {"half-width read as hiragana without -z", sj(u8"がいど"), sj(u8"ｶﾞｲﾄﾞ"), kNoFold, true, {}},
        {"katakana wildcards without -u", sj(u8"じょん"), sj(u8"ジョン"), kNoFoldNoConvert, true, {}},
        {"katakana literal under -K", sj(u8"じょん"), sj(u8"ジョン"), strict, false, {1}},
        {"mismatch adds 1", sj(u8"あいえ"), sj(u8"あいう"), {}, false, {1}},
        {"dash and mismatch add 6 then 1", sj(u8"かき"), sj(u8"ーく"), dashes, false, {6, 1}},
        {"dash alone adds 6", sj(u8"かー"), sj(u8"漢ー"), dashes, false, {6}},
        {"dash check on the converted text",
         sj(u8"かい"),
         sj(u8"ｶ-"),
         {{FlagFoldCase, 0}, {FlagCheckDashes, 1}},
         false,
         {6}},
        {"literal quote is a wildcard", sj(u8"かな"), "\"", kNoFold, true, {}},
    };
    for (const PairCase& c : cases) {
        resetCheckState();
        apply(c.flags);
        EXPECT_EQ(checkPair(c.reading.c_str(), c.notation.c_str()), c.ok) << c.name;
        EXPECT_EQ(listedErrors(), c.errors) << c.name;
    }
}

TEST_F(PairCheckTest, MapReadsOldKanaOnlyInTheNotation) {
    addConversionPair(0x82EF, 0x82A6);  // ゑ becomes え
    setOptionFlag(FlagConvertOldKana, 1);
    const std::string old = sj(u8"ゑ");
    EXPECT_TRUE(checkPair(sj(u8"え").c_str(), old.c_str()));
    // The map turns the notation into え but leaves the reading as ゑ, so even identical texts fail
    // to match.
    EXPECT_FALSE(checkPair(old.c_str(), old.c_str()));
    // The successful call before added nothing, so the single 1 comes from the failed one.
    EXPECT_EQ(listedErrors(), std::vector<int>{1});
}

TEST_F(PairCheckTest, DebugLineShowsReadingNormalisedAndGivenNotation) {
    // Folding is off so that the normalised notation differs from the given one and both can be
    // told apart in the output.
    apply({{FlagFoldCase, 0}, {FlagDebug, 1}, {FlagCheckDashes, 1}});
    bool usable = false;
    std::string out = captureStdout(
        [] {
            checkPair(sj(u8"じょん").c_str(), sj(u8"ジョン").c_str());
            checkPair(sj(u8"か").c_str(), sj(u8"ー").c_str());  // printed although the dash check fails
        },
        &usable);
    if (!usable) GTEST_SKIP() << "standard output is a terminal";
    EXPECT_EQ(out, sj(u8"Debug:[見出し] {じょん} : [漢字] {じょん} (ジョン)\r\n"
                      u8"Debug:[見出し] {か} : [漢字] {ー} (ー)\r\n"));
}

// Returns true when text is made only of double-byte characters (a lead byte, then a trail byte).
bool onlyDoubleByte(const std::string& text) {
    // Steps a whole character at a time, so an odd length fails at its last byte and an empty text
    // passes. The casts keep bytes above 0x7F from turning negative where char is signed.
    for (std::size_t i = 0; i < text.size(); i += 2)
        if (i + 1 >= text.size() || !isLeadByte(static_cast<unsigned char>(text[i])) ||
            !isTrailByte(static_cast<unsigned char>(text[i + 1])))
            return false;
    return true;
}

// Under random flags and configuration lists, whenever the pair check may run where the pair
// lies, that route answers as the copying route (matchEntry) on the same pair, with the same
// faults. Every flag is drawn, so a flag that the pair check reacts to and the in-place test
// leaves out shows as a difference.
TEST_F(PairCheckTest, InPlaceRouteAnswersAsTheCopyingRouteUnderRandomFlags) {
    // The last two pieces are malformed on purpose: a lone lead byte, which can pair up with the
    // first byte of the next piece, and a lead byte followed by 0x7F, which is no valid trail
    // byte. No piece holds a zero byte, so the C strings and the ranges below cover the same
    // bytes.
    const std::vector<std::string> pieces = {sj(u8"か"), sj(u8"は"), sj(u8"あ"), sj(u8"ん"), sj(u8"ゃ"), sj(u8"ゑ"),
                                             sj(u8"カ"), sj(u8"ハ"), sj(u8"ヴ"), sj(u8"゛"), sj(u8"゜"), sj(u8"漢"),
                                             sj(u8"字"), sj(u8"々"), sj(u8"〆"), sj(u8"ー"), sj(u8"－"), sj(u8"・"),
                                             sj(u8"ａ"), sj(u8"Ａ"), sj(u8"１"), sj(u8"α"),  sj(u8"ｶ"),  sj(u8"ﾞ"),
                                             "a",        "1",        "-",        "\"",       "\x82",     "\xfc\x7f"};
    // The standard fixes the output of mt19937 for a given seed, so a failing round can be
    // repeated.
    std::mt19937 rng(20261220);
    auto text = [&] {
        std::string out;
        // Draws 0 to 6 pieces, so empty readings and notations occur too.
        for (unsigned n = rng() % 7; n > 0; --n) out += pieces[rng() % pieces.size()];
        return out;
    };
    int compared = 0;
    bool usable = false;
    // The debug flag may be drawn as well; capturing keeps its lines out of the test output, and
    // the captured text is not used.
    captureStdout(
        [&] {
            for (int i = 0; i < 20000 && !HasFailure(); ++i) {
                resetCheckState();
                // Each flag is flipped from its default with a chance of one in four: a zero
                // becomes 1, anything else becomes 0.
                for (int flag = 0; flag < kFlagCount; ++flag)
                    if (rng() % 4 == 0) setOptionFlag(flag, optionFlag(flag) == 0 ? 1 : 0);
                if (rng() % 2 == 0) {
                    addSkipChar(0x8145);                // ・
                    addSpecialHiragana(0x815B);         // ー
                    addSpecialKanji(0x8158);            // 々
                    addConversionPair(0x82EF, 0x82A6);  // ゑ becomes え
                }
                if (!pairMatchesInPlace()) continue;
                const std::string reading = text(), notation = text();
                const bool copied = matchEntry(reading.c_str(), notation.c_str());
                // Both routes write to the same error list, so the result of the copying route is
                // saved before the list is cleared.
                const std::vector<int> copiedErrors = listedErrors();
                // The ranges end one past the last byte and point into the strings, which must
                // stay alive and unchanged during the checks.
                const TextRange r{reading.data(), reading.data() + reading.size()};
                const TextRange n{notation.data(), notation.data() + notation.size()};
                for (bool doubleByte : {false, true}) {
                    // Passing true promises that both texts hold only double-byte characters, so
                    // that variant is tried just when this is so.
                    if (doubleByte && !(onlyDoubleByte(reading) && onlyDoubleByte(notation))) continue;
                    // Clears the faults alone; a full reset would also drop the flags and lists
                    // that both routes must share.
                    clearErrors();
                    EXPECT_EQ(checkPairInPlace(r, n, doubleByte), copied)
                        << showSjis(reading) << " / " << showSjis(notation) << " double-byte " << doubleByte;
                    EXPECT_EQ(listedErrors(), copiedErrors) << showSjis(reading) << " / " << showSjis(notation);
                }
                ++compared;
            }
        },
        &usable);
    // Enough draws leave the pair check to the matcher alone for the comparison to mean something.
    EXPECT_GT(compared, 1000);
}

}  // namespace
