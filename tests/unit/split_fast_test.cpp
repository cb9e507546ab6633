// The line check's splitter without character counts agrees with the full splitter.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lines/split.h"

namespace {

// Splits text both ways and compares every recorded row but the character counts.
void expectSameSplit(const std::string& text) {
    std::vector<char> a(text.begin(), text.end()), b(text.begin(), text.end());
    a.push_back('\0');
    b.push_back('\0');
    static FieldTable full, fast;
    int n = splitFields(a.data(), full);
    int m = splitFieldsForCheck(b.data(), fast);
    ASSERT_EQ(n, m) << testing::PrintToString(text);
    EXPECT_EQ(std::string(a.data()), std::string(b.data()));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(full.rows[i].start - a.data(), fast.rows[i].start - b.data()) << i;
        EXPECT_EQ(full.rows[i].separator, fast.rows[i].separator) << i;
        EXPECT_EQ(full.rows[i].byteLength, fast.rows[i].byteLength) << i;
    }
    EXPECT_EQ(matchTemplate(full, n), matchTemplate(fast, m)) << testing::PrintToString(text);
}

TEST(SplitForCheck, EdgeLines) {
    const std::string cases[] = {
        "",
        "\n",
        "a\tb:c\n",
        "\x82\x7c\tb:c",            // "|" as a trail byte is no separator
        "\x82\x82\x7c\t:",          // an even run of lead bytes before "|": it is a separator
        "\x82\x82\x82\x7c:",
        "\x82:x\tb:c",              // a lead byte takes the ":" after it
        "\x82\n",                   // a lead byte before the line feed is a character of its own
        "abc\x82",
        "\"a:b\"\tc:d",             // quotes take the full walk
        ";comment\tx:y",
        "a/b\tc/d:e",
        "a|b\tc:d|e:f|g",
        std::string(2047, ':'),
        std::string("a\0b:c", 5),
    };
    for (const std::string& c : cases) expectSameSplit(c);
}

TEST(SplitForCheck, RandomLinesOfSeparatorsLeadAndTrailBytes) {
    const unsigned char alphabet[] = {'\t', ':', ';', '|', '/', '"', 'a', ' ', 0x81, 0x82, 0x9F, 0xE0,
                                      0xFC, 0x40, 0x7C, 0x80, 0xA0, 0xFD, '\n', 0x3A};
    std::mt19937 rng(20261220);
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        int length = static_cast<int>(rng() % 40);
        for (int j = 0; j < length; ++j) line += static_cast<char>(alphabet[rng() % sizeof alphabet]);
        expectSameSplit(line);
        if (HasFailure()) return;
    }
}

}  // namespace
