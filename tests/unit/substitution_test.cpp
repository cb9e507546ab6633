// Reading substitution: the bucket index, storing pairs, and the order of the variant search.
#include "match/substitution.h"
#include "match/variant_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "../support/sjis_literal.h"
#include "line_check_fixture.h"
#include "support/memory.h"
#include "support/sjis.h"

using namespace kanvet;

namespace {

struct BucketCase {
    unsigned code;
    int bucket;
};

TEST(SubstitutionBucket, RangesLieEndToEnd) {
    const std::vector<BucketCase> cases = {
        {0x00, 0},      {0x41, 0x41},    {0xFF, 255},     {0x100, 11897},  {0x813F, 11897},
        {0x8140, 256},  {0x9FFC, 8124},  {0x9FFD, 11897}, {0xA000, 11897}, {0xE03F, 11897},
        {0xE040, 8125}, {0xEEFB, 11896}, {0xEEFC, 11897}, {0xEEFD, 11897}, {0xFFFF, 11897},
    };
    for (const BucketCase& c : cases) EXPECT_EQ(substitutionBucket(c.code), c.bucket) << std::hex << c.code;
}

TEST(FirstCharCode, LeadByteTakesTheNextByteWhateverItIs) {
    EXPECT_EQ(firstCharCode("a"), 0x61u);
    EXPECT_EQ(firstCharCode(""), 0u);
    EXPECT_EQ(firstCharCode("\x82\xa0x"), 0x82A0u);
    EXPECT_EQ(firstCharCode("\x82 "), 0x8220u);
    EXPECT_EQ(firstCharCode("\x82"), 0x8200u);
    EXPECT_EQ(firstCharCode("\xa1"), 0xA1u);
}

class SubstitutionTest : public CheckStateTest {
  protected:
    void SetUp() override {
        CheckStateTest::SetUp();
        setOptionFlag(FlagSubstitute, 1);
    }

    // Runs matchEntry under -D and returns the notations of its debug lines (the third value).
    std::vector<std::string> variantsTried(const std::string& reading, const std::string& notation, bool* ok) {
        setOptionFlag(FlagDebug, 1);
        bool usable = false;
        std::string out = captureStdout([&] { *ok = matchEntry(reading.c_str(), notation.c_str()); }, &usable);
        setOptionFlag(FlagDebug, 0);
        if (!usable) return {"<terminal>"};
        std::vector<std::string> tried;
        const std::string head = sj(u8"Debug:[見出し] {") + reading + sj(u8"} : [漢字] {");
        for (std::size_t at = 0; at < out.size();) {
            std::size_t end = out.find("\r\n", at);
            std::string line = out.substr(at, end - at);
            EXPECT_EQ(line.compare(0, head.size(), head), 0) << showSjis(line);
            std::size_t open = line.rfind(" (");
            tried.push_back(line.substr(open + 2, line.size() - open - 3));
            at = end + 2;
        }
        return tried;
    }

    static std::vector<std::string> sjs(std::initializer_list<const char8_t*> texts) {
        std::vector<std::string> out;
        for (const char8_t* t : texts) out.push_back(sj(t));
        return out;
    }

    static void add(const char8_t* replacement, const char8_t* key) {
        addSubstitution(sj(replacement).c_str(), sj(key).c_str());
    }
};

#define SKIP_ON_TERMINAL(tried) \
    if ((tried) == std::vector<std::string>{"<terminal>"}) GTEST_SKIP() << "standard output is a terminal"

TEST_F(SubstitutionTest, EmptyKeyIsNotStored) {
    addSubstitution(sj(u8"あ").c_str(), "");
    EXPECT_FALSE(substitutionTableExists());
    addSubstitution("", sj(u8"亜").c_str());
    EXPECT_TRUE(substitutionTableExists());
}

// Returns the pairs of the chain of the key's first character, as "replacement>key", in chain order.
std::vector<std::string> chainOf(const std::string& key) {
    std::vector<std::string> out;
    for (const SubstitutionEntry* e = substitutionChain(firstCharCode(key.c_str())); e != nullptr; e = e->next)
        out.push_back(std::string(entryReplacement(*e), e->replacementLength) + ">" +
                      std::string(entryKey(*e), e->keyLength));
    return out;
}

TEST_F(SubstitutionTest, EachDistinctPairIsStoredOnceInInsertionOrder) {
    // Pairs that differ only in where key ends and replacement begins are different pairs.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"ab", "Kc"}, {"a", "Kbc"}, {"", "K"}, {"ab", "Kc"}, {"x", "K"}, {"", "K"}, {"ab", "Kc"}, {"b", "Kac"},
    };
    const std::vector<std::string> chain = {"ab>Kc", "a>Kbc", ">K", "x>K", "b>Kac"};
    for (int load = 0; load < 3; ++load) {  // every further load of the same lines adds nothing
        for (const auto& [replacement, key] : pairs) addSubstitution(replacement.c_str(), key.c_str());
        EXPECT_EQ(substitutionCount(), chain.size());
        EXPECT_EQ(chainOf("K"), chain);
    }
    // A long bucket: every pair found again, however many share the first character.
    std::vector<std::string> many;
    for (int i = 0; i < 5000; ++i) many.push_back("K" + std::to_string(i));
    for (int load = 0; load < 2; ++load)
        for (const std::string& key : many) addSubstitution("r", key.c_str());
    EXPECT_EQ(substitutionCount(), chain.size() + many.size());
    std::vector<std::string> expected = chain;
    for (const std::string& key : many) expected.push_back("r>" + key);
    EXPECT_EQ(chainOf("K"), expected);
}

TEST_F(SubstitutionTest, HandedOverPairsAreStoredOnceInTheOrderTheyCame) {
    // Enough distinct pairs for the pair set to grow many times over, handed over from one buffer
    // that is overwritten after each pair (as the loader's line is), with repeats near and far,
    // texts of every length around a word's, pairs that differ only in where the key begins, and
    // pairs too large for a batch. The chains must be those of storing each first comer at once.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < 60000; ++i) {
        const std::string n = std::to_string(i);
        pairs.push_back({std::string(static_cast<std::size_t>(i % 19), 'r') + n, std::string(1, "KLM"[i % 3]) + n});
        if (i % 7 == 0) pairs.push_back(pairs[static_cast<std::size_t>(i / 2)]);
        if (i % 11 == 0) pairs.push_back(pairs[pairs.size() - 2]);
        if (i % 13 == 0) {
            pairs.push_back({"s" + n + "K", "K" + n});
            pairs.push_back({"s" + n, "KK" + n});
        }
    }
    const std::string big(40000, 'b');
    for (int k = 0; k < 3; ++k) {
        pairs.push_back({big, "K" + std::to_string(k % 2)});
        pairs.push_back({"r", "K" + big.substr(0, 35000 + static_cast<std::size_t>(k % 2))});
    }
    // Each pair goes by one of the two routes: as byte ranges, or where the bytes after each text
    // may be read (they hold bytes of no meaning). A pair handed over again by the other route is
    // the same pair.
    std::string line;
    for (int load = 0; load < 3; ++load) {
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const auto& [replacement, key] = pairs[i];
            const bool padded = load == 1 || (load == 2 && i % 3 == 0);
            const std::string junk(kSubstitutionReadPast, static_cast<char>(0xA0 + i % 64));
            line = replacement + junk + key + junk;
            const std::string_view view(line);
            if (padded)
                addPaddedSubstitution(view.substr(0, replacement.size()),
                                      view.substr(replacement.size() + junk.size(), key.size()));
            else
                addSubstitutionBytes(view.substr(0, replacement.size()),
                                     view.substr(replacement.size() + junk.size(), key.size()));
            line.assign(line.size(), 'x');
        }
        storeHandedOverSubstitutions();
    }
    // The reference: the first comer of each distinct pair, by its key's first character.
    std::vector<std::string> all;
    for (const auto& [replacement, key] : pairs) all.push_back(replacement + ">" + key);
    std::vector<std::size_t> order(all.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return all[a] < all[b]; });
    std::vector<bool> first(all.size(), false);
    for (std::size_t i = 0; i < order.size(); ++i)
        if (i == 0 || all[order[i]] != all[order[i - 1]]) first[order[i]] = true;
    std::vector<std::vector<std::string>> expected(3);
    for (std::size_t i = 0; i < all.size(); ++i)
        if (first[i]) expected[static_cast<std::size_t>(pairs[i].second[0] - 'K')].push_back(all[i]);
    EXPECT_EQ(substitutionCount(), expected[0].size() + expected[1].size() + expected[2].size());
    EXPECT_EQ(chainOf("K"), expected[0]);
    EXPECT_EQ(chainOf("L"), expected[1]);
    EXPECT_EQ(chainOf("M"), expected[2]);
    clearSubstitutions();
    EXPECT_FALSE(substitutionTableExists());
}

TEST_F(SubstitutionTest, WithoutPairsTheNotationIsCheckedOnce) {
    bool ok = false;
    auto tried = variantsTried(sj(u8"かんじ"), sj(u8"漢字"), &ok);
    SKIP_ON_TERMINAL(tried);
    EXPECT_TRUE(ok);
    EXPECT_EQ(tried, sjs({u8"漢字"}));
}

TEST_F(SubstitutionTest, VariantsOfTheLettersExampleInOrder) {
    setOptionFlag(FlagStrictSymbols, 1);
    add(u8"えー", u8"Ａ");
    add(u8"びー", u8"Ｂ");
    add(u8"しー", u8"Ｃ");
    bool ok = false;
    auto tried = variantsTried(sj(u8"えーびーしー"), sj(u8"ＡＢＣ"), &ok);
    SKIP_ON_TERMINAL(tried);
    EXPECT_TRUE(ok);
    EXPECT_EQ(tried, sjs({u8"ＡＢＣ", u8"えーＢＣ", u8"えーびーＣ", u8"えーびーしー"}));
    EXPECT_EQ(listedErrors(), std::vector<int>{1});  // failed variants keep their fault
}

struct OrderCase {
    const char* name;
    std::vector<std::pair<const char8_t*, const char8_t*>> pairs;  // replacement, key; in insertion order
    const char8_t* notation;
    std::vector<const char8_t*> tried;
};

TEST_F(SubstitutionTest, SearchOrder) {
    // Under -K full-width letters are literal; the reading ん matches none of the variants, so every
    // variant is tried and the order of the whole search shows.
    const std::vector<OrderCase> cases = {
        {"a key occurring twice", {{u8"え", u8"Ａ"}}, u8"ＡＡ", {u8"ＡＡ", u8"えＡ", u8"ええ", u8"Ａえ"}},
        {"three occurrences, each combination once",
         {{u8"え", u8"Ａ"}},
         u8"ＡＡＡ",
         {u8"ＡＡＡ", u8"えＡＡ", u8"ええＡ", u8"えええ", u8"えＡえ", u8"ＡえＡ", u8"Ａええ", u8"ＡＡえ"}},
        {"one key with two replacements, in insertion order",
         {{u8"え", u8"Ａ"}, {u8"あ", u8"Ａ"}},
         u8"Ａ",
         {u8"Ａ", u8"え", u8"あ"}},
        {"a repeated pair is stored once", {{u8"え", u8"Ａ"}, {u8"え", u8"Ａ"}}, u8"Ａ", {u8"Ａ", u8"え"}},
        {"an empty replacement deletes the key",
         {{u8"", u8"Ａ"}},
         u8"ＡかＡ",
         {u8"ＡかＡ", u8"かＡ", u8"か", u8"Ａか"}},
        {"no key applies inside an inserted replacement",
         {{u8"ＡＢ", u8"Ｘ"}, {u8"え", u8"Ａ"}},
         u8"ＸＡ",
         {u8"ＸＡ", u8"ＡＢＡ", u8"ＡＢえ", u8"Ｘえ"}},
        {"a longer key and a shorter key at one position",
         {{u8"い", u8"ＡＢ"}, {u8"え", u8"Ａ"}},
         u8"ＡＢ",
         {u8"ＡＢ", u8"い", u8"えＢ"}},
        {"keys sharing the first byte only", {{u8"い", u8"ＡＣ"}}, u8"ＡＢ", {u8"ＡＢ"}},
    };
    for (const OrderCase& c : cases) {
        resetCheckState();
        setOptionFlag(FlagSubstitute, 1);
        setOptionFlag(FlagStrictSymbols, 1);
        for (const auto& [replacement, key] : c.pairs) add(replacement, key);
        bool ok = true;
        auto tried = variantsTried(sj(u8"ん"), sj(c.notation), &ok);
        SKIP_ON_TERMINAL(tried);
        EXPECT_FALSE(ok) << c.name;
        std::vector<std::string> expected;
        for (const char8_t* t : c.tried) expected.push_back(sj(t));
        EXPECT_EQ(tried, expected) << c.name;
        EXPECT_EQ(listedErrors(), std::vector<int>{1}) << c.name;
    }
}

TEST_F(SubstitutionTest, ExactComparisonUnderX) {
    add(u8"にち", u8"日");
    add(u8"よう", u8"曜");
    const std::string reading = sj(u8"にちよう");
    const std::string notation = sj(u8"日曜");

    setOptionFlag(FlagExactSubstitution, 1);
    bool ok = false;
    auto tried = variantsTried(reading, notation, &ok);
    SKIP_ON_TERMINAL(tried);
    EXPECT_TRUE(ok);
    EXPECT_EQ(tried, std::vector<std::string>{});  // no pair check, so no debug line
    EXPECT_EQ(listedErrors(), std::vector<int>{1});

    resetCheckState();
    setOptionFlag(FlagSubstitute, 1);
    add(u8"にち", u8"日");
    add(u8"よう", u8"曜");
    tried = variantsTried(reading, notation, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(tried, sjs({u8"日曜"}));  // both kanji are wildcards
    EXPECT_EQ(listedErrors(), std::vector<int>{});
}

TEST_F(SubstitutionTest, ExactComparisonFailsWhenNoVariantEqualsTheReading) {
    setOptionFlag(FlagExactSubstitution, 1);
    add(u8"にち", u8"日");
    EXPECT_FALSE(matchEntry(sj(u8"にちよう").c_str(), sj(u8"日曜").c_str()));
    EXPECT_EQ(listedErrors(), std::vector<int>{1});
}

TEST_F(SubstitutionTest, ConversionMapIsNotAppliedUnderY) {
    addConversionPair(0x82EF, 0x82A6);  // ゑ becomes え
    setOptionFlag(FlagConvertOldKana, 1);
    const std::string reading = sj(u8"え");
    const std::string notation = sj(u8"ゑ");
    EXPECT_FALSE(matchEntry(reading.c_str(), notation.c_str()));
    setOptionFlag(FlagSubstitute, 0);
    clearErrors();
    EXPECT_TRUE(matchEntry(reading.c_str(), notation.c_str()));
}

TEST_F(SubstitutionTest, ConversionPairAsSubstitutionUnderYAndL) {
    // Under -Y -L the configuration stores a [漢字変換] pair as a substitution entry instead.
    setOptionFlag(FlagConvertOldKana, 1);
    add(u8"え", u8"ゑ");
    EXPECT_TRUE(matchEntry(sj(u8"え").c_str(), sj(u8"ゑ").c_str()));
}

TEST_F(SubstitutionTest, MatchEntryLeavesItsTextsAlone) {
    add(u8"え", u8"Ａ");
    setOptionFlag(FlagStrictSymbols, 1);
    std::string reading = sj(u8"ん");
    std::string notation = sj(u8"ＡＡ");
    const std::string readingBefore = reading, notationBefore = notation;
    EXPECT_FALSE(matchEntry(reading.c_str(), notation.c_str()));
    EXPECT_EQ(reading, readingBefore);
    EXPECT_EQ(notation, notationBefore);
}

TEST_F(SubstitutionTest, ManyVariantsAreEachReleased) {
    // 2^14 variants; each text is released when its subtree is done (checked under the sanitizers).
    setOptionFlag(FlagStrictSymbols, 1);
    add(u8"え", u8"Ａ");
    std::string notation;
    for (int i = 0; i < 14; ++i) notation += sj(u8"Ａ");
    EXPECT_FALSE(matchEntry(sj(u8"ん").c_str(), notation.c_str()));
    EXPECT_EQ(listedErrors(), std::vector<int>{1});
}

// Returns the bytes of the character at p of text, as the scan walk steps over it.
std::size_t scanStep(const std::string& text, std::size_t p) {
    return p + 1 < text.size() && isLeadByte(static_cast<unsigned char>(text[p])) &&
                   isTrailByte(static_cast<unsigned char>(text[p + 1]))
               ? 2
               : 1;
}

// Adds every variant of text: keys replaced along the scan walk from scan on, never inside a
// replacement. A plain enumeration to compare the search with.
void allVariants(const std::string& text, std::size_t scan,
                 const std::vector<std::pair<std::string, std::string>>& pairs, std::vector<std::string>& out) {
    out.push_back(text);
    for (std::size_t p = scan; p < text.size(); p += scanStep(text, p))
        for (const auto& [replacement, key] : pairs)
            if (text.compare(p, key.size(), key) == 0)
                allVariants(text.substr(0, p) + replacement + text.substr(p + key.size()), p + replacement.size(),
                            pairs, out);
}

std::uint32_t nextRandom(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

TEST_F(SubstitutionTest, ExactComparisonAgreesWithTryingEveryVariant) {
    const std::vector<std::string> alphabet = {sj(u8"あ"), sj(u8"い"), sj(u8"漢"), sj(u8"Ａ"), "a"};
    std::uint32_t state = 88172645u;
    auto text = [&](std::size_t least, std::size_t most) {
        std::string t;
        for (std::size_t n = least + nextRandom(state) % (most - least + 1); n > 0; --n)
            t += alphabet[nextRandom(state) % alphabet.size()];
        return t;
    };
    int found = 0;
    for (int round = 0; round < 600; ++round) {
        resetCheckState();
        setOptionFlag(FlagSubstitute, 1);
        setOptionFlag(FlagExactSubstitution, 1);
        std::vector<std::pair<std::string, std::string>> pairs;
        for (std::size_t n = 1 + nextRandom(state) % 4; n > 0; --n) {
            pairs.emplace_back(text(0, 2), text(1, 2));
            addSubstitution(pairs.back().first.c_str(), pairs.back().second.c_str());
        }
        const std::string notation = text(1, 6);
        std::vector<std::string> variants;
        allVariants(notation, 0, pairs, variants);
        // Half the readings are one of the variants, the others anything.
        const std::string reading = round % 2 == 0 ? variants[nextRandom(state) % variants.size()] : text(0, 6);
        bool expected = false;
        for (const std::string& v : variants) expected = expected || v == reading;
        found += expected;
        EXPECT_EQ(matchEntry(reading.c_str(), notation.c_str()), expected)
            << showSjis(notation) << " read as " << showSjis(reading);
        EXPECT_EQ(listedErrors(), notation == reading ? std::vector<int>{} : std::vector<int>{1});
    }
    EXPECT_GT(found, 300);  // the comparison saw both answers often
}

TEST(MakeVariant, ReplacesTheKeyAtTheScanPositionAndScansOnAfterIt) {
    char text[] = "\x82\x60\x82\x61\x82\x62";  // ＡＢＣ
    Variant v{text, 6, 2};
    const std::string replacement = sj(u8"びー");
    const std::string key = sj(u8"Ｂ");
    addSubstitution(replacement.c_str(), key.c_str());
    const SubstitutionEntry* entry = substitutionChain(firstCharCode(key.c_str()));
    ASSERT_NE(entry, nullptr);
    Variant w = makeVariant(v, *entry);
    HeapPtr<char> owner(w.text);
    EXPECT_EQ(std::string(w.text), sj(u8"ＡびーＣ"));
    EXPECT_EQ(w.length, 8u);
    EXPECT_EQ(w.scan, 6u);
    EXPECT_EQ(std::string(text), sj(u8"ＡＢＣ"));
    clearSubstitutions();
}

}  // namespace
