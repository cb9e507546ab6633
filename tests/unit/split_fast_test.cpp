// The line check's splitter without character counts agrees with the full splitter.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "text/split.h"

using namespace kanvet;

namespace {

// Returns a block of exactly the text's bytes and a terminator, so that a read past the
// terminator is a sanitizer fault.
std::unique_ptr<char[]> exactCopy(const std::string& text) {
    std::unique_ptr<char[]> block(new char[text.size() + 1]);
    std::memcpy(block.get(), text.data(), text.size());
    block[text.size()] = '\0';
    return block;
}

// Splits text both ways and compares every recorded row but the character counts.
void expectSameSplit(const std::string& text) {
    std::unique_ptr<char[]> ownerA = exactCopy(text), ownerB = exactCopy(text);
    char* a = ownerA.get();
    char* b = ownerB.get();
    static FieldTable full, fast;
    int n = splitFields(a, full);
    int m = splitFieldsForCheck(b, text.size(), fast);
    ASSERT_EQ(n, m) << testing::PrintToString(text);
    EXPECT_EQ(std::string(a, text.size()), std::string(b, text.size()));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(full.rows[i].start - a, fast.rows[i].start - b) << i;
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
        "\x82\x7c\tb:c",    // "|" as a trail byte is no separator
        "\x82\x82\x7c\t:",  // an even run of lead bytes before "|": it is a separator
        "\x82\x82\x82\x7c:",
        "\x82:x\tb:c",  // a lead byte takes the ":" after it
        "\x82\n",       // a lead byte before the line feed is a character of its own
        "abc\x82",
        "\"a:b\"\tc:d",  // quotes take the full walk
        ";comment\tx:y",
        "a/b\tc/d:e",
        "a|b\tc:d|e:f|g",
        std::string(2047, ':'),
        std::string("a\0b:c", 5),
        std::string(15, 'a') + "\x82:b\tc",  // a pair across the edge of the first sixteen bytes
        std::string(16, 'a') + ":b",         // a separator just after them
        std::string(31, 'a') + "\t\x82",     // a last block read back from the end
        std::string(20, '\x82') + ":x\ty:z\n",
        std::string(63, '\x82') + ":x\ty:z",  // a run of lead bytes across the edge of 64 bytes
        std::string(64, '\x82') + ":x\ty:z",
        "a" + std::string(63, '\x82') + ":x\ty:z",  // the pair that ends the first 64 bytes takes the next byte
        std::string(127, '\xe0') + "|\t:",
        std::string(62, 'a') + "\x82:\t:",
    };
    for (const std::string& c : cases) expectSameSplit(c);
}

// Every byte pair b t before a separator, near the start of a line (the byte-at-a-time masks)
// and after 32 bytes (the sixteen-byte masks): a lead byte takes the byte after it unless that
// byte ends the line, so a separator there is field text. Both splitters end the first field
// where that walk finds the first separator.
TEST(SplitForCheck, EveryBytePairIsPairedByTheLeadBytes) {
    auto lead = [](unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); };
    auto separator = [](unsigned b) { return b == ';' || b == ':' || b == '|' || b == '/' || b == '\t'; };
    for (const std::string& prefix : {std::string("a"), std::string(32, 'a')})
        for (unsigned b = 1; b < 256; ++b)
            for (unsigned t = 1; t < 256; ++t) {
                if (b == '"' || t == '"') continue;  // a quote sends the line to the full walk
                const std::string line = prefix + static_cast<char>(b) + static_cast<char>(t) + ":x\ty";
                std::size_t first = prefix.size();
                for (;;) {
                    unsigned c = static_cast<unsigned char>(line[first]);
                    if (c == '\n' || separator(c)) break;
                    first += lead(c) && line[first + 1] != '\n' ? 2 : 1;
                }
                std::unique_ptr<char[]> owner = exactCopy(line);
                static FieldTable fast;
                splitFieldsForCheck(owner.get(), line.size(), fast);
                ASSERT_EQ(fast.rows[0].byteLength, static_cast<std::int32_t>(first))
                    << std::hex << b << ' ' << t << " after " << std::dec << prefix.size();
                expectSameSplit(line);
                if (HasFailure()) return;
            }
}

TEST(SplitForCheck, RandomLinesOfSeparatorsLeadAndTrailBytes) {
    const unsigned char alphabet[] = {'\t', ':',  ';',  '|',  '/',  '"',  'a',  ' ',  0x81, 0x82,
                                      0x9F, 0xE0, 0xFC, 0x40, 0x7C, 0x80, 0xA0, 0xFD, '\n', 0x3A};
    std::mt19937 rng(20261220);
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        int length = static_cast<int>(rng() % (i % 10 == 0 ? 300 : 70));
        for (int j = 0; j < length; ++j) line += static_cast<char>(alphabet[rng() % sizeof alphabet]);
        expectSameSplit(line);
        if (HasFailure()) return;
    }
}

}  // namespace
