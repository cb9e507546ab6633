// The quote operations: enclosing quotes, doubled quotes and counted prefixes.
#include "text/quotes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/sjis_literal.h"
#include "support/memory.h"

using namespace kanvet;

namespace {

struct StripCase {
    std::string in;
    bool stripped;
    std::string out;
};

TEST(StripQuotes, RemovesOneEnclosingPair) {
    const std::vector<StripCase> cases = {
        {"\"ab\"", true, "ab"},     {"\"\"", true, ""},
        {"\"", false, "\""},        {"", false, ""},
        {"ab", false, "ab"},        {"\"ab", false, "\"ab"},
        {"ab\"", false, "ab\""},    {"\"a\"b\"", true, "a\"b"},
        {"\"\"\"\"", true, "\"\""}, {sj(u8"\"漢字\""), true, sj(u8"漢字")},
    };
    for (const StripCase& c : cases) {
        std::vector<char> text(c.in.begin(), c.in.end());
        text.push_back('\0');
        EXPECT_EQ(stripQuotes(text.data()), c.stripped) << showSjis(c.in);
        EXPECT_EQ(std::string(text.data()), c.out) << showSjis(c.in);
    }
}

struct CountCase {
    std::string text;
    long count;
};

TEST(CountQuotedChars, DoubledQuoteCountsOnce) {
    const std::
        vector<CountCase>
            cases =
                {
                    {"", 0},
                    {"ab", 2},
                    {"a\"\"b", 3},
                    {"\"", 1},
                    {"\"\"", 1},
                    {"\"\"\"", 2},
                    {"\"\"\"\"", 2},
                    {"\"a\"", 3},
                    {sj(u8"漢字かな"), 4},
                    {"\x83\x22\x22", 2},  // a lead byte takes the quote after it; the next quote counts alone
                    {"a\x82", 2},         // a lead byte before the terminator is a character of its own
                };
    for (const CountCase& c : cases) EXPECT_EQ(countQuotedChars(c.text.c_str()), c.count) << showSjis(c.text);
}

struct PrefixCase {
    std::string text;
    long n;
    long bytes;
};

TEST(QuotedPrefixBytes, StopsAfterNCountedCharacters) {
    const std::vector<PrefixCase> cases = {
        {"abc", 0, 0},         {"abc", -1, 0},      {"abc", 2, 2}, {"abc", 9, 3}, {sj(u8"漢字"), 1, 2},
        {sj(u8"漢a字"), 2, 3}, {"a\"\"b", 2, 2},  // the second counted character is a doubled quote's first half: its partner is left out
        {"a\"\"b", 3, 4},      {"\"\"\"\"x", 2, 3},  // the third quote is counted second; the fourth is its partner
        {"\"\"\"\"x", 3, 5},   {"", 3, 0},
    };
    for (const PrefixCase& c : cases)
        EXPECT_EQ(quotedPrefixBytes(c.text.c_str(), c.n), c.bytes) << showSjis(c.text) << " n=" << c.n;
}

struct CopyCase {
    std::string src;
    long n;
    std::string copied;
    std::string stripped;
};

TEST(CopyQuotedPrefix, CopiesTheCountedPrefixAndStripsOnRequest) {
    const std::vector<CopyCase> cases = {
        {sj(u8"\"漢\"x"), 3, sj(u8"\"漢\""), sj(u8"漢")},
        {sj(u8"ひと\tx"), 2, sj(u8"ひと"), sj(u8"ひと")},
        {"\"a\"\"b\"", 5, "\"a\"\"b\"", "a\"\"b"},  // a doubled quote counts once
        {"\"a", 5, "\"a", "\"a"},
        {"abc", 0, "", ""},
    };
    for (const CopyCase& c : cases) {
        std::vector<char> dst(c.src.size() + 8, 'X');
        EXPECT_EQ(copyQuotedPrefix(dst.data(), c.src.c_str(), c.n), dst.data());
        EXPECT_EQ(std::string(dst.data()), c.copied) << showSjis(c.src);
        std::fill(dst.begin(), dst.end(), 'X');
        copyQuotedPrefixStripped(dst.data(), c.src.c_str(), c.n);
        EXPECT_EQ(std::string(dst.data()), c.stripped) << showSjis(c.src);
    }
}

struct UnescapeCase {
    std::string in;
    std::string out;
};

TEST(UnescapeQuotes, DoubledQuotesBecomeSingle) {
    const std::vector<UnescapeCase> cases = {
        {"", ""},
        {"abc", "abc"},
        {"a\"\"b", "a\"b"},
        {"\"", "\""},
        {"\"\"", "\""},
        {"\"\"\"", "\"\""},
        {"\"\"\"\"", "\"\""},
        {sj(u8"漢\"\"字"), sj(u8"漢\"字")},
        {"\x81\"\"", "\x81\"\""},  // the first quote is the second byte of a character, not a copied quote
        {"a\x82", "a\x82"},
        {sj(u8"\"\"漢\"\"\"\"字"), sj(u8"\"漢\"\"字")},  // in place, double-byte characters move left whole
    };
    for (const UnescapeCase& c : cases) {
        HeapPtr<char> out(unescapeQuotes(c.in.c_str()));
        EXPECT_EQ(std::string(out.get()), c.out) << showSjis(c.in);
        std::vector<char> text(c.in.begin(), c.in.end());
        text.push_back('\0');
        EXPECT_EQ(unescapeQuotesInPlace(text.data()), text.data());
        EXPECT_EQ(std::string(text.data()), c.out) << "in place: " << showSjis(c.in);
    }
}

}  // namespace
