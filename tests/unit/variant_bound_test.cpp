// The bounded substitution search against the plain one: the same answers and the same codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../support/sjis_literal.h"
#include "text/lists.h"
#include "driver/options.h"
#include "line_check_fixture.h"
#include "match/failing_states.h"
#include "match/substitution.h"
#include "match/variant_search.h"
#include "report/errors.h"
#include "support/sjis.h"

namespace {

std::uint32_t nextRandom(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// What the check of one line's pairs leaves behind.
struct Outcome {
    std::vector<bool> passed;  // per pair
    std::vector<int> codes;    // the line's error list at the end
    bool operator==(const Outcome&) const = default;
};

using Pair = std::pair<std::string, std::string>;  // reading, notation

// Returns the outcome of checking the pairs one after the other on one error list that starts
// with the code prior (0: empty), by the bounded search or by the plain one.
Outcome checkLine(const std::vector<Pair>& pairs, int prior, bool plain) {
    clearErrors();
    if (prior != 0) addError(prior);
    Outcome out;
    for (const auto& [reading, notation] : pairs)
        out.passed.push_back(plain ? matchEntryByEnumeration(reading.c_str(), notation.c_str())
                                   : matchEntry(reading.c_str(), notation.c_str()));
    out.codes = listedErrors();
    clearErrors();
    return out;
}

std::string describe(const std::vector<Pair>& pairs, const std::vector<Pair>& table) {
    std::string d;
    for (const auto& [r, k] : table) d += "[" + showSjis(r) + " <- " + showSjis(k) + "] ";
    for (const auto& [reading, notation] : pairs) d += showSjis(reading) + " / " + showSjis(notation) + "; ";
    return d;
}

class BoundedSearch : public CheckStateTest {
  protected:
    void TearDown() override {
        setVariantsBeforeBound(16);
        CheckStateTest::TearDown();
    }
};

// The characters random cases are made of.
struct Alphabets {
    std::vector<std::string> notation;
    std::vector<std::string> reading;
    bool foldingVaries = false;          // -z turns folding off (and the kana/width conversion on) in half the cases
    std::vector<std::string> keys = {};  // the characters of the table's keys (empty: the notation's)
    // When set: -G always on, -N at random, these [特殊漢字] marks and these [特殊平仮名] characters.
    bool joining = false;
    std::vector<std::string> marks = {};
    std::vector<std::string> specialHiragana = {};
    std::size_t leastReplacement = 0;  // the fewest characters of a replacement
    // When set: half the readings are made from a random variant of the notation as the pair check
    // converts it, these characters (wildcards) each read as some reading character.
    std::vector<std::string> wildcards = {};
    std::vector<std::string> skipChars = {};  // [読み飛ばし] characters besides ・ and を
    int skipFlag = -1;                         // -P on (1), off (0) or at random (-1)
    // When set, stands in every notation at a random character boundary (a text the bound
    // declines, so that the search settles by the failing states it remembers alone).
    std::string inEveryNotation = {};
};

// Returns a reading that some variant of notation (keys replaced at random by the table's
// replacements) may pass: the variant converted as the pair check converts it, each of the
// wildcards in it read as a reading character.
std::string readingOfSomeVariant(const std::string& notation, const std::vector<Pair>& table,
                                 const Alphabets& alphabets, std::uint32_t& state) {
    std::string variant;
    for (std::size_t i = 0; i < notation.size();) {
        bool replaced = false;
        for (const auto& [replacement, key] : table)
            if (!replaced && notation.compare(i, key.size(), key) == 0 && nextRandom(state) % 2 == 0) {
                variant += replacement;
                i += key.size();
                replaced = true;
            }
        if (replaced) continue;
        const std::size_t length = isLeadByte(static_cast<unsigned char>(notation[i])) ? 2 : 1;
        variant += notation.substr(i, length);
        i += length;
    }
    std::string seen(2 * variant.size() + 1, '\0');
    normaliseKanaWidth(seen.data(), variant.c_str(), true);
    seen.resize(std::strlen(seen.c_str()));
    std::string reading;
    for (std::size_t i = 0; i < seen.size();) {
        const std::size_t length = isLeadByte(static_cast<unsigned char>(seen[i])) ? 2 : 1;
        const std::string c = seen.substr(i, length);
        bool wildcard = false;
        for (const std::string& w : alphabets.wildcards) wildcard = wildcard || w == c;
        reading += wildcard ? alphabets.reading[nextRandom(state) % alphabets.reading.size()] : c;
        i += length;
    }
    return reading;
}

// How often the random cases held the answers worth comparing.
struct RandomStats {
    int passedAfterFailures = 0;  // first pairs that pass after failing variants
    int settled = 0;              // lines whose last pair fails
    int joined = 0;               // lines (joining alphabets) whose plain outcome -G changes
};

// Compares the bounded search with the plain one on rounds random cases made of the alphabets
// (notations up to 8 characters, tables up to 6 entries, random flags, compound lines); returns
// how often each answer came up.
RandomStats compareOnRandomCases(const Alphabets& alphabets, std::uint32_t state, int rounds) {
    const std::vector<std::string>& notationChars = alphabets.notation;
    const std::vector<std::string>& readingChars = alphabets.reading;
    auto text = [&](const std::vector<std::string>& alphabet, std::size_t least, std::size_t most) {
        std::string t;
        for (std::size_t n = least + nextRandom(state) % (most - least + 1); n > 0; --n)
            t += alphabet[nextRandom(state) % alphabet.size()];
        return t;
    };
    RandomStats stats;
    for (int round = 0; round < rounds; ++round) {
        resetProcessState();
        setOptionFlag(FlagSubstitute, 1);
        const std::uint32_t flags = nextRandom(state);
        setOptionFlag(FlagCheckDashes, flags & 1);
        setOptionFlag(FlagStrictSymbols, flags >> 1 & 1);
        setOptionFlag(FlagSkipChars, alphabets.skipFlag >= 0 ? static_cast<std::uint8_t>(alphabets.skipFlag) : flags >> 2 & 1);
        setOptionFlag(FlagJoinSpecialKanji, alphabets.joining || (flags >> 3 & 1) != 0);
        setOptionFlag(FlagSuppressErrors, (flags >> 4 & 15) == 0);
        if (alphabets.foldingVaries) setOptionFlag(FlagFoldCase, flags >> 8 & 1);
        if (alphabets.joining) setOptionFlag(FlagArabicAsKanji, flags >> 8 & 1);
        addSkipChar(charAt(sj(u8"・").c_str()));
        addSkipChar(charAt(sj(u8"を").c_str()));  // a kana among them: it also counts in kana runs
        for (const std::string& c : alphabets.skipChars) addSkipChar(charAt(c.c_str()));
        addSpecialKanji(charAt(sj(u8"ヶ").c_str()));
        for (const std::string& mark : alphabets.marks) addSpecialKanji(charAt(mark.c_str()));
        for (const std::string& kana : alphabets.specialHiragana) addSpecialHiragana(charAt(kana.c_str()));
        std::vector<Pair> table;
        for (std::size_t n = 1 + nextRandom(state) % 6; n > 0; --n) {
            // Replacements of reading characters (now and then a wildcard or a dash), keys of the notation's.
            std::string replacement = text(readingChars, alphabets.leastReplacement, 3);
            if (nextRandom(state) % 5 == 0) replacement += notationChars[nextRandom(state) % notationChars.size()];
            table.emplace_back(replacement, text(alphabets.keys.empty() ? notationChars : alphabets.keys, 1, 2));
            addSubstitution(table.back().first.c_str(), table.back().second.c_str());
        }
        // One pair, or a compound line of two; the notations are made mostly of keys.
        std::vector<Pair> pairs;
        for (std::size_t p = 1 + (nextRandom(state) % 3 == 0); p > 0; --p) {
            std::string notation;
            while (notation.size() < 2 * 8) {
                std::string piece = nextRandom(state) % 3 != 0
                                        ? table[nextRandom(state) % table.size()].second
                                        : notationChars[nextRandom(state) % notationChars.size()];
                if (notation.size() + piece.size() > 2 * 8) break;
                notation += piece;
                if (nextRandom(state) % 6 == 0) break;
            }
            std::string reading = text(readingChars, 1, 10);
            if (!alphabets.wildcards.empty() && nextRandom(state) % 2 == 0)
                reading = readingOfSomeVariant(notation, table, alphabets, state);
            if (reading.empty()) reading = text(readingChars, 1, 1);
            if (!alphabets.inEveryNotation.empty()) {
                std::vector<std::size_t> starts;
                for (std::size_t i = 0; i <= notation.size();
                     i += i < notation.size() && isLeadByte(static_cast<unsigned char>(notation[i])) ? 2 : 1)
                    starts.push_back(i);
                notation.insert(starts[nextRandom(state) % starts.size()], alphabets.inEveryNotation);
            }
            pairs.emplace_back(reading, notation);
        }
        const int prior = nextRandom(state) % 4 == 0 ? static_cast<int>(1 + nextRandom(state) % 7) : 0;

        const Outcome plain = checkLine(pairs, prior, true);
        if (alphabets.joining) {
            setOptionFlag(FlagJoinSpecialKanji, 0);
            stats.joined += checkLine(pairs, prior, true) != plain;
            setOptionFlag(FlagJoinSpecialKanji, 1);
        }
        setVariantsBeforeBound(round % 2 == 0 ? 0 : 3);
        const Outcome bounded = checkLine(pairs, prior, false);
        setVariantsBeforeBound(16);
        EXPECT_EQ(bounded, plain) << "round " << round << " flags " << (flags & 0x1FF) << " prior " << prior << ": "
                                  << describe(pairs, table);
        if (bounded != plain) break;
        stats.passedAfterFailures += plain.passed.front() && !plain.codes.empty() && prior == 0;
        stats.settled += !plain.passed.back();
    }
    return stats;
}

TEST_F(BoundedSearch, AgreesWithTryingEveryVariant) {
    // Hiragana (literal), kanji and a letter (wildcards, literal letters under -K), the dash marks,
    // two [読み飛ばし] characters (one of them a kana) and a [特殊漢字] character.
    const Alphabets mixed = {{sj(u8"あ"), sj(u8"い"), sj(u8"う"), sj(u8"人"), sj(u8"山"), sj(u8"Ａ"), sj(u8"ー"),
                              sj(u8"－"), sj(u8"・"), sj(u8"ヶ"), sj(u8"を")},
                             {sj(u8"あ"), sj(u8"い"), sj(u8"う"), sj(u8"え"), sj(u8"ー"), sj(u8"・"), sj(u8"を")}};
    const RandomStats stats = compareOnRandomCases(mixed, 2463534242u, 12000);
    // The cases held both answers often, and first pairs that pass after failing variants.
    EXPECT_GT(stats.passedAfterFailures, 300);
    EXPECT_GT(stats.settled, 1200);
}

TEST_F(BoundedSearch, AgreesWithTryingEveryVariantWhereTextsAreNotWholeCharacters) {
    // A lead byte with a byte that is no trail byte after it (0x81 0x7F), and a lead byte alone,
    // in notations, keys and replacements: the bound declines such texts, so the search settles
    // subtrees by the failing states it remembers. Replacements are empty now and then.
    const Alphabets malformed = {{sj(u8"あ"), sj(u8"い"), sj(u8"人"), sj(u8"山"), "\x81\x7f", "\x81", sj(u8"ー"),
                                  sj(u8"・")},
                                 {sj(u8"あ"), sj(u8"い"), sj(u8"う"), "\x81\x7f", "\x81", sj(u8"ー")}};
    const RandomStats stats = compareOnRandomCases(malformed, 1234567891u, 12000);
    EXPECT_GT(stats.passedAfterFailures, 200);
    EXPECT_GT(stats.settled, 1200);
}

TEST_F(BoundedSearch, AgreesWithTryingEveryVariantWhereTextsAreNotWholeUnderTheKanaConversion) {
    // The same under the conversion half the time, with sound marks of both widths that join the
    // kana before them, and bytes after a lead byte that the conversion widens (0x81 then '1').
    const Alphabets malformed = {{sj(u8"あ"), sj(u8"か"), sj(u8"ｶ"), sj(u8"人"), sj(u8"ﾞ"), sj(u8"゜"), "\x81\x7f",
                                  "\x81", "1"},
                                 {sj(u8"あ"), sj(u8"か"), sj(u8"が"), sj(u8"ﾞ"), sj(u8"゛"), sj(u8"ﾟ"), "\x81\x7f",
                                  "\x81"},
                                 true};
    const RandomStats stats = compareOnRandomCases(malformed, 2718281828u, 12000);
    EXPECT_GT(stats.passedAfterFailures, 200);
    EXPECT_GT(stats.settled, 1200);
}

TEST_F(BoundedSearch, AgreesWithTryingEveryVariantWhereSkippedCharactersAreNotPassedOver) {
    // [読み飛ばし] characters (・, a symbol, and を, a kana) in the notations, the replacements and the
    // readings, but without -P: every walk of the bound takes them as the characters they are.
    Alphabets listed = {{sj(u8"あ"), sj(u8"い"), sj(u8"人"), sj(u8"Ａ"), sj(u8"・"), sj(u8"を"), sj(u8"ー")},
                        {sj(u8"あ"), sj(u8"い"), sj(u8"・"), sj(u8"を"), sj(u8"ー")}};
    listed.skipFlag = 0;
    const RandomStats stats = compareOnRandomCases(listed, 1u, 12000);
    EXPECT_GT(stats.passedAfterFailures, 200);
    EXPECT_GT(stats.settled, 1200);
}

TEST_F(BoundedSearch, FailingStatesAloneAgreeWithTryingEveryVariant) {
    // The alphabets of the tests around, each notation holding 0x81 0x7F somewhere: no bound, every
    // subtree settled (or not) by the failing states alone, under the flags and conversions of each.
    Alphabets mixed = {{sj(u8"あ"), sj(u8"い"), sj(u8"う"), sj(u8"人"), sj(u8"山"), sj(u8"Ａ"), sj(u8"ー"), sj(u8"－"),
                        sj(u8"・"), sj(u8"ヶ"), sj(u8"を")},
                       {sj(u8"あ"), sj(u8"い"), sj(u8"う"), sj(u8"え"), sj(u8"ー"), sj(u8"・"), sj(u8"を")}};
    Alphabets runs = {{sj(u8"あ"), sj(u8"い"), sj(u8"人"), sj(u8"Ａ"), sj(u8"を")},
                      {sj(u8"あ"), sj(u8"い"), sj(u8"え"), sj(u8"を")}};
    Alphabets converted = {{sj(u8"あ"), sj(u8"い"), sj(u8"人"), sj(u8"Ａ"), sj(u8"ア"), sj(u8"カ"), sj(u8"ｶ"), sj(u8"ﾞ"),
                            sj(u8"゛"), sj(u8"ー"), sj(u8"を")},
                           {sj(u8"あ"), sj(u8"い"), sj(u8"か"), sj(u8"が"), sj(u8"ア"), sj(u8"ｶ"), sj(u8"ﾞ"), sj(u8"ー"),
                            sj(u8"を")},
                           true};
    Alphabets marks;
    marks.notation = {sj(u8"人"), sj(u8"山"), sj(u8"〆"), sj(u8"１"), sj(u8"ヶ"), sj(u8"々"), sj(u8"の"), sj(u8"を"),
                      sj(u8"あ"), sj(u8"い"), sj(u8"人ヶ"), sj(u8"ヶ山"), sj(u8"〆の"), sj(u8"人を"), sj(u8"の山")};
    marks.reading = {sj(u8"あ"), sj(u8"い"), sj(u8"の"), sj(u8"〆"), sj(u8"ヶ"), sj(u8"を")};
    marks.joining = true;
    marks.marks = {sj(u8"々"), sj(u8"の"), sj(u8"を")};
    marks.specialHiragana = {sj(u8"〆")};
    std::uint32_t seed = 97531u;
    for (Alphabets* alphabets : {&mixed, &runs, &converted, &marks}) {
        alphabets->inEveryNotation = "\x81\x7f";
        const RandomStats stats = compareOnRandomCases(*alphabets, seed += 7919u, 6000);
        EXPECT_GT(stats.passedAfterFailures, 100);
        EXPECT_GT(stats.settled, 600);
    }
}

TEST_F(BoundedSearch, AgreesWithTryingEveryVariantOnKanaRuns) {
    // Few kana, so that runs of them (and the runs replacements make) often occur in the reading
    // only in pieces, between wildcards that keep the matcher's ends from deciding.
    const Alphabets runs = {{sj(u8"あ"), sj(u8"い"), sj(u8"人"), sj(u8"Ａ"), sj(u8"を")},
                            {sj(u8"あ"), sj(u8"い"), sj(u8"え"), sj(u8"を")}};
    const RandomStats stats = compareOnRandomCases(runs, 88675123u, 12000);
    EXPECT_GT(stats.passedAfterFailures, 300);
    EXPECT_GT(stats.settled, 1200);
}

TEST_F(BoundedSearch, AgreesWithTryingEveryVariantUnderTheKanaConversion) {
    // Without folding the pair check converts every variant (katakana to hiragana, half-width to
    // full-width, sound marks joined): the bound applies only where that leaves them all as they are.
    const Alphabets converted = {
        {sj(u8"あ"), sj(u8"い"), sj(u8"人"), sj(u8"Ａ"), sj(u8"ア"), sj(u8"カ"), sj(u8"ｶ"), sj(u8"ﾞ"), sj(u8"゛"),
         sj(u8"ー"), sj(u8"を")},
        {sj(u8"あ"), sj(u8"い"), sj(u8"か"), sj(u8"が"), sj(u8"ア"), sj(u8"ｶ"), sj(u8"ﾞ"), sj(u8"ー"), sj(u8"を")},
        true};
    const RandomStats stats = compareOnRandomCases(converted, 521288629u, 12000);
    EXPECT_GT(stats.passedAfterFailures, 200);
    EXPECT_GT(stats.settled, 1200);
}

TEST_F(BoundedSearch, AgreesWithTryingEveryVariantWhereReplacementsMakeLongRunsOfKanaAndMarks) {
    // Kanji keys replaced by up to three kana and sound marks of both widths (or by nothing), with
    // and without folding: the variants hold long runs of kana and marks, joined or not, which the
    // search sums up by where they stand in the reading, and end in a kanji, a kana or a mark. Half
    // the readings come from a variant, so that such runs stand in them in part. Then two kana
    // alone, so that runs with the same first and last kana differ inside and the reading holds
    // some of them. Each again with 0x81 0x7F in every notation, where the failing states alone
    // settle the search.
    Alphabets marks;
    marks.notation = {sj(u8"一"), sj(u8"二"), sj(u8"三"), sj(u8"ば"), sj(u8"ﾊ"), sj(u8"゛"), sj(u8"ﾟ")};
    marks.reading = {sj(u8"ば"), sj(u8"ぱ"), sj(u8"は"), sj(u8"あ"), sj(u8"゛"), sj(u8"゜"), sj(u8"ﾊ"), sj(u8"ﾞ")};
    marks.keys = {sj(u8"一"), sj(u8"二"), sj(u8"三")};
    marks.foldingVaries = true;
    marks.wildcards = {sj(u8"一"), sj(u8"二"), sj(u8"三")};
    Alphabets twoKana;
    twoKana.notation = {sj(u8"一"), sj(u8"二"), sj(u8"ば"), sj(u8"ぱ")};
    twoKana.reading = {sj(u8"ば"), sj(u8"ぱ")};
    twoKana.keys = {sj(u8"一"), sj(u8"二")};
    twoKana.wildcards = {sj(u8"一"), sj(u8"二")};
    twoKana.leastReplacement = 1;
    std::uint32_t seed = 40503u;
    for (Alphabets* alphabets : {&marks, &twoKana})
        for (const char* inEvery : {"", "\x81\x7f"}) {
            alphabets->inEveryNotation = inEvery;
            const RandomStats stats = compareOnRandomCases(*alphabets, seed += 7919u, 8000);
            EXPECT_GT(stats.passedAfterFailures, 100);
            EXPECT_GT(stats.settled, 800);
        }
}

TEST_F(BoundedSearch, FailingStatesShareOnlyWhereEveryContinuationAgrees) {
    // Two texts before a scan position (at one origin) and whether they are one state. Those kept
    // apart are told apart by the empty continuation: under the reading, the first text matches
    // and the second does not. Those shared end in a kanji, which the matcher reads alike whatever
    // follows, after text that the middle stage reads alike.
    struct Case {
        const char8_t* reading;
        const char8_t* first;
        const char8_t* second;
        bool converted;  // under the kana conversion
        bool marksJoin;  // under -G and -K, ヶ (a literal katakana where it joins nothing), 々 and か [特殊漢字] marks
        bool shared;
    };
    const Case cases[] = {
        // A kana run after the middle stage: the same length and ends, other kana inside.
        {u8"いばぱばあ", u8"人ばぱばあ", u8"人ばばばあ", false, false, false},
        {u8"いばぱばあ", u8"人ばぱばあ", u8"人ばばばあ", true, false, false},
        // A kana run the walk from the start took as far as the text goes: where it leaves the reading.
        {u8"ばぱばあ", u8"ばぱばあ", u8"ばあ", false, false, false},
        {u8"ばぱばあ", u8"ばぱばあ", u8"ばあ", true, false, false},
        // A kanji at the end, after a kanji and a kana that the middle stage reads alike.
        {u8"かあいう", u8"人あ山", u8"山あ人", false, false, true},
        {u8"かあいう", u8"人あ山", u8"山あ人", true, false, true},
        // A kanji or a letter at the end: both wildcards, which the middle stage passes over alike.
        {u8"かあいう", u8"人あ山", u8"人あＡ", false, false, true},
        // Under the conversion, a kana that no later mark can join any more (a kanji follows it), or
        // one a mark joined, in the middle stage's text; kept apart where the mark joined one text's
        // kana only.
        {u8"かあいう", u8"人か山", u8"山か人", true, false, true},
        {u8"ばあいう", u8"人は゛", u8"人ば", true, false, true},
        {u8"かあいう", u8"人か", u8"人か゛", true, false, false},
        // A mark between kanji, the last of them kept as it stands: the middle stage passes the
        // mark over as it passes a kanji over, but where the walk from the end takes the last kanji,
        // the mark ends what the middle stage reads and joins nothing.
        {u8"か々", u8"人ヶ々", u8"人山々", false, true, false},
        {u8"か々", u8"人ヶ々", u8"人山々", true, true, false},
        // The same mark where a kanji follows it before the kept one.
        {u8"か々", u8"人ヶ山々", u8"人山山々", false, true, true},
        // A kana run with a mark (か) in it, where the walk from the start stops: each character
        // stands in the reading, the run nowhere, so that every variant below fails either way.
        {u8"かばかあ", u8"ばかば", u8"ばかかば", false, true, true},
        {u8"かばかあ", u8"ばかば", u8"ばかかば", true, true, true},
    };
    for (const Case& c : cases) {
        resetProcessState();
        setOptionFlag(FlagSubstitute, 1);
        setOptionFlag(FlagFoldCase, c.converted ? 0 : 1);
        setOptionFlag(FlagConvertKana, 1);
        if (c.marksJoin) {
            setOptionFlag(FlagJoinSpecialKanji, 1);
            setOptionFlag(FlagStrictSymbols, 1);
            addSpecialKanji(charAt(sj(u8"ヶ").c_str()));
            addSpecialKanji(charAt(sj(u8"々").c_str()));
            addSpecialKanji(charAt(sj(u8"か").c_str()));
        }
        const std::string reading = sj(c.reading), first = sj(c.first), second = sj(c.second);
        startFailingStates(reading.c_str());
        const FailingState a = failingStateOf(first.c_str(), first.size(), 12);
        const FailingState b = failingStateOf(second.c_str(), second.size(), 12);
        const bool same = a.hash == b.hash && a.length == b.length;
        EXPECT_EQ(same, c.shared) << reinterpret_cast<const char*>(c.reading) << " " << reinterpret_cast<const char*>(c.first)
                                  << " " << reinterpret_cast<const char*>(c.second) << " converted " << c.converted;
    }
}

TEST_F(BoundedSearch, AStateIsTheSameWhateverTextWasAskedAboutBefore) {
    // What the search made for one text before (the middle stage's summary of a text that begins
    // alike) serves another text only where it is the same: the state of the second text asked
    // after the first is the state it has asked first.
    struct Case {
        const char8_t* reading;
        const char8_t* before;
        const char8_t* text;
        bool converted;  // under the kana conversion
        bool marksJoin;  // under -G and -K, ヶ and 々 [特殊漢字] marks
    };
    const Case cases[] = {
        // A mark that ends what the middle stage reads joins the kanji after it in one text only.
        {u8"かヶヶ", u8"人ヶ々", u8"人ヶヶ", false, true},
        {u8"かヶヶ", u8"人ヶヶ", u8"人ヶ々", false, true},
        {u8"かヶヶ", u8"人ヶ々", u8"人ヶヶ", true, true},
        // The same text read by the middle stage before other kept characters.
        {u8"かあいう", u8"人あ山い", u8"人あ山う", false, false},
        {u8"かあいう", u8"人か゛山", u8"人か山", true, false},
    };
    for (const Case& c : cases) {
        const std::string reading = sj(c.reading), before = sj(c.before), text = sj(c.text);
        FailingState states[2];
        for (int primed = 0; primed < 2; ++primed) {
            resetProcessState();
            setOptionFlag(FlagSubstitute, 1);
            setOptionFlag(FlagFoldCase, c.converted ? 0 : 1);
            setOptionFlag(FlagConvertKana, 1);
            if (c.marksJoin) {
                setOptionFlag(FlagJoinSpecialKanji, 1);
                setOptionFlag(FlagStrictSymbols, 1);
                addSpecialKanji(charAt(sj(u8"ヶ").c_str()));
                addSpecialKanji(charAt(sj(u8"々").c_str()));
            }
            startFailingStates(reading.c_str());
            if (primed == 1) failingStateOf(before.c_str(), before.size(), 12);
            states[primed] = failingStateOf(text.c_str(), text.size(), 12);
        }
        EXPECT_TRUE(states[0].hash == states[1].hash && states[0].length == states[1].length)
            << reinterpret_cast<const char*>(c.before) << " then " << reinterpret_cast<const char*>(c.text);
    }
}

TEST_F(BoundedSearch, AgreesWithTryingEveryVariantWhenKatakanaBecomeKanaRuns) {
    // Katakana and half-width katakana in notations and replacements: converted, they are hiragana,
    // literal and part of kana runs, where unconverted they would be wildcards (or, under -K, literals
    // of their own).
    const Alphabets katakana = {{sj(u8"あ"), sj(u8"い"), sj(u8"ア"), sj(u8"イ"), sj(u8"ｲ"), sj(u8"人")},
                                {sj(u8"あ"), sj(u8"い"), sj(u8"ア"), sj(u8"う")},
                                true};
    const RandomStats stats = compareOnRandomCases(katakana, 3141592653u, 12000);
    EXPECT_GT(stats.passedAfterFailures, 200);
    EXPECT_GT(stats.settled, 1200);
}

TEST_F(BoundedSearch, AgreesWithTryingEveryVariantWhereMarksJoinKanji) {
    // Under -G: kanji (人, 山; 〆 read as a kana), full-width digits (kanji under -N) and
    // [特殊漢字] marks of every kind the matcher tells apart: ヶ (a katakana, literal under -K),
    // 々 (a kanji), 〇 (a symbol), の (a kana) and を (a kana that is also a [読み飛ばし]
    // character). The marks stand in the readings too, so replacements bring them, and keys hold them.
    // Pieces of a kanji and a mark come as often as single characters.
    Alphabets marks;
    marks.notation = {sj(u8"人"),   sj(u8"山"),   sj(u8"〆"),   sj(u8"１"),   sj(u8"ヶ"),   sj(u8"々"),
                      sj(u8"〇"),   sj(u8"の"),   sj(u8"を"),   sj(u8"あ"),   sj(u8"い"),   sj(u8"Ａ"),
                      sj(u8"ー"),   sj(u8"・"),   sj(u8"人ヶ"), sj(u8"ヶ山"), sj(u8"１ヶ"), sj(u8"〆の"),
                      sj(u8"山〇"), sj(u8"人を"), sj(u8"々人"), sj(u8"ヶ１"), sj(u8"の山"), sj(u8"〇〆")};
    marks.reading = {sj(u8"あ"), sj(u8"い"), sj(u8"の"), sj(u8"〆"), sj(u8"ヶ"), sj(u8"〇"), sj(u8"ー"), sj(u8"を")};
    marks.joining = true;
    marks.marks = {sj(u8"々"), sj(u8"〇"), sj(u8"の"), sj(u8"を")};
    marks.specialHiragana = {sj(u8"〆")};
    const RandomStats stats = compareOnRandomCases(marks, 362436069u, 12000);
    EXPECT_GT(stats.passedAfterFailures, 300);
    EXPECT_GT(stats.settled, 1200);
    // Joining changed the outcome often enough to tell a bound that ignores it.
    EXPECT_GT(stats.joined, 300);
}

TEST_F(BoundedSearch, AgreesWithTryingEveryVariantWhenSoundMarksJoinUnderTheConversion) {
    // Sound marks (full-width and half-width) after kana that they join or not, in notations whose
    // keys are other characters, so that a mark and the kana before it are often left untouched.
    const Alphabets marks = {{sj(u8"か"), sj(u8"カ"), sj(u8"ｶ"), sj(u8"は"), sj(u8"ﾊ"), sj(u8"゛"), sj(u8"ﾞ"),
                              sj(u8"゜"), sj(u8"ﾟ"), sj(u8"人"), sj(u8"あ")},
                             {sj(u8"か"), sj(u8"が"), sj(u8"は"), sj(u8"ぱ"), sj(u8"ば"), sj(u8"あ"), sj(u8"い")},
                             true,
                             {sj(u8"人"), sj(u8"あ"), sj(u8"か")}};
    const RandomStats stats = compareOnRandomCases(marks, 2718281828u, 12000);
    EXPECT_GT(stats.passedAfterFailures, 100);
    EXPECT_GT(stats.settled, 1200);
}

// Returns the alphabets of sound marks (full-width and half-width) right after characters that keys
// touch: replacements ending in kana that take a mark (か, は, ﾊ) and that do not (ん, あ), never
// empty, now and then ending in a mark; 人 and Ａ wildcards (Ａ literal under -K); half the readings
// from a variant.
Alphabets marksAfterKeys() {
    Alphabets marks;
    marks.notation = {sj(u8"人"), sj(u8"Ａ"), sj(u8"か"), sj(u8"ｶ"),    sj(u8"は"),  sj(u8"ﾊ"),    sj(u8"゛"),
                      sj(u8"ﾞ"),  sj(u8"゜"), sj(u8"ﾟ"),  sj(u8"人゛"), sj(u8"Ａﾟ"), sj(u8"か゛"), sj(u8"あ")};
    marks.reading = {sj(u8"か"), sj(u8"が"), sj(u8"は"), sj(u8"ば"), sj(u8"ぱ"), sj(u8"ん"), sj(u8"ﾊ"), sj(u8"あ")};
    marks.foldingVaries = true;
    marks.keys = {sj(u8"人"), sj(u8"Ａ"), sj(u8"か"), sj(u8"ﾊ")};
    marks.leastReplacement = 1;
    marks.wildcards = {sj(u8"人"), sj(u8"Ａ")};
    return marks;
}

TEST_F(BoundedSearch, AgreesWithTryingEveryVariantWhenSoundMarksFollowKeys) {
    // Sound marks (full-width and half-width) right after characters that keys touch: whether a
    // mark joins depends on the variant, on whether the last character of the replacement (か, は
    // and ﾊ take marks, ん and あ do not) or the notation's own character stands before it. Kana
    // keys make the notation's own character take the mark as well; Ａ is literal under -K. Half
    // the readings come from a variant, so that deep variants pass after failing ones. Replacements
    // are never empty (so the mark always follows the replaced character), and now and then end in
    // a mark.
    Alphabets marks = marksAfterKeys();
    const RandomStats stats = compareOnRandomCases(marks, 1618033988u, 12000);
    EXPECT_GT(stats.passedAfterFailures, 1500);
    EXPECT_GT(stats.settled, 5000);
}

// Compares the bounded search with the plain one on 6,000 random cases of the alphabets with ゛ and
// が as [読み飛ばし] characters (under -P, now and then), then on 6,000 with ゛ and ば as [特殊漢字]
// marks (under -G, always); in each, more than least first pairs must pass after failing variants.
void compareWithMarksPassedOver(Alphabets marks, std::uint32_t skippedState, std::uint32_t joinedState, int least) {
    marks.skipChars = {sj(u8"゛"), sj(u8"が")};
    const RandomStats skipped = compareOnRandomCases(marks, skippedState, 6000);
    EXPECT_GT(skipped.passedAfterFailures, least);
    marks.skipChars = {};
    marks.joining = true;
    marks.marks = {sj(u8"゛"), sj(u8"ば")};
    const RandomStats joined = compareOnRandomCases(marks, joinedState, 6000);
    EXPECT_GT(joined.passedAfterFailures, least);
}

TEST_F(BoundedSearch, AgreesWithTryingEveryVariantWhenSoundMarksAfterKeysArePassedOver) {
    // The alphabets of the marks after keys, with the mark and a kana it makes as [読み飛ばし]
    // characters (under -P, now and then), then as [特殊漢字] marks (under -G, always): a mark
    // that stays is passed over or joins kanji, one that joins is not there to be.
    compareWithMarksPassedOver(marksAfterKeys(), 7777u, 9999u, 700);
}

TEST_F(BoundedSearch, AgreesWithTryingEveryVariantWhenReplacementsHoldSoundMarks) {
    // The alphabets of the marks after keys, with ゛ among the reading characters: replacements
    // hold marks, inside (joining their own character before it or not), at their end (before a
    // mark of the notation, which then cannot join) and alone or first (joining the character an
    // earlier piece ends in, or not).
    Alphabets marks;
    marks.notation = {sj(u8"人"), sj(u8"Ａ"), sj(u8"か"), sj(u8"ｶ"),    sj(u8"は"),  sj(u8"ﾊ"),    sj(u8"゛"),
                      sj(u8"ﾞ"),  sj(u8"゜"), sj(u8"ﾟ"),  sj(u8"人゛"), sj(u8"Ａﾟ"), sj(u8"か゛"), sj(u8"あ")};
    marks.reading = {sj(u8"か"), sj(u8"が"), sj(u8"は"), sj(u8"ば"), sj(u8"ぱ"),
                     sj(u8"ん"), sj(u8"ﾊ"),  sj(u8"あ"), sj(u8"゛")};
    marks.foldingVaries = true;
    marks.keys = {sj(u8"人"), sj(u8"Ａ"), sj(u8"か"), sj(u8"ﾊ")};
    marks.wildcards = {sj(u8"人"), sj(u8"Ａ")};
    const RandomStats stats = compareOnRandomCases(marks, 85377u, 3000);
    EXPECT_GT(stats.passedAfterFailures, 400);
    EXPECT_GT(stats.settled, 1000);
}

TEST_F(BoundedSearch, ShapesWhereTheMarkAfterAReplacementDecides) {
    // Under -z with -K: one variant passes, and only where the mark after the replaced character is
    // read as that variant has it: ﾊ゛ is ば, ん゛ is ん and a mark, か゛ is が, also where the
    // character before the mark is left out.
    struct Shape {
        const char8_t* reading;
        const char8_t* notation;
    };
    const Shape shapes[] = {
        {u8"ばあかか", u8"人゛あＡＡ"},      // ﾊ for 人, then か for both Ａ
        {u8"ばかか", u8"人゛ＡＡ"},          // the mark right after the first replacement
        {u8"ばあかい", u8"人゛あＡＡ"},      // か and い for the two Ａ
        {u8"あばかか", u8"人人゛ＡＡ"},      // あ, then ﾊ before the mark
        {u8"ん゛かか", u8"か゛ＡＡ"},        // ん for か: the mark stays on its own
        {u8"がかか", u8"か゛ＡＡ"},          // か kept: it takes the mark
        {u8"ばかん゛か", u8"人゛Ａか゛Ａ"},  // two marks, one joining and one not
        {u8"がかか", u8"か山゛ＡＡ"},        // 山 left out: the mark joins the か before it
        {u8"かかいい", u8"か゛ＡＡＡ"},      // a key takes the mark away: か stays
    };
    for (const Shape& shape : shapes) {
        resetProcessState();
        setOptionFlag(FlagSubstitute, 1);
        setOptionFlag(FlagFoldCase, 0);
        setOptionFlag(FlagStrictSymbols, 1);
        addSubstitution(sj(u8"ﾊ").c_str(), sj(u8"人").c_str());
        addSubstitution(sj(u8"あ").c_str(), sj(u8"人").c_str());
        addSubstitution(sj(u8"か").c_str(), sj(u8"Ａ").c_str());
        addSubstitution(sj(u8"い").c_str(), sj(u8"Ａ").c_str());
        addSubstitution(sj(u8"ん").c_str(), sj(u8"か").c_str());
        addSubstitution("", sj(u8"山").c_str());
        addSubstitution(sj(u8"か").c_str(), sj(u8"゛Ａ").c_str());
        const std::vector<Pair> pairs = {{sj(shape.reading), sj(shape.notation)}};
        const Outcome plain = checkLine(pairs, 0, true);
        setVariantsBeforeBound(0);
        const Outcome bounded = checkLine(pairs, 0, false);
        setVariantsBeforeBound(16);
        EXPECT_EQ(plain.passed, std::vector<bool>{true}) << showSjis(sj(shape.notation));
        EXPECT_EQ(bounded, plain) << showSjis(sj(shape.notation));
    }
}

TEST_F(BoundedSearch, SoundMarksAreSeenAsTheMatcherSeesThemUnderTheConversion) {
    // Under -z, か゛ at the end of the notation is the が the reading ends in: the matcher's walk from
    // the end takes both, and what is left before them is matched against the rest of the reading.
    struct Case {
        const char8_t *reading, *notation;
        bool passes;
    };
    const Case cases[] = {
        {u8"あいが", u8"人か゛", true},
        {u8"あいが", u8"人ｶﾞ", true},
        {u8"あいか", u8"人か゛", false},
        {u8"あがい", u8"人か゛い", true},
        {u8"がい", u8"か゛人", true},
        {u8"あいが", u8"人が", true},
        {u8"あが", u8"いか゛", true},
        {u8"あが", u8"いｶﾞ", true},
        {u8"いが", u8"いか゛", true},
        {u8"あか", u8"いか゛", false},
        {u8"あえうが", u8"い人うか゛", true},
        {u8"あえうが", u8"い人うｶﾞ", true},
        {u8"あえいが", u8"い人うか゛", false},
        // A mark after a kana that cannot take it stays a character of its own.
        {u8"ああうい", u8"いあ゛い", true},
        {u8"ああうい", u8"いあﾞい", true},
        {u8"あああい", u8"いあ゛い", true},
    };
    for (const Case& c : cases) {
        resetProcessState();
        setOptionFlag(FlagSubstitute, 1);
        setOptionFlag(FlagFoldCase, 0);
        addSubstitution(sj(u8"あ").c_str(), sj(u8"人").c_str());
        addSubstitution(sj(u8"あ").c_str(), sj(u8"い").c_str());
        setVariantsBeforeBound(0);
        for (bool plain : {true, false}) {
            clearErrors();
            const bool passed = plain ? matchEntryByEnumeration(sj(c.reading).c_str(), sj(c.notation).c_str())
                                      : matchEntry(sj(c.reading).c_str(), sj(c.notation).c_str());
            EXPECT_EQ(passed, c.passes) << showSjis(sj(c.notation)) << (plain ? " plain" : " bounded");
        }
    }
}

TEST_F(BoundedSearch, ShapesWhereOnlyADeepVariantPasses) {
    // The unchanged notation fails, a variant below it passes; the bound must not settle the search.
    struct Shape {
        const char* name;
        std::vector<std::pair<const char8_t*, const char8_t*>> table;  // replacement, key
        const char8_t* reading;
        const char8_t* notation;
        std::vector<OptionFlagNumber> flags;
    };
    const std::vector<Shape> shapes = {
        // The kana [読み飛ばし] character is passed over at the start, and the run after it
        // matches from there; walked from the end, the run takes the skipped kana in.
        {"a skipped kana before a run", {{u8"をあ", u8"Ａ"}}, u8"あい", u8"Ａい", {FlagSkipChars, FlagStrictSymbols}},
        {"a run matched from both ends", {{u8"いう", u8"Ａ"}}, u8"あいう", u8"あＡ", {FlagStrictSymbols}},
        {"the last key of three", {{u8"あ", u8"Ａ"}, {u8"い", u8"Ａ"}}, u8"いいい", u8"ＡＡＡ", {FlagStrictSymbols}},
        {"a wildcard left for the end", {{u8"い", u8"Ａ"}}, u8"いえ", u8"Ａ人", {FlagStrictSymbols}},
        // Under -G a literal mark joins the kanji around it only in the variant that brings both.
        {"marks replacements bring",
         {{u8"ヶ", u8"Ａ"}},
         u8"かあ",
         u8"人Ａ人Ａ人あ",
         {FlagStrictSymbols, FlagJoinSpecialKanji}},
        {"kanji after a mark that replacements bring",
         {{u8"人", u8"Ａ"}},
         u8"かあ",
         u8"人ヶＡＡあ",
         {FlagStrictSymbols, FlagJoinSpecialKanji}},
    };
    for (const Shape& shape : shapes) {
        resetCheckState();
        setOptionFlag(FlagSubstitute, 1);
        for (OptionFlagNumber f : shape.flags) setOptionFlag(f, 1);
        addSkipChar(charAt(sj(u8"を").c_str()));
        addSpecialKanji(charAt(sj(u8"ヶ").c_str()));
        for (const auto& [replacement, key] : shape.table) addSubstitution(sj(replacement).c_str(), sj(key).c_str());
        const std::vector<Pair> pairs = {{sj(shape.reading), sj(shape.notation)}};
        const Outcome plain = checkLine(pairs, 0, true);
        setVariantsBeforeBound(0);
        const Outcome bounded = checkLine(pairs, 0, false);
        setVariantsBeforeBound(16);
        EXPECT_EQ(plain.passed, std::vector<bool>{true}) << shape.name;
        EXPECT_EQ(plain.codes, std::vector<int>{1}) << shape.name;
        EXPECT_EQ(bounded, plain) << shape.name;
    }
}

TEST_F(BoundedSearch, SettlesSearchesWhoseVariantsAllFailAKanaRunAtAnEnd) {
    // Table え Ａ, notation Ａ×n with a kana run at one end: 2^n variants, every one failing
    // because the run (or the longer run that replacements make of it) cannot agree whole with
    // the reading's start or end.
    setOptionFlag(FlagSubstitute, 1);
    addSubstitution(sj(u8"え").c_str(), sj(u8"Ａ").c_str());
    std::string es;
    for (int i = 0; i < 27; ++i) es += sj(u8"え");
    struct End {
        const char* name;
        std::string reading;
        std::string run;
        bool atStart;
    };
    const End ends[] = {
        {"at the end", es + sj(u8"いあう"), sj(u8"いう"), false},
        {"at the start", sj(u8"いあう") + es, sj(u8"いう"), true},
    };
    for (const End& end : ends) {
        for (int n : {1, 5, 10, 27}) {
            std::string notation;
            for (int i = 0; i < n; ++i) notation += sj(u8"Ａ");
            notation = end.atStart ? end.run + notation : notation + end.run;
            clearErrors();
            EXPECT_FALSE(matchEntry(end.reading.c_str(), notation.c_str())) << end.name << n;
            EXPECT_EQ(listedErrors(), std::vector<int>{1}) << end.name << n;
            if (n <= 10) {
                clearErrors();
                EXPECT_FALSE(matchEntryByEnumeration(end.reading.c_str(), notation.c_str()));
                EXPECT_EQ(listedErrors(), std::vector<int>{1});
            }
        }
    }
}

TEST_F(BoundedSearch, SettlesAFailingSearchWithoutTryingItsVariants) {
    // Reading あ×30, notation 人×n い, table じん 人 and ひと 人: 3^n variants, all failing on い.
    setOptionFlag(FlagSubstitute, 1);
    addSubstitution(sj(u8"じん").c_str(), sj(u8"人").c_str());
    addSubstitution(sj(u8"ひと").c_str(), sj(u8"人").c_str());
    std::string reading;
    for (int i = 0; i < 30; ++i) reading += sj(u8"あ");
    // Folding, and under -z the kana/width conversion of each variant, which makes い of イ and ｲ.
    for (const char8_t* last : {u8"い", u8"イ", u8"ｲ"})
        for (int fold : {1, 0}) {
            if (fold == 1 && last != std::u8string_view(u8"い")) continue;
            setOptionFlag(FlagFoldCase, fold);
            for (int n : {1, 2, 8, 29}) {
                std::string notation;
                for (int i = 0; i < n; ++i) notation += sj(u8"人");
                notation += sj(last);
                clearErrors();
                EXPECT_FALSE(matchEntry(reading.c_str(), notation.c_str())) << n << " fold " << fold;
                EXPECT_EQ(listedErrors(), std::vector<int>{1}) << n;
                if (n <= 8) {
                    clearErrors();
                    EXPECT_FALSE(matchEntryByEnumeration(reading.c_str(), notation.c_str()));
                    EXPECT_EQ(listedErrors(), std::vector<int>{1});
                }
            }
        }
}

}  // namespace

namespace {

TEST_F(BoundedSearch, SettlesSearchesWhoseKanaRunTheReadingHoldsOnlyBrokenUp) {
    // Table え Ａ: 2^n variants of a notation whose kana run in the middle (with the え the Ａ
    // before it may become) the reading holds only with other characters in between, so every
    // variant fails where the matcher looks for the run, whichever Ａ were replaced.
    struct Shape {
        const char* name;
        const char8_t* readingHead;
        const char8_t* readingTail;
        const char8_t* notationHead;
        const char8_t* notationTail;
    };
    const Shape shapes[] = {
        {"a run of two, split", u8"か", u8"いかうか", u8"人", u8"いう人"},
        {"a run of three whose pairs all occur", u8"か", u8"あいかいあか", u8"人", u8"あいあ人"},
        {"a run at the end of the middle, before a letter", u8"か", u8"いかうＢ", u8"人", u8"いうＢ"},
    };
    setOptionFlag(FlagSubstitute, 1);
    addSubstitution(sj(u8"え").c_str(), sj(u8"Ａ").c_str());
    for (const Shape& shape : shapes) {
        for (int n : {1, 4, 9, 25}) {
            std::string reading = sj(shape.readingHead), notation = sj(shape.notationHead);
            for (int i = 0; i < n; ++i) {
                reading += sj(u8"え");
                notation += sj(u8"Ａ");
            }
            reading += sj(shape.readingTail);
            notation += sj(shape.notationTail);
            clearErrors();
            EXPECT_FALSE(matchEntry(reading.c_str(), notation.c_str())) << shape.name << n;
            const std::vector<int> bounded = listedErrors();
            EXPECT_EQ(bounded, std::vector<int>{1}) << shape.name << n;
            if (n <= 9) {
                clearErrors();
                EXPECT_FALSE(matchEntryByEnumeration(reading.c_str(), notation.c_str())) << shape.name << n;
                EXPECT_EQ(listedErrors(), bounded) << shape.name << n;
            }
        }
    }
}

}  // namespace

namespace {

TEST_F(BoundedSearch, SettlesFailingSearchesUnderTheDashCheck) {
    // Under --, notations such as 人 Ａ×n い ー against a reading without い, where every variant fails
    // on い or on a dash mark. A dash mark in the untouched tail, or one that only some replacements
    // bring, must not keep the search going; code 6 comes in exactly when some variant fails the
    // dash check, and code 1 when some variant fails the matcher.
    struct Shape {
        const char* name;
        std::vector<std::pair<const char8_t*, const char8_t*>> table;  // replacement, key
        const char8_t* head;
        const char8_t* tail;
        std::vector<int> codes;
    };
    const std::vector<Shape> shapes = {
        {"a mark after kana in every variant", {{u8"え", u8"Ａ"}, {u8"あ", u8"Ａ"}}, u8"人", u8"いー", {1}},
        {"a mark after a kanji in every variant", {{u8"え", u8"Ａ"}}, u8"人", u8"山ーい", {6, 1}},
        {"a mark that replacements bring after a kanji", {{u8"え", u8"Ａ"}, {u8"ー", u8"Ａ"}}, u8"人", u8"い", {1, 6}},
        {"a minus after a letter, a long-vowel mark after kana",
         {{u8"－", u8"Ａ"}, {u8"ー", u8"Ａ"}},
         u8"人",
         u8"え",
         {1, 6}},
        // Every variant fails the dash check; the unchanged one passes the matcher, the others not.
        {"a mark at the start, the matcher passing some variants", {{u8"い", u8"Ａ"}}, u8"ー", u8"人", {6, 1}},
    };
    for (const Shape& shape : shapes) {
        resetCheckState();
        setOptionFlag(FlagSubstitute, 1);
        setOptionFlag(FlagCheckDashes, 1);
        for (const auto& [replacement, key] : shape.table) addSubstitution(sj(replacement).c_str(), sj(key).c_str());
        for (int n : {2, 7, 25}) {
            std::string reading, notation = sj(shape.head);
            for (int i = 0; i < 28; ++i) reading += sj(u8"あ");
            for (int i = 0; i < n; ++i) notation += sj(u8"Ａ");
            notation += sj(shape.tail);
            clearErrors();
            EXPECT_FALSE(matchEntry(reading.c_str(), notation.c_str())) << shape.name << n;
            const std::vector<int> bounded = listedErrors();
            EXPECT_EQ(bounded, shape.codes) << shape.name << n;
            if (n <= 7) {
                clearErrors();
                EXPECT_FALSE(matchEntryByEnumeration(reading.c_str(), notation.c_str())) << shape.name << n;
                EXPECT_EQ(listedErrors(), bounded) << shape.name << n;
            }
        }
    }
}

}  // namespace

namespace {

TEST_F(BoundedSearch, SettlesSearchesFailingWhereTheMatcherTakesTheFirstPlace) {
    // Table ー Ａ: the matcher takes the first を of the reading for the notation's を, and the ー
    // after it matches the reading's next character, so the notation ends while the reading goes
    // on, whichever Ａ became ー; a later を would have fitted. With a trailing か the walk from the
    // end matches one character first, the same in every variant.
    setOptionFlag(FlagSubstitute, 1);
    addSubstitution(sj(u8"ー").c_str(), sj(u8"Ａ").c_str());
    const std::string reading = sj(u8"いーーういをーえいをういういいえかういいうーかをあいいを");
    for (const char8_t* end : {u8"", u8"か"}) {
        for (int n : {10, 12, 25}) {
            std::string notation;
            for (int i = 0; i < n; ++i) notation += sj(i == 9 ? u8"人" : u8"Ａ");
            notation += sj(u8"をー") + sj(end);
            const std::string r = reading + sj(end);
            clearErrors();
            EXPECT_FALSE(matchEntry(r.c_str(), notation.c_str())) << n;
            const std::vector<int> bounded = listedErrors();
            EXPECT_EQ(bounded, std::vector<int>{1}) << n;
            if (n <= 12) {
                clearErrors();
                EXPECT_FALSE(matchEntryByEnumeration(r.c_str(), notation.c_str())) << n;
                EXPECT_EQ(listedErrors(), bounded) << n;
            }
        }
    }
}

}  // namespace

namespace {

TEST_F(BoundedSearch, SettlesSearchesWhereMarksJoinKanji) {
    // The reading and table ー Ａ of the search that fails where the matcher takes the first を,
    // with [特殊漢字] marks under -G around one kanji of the notation: a mark between two kanji
    // joins them, one before a kana stands alone (literal under -K), and a mark a replacement
    // brings joins or not as the variant has it. Every variant fails; the codes are those of trying
    // every one.
    struct Shape {
        const char* name;
        std::vector<std::pair<const char8_t*, const char8_t*>> table;  // replacement, key
        const char8_t* middle;                                         // in place of the tenth Ａ
        std::vector<OptionFlagNumber> flags;
    };
    const std::vector<Shape> shapes = {
        {"a mark between kanji", {{u8"ー", u8"Ａ"}}, u8"人ヶ人", {}},
        {"a mark between kanji, literal marks", {{u8"ー", u8"Ａ"}}, u8"人ヶ人", {FlagStrictSymbols}},
        {"a mark before a letter, literal marks", {{u8"ー", u8"Ａ"}}, u8"人ヶ", {FlagStrictSymbols}},
        {"a mark before a digit, literal marks, digits as kanji",
         {{u8"ー", u8"Ａ"}, {u8"ー", u8"１"}},
         u8"人ヶ１",
         {FlagStrictSymbols, FlagArabicAsKanji}},
        {"a mark a replacement brings", {{u8"ー", u8"Ａ"}, {u8"ヶ", u8"Ａ"}}, u8"人Ａ人", {FlagStrictSymbols}},
        {"a mark in a key", {{u8"ー", u8"Ａ"}, {u8"ー", u8"ヶ人"}}, u8"人ヶ人ヶ人", {FlagStrictSymbols}},
        {"a skipped character between kanji", {{u8"ー", u8"Ａ"}}, u8"人ヶ・人", {FlagStrictSymbols, FlagSkipChars}},
        {"marks under the dash check", {{u8"ー", u8"Ａ"}}, u8"人ヶ人ヶ", {FlagStrictSymbols, FlagCheckDashes}},
    };
    const std::string reading = sj(u8"いーーういをーえいをういういいえかういいうーかをあいいを");
    for (const Shape& shape : shapes) {
        resetCheckState();
        setOptionFlag(FlagSubstitute, 1);
        setOptionFlag(FlagJoinSpecialKanji, 1);
        for (OptionFlagNumber f : shape.flags) setOptionFlag(f, 1);
        addSpecialKanji(charAt(sj(u8"ヶ").c_str()));
        addSkipChar(charAt(sj(u8"・").c_str()));
        for (const auto& [replacement, key] : shape.table) addSubstitution(sj(replacement).c_str(), sj(key).c_str());
        for (int n : {10, 12, 25}) {
            std::string notation;
            for (int i = 0; i < n; ++i) notation += sj(i == 9 ? shape.middle : u8"Ａ");
            notation += sj(u8"をー");
            clearErrors();
            EXPECT_FALSE(matchEntry(reading.c_str(), notation.c_str())) << shape.name << n;
            const std::vector<int> bounded = listedErrors();
            if (n <= 12) {
                clearErrors();
                EXPECT_FALSE(matchEntryByEnumeration(reading.c_str(), notation.c_str())) << shape.name << n;
                EXPECT_EQ(listedErrors(), bounded) << shape.name << n;
            } else {
                EXPECT_FALSE(bounded.empty()) << shape.name << n;
            }
        }
    }
}

}  // namespace

namespace {

TEST_F(BoundedSearch, SettlesSearchesWhoseWalkFromTheEndPassesSkippedCharacters) {
    // Under -P the walk from the end passes over the skipped を at the end and stops at the last
    // key, whatever it became; every variant fails in the middle, where the matcher takes the first
    // place of a literal. 3^n variants for the n Ａ (table え Ａ, ー Ａ).
    setOptionFlag(FlagSubstitute, 1);
    setOptionFlag(FlagSkipChars, 1);
    addSkipChar(charAt(sj(u8"を").c_str()));
    addSubstitution(sj(u8"ー").c_str(), sj(u8"Ａ").c_str());
    addSubstitution(sj(u8"え").c_str(), sj(u8"Ａ").c_str());
    const std::string reading = sj(u8"かいをうをえをえいーうをいかいああかいーあーうういーをか・");
    auto run = [](int n) {
        std::string a;
        for (int i = 0; i < n; ++i) a += sj(u8"Ａ");
        return a;
    };
    for (const auto& [head, middle] : {std::pair{1, 1}, {2, 3}, {7, 6}}) {
        const std::string notation = run(head) + sj(u8"人") + run(middle) + sj(u8"か") + run(head == 7 ? 5 : 1) +
                                     sj(u8"い") + run(2) + sj(u8"うを") + run(1) + sj(u8"を");
        clearErrors();
        EXPECT_FALSE(matchEntry(reading.c_str(), notation.c_str())) << head;
        const std::vector<int> bounded = listedErrors();
        EXPECT_EQ(bounded, std::vector<int>{1}) << head;
        if (head < 7) {
            clearErrors();
            EXPECT_FALSE(matchEntryByEnumeration(reading.c_str(), notation.c_str())) << head;
            EXPECT_EQ(listedErrors(), bounded) << head;
        }
    }
}

}  // namespace

namespace {

TEST_F(BoundedSearch, SettlesSearchesUnderTheDashCheckWhereTheWalkFromTheEndMatched) {
    // Under --, table ー Ａ: every variant of い Ａ×n う Ａ×n ー・ fails the dash check and passes
    // the matcher. The walk from the end matches the ・ first, so the matcher is followed with a
    // cut; no variant leaves it undecided, so code 1 is known not to come. With -P the ・ is a
    // [読み飛ばし] character as well.
    const std::string reading = sj(u8"えういかーかかかーあいえうういをうええーあうーかえーを・");
    for (const bool skips : {false, true}) {
        resetCheckState();
        setOptionFlag(FlagSubstitute, 1);
        setOptionFlag(FlagCheckDashes, 1);
        setOptionFlag(FlagSkipChars, skips ? 1 : 0);
        addSkipChar(charAt(sj(u8"・").c_str()));
        addSkipChar(charAt(sj(u8"を").c_str()));
        addSubstitution(sj(u8"ー").c_str(), sj(u8"Ａ").c_str());
        for (int n : {2, 5, 12}) {
            std::string as;
            for (int i = 0; i < n; ++i) as += sj(u8"Ａ");
            const std::string notation = sj(u8"い") + as + sj(u8"う") + as + sj(u8"ー・");
            clearErrors();
            EXPECT_FALSE(matchEntry(reading.c_str(), notation.c_str())) << n;
            const std::vector<int> bounded = listedErrors();
            EXPECT_EQ(bounded, std::vector<int>{6}) << n;
            if (n <= 5) {
                clearErrors();
                EXPECT_FALSE(matchEntryByEnumeration(reading.c_str(), notation.c_str())) << n;
                EXPECT_EQ(listedErrors(), bounded) << n;
            }
        }
    }
}

}  // namespace

namespace {

TEST_F(BoundedSearch, SettlesAFailingSearchWithAMarkAfterTheKeys) {
    // Reading あ×30, notation 人×n, a sound mark, い; table じん 人 and ひと 人, under -z: the mark
    // stays after ん and 人 and joins と (ど), and every one of the 3^n variants fails on い.
    setOptionFlag(FlagSubstitute, 1);
    setOptionFlag(FlagFoldCase, 0);
    addSubstitution(sj(u8"じん").c_str(), sj(u8"人").c_str());
    addSubstitution(sj(u8"ひと").c_str(), sj(u8"人").c_str());
    std::string reading;
    for (int i = 0; i < 30; ++i) reading += sj(u8"あ");
    for (const char8_t* mark : {u8"゛", u8"ﾞ", u8"゜", u8"ﾟ"})
        for (int n : {1, 2, 8, 28}) {
            std::string notation;
            for (int i = 0; i < n; ++i) notation += sj(u8"人");
            notation += sj(mark) + sj(u8"い");
            clearErrors();
            EXPECT_FALSE(matchEntry(reading.c_str(), notation.c_str())) << n;
            EXPECT_EQ(listedErrors(), std::vector<int>{1}) << n;
            if (n <= 8) {
                clearErrors();
                EXPECT_FALSE(matchEntryByEnumeration(reading.c_str(), notation.c_str()));
                EXPECT_EQ(listedErrors(), std::vector<int>{1});
            }
        }
}

TEST_F(BoundedSearch, TheTailLeftAsItIsBeginsPastAMarkRightAfterTheLastKey) {
    // Under -K -z the last key occurrence of 人人ﾞ ends right before the mark, which joins the か of
    // some variants and stays on its own after 人 or が in others: the tail that every variant
    // shares begins after it, and one variant passes after failing ones.
    resetProcessState();
    setOptionFlag(FlagSubstitute, 1);
    setOptionFlag(FlagStrictSymbols, 1);
    setOptionFlag(FlagFoldCase, 0);
    addSubstitution(sj(u8"か").c_str(), sj(u8"人").c_str());
    addSubstitution(sj(u8"ああ人").c_str(), sj(u8"人人").c_str());
    addSubstitution(sj(u8"かんが").c_str(), sj(u8"人人").c_str());
    const std::vector<Pair> pairs = {{sj(u8"はがぱが"), sj(u8"人人ﾞ")}};
    const Outcome plain = checkLine(pairs, 0, true);
    setVariantsBeforeBound(0);
    const Outcome bounded = checkLine(pairs, 0, false);
    setVariantsBeforeBound(16);
    EXPECT_EQ(plain.passed, std::vector<bool>{true});
    EXPECT_EQ(plain.codes.size(), 1u);
    EXPECT_EQ(bounded, plain);
}

TEST_F(BoundedSearch, AgreesWithTryingEveryVariantWhenKeysCoverSoundMarks) {
    // Keys that end in a sound mark or hold one (人゛, か゛, ﾊﾞ and pairs of keys), beside keys of one
    // character: a key may take a mark away together with the character before it, and where it is
    // kept the mark joins that character or not. Keys that begin with a mark are among them too.
    Alphabets marks;
    marks.notation = {sj(u8"人"), sj(u8"か"),   sj(u8"ﾊ"),    sj(u8"゛"), sj(u8"ﾞ"),
                      sj(u8"゜"), sj(u8"人゛"), sj(u8"か゛"), sj(u8"ﾊﾞ"), sj(u8"あ")};
    marks.reading = {sj(u8"か"), sj(u8"が"), sj(u8"ば"), sj(u8"ぱ"), sj(u8"で"), sj(u8"ん"), sj(u8"あ")};
    marks.foldingVaries = true;
    marks.keys = {sj(u8"人"), sj(u8"か"), sj(u8"人゛"), sj(u8"か゛"), sj(u8"ﾊﾞ"), sj(u8"゛")};
    marks.leastReplacement = 1;
    marks.wildcards = {sj(u8"人")};
    const RandomStats stats = compareOnRandomCases(marks, 2718281828u, 8000);
    EXPECT_GT(stats.passedAfterFailures, 500);
    EXPECT_GT(stats.settled, 2000);
}

TEST_F(BoundedSearch, SettlesAFailingSearchWhoseKeyCoversAMark) {
    // Reading あ×30, notation 人×n ゛い; table で 人゛, じん 人 and ひと 人, under -z: the last 人 and
    // the mark go together as で, or the mark stays after ん and 人 and joins と, and every variant
    // fails on い.
    setOptionFlag(FlagSubstitute, 1);
    setOptionFlag(FlagFoldCase, 0);
    addSubstitution(sj(u8"で").c_str(), sj(u8"人゛").c_str());
    addSubstitution(sj(u8"じん").c_str(), sj(u8"人").c_str());
    addSubstitution(sj(u8"ひと").c_str(), sj(u8"人").c_str());
    std::string reading;
    for (int i = 0; i < 30; ++i) reading += sj(u8"あ");
    for (int n : {1, 2, 8, 28}) {
        std::string notation;
        for (int i = 0; i < n; ++i) notation += sj(u8"人");
        notation += sj(u8"゛い");
        clearErrors();
        EXPECT_FALSE(matchEntry(reading.c_str(), notation.c_str())) << n;
        EXPECT_EQ(listedErrors(), std::vector<int>{1}) << n;
        if (n <= 8) {
            clearErrors();
            EXPECT_FALSE(matchEntryByEnumeration(reading.c_str(), notation.c_str()));
            EXPECT_EQ(listedErrors(), std::vector<int>{1});
        }
    }
}

// Returns the alphabets of sound marks (full-width and half-width, voiced and semi-voiced) whose
// joining an earlier piece tells: keys that begin with a mark (゛, ﾞ, ゜い, ﾟ alone or with a
// character after them), replacements that begin with one (marks among the reading characters),
// and empty replacements (a quarter of them) before marks and before such keys; the kana before a
// mark take it (か, は, ﾊ, と) or not (ん, あ, い). 人 and Ａ are wildcards (Ａ literal under -K),
// and half the readings come from a variant.
Alphabets marksOpeningTails() {
    Alphabets marks;
    marks.notation = {sj(u8"人"), sj(u8"Ａ"), sj(u8"か"), sj(u8"ﾊ"), sj(u8"は"),   sj(u8"ん"),   sj(u8"い"),
                      sj(u8"゛"), sj(u8"ﾞ"),  sj(u8"゜"), sj(u8"ﾟ"), sj(u8"人゛"), sj(u8"か゛"), sj(u8"Ａﾟ")};
    marks.reading = {sj(u8"か"), sj(u8"が"), sj(u8"は"), sj(u8"ば"), sj(u8"ぱ"), sj(u8"と"),
                     sj(u8"ん"), sj(u8"い"), sj(u8"゛"), sj(u8"ﾟ"),  sj(u8"ﾊ")};
    marks.foldingVaries = true;
    marks.keys = {sj(u8"人"), sj(u8"Ａ"), sj(u8"か"), sj(u8"゛"), sj(u8"ﾞ"), sj(u8"゜い"), sj(u8"ﾟ")};
    marks.wildcards = {sj(u8"人"), sj(u8"Ａ")};
    return marks;
}

TEST_F(BoundedSearch, AgreesWithTryingEveryVariantWhereAnEarlierPieceTellsWhetherAMarkJoins) {
    // A key that begins at a mark leaves the mark in some variants and takes it away in others; a
    // replacement that begins with a mark joins the character before it when that one takes it; an
    // empty replacement puts the mark after whatever an earlier piece ends in. Random -K, -P, -G,
    // --, compound lines; deep variants pass after failing ones.
    const RandomStats stats = compareOnRandomCases(marksOpeningTails(), 1414213562u, 12000);
    EXPECT_GT(stats.passedAfterFailures, 1500);
    EXPECT_GT(stats.settled, 4000);
}

TEST_F(BoundedSearch, AgreesWithTryingEveryVariantWhereMarksWhoseJoiningAnEarlierPieceTellsArePassedOver) {
    // The same shapes with the mark and a kana it makes as [読み飛ばし] characters (under -P, now
    // and then), then as [特殊漢字] marks (under -G, always).
    compareWithMarksPassedOver(marksOpeningTails(), 1732050807u, 2236067977u, 800);
}

TEST_F(BoundedSearch, ATailThatBeginsWithAMarkTheCharacterBeforeTakesIsReadJoined) {
    // Under -- -z: where the character before a mark takes it, no variant reads that character as
    // itself with the mark on its own after it, so no variant puts ー after a lone mark and fails the
    // dash check. Every variant fails the matcher: code 1 only.
    struct Case {
        const char8_t* reading;
        const char8_t* notation;
        std::vector<std::pair<const char8_t*, const char8_t*>> table;  // replacement, key
        bool strict;                                                   // -K
    };
    const Case cases[] = {
        {u8"い", u8"ﾞはﾞー", {{u8"", u8"ﾞ"}}, false},
        {u8"いがい", u8"か゛いか", {{u8"", u8"゛"}, {u8"ー", u8"い"}}, false},
        {u8"かーん", u8"はﾞーか", {{u8"ーが", u8"人か"}, {u8"で", u8"ﾞ"}, {u8"で", u8"か"}}, true},
    };
    for (const Case& c : cases) {
        resetProcessState();
        setOptionFlag(FlagSubstitute, 1);
        setOptionFlag(FlagFoldCase, 0);
        setOptionFlag(FlagCheckDashes, 1);
        setOptionFlag(FlagStrictSymbols, c.strict ? 1 : 0);
        for (const auto& [replacement, key] : c.table) addSubstitution(sj(replacement).c_str(), sj(key).c_str());
        const std::vector<Pair> pairs = {{sj(c.reading), sj(c.notation)}};
        const Outcome plain = checkLine(pairs, 0, true);
        setVariantsBeforeBound(0);
        const Outcome bounded = checkLine(pairs, 0, false);
        setVariantsBeforeBound(16);
        EXPECT_EQ(plain.passed, std::vector<bool>{false}) << showSjis(sj(c.notation));
        EXPECT_EQ(plain.codes, std::vector<int>{1}) << showSjis(sj(c.notation));
        EXPECT_EQ(bounded, plain) << showSjis(sj(c.notation));
    }
}

TEST_F(BoundedSearch, SettlesFailingSearchesWhereAnEarlierPieceTellsWhetherAMarkJoins) {
    // Reading あ×30, every variant failing on い, under -z (and --): 人×n and a key that begins at
    // the mark after them (で for the mark and い), 人×n and a replacement that begins with a mark
    // (the mark and い for 山), or 人×n with an empty replacement for 人 before the mark. 人 also
    // becomes じん (ん takes no mark) and ひと or ひは (と and は take marks), so the mark joins
    // some variants' last character and not others'.
    struct Shape {
        const char* name;
        std::vector<std::pair<std::u8string, std::u8string>> table;  // replacement, key
        std::u8string tail;                                          // after the 人
    };
    std::vector<Shape> shapes;
    for (const char8_t* mark : {u8"゛", u8"ﾞ", u8"゜", u8"ﾟ"}) {
        const std::u8string m = mark;
        const std::pair<std::u8string, std::u8string> jin = {u8"じん", u8"人"}, hito = {u8"ひと", u8"人"},
                                                      hiha = {u8"ひは", u8"人"};
        shapes.push_back({"a key that begins at the mark", {{u8"で", m + u8"い"}, jin, hito, hiha}, m + u8"い"});
        shapes.push_back(
            {"a replacement that begins with the mark", {{m + u8"い", u8"山"}, jin, hito, hiha}, u8"山い"});
        shapes.push_back({"an empty replacement before the mark", {{u8"", u8"人"}, jin, hito, hiha}, m + u8"い"});
        shapes.push_back(
            {"an empty replacement before a key at the mark", {{u8"", u8"人"}, {u8"で", m}, jin}, m + u8"い"});
    }
    std::string reading;
    for (int i = 0; i < 30; ++i) reading += sj(u8"あ");
    for (const Shape& shape : shapes)
        for (const int dashes : {0, 1}) {
            resetCheckState();
            setOptionFlag(FlagSubstitute, 1);
            setOptionFlag(FlagFoldCase, 0);
            setOptionFlag(FlagCheckDashes, dashes);
            for (const auto& [replacement, key] : shape.table)
                addSubstitution(sj(replacement).c_str(), sj(key).c_str());
            for (int n : {1, 2, 7, 28}) {
                std::string notation;
                for (int i = 0; i < n; ++i) notation += sj(u8"人");
                notation += sj(shape.tail);
                clearErrors();
                EXPECT_FALSE(matchEntry(reading.c_str(), notation.c_str())) << shape.name << " " << showSjis(notation);
                EXPECT_EQ(listedErrors(), std::vector<int>{1}) << shape.name << " " << showSjis(notation);
                if (n <= 7) {
                    clearErrors();
                    EXPECT_FALSE(matchEntryByEnumeration(reading.c_str(), notation.c_str()));
                    EXPECT_EQ(listedErrors(), std::vector<int>{1}) << shape.name << " " << showSjis(notation);
                }
            }
        }
}

}  // namespace

namespace {

TEST_F(BoundedSearch, AKanaAMarkJoinsIsAJoiningMarkBetweenKanji) {
    // Under -G -K -z with ば a [特殊漢字] mark: は from a replacement and a sound mark after it make
    // ば, which joins the kanji around it, so the kanji run 人ば人 is read as some reading character.
    // The mark is the notation's own (after the replaced Ａ), a replacement (for 山), kept where a
    // key begins at it, or after an empty replacement. Only such a variant passes; the unchanged
    // notation fails on Ａ.
    struct Shape {
        const char8_t* reading;
        const char8_t* notation;
        std::vector<std::pair<const char8_t*, const char8_t*>> table;  // replacement, key
    };
    const std::vector<std::pair<const char8_t*, const char8_t*>> letters = {{u8"は", u8"Ａ"}, {u8"あ", u8"Ａ"}};
    auto with = [&](std::pair<const char8_t*, const char8_t*> pair) {
        auto table = letters;
        table.push_back(pair);
        return table;
    };
    const Shape shapes[] = {
        {u8"かい", u8"人Ａ゛人い", letters},
        {u8"かい", u8"人Ａﾞ人ｲ", letters},
        {u8"かはい", u8"人Ａ゛人Ａい", letters},
        {u8"かい", u8"人Ａ山人い", with({u8"゛", u8"山"})},
        {u8"かい", u8"人Ａ゛人い", with({u8"か", u8"゛人"})},
        {u8"かい", u8"人ＡＡ゛人い", with({u8"", u8"Ａ"})},
    };
    for (const Shape& shape : shapes) {
        resetProcessState();
        setOptionFlag(FlagSubstitute, 1);
        setOptionFlag(FlagJoinSpecialKanji, 1);
        setOptionFlag(FlagStrictSymbols, 1);
        setOptionFlag(FlagFoldCase, 0);
        addSpecialKanji(charAt(sj(u8"ば").c_str()));
        for (const auto& [replacement, key] : shape.table) addSubstitution(sj(replacement).c_str(), sj(key).c_str());
        const std::vector<Pair> pairs = {{sj(shape.reading), sj(shape.notation)}};
        const Outcome plain = checkLine(pairs, 0, true);
        setVariantsBeforeBound(0);
        const Outcome bounded = checkLine(pairs, 0, false);
        setVariantsBeforeBound(16);
        EXPECT_EQ(plain.passed, std::vector<bool>{true}) << showSjis(sj(shape.notation));
        EXPECT_EQ(plain.codes, std::vector<int>{1}) << showSjis(sj(shape.notation));
        EXPECT_EQ(bounded, plain) << showSjis(sj(shape.notation));
    }
}

}  // namespace
TEST_F(BoundedSearch, AMarkPassedOverWithTheKanjiBeforeItBelongsToNoKanaRun) {
    // Under -G を (a kana and a [特殊漢字] mark) after 山 and before 〆 (a kanji as the mark rule
    // reads it, a kana as the matcher reads it) is passed over with 山: を〆 is no kana run that the
    // reading must hold, and Ａ山を〆ヶーー passes. Every variant before it fails, and the search
    // remembers their states from the first variant on.
    setOptionFlag(FlagSubstitute, 1);
    setOptionFlag(FlagJoinSpecialKanji, 1);
    addSpecialKanji(charAt(sj(u8"を").c_str()));
    addSpecialHiragana(charAt(sj(u8"〆").c_str()));
    addSubstitution(sj(u8"ー").c_str(), sj(u8"あ").c_str());
    addSubstitution(sj(u8"〆ヶ").c_str(), sj(u8"山を").c_str());
    addSubstitution(sj(u8"ー").c_str(), sj(u8"のあ").c_str());
    const std::vector<Pair> pair = {{sj(u8"のーヶ〆ヶい"), sj(u8"Ａ山を山をのああ")}};
    const Outcome plain = checkLine(pair, 0, true);
    setVariantsBeforeBound(0);
    EXPECT_EQ(checkLine(pair, 0, false), plain);
    EXPECT_TRUE(plain.passed.front());
}

TEST_F(BoundedSearch, AgreesWithTryingEveryVariantWhereSkippedCharactersAreMostOfTheText) {
    // Under -P always, [読み飛ばし] characters (・, and を, a kana) make up much of the notations, the
    // replacements and the readings, so that the walk from the end passes them over on its way back
    // into the text before the scan position; with the bound, and by the failing states alone.
    for (const bool statesAlone : {false, true}) {
        Alphabets skips = {{sj(u8"あ"), sj(u8"い"), sj(u8"人"), sj(u8"・"), sj(u8"を"), sj(u8"ー")},
                           {sj(u8"あ"), sj(u8"い"), sj(u8"・"), sj(u8"を")}};
        skips.skipFlag = 1;
        if (statesAlone) skips.inEveryNotation = "\x81\x7f";
        const RandomStats stats = compareOnRandomCases(skips, statesAlone ? 4242u : 2424u, 12000);
        EXPECT_GT(stats.passedAfterFailures, 100);
        EXPECT_GT(stats.settled, 1200);
    }
}
