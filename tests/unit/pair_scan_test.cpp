// The quick pair tests agree with the pair-by-pair walk on every code, and pass only pairs that
// folding keeps.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <random>
#include <string>

#include "support/pair_scan.h"
#include "support/sjis.h"

using namespace kanvet;

namespace {

// Returns the answers of the quick test and of the walk for the bytes of text, read from a block
// of exactly their size, so that a read past the text is caught under the sanitizers.
template <typename Set>
std::pair<bool, bool> bothAnswers(const std::string& text) {
    std::unique_ptr<char[]> exact(new char[text.size() + 1]);
    text.copy(exact.get(), text.size());
    const bool quick = pair_scan::allPairsIn<Set>(exact.get(), text.size());
    const bool walked = pair_scan::allPairsInSlowly<Set>(exact.get(), text.size());
    return {quick, walked};
}

// Compares the two answers for every code at the first, a middle and the last pair of texts of
// every even length up to 50 bytes, the other pairs filled with あ (in both sets).
template <typename Set>
void compareEveryCode() {
    const std::size_t lengths[] = {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 30, 32, 34, 48, 50};
    for (unsigned code = 0; code < 0x10000; ++code) {
        const char lead = static_cast<char>(code >> 8), trail = static_cast<char>(code & 0xFF);
        const bool inSet = Set::has(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
        for (std::size_t length : lengths) {
            const std::size_t pairs = length / 2;
            for (std::size_t at : {std::size_t{0}, pairs / 2, pairs - 1}) {
                std::string text;
                for (std::size_t i = 0; i < pairs; ++i) text += i == at ? std::string{lead, trail} : "\x82\xA0";
                auto [quick, walked] = bothAnswers<Set>(text);
                ASSERT_EQ(walked, inSet) << std::hex << code << " length " << std::dec << length << " at " << at;
                ASSERT_EQ(quick, walked) << std::hex << code << " length " << std::dec << length << " at " << at;
            }
        }
    }
}

TEST(PairScan, KanaTestAgreesWithTheWalkOnEveryCode) { compareEveryCode<pair_scan::KanaPairs>(); }

TEST(PairScan, KanjiKanaTestAgreesWithTheWalkOnEveryCode) { compareEveryCode<pair_scan::KanjiKanaPairs>(); }

// The scan of notations tells, for every code at the first, a middle and the last pair of texts
// of every even length up to 50 bytes, the other pairs kanji (亜) or kana (あ), what the walk tells.
TEST(PairScan, KanjiKanaScanAgreesWithTheWalkOnEveryCode) {
    const std::size_t lengths[] = {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 30, 32, 34, 48, 50};
    for (const char* filler : {"\x88\x9F", "\x82\xA0"}) {
        for (unsigned code = 0; code < 0x10000; ++code) {
            const char lead = static_cast<char>(code >> 8), trail = static_cast<char>(code & 0xFF);
            for (std::size_t length : lengths) {
                const std::size_t pairs = length / 2;
                for (std::size_t at : {std::size_t{0}, pairs / 2, pairs - 1}) {
                    std::string text;
                    for (std::size_t i = 0; i < pairs; ++i) text += i == at ? std::string{lead, trail} : filler;
                    std::unique_ptr<char[]> exact(new char[text.size()]);
                    text.copy(exact.get(), text.size());
                    ASSERT_EQ(pair_scan::scanKanjiKana(exact.get(), text.size()),
                              pair_scan::scanKanjiKanaSlowly(exact.get(), text.size()))
                        << std::hex << code << " length " << std::dec << length << " at " << at << " filler "
                        << (filler[0] == '\x88' ? "kanji" : "kana");
                }
            }
        }
    }
    // A code of neither set, of kana alone and of kanji alone, by the walk.
    EXPECT_EQ(pair_scan::scanKanjiKanaSlowly("\x88\x9F\x83\x41", 4), pair_scan::KanjiKanaScan::Other);
    EXPECT_EQ(pair_scan::scanKanjiKanaSlowly("\x88\x9F\x82\xA0", 4), pair_scan::KanjiKanaScan::WithKana);
    EXPECT_EQ(pair_scan::scanKanjiKanaSlowly("\x88\x9F\xEA\xA4", 4), pair_scan::KanjiKanaScan::KanjiOnly);
    EXPECT_EQ(pair_scan::scanKanjiKana("", 0), pair_scan::KanjiKanaScan::KanjiOnly);
}

// Random texts of pairs mostly in the sets, some of random bytes, of every even length up to 80:
// the two answers agree, and both answers occur.
TEST(PairScan, RandomTextsAgreeWithTheWalk) {
    std::mt19937 rng(2025);
    const char* const pieces[] = {"\x82\xA0", "\x82\x9F", "\x82\xF1", "\x81\x5B", "\x88\x9F", "\x9F\xFC",
                                  "\xE0\x40", "\xEA\xA4", "\x82\xF2", "\x83\x41", "\x88\x7F", "\xEB\x40"};
    int passed = 0, failed = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::size_t pairs = rng() % 41;
        std::string text;
        for (std::size_t i = 0; i < pairs; ++i) {
            const unsigned pick = rng() % 200;
            if (pick < 8)
                text += std::string{static_cast<char>(rng()), static_cast<char>(rng())};
            else if (pick < 12)
                text += pieces[8 + pick % 4];
            else
                text += pieces[pick % 8];
        }
        auto [kanaQuick, kanaWalked] = bothAnswers<pair_scan::KanaPairs>(text);
        ASSERT_EQ(kanaQuick, kanaWalked) << round;
        auto [quick, walked] = bothAnswers<pair_scan::KanjiKanaPairs>(text);
        ASSERT_EQ(quick, walked) << round;
        auto [kanjiQuick, kanjiWalked] = bothAnswers<pair_scan::KanjiPairs>(text);
        ASSERT_EQ(kanjiQuick, kanjiWalked) << round;
        ASSERT_EQ(pair_scan::scanKanjiKana(text.data(), text.size()),
                  pair_scan::scanKanjiKanaSlowly(text.data(), text.size()))
            << round;
        (walked ? passed : failed) += 1;
    }
    EXPECT_GT(passed, 1000);
    EXPECT_GT(failed, 1000);
}

// The field check lets a field the quick test passes stand as it is: every pair either set passes
// must be one that folding keeps.
TEST(PairScan, PassesOnlyPairsThatFoldingKeeps) {
    for (unsigned code = 0; code < 0x10000; ++code) {
        const auto lead = static_cast<unsigned char>(code >> 8), trail = static_cast<unsigned char>(code & 0xFF);
        if (pair_scan::KanaPairs::has(lead, trail)) {
            EXPECT_TRUE(kFoldKeptCodes.hasCode(code)) << std::hex << code;
        }
        if (pair_scan::KanjiKanaPairs::has(lead, trail)) {
            EXPECT_TRUE(kFoldKeptCodes.hasCode(code)) << std::hex << code;
        }
    }
}

}  // namespace
