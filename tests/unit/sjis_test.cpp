// Unit tests of the Shift-JIS primitives: byte classes, walks, readers, classifier and conversions.
#include "support/sjis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../support/random_bytes.h"
#include "../support/sjis_literal.h"
#include "support/memory.h"

using namespace kanvet;

namespace {

// Returns the codes of a text as readChar delivers them.
std::vector<SjisChar> codesOf(const std::string& text) {
    std::vector<SjisChar> out;
    for (const char* p = text.c_str(); *p != '\0';) out.push_back(readChar(p));
    return out;
}

// Returns the code of a one-character text.
SjisChar code(const std::string& oneChar) { return charAt(oneChar.c_str()); }

// Returns the text written by writeChar for each code.
std::string textOf(const std::vector<SjisChar>& codes) {
    std::string out(2 * codes.size() + 1, '\0');
    char* p = out.data();
    for (SjisChar c : codes) p = writeChar(p, c);
    out.resize(static_cast<std::size_t>(p - out.data()));
    return out;
}

// A NUL-terminated copy of bytes in a heap block of exactly that size, so that AddressSanitizer
// reports any read past the terminator.
struct ExactText {
    std::vector<char> bytes;
    explicit ExactText(const std::string& s) : bytes(s.begin(), s.end()) { bytes.push_back('\0'); }
    char* get() { return bytes.data(); }
};

// The edges of the lead-byte and trail-byte ranges, the half-width kana and the sound marks.
constexpr unsigned char kSjisEdges[] = {0x20, 0x22, 0x3F, 0x40, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x9F, 0xA0,
                                        0xA1, 0xB3, 0xDE, 0xDF, 0xE0, 0xEA, 0xFC, 0xFD, 0xFE, 0xFF, 0x4A, 0x9E};

// Returns a random byte string without NUL, weighted towards the Shift-JIS edge bytes.
std::string randomBytes(std::mt19937& rng, std::size_t maxLength) { return ::randomBytes(rng, maxLength, kSjisEdges); }

// Returns true when the text ends with a lead byte that the walks leave unpaired.
bool endsWithLoneLead(const std::string& s) {
    const char* p = s.c_str();
    while (*p != '\0') {
        if (isLeadByte(static_cast<unsigned char>(*p))) {
            if (p[1] == '\0') return true;
            p += 2;
        } else {
            ++p;
        }
    }
    return false;
}

TEST(SjisByteClasses, LeadAndTrailEdges) {
    struct Case {
        unsigned char b;
        bool lead, trail;
    };
    const Case cases[] = {
        {0x00, false, false}, {0x3F, false, false}, {0x40, false, true}, {0x7E, false, true},  {0x7F, false, false},
        {0x80, false, true},  {0x81, true, true},   {0x9F, true, true},  {0xA0, false, true},  {0xA1, false, true},
        {0xDF, false, true},  {0xE0, true, true},   {0xFC, true, true},  {0xFD, false, false}, {0xFF, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isLeadByte(c.b), c.lead) << std::hex << int(c.b);
        EXPECT_EQ(isTrailByte(c.b), c.trail) << std::hex << int(c.b);
    }
}

// Every byte pair b t, read by each reader: one double-byte character exactly when b lies in
// 0x81-0x9F or 0xE0-0xFC and t in 0x40-0x7E or 0x80-0xFC, else the single byte b; its class is the
// class table's for that code.
TEST(SjisByteClasses, EveryTwoByteSequenceReadsByTheByteRanges) {
    auto lead = [](unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); };
    auto trail = [](unsigned b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); };
    for (unsigned b = 0; b < 256; ++b) {
        ASSERT_EQ(isLeadByte(static_cast<unsigned char>(b)), lead(b)) << std::hex << b;
        ASSERT_EQ(isTrailByte(static_cast<unsigned char>(b)), trail(b)) << std::hex << b;
    }
    for (unsigned b = 1; b < 256; ++b)
        for (unsigned t = 0; t < 256; ++t) {
            const char text[] = {static_cast<char>(b), static_cast<char>(t), '\0'};
            const bool pair = lead(b) && trail(t);
            const SjisChar expected = static_cast<SjisChar>(pair ? b << 8 | t : b);
            const CharClass cls = classOfCode(expected);
            const char* cursor = text;
            ASSERT_EQ(readChar(cursor), expected) << std::hex << b << ' ' << t;
            ASSERT_EQ(cursor - text, pair ? 2 : 1) << std::hex << b << ' ' << t;
            ASSERT_EQ(charAt(text), expected) << std::hex << b << ' ' << t;
            ASSERT_EQ(charClassAt(text), cls) << std::hex << b << ' ' << t;
            cursor = text;
            SjisChar got = 0;
            ASSERT_EQ(classifyChar(cursor, &got), cls) << std::hex << b << ' ' << t;
            ASSERT_EQ(got, expected) << std::hex << b << ' ' << t;
            ASSERT_EQ(advanceStrictChar(text) - text, pair ? 2 : 1) << std::hex << b << ' ' << t;
            // The text walks pair a lead byte with whatever follows it but the terminator.
            ASSERT_EQ(sjisLength(text), lead(b) ? (t != 0 ? 1 : 0) : (t != 0 && !lead(t) ? 2 : 1))
                << std::hex << b << ' ' << t;
        }
}

// Folding copies a double-byte character as it stands exactly when each of its steps leaves it:
// widening, hiragana and case folding, and no sound mark joins it to the character before.
TEST(SjisConversions, FoldKeepsExactlyTheCodesEveryStepLeaves) {
    for (unsigned code = 0x100; code <= 0xFFFF; ++code) {
        const SjisChar c = static_cast<SjisChar>(code);
        const bool pair =
            isLeadByte(static_cast<unsigned char>(code >> 8)) && isTrailByte(static_cast<unsigned char>(code & 0xFF));
        const bool kept = pair && foldCase(toHiragana(widenChar(c))) == c && joinSoundMark(0x82CD, c) == c;
        ASSERT_EQ(foldKeepsCode(c), kept) << std::hex << code;
        if (!pair) continue;
        // After は, the kana that takes both marks, the fold of the pair is は then the code itself.
        const std::string text = sj(u8"は") + std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        HeapPtr<char> f(foldForCompare(text.c_str()));
        if (kept) {
            ASSERT_EQ(std::string(f.get()), text) << std::hex << code;
        }
    }
}

// Returns the folded form of text.
std::string foldedText(const std::string& text) {
    HeapPtr<char> f(foldForCompare(text.c_str()));
    return std::string(f.get());
}

// Returns the fold that foldPairsInto writes for text (from bytes copied first), or "(declined)".
std::string foldedByPairs(const std::string& text, std::size_t from = 0) {
    std::string out(text.size() + 1, '\x7f');
    if (!foldPairsInto(out.data(), text.data(), from, text.size(), kFoldKeptCodes)) return "(declined)";
    EXPECT_EQ(out.back(), '\0') << showSjis(text);
    out.pop_back();
    return out;
}

// The one-pass fold of pairs takes every two-byte code that folding keeps or writes as one other
// double-byte character, whatever stands before or after it, and writes what folding writes; it
// declines every other code. Each of the 65,536 two-byte codes (but those holding a zero byte) is
// folded alone, after kana that take sound marks, before and after a katakana and a small letter,
// and after a kept prefix that the pass copies as it stands.
TEST(SjisConversions, PairFoldWritesWhatFoldingWritesForEveryTwoByteCode) {
    const std::vector<std::string> around = {sj(u8"は"), sj(u8"か"), sj(u8"ア"), sj(u8"ｂ"), sj(u8"漢")};
    long taken = 0;
    for (unsigned code = 0; code <= 0xFFFF; ++code) {
        const auto lead = static_cast<unsigned char>(code >> 8), trail = static_cast<unsigned char>(code & 0xFF);
        if (lead == 0 || trail == 0) continue;
        const auto c = static_cast<SjisChar>(code);
        ASSERT_EQ(pairFoldAt(lead, trail), pairFoldOf(c)) << std::hex << code;
        const std::string text{static_cast<char>(lead), static_cast<char>(trail)};
        const std::string alone = foldedText(text);
        // Folding writes one other double-byte character for the code, and the same one beside
        // each neighbour: exactly the codes the pass folds.
        bool oneToOne = isLeadByte(lead) && isTrailByte(trail) && alone.size() == 2 && alone != text;
        for (const std::string& n : around)
            oneToOne = oneToOne && foldedText(n + text) == foldedText(n) + alone &&
                       foldedText(text + n) == alone + foldedText(n);
        const bool taking = foldKeepsCode(c) || oneToOne;
        ASSERT_EQ(pairFoldOf(c) != 0, oneToOne) << std::hex << code;
        if (!taking) {
            ASSERT_EQ(foldedByPairs(text), "(declined)") << std::hex << code;
            ASSERT_EQ(foldedByPairs(sj(u8"あ") + text, 2), "(declined)") << std::hex << code;
            continue;
        }
        taken += oneToOne ? 1 : 0;
        ASSERT_EQ(foldedByPairs(text), alone) << std::hex << code;
        for (const std::string& n : around) {
            ASSERT_EQ(foldedByPairs(n + text), foldedText(n + text)) << std::hex << code;
            ASSERT_EQ(foldedByPairs(text + n), foldedText(text + n)) << std::hex << code;
            // The kept prefix before from is copied as it stands.
            ASSERT_EQ(foldedByPairs(sj(u8"漢あ") + text + n, 4), foldedText(sj(u8"漢あ") + text + n))
                << std::hex << code;
        }
    }
    // Katakana ァ-ン (83), and the small letters: full-width Latin (26), Greek (24), Cyrillic (33).
    EXPECT_EQ(taken, 83 + 26 + 24 + 33);
}

// Texts of random pairs, kept, folding one to one, or neither (sound marks, single bytes, kanji
// marks), folded by the pass and by folding.
TEST(SjisRandomInput, PairFoldAgreesWithFoldingOnRandomTexts) {
    const std::vector<std::string> pieces = {sj(u8"あ"), sj(u8"漢"), sj(u8"ア"), sj(u8"ガ"), sj(u8"ヴ"), sj(u8"ヵ"),
                                             sj(u8"ａ"), sj(u8"Ｚ"), sj(u8"α"),  sj(u8"я"),  sj(u8"゛"), sj(u8"゜"),
                                             sj(u8"ー"), sj(u8"々"), "a",        "\xb6",     "\xde"};
    std::mt19937 rng(2512);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const auto n = std::uniform_int_distribution<int>(0, 8)(rng);
        for (int i = 0; i < n; ++i)
            text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
        if (text.size() % 2 != 0) continue;
        const std::string got = foldedByPairs(text);
        if (got != "(declined)") {
            ASSERT_EQ(got, foldedText(text)) << showSjis(text);
        }
    }
}

TEST(SjisClassify, RangeBoundaries) {
    struct Case {
        std::string bytes;
        CharClass cls;
        SjisChar code;
        int length;
    };
    const Case cases[] = {
        // kanji marks ヽ..〆 and their neighbours
        {"\x81\x51", WideSymbol, 0x8151, 2},
        {"\x81\x52", Kanji, 0x8152, 2},
        {"\x81\x59", Kanji, 0x8159, 2},
        {"\x81\x5a", WideSymbol, 0x815A, 2},
        // first kanji level, the gap, the second level and the six codes after it
        {"\x88\x9e", WideSymbol, 0x889E, 2},
        {"\x88\x9f", Kanji, 0x889F, 2},
        {"\x98\x72", Kanji, 0x9872, 2},
        {"\x98\x73", WideSymbol, 0x9873, 2},
        {"\x98\x9e", WideSymbol, 0x989E, 2},
        {"\x98\x9f", Kanji, 0x989F, 2},
        {"\xea\x9e", Kanji, 0xEA9E, 2},
        {"\xea\x9f", WideSymbol, 0xEA9F, 2},
        {"\xea\xa4", WideSymbol, 0xEAA4, 2},
        {"\xe0\x40", Kanji, 0xE040, 2},
        {"\xfc\xfc", WideSymbol, 0xFCFC, 2},
        // digits, letters, hiragana, katakana
        {"\x82\x4e", WideSymbol, 0x824E, 2},
        {"\x82\x4f", WideDigit, 0x824F, 2},
        {"\x82\x58", WideDigit, 0x8258, 2},
        {"\x82\x59", WideSymbol, 0x8259, 2},
        {"\x82\x5f", WideSymbol, 0x825F, 2},
        {"\x82\x60", WideLetter, 0x8260, 2},
        {"\x82\x79", WideLetter, 0x8279, 2},
        {"\x82\x7a", WideSymbol, 0x827A, 2},
        {"\x82\x80", WideSymbol, 0x8280, 2},
        {"\x82\x81", WideLetter, 0x8281, 2},
        {"\x82\x9a", WideLetter, 0x829A, 2},
        {"\x82\x9b", WideSymbol, 0x829B, 2},
        {"\x82\x9e", WideSymbol, 0x829E, 2},
        {"\x82\x9f", Hiragana, 0x829F, 2},
        {"\x82\xf1", Hiragana, 0x82F1, 2},
        {"\x82\xf2", WideSymbol, 0x82F2, 2},
        {"\x83\x3f", OtherByte, 0x83, 1},
        {"\x83\x40", Katakana, 0x8340, 2},
        {"\x83\x7e", Katakana, 0x837E, 2},
        {"\x83\x7f", OtherByte, 0x83, 1},
        {"\x83\x80", Katakana, 0x8380, 2},
        {"\x83\x96", Katakana, 0x8396, 2},
        {"\x83\x97", WideSymbol, 0x8397, 2},
        // single bytes at the edges of their classes
        {"\x20", OtherByte, 0x20, 1},
        {"\x21", AsciiSymbol, 0x21, 1},
        {"\x2f", AsciiSymbol, 0x2F, 1},
        {"\x30", AsciiDigit, 0x30, 1},
        {"\x39", AsciiDigit, 0x39, 1},
        {"\x3a", AsciiSymbol, 0x3A, 1},
        {"\x40", AsciiSymbol, 0x40, 1},
        {"\x41", AsciiLetter, 0x41, 1},
        {"\x5a", AsciiLetter, 0x5A, 1},
        {"\x5b", AsciiSymbol, 0x5B, 1},
        {"\x60", AsciiSymbol, 0x60, 1},
        {"\x61", AsciiLetter, 0x61, 1},
        {"\x7a", AsciiLetter, 0x7A, 1},
        {"\x7b", AsciiSymbol, 0x7B, 1},
        {"\x7e", AsciiSymbol, 0x7E, 1},
        {"\x7f", OtherByte, 0x7F, 1},
        {"\x80", OtherByte, 0x80, 1},
        {"\xa0", OtherByte, 0xA0, 1},
        {"\xa1", HalfKana, 0xA1, 1},
        {"\xdf", HalfKana, 0xDF, 1},
        {"\xfd", OtherByte, 0xFD, 1},
        {"\xff", OtherByte, 0xFF, 1},
        {"\x09", OtherByte, 0x09, 1},
        // strict pairing: a lead byte without a trail byte is a single byte of its own
        {"\x82", OtherByte, 0x82, 1},
        {"\x82\x20", OtherByte, 0x82, 1},
        {"\xe0", OtherByte, 0xE0, 1},
        {"\x9f\x3f", OtherByte, 0x9F, 1},
        {"\xfc\xfd", OtherByte, 0xFC, 1},
    };
    for (const Case& c : cases) {
        const char* p = c.bytes.c_str();
        SjisChar got = 0xFFFF;
        EXPECT_EQ(classifyChar(p, &got), c.cls) << showSjis(c.bytes);
        EXPECT_EQ(got, c.code) << showSjis(c.bytes);
        EXPECT_EQ(p - c.bytes.c_str(), c.length) << showSjis(c.bytes);
        EXPECT_EQ(charClassAt(c.bytes.c_str()), c.cls) << showSjis(c.bytes);
        EXPECT_EQ(charAt(c.bytes.c_str()), c.code) << showSjis(c.bytes);
    }
}

TEST(SjisClassify, NamedCharacters) {
    struct Case {
        std::u8string_view text;
        CharClass cls;
    };
    const Case cases[] = {
        {u8"々", Kanji},      {u8"ゝ", Kanji},      {u8"〆", Kanji},     {u8"ー", WideSymbol},
        {u8"ヴ", Katakana},   {u8"ヶ", Katakana},   {u8"ｱ", HalfKana},   {u8" ", OtherByte},
        {u8"熙", WideSymbol}, {u8"亜", Kanji},      {u8"腕", Kanji},     {u8"弌", Kanji},
        {u8"゛", WideSymbol}, {u8"－", WideSymbol}, {u8"α", WideSymbol}, {u8"ｚ", WideLetter},
    };
    for (const Case& c : cases) EXPECT_EQ(charClassAt(sj(c.text).c_str()), c.cls) << showSjis(sj(c.text));
}

// The per-high-byte shortcut of the classifier must agree with the plain range rules everywhere.
TEST(SjisClassify, EveryDoubleByteCodeFollowsTheRanges) {
    auto reference = [](unsigned c) {
        if (c >= 0x8152 && c <= 0x8159) return Kanji;
        if ((c >= 0x889F && c <= 0x9872) || (c >= 0x989F && c <= 0xEA9E)) return Kanji;
        if (c >= 0x829F && c <= 0x82F1) return Hiragana;
        if ((c >= 0x8260 && c <= 0x8279) || (c >= 0x8281 && c <= 0x829A)) return WideLetter;
        if (c >= 0x824F && c <= 0x8258) return WideDigit;
        if (c >= 0x8340 && c <= 0x8396 && c != 0x837F) return Katakana;
        return WideSymbol;
    };
    for (unsigned c = 0x100; c <= 0xFFFF; ++c) {
        ASSERT_EQ(classOfCode(static_cast<SjisChar>(c)), reference(c)) << std::hex << c;
        ASSERT_EQ(classOfPairCode(static_cast<SjisChar>(c)), reference(c)) << std::hex << c;
    }
}

TEST(SjisWalks, LengthAndAdvance) {
    struct Case {
        std::string text;
        long length;
        long advance1;   // byte offset after one character
        long advance99;  // byte offset after 99 characters: the terminator
    };
    const Case cases[] = {
        {"", 0, 0, 0},
        {"a", 1, 1, 1},
        {"\x82\xa0", 1, 2, 2},
        {"a\x82", 1, 1, 2},  // lone lead at the end: not counted, stepped over
        {"\x82", 0, 1, 1},
        {"\x82\x20", 1, 2, 2},  // lenient pairing takes any byte
        {"\x82\x82\x82", 1, 2, 3},
        {"\x80\xa0\xfd", 3, 1, 3},  // bytes that are no lead byte are single characters
        {sj(u8"漢字かな"), 4, 2, 8},
        {sj(u8"ｶﾞｷ"), 3, 1, 3},
    };
    for (const Case& c : cases) {
        ExactText t(c.text);
        EXPECT_EQ(sjisLength(t.get()), c.length) << showSjis(c.text);
        EXPECT_EQ(sjisAdvance(t.get(), 1) - t.get(), c.advance1) << showSjis(c.text);
        EXPECT_EQ(sjisAdvance(t.get(), 99) - t.get(), c.advance99) << showSjis(c.text);
        EXPECT_EQ(sjisAdvance(t.get(), 0), t.get());
        EXPECT_EQ(sjisAdvance(t.get(), -3), t.get());
    }
}

TEST(SjisWalks, CopyN) {
    struct Case {
        std::string src;
        long n;
        std::string dst;  // the destination after the copy; it was filled with '#' before
    };
    const Case cases[] = {
        {sj(u8"漢字か"), 2, sj(u8"漢字") + "####"},                     // exactly n characters: not terminated
        {sj(u8"漢a"), 5, sj(u8"漢a") + std::string(1, '\0') + "####"},  // shorter: terminator copied
        {"a\x82", 5, std::string("a\x82\0", 3) + "#####"},              // lone lead: copied with the terminator
        {"ab", 0, "########"},
        {"\x82\x20z", 1, "\x82\x20######"},
        {"\xfd\x40", 1, "\xfd#######"},
    };
    for (const Case& c : cases) {
        ExactText src(c.src);
        std::string dst(8, '#');
        EXPECT_EQ(sjisCopyN(dst.data(), src.get(), c.n), dst.data());
        EXPECT_EQ(dst, c.dst) << showSjis(c.src) << " n=" << c.n;
    }
}

TEST(SjisWalks, CompareN) {
    struct Case {
        std::string a, b;
        long n;
        int result;
    };
    const Case cases[] = {
        {sj(u8"あい"), sj(u8"あ"), 2, 1},  // the end of the shorter text compares lowest
        {sj(u8"あ"), sj(u8"あい"), 2, -1},
        {sj(u8"Ａ"), "A", 1, 1},  // every double-byte code above every single byte
        {"\xdf", "\x81\x40", 1, -1},
        {sj(u8"かなX"), sj(u8"かなY"), 2, 0},  // equal in the first n characters
        {"ab", "ac", 1, 0},
        {"ab", "ac", 2, -1},
        {"ab", "zz", 0, 0},
        {"a\x82", "a", 2, 0},  // a lone lead reads as the end
        {"\x82", "", 1, 0},
        {"\x82\x20", "\x82\x21", 1, -1},  // lenient pairing: the second byte counts
        {"", "", 3, 0},
    };
    for (const Case& c : cases) {
        ExactText a(c.a), b(c.b);
        EXPECT_EQ(sjisCompareN(a.get(), b.get(), c.n), c.result) << showSjis(c.a) << " / " << showSjis(c.b);
    }
}

TEST(SjisWalks, FindChar) {
    struct Case {
        std::string text;
        SjisChar code;
        long at;  // -1: not found
    };
    const Case cases[] = {
        {sj(u8"漢字かな"), 0, 8},  // code 0 finds the terminator
        {"", 0, 0},
        {sj(u8"漢字かな"), 0x82C8, 6},
        {"\x88\x9f\x82\xa0", 0x9F82, -1},  // never the trail of one character and the next lead
        {"\x82\x62"
         "b",
         'b', 2},  // the b inside the pair is no character
        {"ab", 'c', -1},
        {"a\x82", 0x8200, 1},  // a lone lead takes the terminator as its second byte
        {"a\x82", 0, -1},      // ... and the walk ends there
    };
    for (const Case& c : cases) {
        ExactText t(c.text);
        const char* got = sjisFindChar(t.get(), c.code);
        EXPECT_EQ(got == nullptr ? -1 : got - t.get(), c.at) << showSjis(c.text) << " " << std::hex << c.code;
    }
}

TEST(SjisWalks, FindText) {
    struct Case {
        std::string text, pattern;
        long at;
    };
    const Case cases[] = {
        {sj(u8"漢字かな"), sj(u8"かな"), 4},
        {sj(u8"かなかな"), sj(u8"なか"), 2},
        {"\x82\xa0\x82\xa0", "\xa0\x82\xa0", -1},  // the bytes occur, but across a character boundary
        {"\x88\x9f\x82\xa0", "\x9f\x82", -1},
        {sj(u8"亜あ"), sj(u8"あ"), 2},
        {"x", "", 0},  // the empty pattern: at the start of a text
        {"", "", -1},  // ... but not in the empty text
        {sj(u8"かな"), sj(u8"かなや"), -1},
        {"a\x82", "\x82", 0},  // the pattern's lone lead is no character
    };
    for (const Case& c : cases) {
        ExactText t(c.text), p(c.pattern);
        const char* got = sjisFindText(t.get(), p.get());
        EXPECT_EQ(got == nullptr ? -1 : got - t.get(), c.at) << showSjis(c.text) << " / " << showSjis(c.pattern);
    }
}

TEST(SjisWalks, Reverse) {
    struct Case {
        std::string text, reversed;
    };
    const Case cases[] = {
        {sj(u8"漢字かな"), sj(u8"なか字漢")},
        {"", ""},
        {"abc", "cba"},
        {"\x82\x20"
         "b",
         "b\x82\x20"},  // a lenient pair stays whole and in order
        {"ab\x82",
         "\x82"
         "ba"},  // a lone lead at the end becomes a single byte at the start
        {sj(u8"aｶ漢"), sj(u8"漢ｶa")},
    };
    for (const Case& c : cases) {
        ExactText t(c.text);
        EXPECT_EQ(sjisReverse(t.get()), t.get());
        EXPECT_EQ(std::string(t.get()), c.reversed) << showSjis(c.text);
    }
    // Reversing twice restores every text, except one that ends in a lone lead byte: at the
    // front of the reversed text that byte pairs with the byte after it.
    ExactText t(sj(u8"漢字かな"));
    EXPECT_EQ(std::string(sjisReverse(sjisReverse(t.get()))), sj(u8"漢字かな"));
    ExactText lone("ab\x82");
    EXPECT_EQ(std::string(sjisReverse(sjisReverse(lone.get()))),
              "a\x82"
              "b");
}

TEST(SjisReaders, StrictPairingAndWriter) {
    // charAt pairs strictly while sjisLength pairs leniently.
    EXPECT_EQ(charAt("\x82\x20"), 0x82);
    EXPECT_EQ(sjisLength("\x82\x20"), 1);
    EXPECT_EQ(charAt(""), 0);

    struct Case {
        std::string text;
        std::vector<SjisChar> codes;  // readChar, one after the other
    };
    const Case cases[] = {
        {sj(u8"漢a"), {0x8ABF, 'a'}},
        {"\x82\x20\x82\x9f", {0x82, 0x20, 0x829F}},
        {"\x81\x7f\xff\x82", {0x81, 0x7F, 0xFF, 0x82}},
        {"\x80\xa0", {0x80, 0xA0}},
    };
    for (const Case& c : cases) EXPECT_EQ(codesOf(c.text), c.codes) << showSjis(c.text);

    // readChar and classifyChar leave a cursor at the terminator where it is.
    const char* end = "";
    EXPECT_EQ(readChar(end), 0);
    EXPECT_EQ(classifyChar(end), OtherByte);
    EXPECT_EQ(*end, '\0');

    char buf[4] = {'#', '#', '#', '#'};
    char* p = writeChar(buf, 0x82A0);
    EXPECT_EQ(p, buf + 2);
    EXPECT_EQ(std::string(buf, 3), std::string("\x82\xa0\0", 3));
    p = writeChar(p, 'z');
    EXPECT_EQ(p, buf + 3);
    EXPECT_EQ(std::string(buf, 4), std::string("\x82\xa0z\0", 4));

    struct Far {
        std::string text;
        long step;
    };
    const Far fars[] = {{"\x82\xa0", 2}, {"\x82\x20", 1}, {"\x82", 1}, {"a", 1}, {"\xfd\x40", 1}};
    for (const Far& f : fars) EXPECT_EQ(advanceStrictChar(f.text.c_str()) - f.text.c_str(), f.step) << showSjis(f.text);
}

TEST(SjisConversions, AsciiToWideCoversEveryPrintableByte) {
    std::vector<SjisChar> wide;
    for (SjisChar b = 0x20; b <= 0x7E; ++b) wide.push_back(asciiToWide(b));
    EXPECT_EQ(textOf(wide), sj(u8"　！”＃＄％＆’（）＊＋，－．／０１２３４５６７８９：；＜＝＞？"
                               u8"＠ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ［￥］＾＿"
                               u8"‘ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ｛｜｝￣"));
    for (SjisChar c : {SjisChar(0x1F), SjisChar(0x7F), SjisChar(0xA1), SjisChar(0x8260), SjisChar(0)})
        EXPECT_EQ(asciiToWide(c), c);
}

TEST(SjisConversions, WidenChar) {
    std::vector<SjisChar> wide;
    for (SjisChar b = 0xA1; b <= 0xDF; ++b) wide.push_back(widenChar(b));
    EXPECT_EQ(textOf(wide), sj(u8"。「」、・をぁぃぅぇぉゃゅょっーあいうえおかきくけこさしすせそ"
                               u8"たちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわん゛゜"));
    struct Case {
        SjisChar in, out;
    };
    const Case cases[] = {
        {'A', 0x8260}, {'\\', 0x818F}, {'~', 0x8150}, {'"', 0x8168},    {' ', 0x8140},    {0x7F, 0x7F},
        {0x80, 0x80},  {0xA0, 0xA0},   {0xE0, 0xE0},  {0x8260, 0x8260}, {0x82A9, 0x82A9},
    };
    for (const Case& c : cases) EXPECT_EQ(widenChar(c.in), c.out) << std::hex << c.in;
}

TEST(SjisConversions, ToHiraganaMapsTheWholeKatakanaBlock) {
    std::string katakana =
        sj(u8"ァアィイゥウェエォオカガキギクグケゲコゴサザシジスズセゼソゾタダチヂッツヅテデトド"
           u8"ナニヌネノハバパヒビピフブプヘベペホボポマミムメモャヤュユョヨラリルレロヮワヰヱヲン");
    std::string hiragana =
        sj(u8"ぁあぃいぅうぇえぉおかがきぎくぐけげこごさざしじすずせぜそぞただちぢっつづてでとど"
           u8"なにぬねのはばぱひびぴふぶぷへべぺほぼぽまみむめもゃやゅゆょよらりるれろゎわゐゑをん");
    std::vector<SjisChar> in = codesOf(katakana), out;
    ASSERT_EQ(in.size(), 83u);  // 0x8340..0x8393 without 0x837F
    EXPECT_EQ(in.front(), 0x8340);
    EXPECT_EQ(in.back(), 0x8393);
    for (SjisChar c : in) out.push_back(toHiragana(c));
    EXPECT_EQ(textOf(out), hiragana);
    for (SjisChar c : {SjisChar(0x8394), SjisChar(0x8395), SjisChar(0x8396), SjisChar(0x837F), SjisChar(0x815B),
                       SjisChar(0x82A0), SjisChar(0xB1)})
        EXPECT_EQ(toHiragana(c), c) << std::hex << c;
}

TEST(SjisConversions, JoinSoundMark) {
    const SjisChar voiced = 0x814A, semi = 0x814B;
    struct Row {
        std::u8string_view base, withVoiced, withSemi;  // withSemi empty: no join
    };
    const Row rows[] = {
        {u8"かきくけこさしすせそたちつてと", u8"がぎぐげござじずぜぞだぢづでど", u8""},
        {u8"はひふへほ", u8"ばびぶべぼ", u8"ぱぴぷぺぽ"},
        {u8"カキクケコサシスセソタチツテト", u8"ガギグゲゴザジズゼゾダヂヅデド", u8""},
        {u8"ハヒフヘホ", u8"バビブベボ", u8"パピプペポ"},
        {u8"うウ", u8"ヴヴ", u8""},
    };
    for (const Row& row : rows) {
        std::vector<SjisChar> base = codesOf(sj(row.base)), v = codesOf(sj(row.withVoiced));
        std::vector<SjisChar> s = row.withSemi.empty() ? std::vector<SjisChar>() : codesOf(sj(row.withSemi));
        for (std::size_t i = 0; i < base.size(); ++i) {
            EXPECT_EQ(joinSoundMark(base[i], voiced), v[i]) << std::hex << base[i];
            EXPECT_EQ(joinSoundMark(base[i], semi), s.empty() ? semi : s[i]) << std::hex << base[i];
        }
    }
    // No join: already voiced kana, kana without voiced form, no previous character, other codes.
    for (SjisChar prev : {code(sj(u8"が")), code(sj(u8"ぱ")), code(sj(u8"っ")), code(sj(u8"あ")), code(sj(u8"ヴ")),
                          code(sj(u8"漢")), SjisChar(0xB6), SjisChar(0)}) {
        EXPECT_EQ(joinSoundMark(prev, voiced), voiced) << std::hex << prev;
        EXPECT_EQ(joinSoundMark(prev, semi), semi) << std::hex << prev;
    }
    EXPECT_EQ(joinSoundMark(code(sj(u8"か")), code(sj(u8"あ"))), code(sj(u8"あ")));
}

TEST(SjisConversions, FoldCase) {
    struct Row {
        std::u8string_view small, capital;
    };
    const Row rows[] = {
        {u8"abcxyz", u8"ABCXYZ"},
        {u8"ａｂｃｘｙｚ", u8"ＡＢＣＸＹＺ"},
        {u8"αβγδεζηθικλμνξοπρστυφχψω", u8"ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ"},
        {u8"абвгдеёжзийклмнопрстуфхцчшщъыьэюя", u8"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
    };
    for (const Row& row : rows) {
        std::vector<SjisChar> out;
        for (SjisChar c : codesOf(sj(row.small))) out.push_back(foldCase(c));
        EXPECT_EQ(textOf(out), sj(row.capital));
        for (SjisChar c : codesOf(sj(row.capital))) EXPECT_EQ(foldCase(c), c) << std::hex << c;
    }
    for (SjisChar c :
         {SjisChar('@'), SjisChar('{'), SjisChar(0x8280), SjisChar(0x829B), SjisChar(0x847F), SjisChar(0x82A0)})
        EXPECT_EQ(foldCase(c), c) << std::hex << c;
}

TEST(SjisConversions, NormaliseKanaWidth) {
    struct Case {
        std::string in, out;
    };
    const Case converted[] = {
        {sj(u8"ｶﾞｷﾞ"), sj(u8"がぎ")},
        {sj(u8"ﾊﾟ"), sj(u8"ぱ")},
        {sj(u8"ｳﾞ"), sj(u8"ヴ")},
        {sj(u8"ウ゛"), sj(u8"ヴ")},
        {sj(u8"カタカナ"), sj(u8"かたかな")},
        {sj(u8"゛あ"), sj(u8"゛あ")},  // a leading mark stays
        {sj(u8"が゛"), sj(u8"が゛")},  // no double voicing
        {sj(u8"ﾊﾞﾟ"), sj(u8"ば゜")},
        {"\"", "\""},             // the double quote stays a single byte
        {"abc", sj(u8"ａｂｃ")},  // no case folding
        {sj(u8"漢字ｰ"), sj(u8"漢字ー")},
        {"\x82\x20", "\x82\x81\x40"},  // a lead byte without trail byte stays a byte
        {"", ""},
    };
    for (const Case& c : converted) {
        std::vector<char> dst(2 * c.in.size() + 1, '#');
        normaliseKanaWidth(dst.data(), c.in.c_str(), true);
        EXPECT_EQ(std::string(dst.data()), c.out) << showSjis(c.in);
    }
    const std::string plain = sj(u8"ｶﾞ\"abcカ");
    std::vector<char> dst(2 * plain.size() + 1, '#');
    normaliseKanaWidth(dst.data(), plain.c_str(), false);
    EXPECT_EQ(std::string(dst.data()), plain);
}

TEST(SjisConversions, TextsWithoutSoundMarksConvertCharacterByCharacter) {
    struct Case {
        std::string text;
        bool alone;  // no character converts to a sound mark
    };
    const Case cases[] = {
        {sj(u8"漢字あいう"), true}, {"\"", true},          {"", true},           {sj(u8"カタカナ"), true},
        {sj(u8"ｶｷ"), true},         {"a1", true},          {sj(u8"ー人"), true}, {sj(u8"゛"), false},
        {sj(u8"ﾞ"), false},         {sj(u8"あ゜"), false}, {sj(u8"ｶﾟ"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(kanaWidthConvertsEachAlone(c.text.c_str()), c.alone) << showSjis(c.text);
    // Texts put together from texts without marks convert as each character does on its own.
    for (const Case& a : cases)
        for (const Case& b : cases) {
            if (!a.alone || !b.alone) continue;
            const std::string whole = a.text + b.text + a.text;
            std::vector<char> dst(2 * whole.size() + 1);
            normaliseKanaWidth(dst.data(), whole.c_str(), true);
            std::string expected;
            for (const char* p = whole.c_str(); *p != '\0';) {
                char one[3] = {};
                writeChar(one, kanaWidthChar(readChar(p)));
                expected += one;
            }
            EXPECT_EQ(std::string(dst.data()), expected) << showSjis(whole);
        }
}

TEST(SjisConversions, FoldForCompare) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"abc", sj(u8"ＡＢＣ")},     {sj(u8"ａｂｃ"), sj(u8"ＡＢＣ")},
        {sj(u8"α"), sj(u8"Α")},      {sj(u8"п"), sj(u8"П")},
        {sj(u8"о"), sj(u8"О")},      {"\"", sj(u8"”")},
        {sj(u8"ｶﾞｶ"), sj(u8"がか")}, {sj(u8"カﾟﾍﾟ"), sj(u8"か゜ぺ")},
        {sj(u8"ウ゛"), sj(u8"ヴ")},  {"", ""},
    };
    for (const Case& c : cases) {
        HeapPtr<char> folded(foldForCompare(c.in.c_str()));
        EXPECT_EQ(std::string(folded.get()), c.out) << showSjis(c.in);
    }
}

// Random byte strings, each in a heap block that ends with its terminator: no walk reads past
// the terminator, every walk ends, and the walks agree with one another.
TEST(SjisRandomInput, WalksStayInsideAndAgree) {
    std::mt19937 rng(20240601);
    for (int i = 0; i < 20000; ++i) {
        const std::string s = randomBytes(rng, 24);
        ExactText t(s);
        const char* text = t.get();
        const char* end = text + s.size();
        SCOPED_TRACE(showSjis(s));

        long length = sjisLength(text);
        long steps = 0;
        for (const char* p = text; *p != '\0'; p = sjisAdvance(p, 1)) ASSERT_LE(++steps, long(s.size()));
        ASSERT_EQ(steps, length + (endsWithLoneLead(s) ? 1 : 0));
        ASSERT_EQ(sjisAdvance(text, length + 1), end);

        steps = 0;
        for (const char* p = text; *p != '\0'; readChar(p)) ASSERT_LE(++steps, long(s.size()));
        steps = 0;
        for (const char* p = text; *p != '\0'; classifyChar(p)) ASSERT_LE(++steps, long(s.size()));
        steps = 0;
        for (const char* p = text; *p != '\0'; p = advanceStrictChar(p)) ASSERT_LE(++steps, long(s.size()));

        ASSERT_EQ(sjisCompareN(text, text, length + 1), 0);
        if (!s.empty()) {
            ASSERT_EQ(sjisFindText(text, text), text);
        }
        ASSERT_EQ(sjisFindChar(text, 0), endsWithLoneLead(s) ? nullptr : end);

        std::vector<char> copy(s.size() + 1, '#');
        sjisCopyN(copy.data(), text, length + 1);
        ASSERT_EQ(std::string(copy.data()), s);

        ExactText twice(s);
        sjisReverse(twice.get());
        if (!endsWithLoneLead(s)) {
            ASSERT_EQ(sjisLength(twice.get()), length);
        }
        sjisReverse(twice.get());
        if (!endsWithLoneLead(s)) {
            ASSERT_EQ(std::string(twice.get()), s);
        }

        std::vector<char> wide(2 * s.size() + 1);
        normaliseKanaWidth(wide.data(), text, true);
        ASSERT_LE(std::strlen(wide.data()), 2 * s.size());
        HeapPtr<char> folded(foldForCompare(text));
        ASSERT_LE(std::strlen(folded.get()), 2 * s.size());
    }
}

}  // namespace
