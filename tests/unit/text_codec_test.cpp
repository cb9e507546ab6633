// Conversions between CP932, UTF-8 and the locale's character set, byte for byte.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>

#include <string>
#include <vector>

#include "support/text_codec.h"

using namespace kanvet;

namespace {

std::string cp932ToUtf8(std::string_view in) {
    TextBuffer out;
    appendCp932AsUtf8(in, out);
    return std::string(out.view());
}

std::string sanitised(std::string_view in) {
    TextBuffer out;
    appendSanitisedUtf8(in, out);
    return std::string(out.view());
}

const std::string kFffd = "\xEF\xBF\xBD";

TEST(TextCodec, Cp932DecodesAsIconvWithOneReplacementPerRejectedSequence) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"abc\\~", "abc\\~"},                                             // ASCII unchanged, backslash and tilde too
        {"\x82\xa0\x8a\xbf", "\xE3\x81\x82\xE6\xBC\xA2"},                 // あ漢
        {"\xb1", "\xEF\xBD\xB1"},                                         // half-width ｱ
        {"\x81\x60", "\xEF\xBD\x9E"},                                     // 0x8160 is U+FF5E
        {"\x87\x40", "\xE2\x91\xA0"},                                     // NEC row 13: ①
        {"\x85\x40x", kFffd + "x"},                                       // unassigned pair: one U+FFFD for both bytes
        {"\x81 x", kFffd + " x"},                                         // lead byte without a trail byte: alone
        {"\x81", kFffd},                                                  // lead byte at the end
        {"\x81\x81\x40", "\xEF\xBC\x9D@"},                                // 0x8181 is a pair (＝), then "@"
        {"\x80\xa0\xfd\xfe\xff", kFffd + kFffd + kFffd + kFffd + kFffd},  // single bytes that do not decode
        {"\xE0\x7F", kFffd + "\x7F"},                                     // 0x7F is no trail byte
    };
    for (const Case& c : cases) EXPECT_EQ(cp932ToUtf8(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(TextCodec, Utf8ToCp932AsIconvOrRefused) {
    struct Case {
        std::string in;
        bool converts;
        std::string out;
    } cases[] = {
        {"plain ascii", true, "plain ascii"},
        {"\xE3\x81\x82\xE6\xBC\xA2", true, "\x82\xa0\x8a\xbf"},  // あ漢
        {"\xE3\x80\x9C", true, "\x81\x60"},                      // WAVE DASH U+301C goes to 0x8160
        {"\xEF\xBD\x9E", true, "\x81\x60"},                      // FULLWIDTH TILDE too
        {"\xC2\xA5", true, "\x5C"},                              // YEN SIGN to the single byte 0x5C
        {"\xEF\xBD\xB1", true, "\xb1"},                          // half-width katakana
        {"a\xF0\x9F\x98\x80", false, ""},                        // an emoji
        {"\xE4\xB8\x82", false, ""},                             // U+4E02, a kanji outside JIS
        {"\xC3\xA9", false, ""},                                 // é has no CP932 form
        {"\xC0\x80", false, ""},                                 // overlong NUL
        {"\xED\xA0\x80", false, ""},                             // a surrogate
        {"\xE3\x81", false, ""},                                 // a character cut short
        {"\xFF", false, ""},                                     // a byte that begins nothing
        {"\x80", false, ""},                                     // a lone continuation byte
        {"a\x80"
         "b",
         false, ""},                                                                    // one between characters
        {"\xE3\x81\x82\x81", false, ""},                                                // one after a whole character
        {std::string(20, 'x') + "\xE3\x81\x82\xBF" + std::string(20, 'y'), false, ""},  // in a later block
        {std::string(15, 'x') + "\xE3\x81\x82" + std::string(15, 'y'), true,
         std::string(15, 'x') + "\x82\xa0" + std::string(15, 'y')},  // a character across two blocks
        {std::string(62, 'x') + "\xE3\x81\x82y", true, std::string(62, 'x') + "\x82\xa0y"},  // across 64 bytes
        {std::string(63, 'x') + "\xE3\x81\x82", true, std::string(63, 'x') + "\x82\xa0"},
        {std::string(40, 'x') + "\xE3\x81", false, ""},                     // cut short at the end of a long text
        {std::string(16, 'x') + "\xE3", false, ""},                         // a first byte alone in the last block
        {std::string(16, 'x') + "\x81" + std::string(20, 'y'), false, ""},  // a stray byte opening a block
        {std::string(40, 'x') + "\xE0\x80\x80", false, ""},                 // overlong three-byte NUL
        {std::string(40, 'x') + "\xE0\x81\x81", false, ""},                 // overlong "A"
        {"\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x41", false,
         ""},                         // 41 is no continuation
        {"\xE0\xA4\x85", false, ""},  // U+0905: well formed, no CP932 form
        {"\xED\x9F\xBF", false, ""},  // U+D7FF, the last before the surrogates
        {"\xEF\xBF\xBF", false, ""},  // U+FFFF
        {std::string(30, 'x') + "\xC2\xB1" + std::string(30, 'y'), true,
         std::string(30, 'x') + "\x81\x7d" + std::string(30, 'y')},  // a two-byte character amid ASCII
        {std::string("a\0b", 3), true, std::string("a\0b", 3)},      // a zero byte is a character too
        {"", true, ""},
    };
    for (const Case& c : cases) {
        TextBuffer out;
        bool ok = appendUtf8AsCp932(c.in, out);
        EXPECT_EQ(ok, c.converts) << testing::PrintToString(c.in);
        if (c.converts) {
            EXPECT_EQ(std::string(out.view()), c.out) << testing::PrintToString(c.in);
        }
    }
}

TEST(TextCodec, Utf8ToCp932KeepsTheFormUpToTheFault) {
    // "ab" あ, then an emoji: the form of "abあ" is kept.
    TextBuffer out;
    out.append("<");
    EXPECT_FALSE(appendUtf8AsCp932(std::string(20, 'a') + "\xE3\x81\x82\xF0\x9F\x98\x80" + "c", out));
    EXPECT_EQ(std::string(out.view()), "<" + std::string(20, 'a') + "\x82\xa0");
}

// Encodes a code point as UTF-8.
std::string utf8Of(std::uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | cp >> 6);
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | cp >> 18);
        s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// Converts text with iconv from UTF-8 to CP932; returns false when iconv refuses any of it.
bool iconvToCp932(iconv_t cd, const std::string& text, std::string& out) {
    char buf[256];
    char* src = const_cast<char*>(text.data());
    std::size_t left = text.size();
    char* dst = buf;
    std::size_t room = sizeof buf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    bool ok = iconv(cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1) && left == 0 &&
              iconv(cd, nullptr, nullptr, &dst, &room) != static_cast<std::size_t>(-1);
    out.assign(buf, static_cast<std::size_t>(dst - buf));
    return ok;
}

TEST(TextCodec, Utf8ToCp932AgreesWithIconvForEveryScalarValue) {
    // Every character from U+0000 to U+10FFFF but the surrogates, alone and amid ASCII and kana at
    // every place in the sixteen-byte blocks and near the end, converts exactly as glibc's iconv
    // converts it, or fails where iconv fails.
    iconv_t cd = iconv_open("CP932", "UTF-8");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    const std::string kana = "\xE3\x81\x82";  // あ
    int mismatches = 0;
    for (std::uint32_t cp = 0; cp <= 0x10FFFF && mismatches < 20; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string ch = utf8Of(cp);
        const std::string around = std::string(cp % 19, 'x') + ch + (cp % 2 != 0 ? kana : std::string("y"));
        for (const std::string& text : {ch, around}) {
            std::string expected;
            bool converts = iconvToCp932(cd, text, expected);
            TextBuffer out;
            bool ok = appendUtf8AsCp932(text, out);
            if (ok != converts || (ok && std::string(out.view()) != expected)) {
                ++mismatches;
                ADD_FAILURE() << "U+" << std::hex << cp << " in " << testing::PrintToString(text);
            }
            // The quick route may decline, but what it converts is what iconv writes, with blocks
            // of sixteen bytes and of 32.
            const std::string padded = text + std::string(kUtf8ReadPast, '\xBF');
            for (bool wide : {false, true}) {
                chooseWideUtf8Blocks(wide);
                TextBuffer quick;
                if (appendPaddedUtf8AsCp932Quickly(std::string_view(padded.data(), text.size()), quick) &&
                    (!converts || std::string(quick.view()) != expected)) {
                    ++mismatches;
                    ADD_FAILURE() << "quickly (wide " << wide << "): U+" << std::hex << cp << " in "
                                  << testing::PrintToString(text);
                }
            }
        }
    }
    chooseWideUtf8Blocks(true);
    iconv_close(cd);
}

TEST(TextCodec, Cp932DecodesAsIconvForEverySingleByteAndPair) {
    // Every byte alone and every lead byte with every byte after it decodes as glibc's iconv decodes
    // it, followed by "x" so that a lead byte with a byte that is no trail byte shows that byte too;
    // what iconv rejects is one U+FFFD for a pair, one for a lead byte alone.
    iconv_t cd = iconv_open("UTF-8", "CP932");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    const auto isLead = [](unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); };
    const auto isTrail = [](unsigned b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); };
    // Returns what iconv makes of bytes, or "" when it rejects them.
    const auto iconvOf = [&](const std::string& bytes) {
        char buf[64];
        char* src = const_cast<char*>(bytes.data());
        std::size_t left = bytes.size();
        char* dst = buf;
        std::size_t room = sizeof buf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        bool ok = iconv(cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1) && left == 0 &&
                  iconv(cd, nullptr, nullptr, &dst, &room) != static_cast<std::size_t>(-1);
        return ok ? std::string(buf, static_cast<std::size_t>(dst - buf)) : std::string();
    };
    int mismatches = 0;
    for (unsigned first = 0; first < 256 && mismatches < 20; ++first) {
        std::vector<std::string> texts;
        if (!isLead(first)) texts.push_back(std::string(1, static_cast<char>(first)));
        else
            for (unsigned second = 0; second < 256; ++second)
                texts.push_back(std::string{static_cast<char>(first), static_cast<char>(second)});
        for (const std::string& text : texts) {
            std::string expected;
            if (text.size() == 1 || isTrail(static_cast<unsigned char>(text[1]))) {
                std::string made = iconvOf(text);
                expected = made.empty() && text != std::string(1, '\0') ? kFffd : made;
            } else {
                // The lead byte alone, then the byte after it on its own.
                std::string rest = iconvOf(text.substr(1));
                expected = kFffd + (rest.empty() && text[1] != '\0' ? kFffd : rest);
            }
            expected += "x";
            if (cp932ToUtf8(text + "x") != expected) {
                ++mismatches;
                ADD_FAILURE() << testing::PrintToString(text) << " decodes to " << testing::PrintToString(cp932ToUtf8(text + "x"))
                              << ", iconv: " << testing::PrintToString(expected);
            }
        }
    }
    iconv_close(cd);
}

TEST(TextCodec, PaddedQuickConversionIgnoresTheBytesAfterTheText) {
    // Texts ending at every place of the blocks and of the 64-byte stretches, followed by bytes that
    // would begin, continue or end a character: the quick route answers as if they were absent.
    const std::string kana = "\xE3\x81\x82";  // あ, 0x82A0
    struct Case {
        std::string in;
        bool quick;  // the quick route converts it
    };
    std::vector<Case> cases;
    for (std::size_t n = 0; n <= 70; ++n) {
        cases.push_back({std::string(n, 'x'), true});
        cases.push_back({std::string(n, 'x') + kana, true});
        cases.push_back({std::string(n, 'x') + "\xE3\x81", false});  // cut short at the end
        cases.push_back({std::string(n, 'x') + "\xE3", false});
        cases.push_back({std::string(n, 'x') + "\x81", false});      // a stray continuation byte
        cases.push_back({std::string(n, 'x') + '\0' + "y", false});  // a zero byte: the careful route
        cases.push_back({std::string(n, 'x') + "\xC2\xB1", false});  // a two-byte character
    }
    for (const bool wide : {false, true})
        for (const char filler : {'\0', '\x80', '\xBF', '\xE3', 'A', '\xF0'}) {
            chooseWideUtf8Blocks(wide);
            for (const Case& c : cases) {
                const std::string padded = c.in + std::string(kUtf8ReadPast, filler);
                const std::string_view text(padded.data(), c.in.size());
                TextBuffer quick;
                quick.append("<");
                const bool ok = appendPaddedUtf8AsCp932Quickly(text, quick);
                EXPECT_EQ(ok, c.quick) << testing::PrintToString(c.in) << " then " << int(filler) << " (wide " << wide
                                       << ")";
                TextBuffer careful;
                careful.append("<");
                appendUtf8AsCp932(text, careful);
                if (ok) {
                    EXPECT_EQ(std::string(quick.view()), std::string(careful.view())) << testing::PrintToString(c.in);
                } else {
                    EXPECT_EQ(std::string(quick.view()), "<") << testing::PrintToString(c.in);
                }
            }
        }
    chooseWideUtf8Blocks(true);
}

TEST(TextCodec, EveryCp932PairThatDecodesEncodesToAFormThatDecodesAlike) {
    // Converting a decoded character back never fails, and decoding that form gives the same text
    // (some characters have two codes; the way back picks one of them).
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            std::string utf8 = cp932ToUtf8(std::string_view(pair, 2));
            if (utf8 == kFffd) continue;
            TextBuffer back;
            ASSERT_TRUE(appendUtf8AsCp932(utf8, back)) << lead << " " << trail;
            EXPECT_EQ(cp932ToUtf8(back.view()), utf8) << lead << " " << trail;
        }
    }
}

TEST(TextCodec, SanitisedUtf8ReplacesEachMaximalInvalidSubpart) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"ok \xE3\x81\x82", "ok \xE3\x81\x82"},
        {"\xE3\x81", kFffd},  // a truncated three-byte sequence is one subpart
        {"\xE3\x81x", kFffd + "x"},
        {"\xF0\x9F\x98", kFffd},                              // truncated four-byte sequence
        {"\xC0\xAF", kFffd + kFffd},                          // C0 begins nothing; AF alone
        {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // a surrogate: ED's second byte is out of range
        {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
        {"\x80\xBF", kFffd + kFffd},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // valid emoji stays
    };
    for (const Case& c : cases) EXPECT_EQ(sanitised(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(TextCodec, IncompleteTailCountsOnlyACharacterCutShort) {
    struct Case {
        std::string text;
        std::size_t tail;
    } cases[] = {
        {"abc", 0},
        {"ab\xC3", 1},
        {"ab\xC3\xA9", 0},
        {"a\xE3\x81", 2},
        {"\xE3\x81\x82", 0},
        {"\xF0\x9F\x98", 3},
        {"x\xF0\x9F", 2},
        {"\xF0\x9F\x98\x80", 0},
        {"a\x80\x80\x80", 0},  // continuation bytes without a lead within three bytes
        {"\xC1", 0},           // C0, C1 and F5-FF begin nothing
        {"\xF5\x80", 0},
        {"\xE0\x20", 0},      // a lead followed by a non-continuation byte is no cut character
        {"\xE0\x41\x80", 0},  // the second byte's range is not checked, but the sequence must be continuations
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(incompleteUtf8Tail(c.text), c.tail) << testing::PrintToString(c.text);
}

}  // namespace

// What stops a UTF-8 text's conversion first: the first sequence that is not UTF-8 by RFC 3629 (its
// first byte), or the first character that CP932 cannot write; and the two validity questions the
// encoding hints ask.
TEST(TextCodec, TheFirstObstacleToCp932IsTheFirstBadSequenceOrUnwritableCharacter) {
    struct Case {
        const char* name;
        std::string utf8;
        Cp932Obstacle::Kind kind;
        unsigned value;
    };
    const Case cases[] = {
        {"plain text", "abc \xE3\x81\x82", Cp932Obstacle::None, 0},
        {"an emoji", "a\xF0\x9F\x98\x80", Cp932Obstacle::Unwritable, 0x1F600},
        {"a combining mark", "\xE3\x81\x8B\xCC\x81", Cp932Obstacle::Unwritable, 0x301},
        {"a stray continuation byte", "a\x80", Cp932Obstacle::InvalidByte, 0x80},
        {"C0 begins nothing", "\xC0\xAF", Cp932Obstacle::InvalidByte, 0xC0},
        {"F5 begins nothing", "\xF5\x80\x80\x80", Cp932Obstacle::InvalidByte, 0xF5},
        {"an overlong form", "\xE0\x80\xAF", Cp932Obstacle::InvalidByte, 0xE0},
        {"a surrogate", "\xED\xA0\x80", Cp932Obstacle::InvalidByte, 0xED},
        {"above U+10FFFF", "\xF4\x90\x80\x80", Cp932Obstacle::InvalidByte, 0xF4},
        {"cut by the end", "\xE3\x81", Cp932Obstacle::InvalidByte, 0xE3},
        {"a wrong continuation", "\xE3\x41\x82", Cp932Obstacle::InvalidByte, 0xE3},
        {"the earlier of two", "\xC3\xA9\xFF", Cp932Obstacle::Unwritable, 0xE9},
    };
    for (const Case& c : cases) {
        Cp932Obstacle o = findCp932Obstacle(c.utf8);
        EXPECT_EQ(o.kind, c.kind) << c.name;
        EXPECT_EQ(o.value, c.value) << c.name;
        // A text is valid UTF-8 when nothing or an unwritable character stops it, but for the last case.
        EXPECT_EQ(isValidUtf8(c.utf8), c.kind != Cp932Obstacle::InvalidByte && c.utf8.back() != '\xFF') << c.name;
    }
    EXPECT_TRUE(decodesAsCp932("abc\x82\xa0\xb1"));   // ASCII, あ, a half-width katakana
    EXPECT_FALSE(decodesAsCp932("\x82"));             // a lead byte at the end
    EXPECT_FALSE(decodesAsCp932("\x82\x20"));         // a lead byte without a trail byte
    EXPECT_FALSE(decodesAsCp932("\xA0"));             // a single byte without a character
    EXPECT_FALSE(decodesAsCp932("\x85\x40"));         // a pair without a character
}
