// The text-mode line reader and the read percentage.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/streams.h"

#include "temp_file.h"

using namespace kanvet;

namespace {


// Returns every piece readLineInto delivers for the bytes with the given limit.
std::vector<std::string> pieces(const std::string& bytes, std::size_t limit) {
    TempFile f(bytes);
    InputStream in;
    EXPECT_TRUE(openReadStream(in, f.path.c_str(), "t"));
    std::vector<std::string> out;
    std::vector<char> buf(limit + 1);
    long n;
    while ((n = readLineInto(in, buf.data(), limit)) >= 0) {
        out.emplace_back(buf.data(), static_cast<std::size_t>(n));
        EXPECT_EQ(buf[static_cast<std::size_t>(n)], '\0');
    }
    closeReadStream(in);
    return out;
}

using V = std::vector<std::string>;

TEST(ReadLine, TextModeRules) {
    struct Case {
        std::string bytes;
        std::size_t limit;
        V expected;
    } cases[] = {
        {"", 2048, {}},
        {"a\r\nb\r\n", 2048, {"a\n", "b\n"}},
        {"last line without end", 2048, {"last line without end"}},
        {"a\rb\r\r\n", 2048, {"ab\n"}},  // every CR is dropped
        {"\r\r\r", 2048, {}},            // nothing stored: the input is exhausted
        {"a\n\x1a"
         "b\n",
         2048,
         {"a\n"}},  // 0x1A ends the input for good
        {"ab\x1a"
         "cd\nef\n",
         2048,
         {"ab"}},  // also in mid line
        {"\x1a", 2048, {}},
        {"\n\n", 2048, {"\n", "\n"}},
        {"abcdef\n", 4, {"abc", "def", "\n"}},  // limit - 1 bytes a read
        {"abc\n", 4, {"abc", "\n"}},
        {"ab\r\ncd\n", 3, {"ab", "\n", "cd", "\n"}},
        {std::string("a\0b\n", 4), 2048, {std::string("a\0b\n", 4)}},  // the caller cuts at the NUL
        // Control bytes other than CR and 0x1A are kept as they are, before and after a 16-byte block's end.
        {"a\tb\x01\x0b\x19\x1b\x1f\x7f\r\n", 2048, {"a\tb\x01\x0b\x19\x1b\x1f\x7f\n"}},
        {"0123456789abcdefghij\t\x02k\r\x0c\r\nx\x1a", 2048, {"0123456789abcdefghij\t\x02k\x0c\n", "x"}},
        {"\t\t\x18\n", 3, {"\t\t", "\x18\n"}},
    };
    for (const Case& c : cases) EXPECT_EQ(pieces(c.bytes, c.limit), c.expected) << c.bytes;
}

// Returns the pieces the text-mode rules give: CRs dropped, 0x1A ends the input, a piece ends
// after a line feed or at limit - 1 bytes, and a last piece without line feed is delivered.
V modelPieces(const std::string& bytes, std::size_t limit) {
    V out;
    std::string current;
    for (char c : bytes) {
        if (c == '\r') continue;
        if (c == '\x1a') break;
        current += c;
        if (c == '\n' || current.size() == limit - 1) {
            out.push_back(current);
            current.clear();
        }
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

TEST(ReadLine, RandomBytesFollowTheTextModeRules) {
    const char alphabet[] = {'a', 'b', '\x82', '\r', '\r', '\n', '\n', '\0', ':'};
    std::mt19937 rng(1220);
    for (int i = 0; i < 600; ++i) {
        // Mostly short texts; some cross the reader's 64 KiB blocks.
        std::size_t length = i % 50 == 0 ? 70000 + rng() % 100 : rng() % 120;
        std::string bytes;
        for (std::size_t j = 0; j < length; ++j) bytes += alphabet[rng() % sizeof alphabet];
        if (i % 7 == 0) bytes.insert(rng() % (bytes.size() + 1), 1, '\x1a');
        const std::size_t limits[] = {2, 3, 17, 33, 2048};
        std::size_t limit = limits[rng() % 5];
        ASSERT_EQ(pieces(bytes, limit), modelPieces(bytes, limit)) << "case " << i << ", limit " << limit;
    }
}

TEST(ReadLine, LongLinesArriveInPieces) {
    std::string line(3000, 'x');
    V got = pieces(line + "\r\n", 2048);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::string(2047, 'x'));
    EXPECT_EQ(got[1], std::string(953, 'x') + "\n");
    got = pieces(std::string(2047, 'y') + "\n", 2048);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], "\n");
    // Across the reader's 64 KiB blocks nothing is lost.
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + "\r\n";
    got = pieces(big, 2048);
    ASSERT_EQ(got.size(), 20000u);
    EXPECT_EQ(got[12345], "line 12345\n");
}

TEST(ReadLine, StreamPercentCountsConsumedBytes) {
    // Four lines of 250 bytes on disk (CR LF included): the percentage follows the bytes consumed.
    std::string line = std::string(248, 'a') + "\r\n";
    TempFile f(line + line + line + line);
    InputStream in;
    ASSERT_TRUE(openReadStream(in, f.path.c_str(), "t"));
    char buf[2049];
    std::vector<int> seen;
    while (readLineInto(in, buf, 2048) >= 0) seen.push_back(streamPercent(in));
    EXPECT_EQ(seen, (std::vector<int>{25, 50, 75, 100}));
    closeReadStream(in);
    TempFile empty("");
    ASSERT_TRUE(openReadStream(in, empty.path.c_str(), "t"));
    EXPECT_EQ(streamPercent(in), -1);
    closeReadStream(in);
}

TEST(ReadLine, StreamPercentKeepsTheSizeTheFileHadWhenOpened) {
    // The size is asked once, at the open: bytes written to the file later do not move the
    // percentage of what was there (the reader still reads them).
    std::string line = std::string(48, 'a') + "\r\n";
    TempFile f(line + line);
    InputStream in;
    ASSERT_TRUE(openReadStream(in, f.path.c_str(), "t"));
    FILE* grow = std::fopen(f.path.c_str(), "ab");
    ASSERT_NE(grow, nullptr);
    for (int i = 0; i < 8; ++i) std::fputs(line.c_str(), grow);
    std::fclose(grow);
    char buf[2049];
    std::vector<int> seen;
    while (readLineInto(in, buf, 2048) >= 0) seen.push_back(streamPercent(in));
    EXPECT_EQ(seen, (std::vector<int>{50, 100, 150, 200, 250, 300, 350, 400, 450, 500}));
    closeReadStream(in);
}

TEST(ReadLine, PercentSpanHoldsExactlyTheCountsOfItsPercentage) {
    // For every count a stream can be at, the span streamPercentSpan gives holds the count, and
    // streamPercent gives the span's percentage at both of its ends and another one just outside
    // them: sizes below, at and above 100, ones that 100 does not divide, counts past the size (a
    // file that grew) and bytes held back.
    struct Case {
        long long size;
        std::uint64_t heldBack;
    };
    const Case cases[] = {{1, 0}, {3, 0}, {7, 2}, {99, 0}, {100, 0}, {101, 1}, {250, 0}, {997, 3}, {1000, 0},
                          {12345, 0}, {31960427, 5}};
    std::mt19937_64 random(25);
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        InputStream in;
        in.size = c.size;
        in.heldBack = c.heldBack;
        const auto percentAt = [&](std::uint64_t count) {
            in.consumed = count + c.heldBack;
            return streamPercent(in);
        };
        const auto size = static_cast<std::uint64_t>(c.size);
        std::vector<std::uint64_t> counts;
        for (std::uint64_t n = 0; n <= 3 * size && n < 4000; ++n) counts.push_back(n);
        for (int i = 0; i < 2000; ++i) counts.push_back(random() % (3 * size + 1));
        for (std::uint64_t n : counts) {
            in.consumed = n + c.heldBack;
            const PercentSpan span = streamPercentSpan(in);
            ASSERT_TRUE(span.holds(n)) << n;
            ASSERT_EQ(span.percent, percentAt(n)) << n;
            ASSERT_EQ(percentAt(span.low), span.percent) << n;
            ASSERT_EQ(percentAt(span.high - 1), span.percent) << n;
            if (span.low > 0) {
                ASSERT_NE(percentAt(span.low - 1), span.percent) << n;
            }
            ASSERT_NE(percentAt(span.high), span.percent) << n;
        }
    }
    // A stream of no size told: -1 for every count.
    InputStream unsized;
    for (std::uint64_t n : {0ull, 1ull, 123456789ull}) {
        unsized.consumed = n;
        const PercentSpan span = streamPercentSpan(unsized);
        EXPECT_TRUE(span.holds(n));
        EXPECT_EQ(span.percent, -1);
    }
    EXPECT_FALSE(PercentSpan{}.holds(0));
}

TEST(ReadLine, DirectoriesAndMissingFilesCannotBeOpened) {
    InputStream in;
    EXPECT_FALSE(openReadStream(in, "/tmp", "t"));
    EXPECT_FALSE(openReadStream(in, "/nonexistent/kanvet", "t"));
}

}  // namespace
