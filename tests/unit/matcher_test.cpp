// Unit tests of the reading/notation matcher: worked pairs, the stages, malformed text and random input.
#include "match/matcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../support/random_bytes.h"
#include "../support/sjis_literal.h"
#include "text/lists.h"
#include "driver/options.h"
#include "line_check_fixture.h"
#include "match/char_walk.h"
#include "support/pair_scan.h"

using namespace kanvet;

namespace {

// Which of the example list entries are loaded.
enum ListEntries : unsigned {
    NoLists = 0,
    KeMark = 1 << 0,     // ヶ in [特殊漢字]
    MiddleDot = 1 << 1,  // ・ in [読み飛ばし]
    LongVowel = 1 << 2,  // ー in [特殊平仮名]
    AllLists = KeMark | MiddleDot | LongVowel,
};

// Loads the chosen list entries into emptied lists.
void loadLists(unsigned lists) {
    clearConfigurationLists();
    if (lists & KeMark) addSpecialKanji(charAt(sj(u8"ヶ").c_str()));
    if (lists & MiddleDot) addSkipChar(charAt(sj(u8"・").c_str()));
    if (lists & LongVowel) addSpecialHiragana(charAt(sj(u8"ー").c_str()));
}

// Sets the default flags, then turns on each of the options K, G, N, P named in options.
void setOptions(const std::string& options) {
    setDefaultFlags();
    for (char c : options) {
        switch (c) {
        case 'K':
            setOptionFlag(FlagStrictSymbols, 1);
            break;
        case 'G':
            setOptionFlag(FlagJoinSpecialKanji, 1);
            break;
        case 'N':
            setOptionFlag(FlagArabicAsKanji, 1);
            break;
        case 'P':
            setOptionFlag(FlagSkipChars, 1);
            break;
        default:
            FAIL() << "unknown option " << c;
        }
    }
}

// Returns the answer of matchReading on copies in heap blocks of exactly their size, and
// checks that neither text was changed.
bool match(const std::string& reading, const std::string& notation) {
    std::vector<char> r(reading.begin(), reading.end()), n(notation.begin(), notation.end());
    r.push_back('\0');
    n.push_back('\0');
    bool answer = matchReading(r.data(), n.data());
    EXPECT_EQ(std::string(r.data()), reading);
    EXPECT_EQ(std::string(n.data()), notation);
    return answer;
}

// Every test starts and ends with default flags and empty lists.
class Matcher : public CheckStateTest {};

struct PairCase {
    std::u8string_view reading;
    std::u8string_view notation;
    const char* options;  // K, G, N, P turned on
    unsigned lists;
    bool consistent;
};

// Runs every case and reports each by its texts and settings.
void runCases(const std::vector<PairCase>& cases) {
    for (const PairCase& c : cases) {
        loadLists(c.lists);
        setOptions(c.options);
        EXPECT_EQ(match(sj(c.reading), sj(c.notation)), c.consistent)
            << "reading " << showSjis(sj(c.reading)) << ", notation " << showSjis(sj(c.notation)) << ", options '"
            << c.options << "', lists " << c.lists;
    }
}

TEST_F(Matcher, WorkedPairs) {
    runCases({
        {u8"ひきだし", u8"引き出し", "", NoLists, true},
        {u8"とりあつかい", u8"取り扱い", "", NoLists, true},
        {u8"とあつかりい", u8"取り扱い", "", NoLists, false},  // first occurrence only
        {u8"あいえ", u8"あいう", "", NoLists, false},          // the prefix run must match whole
        {u8"かんじかな", u8"漢字かな", "", NoLists, true},
        {u8"かんじがな", u8"漢字かな", "", NoLists, false},  // the suffix run must match whole
        {u8"かんじかが", u8"漢字かな", "", NoLists, false},  // the middle run is not found
        {u8"かんじ", u8"漢", "", NoLists, true},
        {u8"か", u8"漢", "", NoLists, true},
        {u8"かんあい", u8"漢あ", "", NoLists, false},
        {u8"かあかん", u8"あ漢", "", NoLists, true},  // the leading か stands for nothing
        {u8"しーでぃーばん", u8"ＣＤ盤", "", NoLists, true},
        {u8"しーでぃーばん", u8"ＣＤ盤", "K", NoLists, false},
        {u8"さんかげつ", u8"三ヶ月", "", NoLists, true},
        {u8"さんかげつ", u8"三ヶ月", "K", NoLists, false},
        {u8"さんかげつ", u8"三ヶ月", "KG", KeMark, true},
        {u8"さんかげつ", u8"三ヶ月", "KG", NoLists, false},
        {u8"さんかげつ", u8"三ヶ月", "K", KeMark, false},
        {u8"だいいっかい", u8"第１回", "", NoLists, true},
        {u8"だいいっかい", u8"第１回", "K", NoLists, false},
        {u8"だいいっかい", u8"第１回", "KN", NoLists, true},
        {u8"じょんすみす", u8"じょん・すみす", "", NoLists, false},
        {u8"じょんすみす", u8"じょん・すみす", "", MiddleDot, false},
        {u8"じょんすみす", u8"じょん・すみす", "P", NoLists, false},
        {u8"じょんすみす", u8"じょん・すみす", "P", MiddleDot, true},
    });
}

TEST_F(Matcher, IgnoredCharacters) {
    runCases({
        {u8"かな", u8"・かな", "P", MiddleDot, true},  // an ignored character at the start
        {u8"かな", u8"かな・", "P", MiddleDot, true},  // ... and at the end
        {u8"かん", u8"漢・", "P", MiddleDot, true},
        {u8"かな", u8"・かな", "", MiddleDot, false},
        {u8"", u8"・", "P", MiddleDot, true},  // all ignored: matches the empty reading
        {u8"", u8"・・", "P", MiddleDot, true},
        {u8"", u8"・", "", MiddleDot, false},
        {u8"かんじ", u8"漢・字", "K", MiddleDot, false},  // ・ is literal under -K
        {u8"かんじ", u8"漢・字", "KP", MiddleDot, true},  // ... and ignored in the middle under -P
        {u8"か・な", u8"か・な", "P", MiddleDot, true},   // equal characters are consumed first
        // A [特殊漢字] mark at the end of the middle part is not joined, even when the consumed
        // suffix behind it starts with a kanji.
        {u8"さんか月", u8"三ヶ月", "KG", KeMark, false},
        {u8"さんかん", u8"三ヶ", "KG", KeMark, false},
        {u8"さんかがつ", u8"三ヶ１", "KGN", KeMark, false},  // the next character must be a true kanji
        {u8"いちかいち", u8"一ヶ々", "KG", KeMark, true},
    });
}

TEST_F(Matcher, SpecialHiraganaJoinsKanaRuns) {
    runCases({
        {u8"らあめん", u8"らー麺", "", NoLists, true},
        {u8"らあめん", u8"らー麺", "", LongVowel, false},  // らー is one run and must match whole
        {u8"らーめん", u8"らー麺", "", LongVowel, true},
        {u8"かんじ", u8"漢ー字", "", NoLists, true},
        {u8"かんじ", u8"漢ー字", "", LongVowel, false},  // ー must appear in the reading
        {u8"かんーじ", u8"漢ー字", "", LongVowel, true},
    });
}

TEST_F(Matcher, LiteralBeforeAnyPassedCharacter) {
    runCases({
        {u8"あかなかん", u8"かな漢", "", NoLists, true},  // the reading's あ stands for nothing
        {u8"あいかん", u8"い漢", "", NoLists, true},
        {u8"えーかん", u8"Ａ漢", "", NoLists, true},
        {u8"えーかん", u8"Ａ漢", "K", NoLists, false},
        {u8"ええかん", u8"え漢", "K", NoLists, true},
        // After a passed character the literal is searched from the second reading character.
        {u8"かじ", u8"漢か字", "", NoLists, false},
        {u8"か", u8"漢か", "", NoLists, false},
        {u8"かかじ", u8"漢か字", "", NoLists, true},
    });
}

TEST_F(Matcher, KanaRunsMatchWhole) {
    runCases({
        {u8"かきかん", u8"かな漢", "", NoLists, false},      // prefix stage
        {u8"かきなかん", u8"かな漢", "", NoLists, false},    // ... even where な occurs later
        {u8"かんかきな", u8"漢かな", "", NoLists, false},    // suffix stage
        {u8"かんかきじ", u8"漢かな字", "", NoLists, false},  // middle stage: か alone is no run
        {u8"かんかなじ", u8"漢かな字", "", NoLists, true},
        {u8"かかなかなじ", u8"漢かな字", "", NoLists, true},
        {u8"あいうえ", u8"あいう漢", "", NoLists, true},
        {u8"あいえう", u8"あいう漢", "", NoLists, false},
    });
}

TEST_F(Matcher, NotationsOfPassedCharactersOnly) {
    runCases({
        {u8"かんじ", u8"漢字", "", NoLists, true},
        {u8"えーびーしー", u8"ＡＢＣ", "", NoLists, true},
        {u8"えーびーしー", u8"ＡＢＣ", "K", NoLists, false},
        {u8"えーびーしー", u8"abc", "K", NoLists, true},  // single bytes stay passed under -K
        {u8"あ", u8"ア", "", NoLists, true},
        {u8"あ", u8"ア", "K", NoLists, false},
        {u8"", u8"漢字", "", NoLists, false},
        {u8"", u8"", "", NoLists, true},
        {u8"か", u8"", "", NoLists, false},
        {u8"漢字", u8"漢字", "K", NoLists, true},  // equal characters are consumed whatever their class
        {u8"かん字", u8"漢字", "", NoLists, true},
    });
}

// Malformed text: a lead byte that ends a text is a one-byte character in both walks; a lead
// byte with any other byte after it is one character, equal only to the same two bytes.
TEST_F(Matcher, MalformedText) {
    struct Case {
        std::string reading, notation;
        bool consistent;
    };
    const Case cases[] = {
        {sj(u8"かん"), sj(u8"漢") + "\x82", true},             // a passed single byte
        {sj(u8"かん"), sj(u8"かん") + "\x82", false},          // left over in the notation
        {sj(u8"かき") + "\x82", sj(u8"漢き") + "\x82", true},  // the suffix stage takes it whole
        {"\x82", "\x82", true},
        {sj(u8"か") + "\x82\x20", sj(u8"漢") + "\x82\x20", true},
        {sj(u8"か") + "\x82\x20" + sj(u8"あ"), sj(u8"漢") + "\x82\x21" + sj(u8"あ"), true},
        {"\x82\x20", sj(u8"あ"), false},
        {sj(u8"あ"), "\x82\xa0\x82", false},
        {"\xfd\xfe\xff\x80\xa0", "\xfd\xfe\xff\x80\xa0", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(match(c.reading, c.notation), c.consistent) << showSjis(c.reading) << " / " << showSjis(c.notation);
}

TEST_F(Matcher, StagesOnStretches) {
    loadLists(LongVowel);
    struct Run {
        std::string text;
        long forward, backward;
    };
    const Run runs[] = {
        {sj(u8"かな漢"), 2, 0},   {sj(u8"漢かな"), 0, 2},     {sj(u8"漢"), 0, 0}, {sj(u8"かー漢ー"), 2, 1},
        {sj(u8"ゐゑをん"), 4, 4}, {sj(u8"亜ゐゑをん"), 0, 4}, {"", 0, 0},         {sj(u8"ア") + "\x82", 0, 0},
    };
    for (const Run& r : runs) {
        TextRange t{r.text.c_str(), r.text.c_str() + r.text.size()};
        EXPECT_EQ(kanaRunLength(t, WalkDirection::Forward), r.forward) << showSjis(r.text);
        EXPECT_EQ(kanaRunLength(t, WalkDirection::Backward), r.backward) << showSjis(r.text);
    }

    const std::string reading = sj(u8"ひきだし"), notation = sj(u8"引き出し");
    TextRange rr{reading.c_str(), reading.c_str() + reading.size()};
    TextRange nn{notation.c_str(), notation.c_str() + notation.size()};
    ASSERT_TRUE(matchLiteral(rr, nn, WalkDirection::Forward));
    EXPECT_EQ(rr.begin, reading.c_str());  // stops at 引 / ひ
    EXPECT_EQ(nn.begin, notation.c_str());
    ASSERT_TRUE(matchLiteral(rr, nn, WalkDirection::Backward));
    EXPECT_EQ(rr.end - reading.c_str(), 6);  // し consumed
    EXPECT_EQ(nn.end - notation.c_str(), 6);
    EXPECT_TRUE(matchMiddle(rr, nn));

    const std::string partial = sj(u8"かんじがな"), run = sj(u8"漢字かな");
    TextRange pr{partial.c_str(), partial.c_str() + partial.size()};
    TextRange pn{run.c_str(), run.c_str() + run.size()};
    EXPECT_FALSE(matchLiteral(pr, pn, WalkDirection::Backward));

    const std::string hay = sj(u8"かかなか"), kana = sj(u8"かな漢");
    EXPECT_EQ(findKanaRun({hay.c_str(), hay.c_str() + hay.size()}, {kana.c_str(), kana.c_str() + kana.size()}),
              hay.c_str() + 2);
    const std::string shifted = "\x82\x82\xa9\x82\xc8";  // か and な only across the boundary
    EXPECT_EQ(
        findKanaRun({shifted.c_str(), shifted.c_str() + shifted.size()}, {kana.c_str(), kana.c_str() + kana.size()}),
        nullptr);
}

// Returns the class the matcher sees for the character at p, walked as any text is walked.
CharClass matchClassAt(const char* p) {
    return matchClassOf<charwalk::MixedWalk>({p, charwalk::lengthAt(p, p + std::strlen(p))});
}

TEST_F(Matcher, MatchClassOverrides) {
    loadLists(LongVowel);
    EXPECT_EQ(matchClassAt(sj(u8"ー").c_str()), Hiragana);
    EXPECT_EQ(matchClassAt(sj(u8"１").c_str()), WideDigit);
    EXPECT_EQ(matchClassAt(sj(u8"ア").c_str()), Katakana);
    setOptionFlag(FlagArabicAsKanji, 1);
    EXPECT_EQ(matchClassAt(sj(u8"１").c_str()), Kanji);
    addSpecialHiragana(charAt(sj(u8"１").c_str()));  // the list comes first
    EXPECT_EQ(matchClassAt(sj(u8"１").c_str()), Hiragana);
}

// The two walks see the same class for every double-byte character, under every list and -N.
TEST_F(Matcher, BothWalksClassifyDoubleByteCharactersAlike) {
    for (int arabicAsKanji = 0; arabicAsKanji <= 1; ++arabicAsKanji) {
        loadLists(LongVowel);
        setOptionFlag(FlagArabicAsKanji, arabicAsKanji);
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isLeadByte(static_cast<unsigned char>(lead))) continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (!isTrailByte(static_cast<unsigned char>(trail))) continue;
                const char text[3] = {static_cast<char>(lead), static_cast<char>(trail), '\0'};
                ASSERT_EQ(matchClassOf<charwalk::PairWalk>({text, 2}), matchClassOf<charwalk::MixedWalk>({text, 2}))
                    << std::hex << lead << " " << trail << " -N " << arabicAsKanji;
            }
        }
    }
}

// The pair walk's table of classes gives matchClassOf for every code, and follows a list that
// grows and -N that changes between two walks.
TEST_F(Matcher, PairClassTableFollowsListsAndFlags) {
    const auto compareEveryCode = [](const char* step) {
        for (unsigned code = 0; code < 0x10000; ++code) {
            const char text[3] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF), '\0'};
            ASSERT_EQ(pairMatchClass(static_cast<SjisChar>(code)), matchClassOf<charwalk::PairWalk>({text, 2}))
                << std::hex << code << " " << step;
        }
    };
    loadLists(NoLists);
    compareEveryCode("no lists");
    setOptionFlag(FlagArabicAsKanji, 1);
    compareEveryCode("-N");
    addSpecialHiragana(charAt(sj(u8"１").c_str()));
    addSpecialHiragana(charAt(sj(u8"亜").c_str()));
    compareEveryCode("-N, １ and 亜 listed");
    setOptionFlag(FlagArabicAsKanji, 0);
    compareEveryCode("１ and 亜 listed");
    EXPECT_EQ(pairMatchClass(charAt(sj(u8"亜").c_str())), Hiragana);
    // A walk of pairs reads the same table: a listed kanji is a kana to match, no passed character.
    const std::string reading = sj(u8"あい"), notation = sj(u8"亜い");
    EXPECT_FALSE(matchDoubleByteRange({reading.data(), reading.data() + reading.size()},
                                      {notation.data(), notation.data() + notation.size()}));
    loadLists(NoLists);
    EXPECT_TRUE(matchDoubleByteRange({reading.data(), reading.data() + reading.size()},
                                     {notation.data(), notation.data() + notation.size()}));
    compareEveryCode("lists emptied");
}

// ---- Random input ----

// The edges of the lead-byte and trail-byte ranges and of the kana the matcher compares.
constexpr unsigned char kMatcherEdges[] = {0x20, 0x3F, 0x40, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x9F,
                                           0xA0, 0xA1, 0xA9, 0xDF, 0xE0, 0xEA, 0xF1, 0xFC, 0xFD, 0xFF};

// Returns a random byte string without NUL, weighted towards the matcher's edge bytes.
std::string randomBytes(std::mt19937& rng, std::size_t maxLength) {
    return ::randomBytes(rng, maxLength, kMatcherEdges);
}

// The backward cursor must see exactly the characters of the forward cursor, in reverse, on any
// stretch that starts and ends on character boundaries.
TEST(MatcherCursors, BackwardWalkMirrorsForwardWalk) {
    using charwalk::BackwardCursor;
    using charwalk::ForwardCursor;
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        const std::string s = randomBytes(rng, 40);
        const char* text = s.c_str();
        std::vector<const char*> bounds{text};
        for (ForwardCursor f{text, text + s.size()}; !f.done(); f.step()) bounds.push_back(f.pos + f.current().len);
        std::uniform_int_distribution<std::size_t> at(0, bounds.size() - 1);
        std::size_t a = at(rng), b = at(rng);
        if (a > b) std::swap(a, b);
        if (b != bounds.size() - 1 && i % 2 == 0) b = bounds.size() - 1;  // often up to the text's end
        std::vector<const char*> back;
        for (BackwardCursor c = BackwardCursor::at(bounds[a], bounds[b]); !c.done(); c.step()) {
            charwalk::CharRef ch = c.current();
            ASSERT_EQ(ch.p + ch.len, c.pos) << showSjis(s);
            back.push_back(ch.p);
        }
        std::vector<const char*> forward(bounds.begin() + static_cast<long>(a), bounds.begin() + static_cast<long>(b));
        ASSERT_EQ(std::vector<const char*>(back.rbegin(), back.rend()), forward) << showSjis(s);
    }
}

// The matcher as described step by step, on working copies reversed for the suffix stage. The
// real matcher walks from the ends instead; on every text that does not end in a lone lead byte
// both must answer alike.
namespace reversed_copies {

bool matchReadingCopy(const std::string& reading, const std::string& notation);

// Returns true when the characters at a and b are equal (the terminator equals nothing).
bool same(const char* a, const char* b) {
    if (*a == '\0' || *b == '\0') return false;
    long la = sjisAdvance(a, 1) - a, lb = sjisAdvance(b, 1) - b;
    return la == lb && std::memcmp(a, b, static_cast<std::size_t>(la)) == 0;
}

// Returns the length of the kana run at p.
long run(const char* p) {
    long n = 0;
    for (; *p != '\0' && matchClassAt(p) == Hiragana; p = sjisAdvance(p, 1)) ++n;
    return n;
}

bool literal(const char*& r, const char*& n) {
    while (*n != '\0') {
        if (!same(r, n)) {
            if (optionFlag(FlagSkipChars) && isSkipChar(n)) {
                n = sjisAdvance(n, 1);
                continue;
            }
            return true;
        }
        long l = run(n);
        if (l >= 2) {
            if (sjisCompareN(r, n, l) != 0) return false;
            r = sjisAdvance(r, l);
            n = sjisAdvance(n, l);
        } else {
            r = sjisAdvance(r, 1);
            n = sjisAdvance(n, 1);
        }
    }
    return true;
}

bool middle(const std::string& reading, const std::string& notation) {
    std::optional<CharClass> previous;
    const char* r = reading.c_str();
    for (const char* p = notation.c_str(); *p != '\0'; p = sjisAdvance(p, 1)) {
        if (optionFlag(FlagSkipChars) && isSkipChar(p)) continue;
        if (optionFlag(FlagJoinSpecialKanji) && isJoiningKanjiMark(previous, p)) continue;
        CharClass k = matchClassAt(p);
        bool passed = k != Hiragana && (k == Kanji || k < WideLetter || !optionFlag(FlagStrictSymbols));
        if (passed) {
            previous = k;
            continue;
        }
        const char* s = previous ? sjisAdvance(r, 1) : r;
        const char* q = nullptr;
        if (k == Hiragana) {
            long l = run(p);
            for (const char* t = s; *t != '\0' && q == nullptr; t = sjisAdvance(t, 1))
                if (sjisCompareN(t, p, l) == 0) q = t;
        } else {
            unsigned char b0 = static_cast<unsigned char>(p[0]);
            SjisChar code = isLeadByte(b0) ? static_cast<SjisChar>(b0 << 8 | static_cast<unsigned char>(p[1])) : b0;
            q = sjisFindChar(s, code);
        }
        if (q == nullptr) return false;
        return matchReadingCopy(q, p);
    }
    return true;
}

bool matchReadingCopy(const std::string& reading, const std::string& notation) {
    const char* r = reading.c_str();
    const char* n = notation.c_str();
    if (!literal(r, n)) return false;
    if (*r == '\0' || *n == '\0') return *r == '\0' && *n == '\0';
    std::string rr(r), nn(n);
    sjisReverse(rr.data());
    sjisReverse(nn.data());
    const char* r2 = rr.c_str();
    const char* n2 = nn.c_str();
    if (!literal(r2, n2)) return false;
    if (*r2 == '\0' || *n2 == '\0') return *r2 == '\0' && *n2 == '\0';
    std::string rm(r2), nm(n2);
    sjisReverse(rm.data());
    sjisReverse(nm.data());
    return middle(rm, nm);
}

}  // namespace reversed_copies

// Returns a random text made of the given pieces.
// The defaults with -K, -G, -N and -P each set by one bit of flags (0 to 15), in that order.
void setFlagsByBits(unsigned flags) {
    setDefaultFlags();
    setOptionFlag(FlagStrictSymbols, flags & 1);
    setOptionFlag(FlagJoinSpecialKanji, (flags >> 1) & 1);
    setOptionFlag(FlagArabicAsKanji, (flags >> 2) & 1);
    setOptionFlag(FlagSkipChars, (flags >> 3) & 1);
}

std::string randomText(std::mt19937& rng, const std::vector<std::string>& pieces, int maxPieces) {
    std::uniform_int_distribution<int> count(0, maxPieces);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::string s;
    for (int i = count(rng); i > 0; --i) s += pieces[pick(rng)];
    return s;
}

// Returns true when the text is made only of lead bytes each followed by a trail byte.
bool isDoubleByteOnly(const std::string& s) {
    if (s.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < s.size(); i += 2)
        if (!isLeadByte(static_cast<unsigned char>(s[i])) || !isTrailByte(static_cast<unsigned char>(s[i + 1])))
            return false;
    return true;
}

// Both walks, and the two-byte walk wherever both texts allow it, answer like reversed copies.
TEST_F(Matcher, EndWalkAnswersLikeReversedCopies) {
    const std::vector<std::string> notationPieces = {
        sj(u8"あ"), sj(u8"い"), sj(u8"か"), sj(u8"ん"), sj(u8"ゐ"), sj(u8"ー"), sj(u8"漢"),
        sj(u8"字"), sj(u8"三"), sj(u8"ヶ"), sj(u8"・"), sj(u8"Ａ"), sj(u8"１"), sj(u8"ア"),
        sj(u8"々"), "a",        "\xb1",     "\x82\x20", sj(u8"亜"), sj(u8"腕"), sj(u8"弌")};
    const std::vector<std::string> readingPieces = {sj(u8"あ"), sj(u8"い"), sj(u8"か"), sj(u8"ん"),
                                                    sj(u8"ゐ"), sj(u8"ー"), sj(u8"が"), sj(u8"・"),
                                                    sj(u8"ア"), sj(u8"Ａ"), sj(u8"字"), "\x82\x20"};
    std::mt19937 rng(424242);
    long consistent = 0, total = 0, doubleByteChecked = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string notation = randomText(rng, notationPieces, 7);
        std::string reading;
        if (i % 3 == 0) {
            reading = randomText(rng, readingPieces, 9);
        } else {
            // A reading made from the notation: kana kept, other characters replaced by 1 to 3 kana.
            std::mt19937 local(static_cast<unsigned>(i));
            for (const char* p = notation.c_str(); *p != '\0'; p = sjisAdvance(p, 1)) {
                std::string ch(p, static_cast<std::size_t>(sjisAdvance(p, 1) - p));
                if (charClassAt(p) == Hiragana || local() % 4 == 0)
                    reading += ch;
                else
                    reading += randomText(local, {sj(u8"か"), sj(u8"ん"), sj(u8"あ"), sj(u8"ー")}, 3);
            }
        }
        for (unsigned lists : {unsigned(NoLists), unsigned(AllLists)}) {
            loadLists(lists);
            for (unsigned flags = 0; flags < 16; ++flags) {
                setFlagsByBits(flags);
                bool expected = reversed_copies::matchReadingCopy(reading, notation);
                ASSERT_EQ(match(reading, notation), expected)
                    << "reading " << showSjis(reading) << ", notation " << showSjis(notation) << ", flags " << flags
                    << ", lists " << lists;
                if (isDoubleByteOnly(reading) && isDoubleByteOnly(notation)) {
                    ASSERT_EQ(matchDoubleByteRange({reading.data(), reading.data() + reading.size()},
                                                   {notation.data(), notation.data() + notation.size()}),
                              expected)
                        << "two-byte walk: reading " << showSjis(reading) << ", notation " << showSjis(notation)
                        << ", flags " << flags << ", lists " << lists;
                    ++doubleByteChecked;
                }
                consistent += expected;
                ++total;
            }
        }
    }
    // Both answers must be well represented, or the comparison proves little.
    EXPECT_GT(consistent, total / 10);
    EXPECT_LT(consistent, total - total / 10);
    EXPECT_GT(doubleByteChecked, total / 4);
}

// Returns matchDoubleByteRange and matchDoubleByteRangeSlowly of the texts, each read from a heap
// block of exactly its size, so that a read past either text is seen by the sanitizers.
std::pair<bool, bool> bothPairWalks(const std::string& reading, const std::string& notation) {
    std::vector<char> r(reading.begin(), reading.end()), n(notation.begin(), notation.end());
    const TextRange readingRange{r.data(), r.data() + r.size()}, notationRange{n.data(), n.data() + n.size()};
    return {matchDoubleByteRange(readingRange, notationRange), matchDoubleByteRangeSlowly(readingRange, notationRange)};
}

// The word-at-a-time walk of two-byte texts answers as the walk character by character: texts
// whose common front or back ends inside a kana run, at and around the eight-byte words it
// compares, with literal characters to search for in the middle, under every flag and list.
TEST_F(Matcher, PairWalkAnswersLikeTheWalkByCharacters) {
    const std::vector<std::string> pieces = {sj(u8"あ"), sj(u8"い"), sj(u8"か"), sj(u8"ん"), sj(u8"ゐ"),
                                             sj(u8"ー"), sj(u8"漢"), sj(u8"字"), sj(u8"三"), sj(u8"ヶ"),
                                             sj(u8"・"), sj(u8"Ａ"), sj(u8"１"), sj(u8"ア"), sj(u8"々"),
                                             sj(u8"亜"), sj(u8"腕"), sj(u8"弌"), sj(u8"が"), sj(u8"ゃ")};
    const std::vector<std::string> kana = {sj(u8"か"), sj(u8"ん"), sj(u8"あ"), sj(u8"ー"), sj(u8"が")};
    std::mt19937 rng(250125);
    long answeredTrue = 0, answered = 0;
    for (int i = 0; i < 6000; ++i) {
        std::string notation = randomText(rng, pieces, 14);
        std::string reading;
        if (i % 4 == 0) {
            reading = randomText(rng, pieces, 16);
        } else {
            // A reading made from the notation: kana kept, other characters replaced by 1 to 3 kana,
            // now and then a character left out or put in.
            for (std::size_t at = 0; at < notation.size(); at += 2) {
                std::string ch = notation.substr(at, 2);
                const unsigned roll = static_cast<unsigned>(rng() % 16);
                if (roll == 0) continue;
                if (roll == 1) reading += kana[rng() % kana.size()];
                if (charClassAt(ch.c_str()) == Hiragana || roll < 6)
                    reading += ch;
                else
                    reading += randomText(rng, kana, 3);
            }
        }
        for (unsigned lists : {unsigned(NoLists), unsigned(AllLists), unsigned(LongVowel)}) {
            loadLists(lists);
            for (unsigned flags = 0; flags < 16; ++flags) {
                setFlagsByBits(flags);
                const auto [quick, slow] = bothPairWalks(reading, notation);
                ASSERT_EQ(quick, slow) << "reading " << showSjis(reading) << ", notation " << showSjis(notation)
                                       << ", flags " << flags << ", lists " << lists;
                answeredTrue += slow;
                ++answered;
            }
        }
    }
    // Both answers must be well represented, or the comparison proves little.
    EXPECT_GT(answeredTrue, answered / 10);
    EXPECT_LT(answeredTrue, answered - answered / 10);
}

// Worked pairs of the word-at-a-time walk, each asked of both walks: a kana run cut where the
// common front or back ends (inside and across a word of eight bytes) fails the pair; a run that
// ends with the common part does not.
TEST_F(Matcher, PairWalkCutsKanaRunsAtTheCommonEnds) {
    struct Case {
        std::u8string_view reading;
        std::u8string_view notation;
        bool consistent;
    };
    const Case cases[] = {
        {u8"かんじ", u8"漢字", true},
        {u8"ひきだし", u8"引き出し", true},
        // A kana run cut where the common part ends, that a search in the middle would match.
        {u8"あいかきい", u8"あいき井", false},
        {u8"あいうえおかきくこい", u8"あいうえおかきこ井", false},
        {u8"いこくきかおえういあ", u8"井こきかおえういあ", false},
        {u8"いかきいあ", u8"井きいあ", true},
        {u8"あいうえおかきくけ", u8"あいうえおかきこ", false},  // the front's kana run goes on past it
        {u8"あいうえおかきくけ", u8"あいうえお化", true},
        {u8"あいうえかきく", u8"あいうえかけ木", false},  // cut one pair past the first word
        {u8"あいうえかきく", u8"あいうえ書く", true},
        {u8"けくきかおえういあ", u8"こきかおえういあ", false},  // the back's kana run goes on past it
        {u8"けくきかおえういあ", u8"毛くきかおえういあ", true},
        {u8"かきくけこさしすせ", u8"化きくけこさしすせ", true},
        {u8"かきくけこさしすせ", u8"かきくけ子さしすせ", true},
        {u8"かきくけこさしすせ", u8"かきくけこさしすせ", true},
        {u8"かきくけこさしすせ", u8"かきくけこさしすせそ", false},
        {u8"たべもの", u8"食べ物", true},
        {u8"たべもの", u8"食べべ物", false},
        {u8"たべたべもの", u8"食べ物", true},  // the literal べ found at its first place
        {u8"あかあかい", u8"亜かい", true},
        {u8"あかい", u8"亜かかい", false},
        {u8"あ", u8"亜亜", true},
        {u8"あああああ", u8"亜あ亜", true},
        {u8"かんじかんじ", u8"漢字漢字", true},
    };
    for (const Case& c : cases) {
        for (unsigned lists : {unsigned(NoLists), unsigned(LongVowel)}) {
            loadLists(lists);
            setDefaultFlags();
            const auto [quick, slow] = bothPairWalks(sj(c.reading), sj(c.notation));
            EXPECT_EQ(slow, c.consistent) << "reading " << showSjis(sj(c.reading)) << ", notation "
                                          << showSjis(sj(c.notation)) << ", lists " << lists;
            EXPECT_EQ(quick, slow) << "reading " << showSjis(sj(c.reading)) << ", notation " << showSjis(sj(c.notation))
                                   << ", lists " << lists;
        }
    }
}

// Where kanjiNotationsPassWhole holds, the walk by characters passes a reading of kana against a
// notation of kanji only exactly when both are empty or neither is: every kanji code alone and
// between others, and random texts; and it does not hold where the walk would look for such a
// kanji in the reading (one listed in [特殊平仮名], the symbols of the kanji leads under -K) or
// under -P and -G.
TEST_F(Matcher, KanjiNotationsPassWholeWhereTheWalkSaysSo) {
    struct Setting {
        const char* options;
        bool listKanji;
        bool passes;
    };
    const Setting settings[] = {{"", false, true},   {"N", false, true},  {"", true, false},
                                {"K", false, false}, {"P", false, false}, {"G", false, false}};
    std::mt19937 rng(4711);
    const std::vector<std::string> kana = {sj(u8"あ"), sj(u8"か"), sj(u8"ー"), sj(u8"ん")};
    std::vector<std::string> kanji;
    for (unsigned code = 0; code < 0x10000; ++code)
        if (pair_scan::KanjiPairs::has(static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)))
            kanji.push_back({static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)});
    for (const Setting& setting : settings) {
        loadLists(LongVowel);
        if (setting.listKanji) addSpecialHiragana(charAt(sj(u8"亜").c_str()));
        setOptions(setting.options);
        ASSERT_EQ(kanjiNotationsPassWhole(), setting.passes) << "options '" << setting.options << "'";
        if (!setting.passes) continue;
        for (const std::string& k : kanji) {
            ASSERT_TRUE(bothPairWalks(sj(u8"あ"), k).second) << showSjis(k);
            ASSERT_TRUE(bothPairWalks(sj(u8"かな"), sj(u8"漢") + k + sj(u8"字")).second) << showSjis(k);
            ASSERT_FALSE(bothPairWalks("", k).second) << showSjis(k);
        }
        for (int i = 0; i < 3000; ++i) {
            const std::string reading = randomText(rng, kana, 6), notation = randomText(rng, kanji, 4);
            ASSERT_EQ(bothPairWalks(reading, notation).second, reading.empty() == notation.empty())
                << showSjis(reading) << " / " << showSjis(notation) << ", options '" << setting.options << "'";
        }
    }
}

// Random bytes of every kind: no read past either terminator, no crash, no endless walk.
TEST_F(Matcher, RandomBytesNeverFault) {
    loadLists(AllLists);
    std::mt19937 rng(99);
    for (int i = 0; i < 20000; ++i) {
        std::string reading = randomBytes(rng, 20), notation = randomBytes(rng, 20);
        if (i % 4 == 0) reading = notation + randomBytes(rng, 4);
        setDefaultFlags();
        setOptionFlag(FlagStrictSymbols, i & 1);
        setOptionFlag(FlagJoinSpecialKanji, (i >> 1) & 1);
        setOptionFlag(FlagArabicAsKanji, (i >> 2) & 1);
        setOptionFlag(FlagSkipChars, (i >> 3) & 1);
        match(reading, notation);
        match(notation, notation);
    }
}

}  // namespace
