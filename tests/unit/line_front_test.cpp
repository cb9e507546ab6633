// The line front end agrees with its full route (readLineInto, then splitFieldsForCheck) on every
// line: the pieces, where they end, their fields and what the stream has consumed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "text/line_front.h"

#include "temp_file.h"

using namespace kanvet;

namespace {


// What one delivery shows: the piece as readLineInto stores it, its fields, and the bytes consumed.
struct Delivery {
    std::string piece;
    bool endsLine;
    std::vector<std::string> fields;
    std::vector<int> separators;
    std::uint64_t consumed;
};

// Returns every delivery of bytes, read with a buffer of capacity bytes and the given limit, by
// the front end (fast) or by its full route alone; counts the lines split in place.
std::vector<Delivery> deliveries(const std::string& bytes, std::size_t capacity, std::size_t limit, bool fast,
                                 long* inPlace) {
    TempFile f(bytes);
    InputStream in;
    EXPECT_TRUE(openReadStream(in, f.path.c_str(), "t"));
    in.capacity = capacity;  // the buffer is larger: only its first capacity bytes are used
    std::vector<char> line(limit + 1);
    static FieldTable table;
    LineMarks marks;
    FrontLine got;
    std::vector<Delivery> out;
    while (fast ? readSplitLine(in, marks, line.data(), limit, table, got)
                : readSplitLineFully(in, line.data(), limit, table, got)) {
        Delivery d;
        // The full route cuts the line feed in its buffer; the piece is rebuilt from the text.
        d.piece.assign(got.text, got.length);
        if (got.endsLine) d.piece += '\n';
        EXPECT_EQ(got.pieceLength, d.piece.size());
        d.endsLine = got.endsLine;
        for (int i = 0; i < got.fieldCount; ++i) {
            const FieldEntry& row = table.rows[i];
            d.fields.emplace_back(row.start, static_cast<std::size_t>(row.byteLength));
            d.separators.push_back(row.separator);
        }
        d.consumed = in.consumed;
        if (got.inPlace) ++*inPlace;
        out.push_back(std::move(d));
    }
    closeReadStream(in);
    return out;
}

// Compares the front end with its full route on bytes under every buffer size and limit given.
void expectSameDeliveries(const std::string& bytes, const std::vector<std::size_t>& capacities,
                          const std::vector<std::size_t>& limits, long* inPlace) {
    for (std::size_t capacity : capacities) {
        for (std::size_t limit : limits) {
            SCOPED_TRACE("capacity " + std::to_string(capacity) + ", limit " + std::to_string(limit));
            long ignored = 0;
            const std::vector<Delivery> full = deliveries(bytes, capacity, limit, false, &ignored);
            const std::vector<Delivery> front = deliveries(bytes, capacity, limit, true, inPlace);
            ASSERT_EQ(front.size(), full.size());
            for (std::size_t i = 0; i < full.size(); ++i) {
                SCOPED_TRACE("delivery " + std::to_string(i) + ": " + testing::PrintToString(full[i].piece));
                EXPECT_EQ(front[i].piece, full[i].piece);
                EXPECT_EQ(front[i].endsLine, full[i].endsLine);
                EXPECT_EQ(front[i].fields, full[i].fields);
                EXPECT_EQ(front[i].separators, full[i].separators);
                EXPECT_EQ(front[i].consumed, full[i].consumed);
                if (testing::Test::HasFailure()) return;
            }
        }
    }
}

// Returns a random line body built from pieces that hit the front end's edges.
std::string randomBody(std::mt19937& rng, std::size_t longest) {
    static const std::vector<std::string> kPieces = {
        "a", "Z", "0", " ", ";", ":", "|", "/", "\t", "\"", "\"\"",
        "\x82\xa0",  // あ
        "\x82\x7c",  // a pair whose second byte is "|"
        "\x81\x40", "\x88\x9f", "\xe0\x40", "\xfc\xfc",
        "\x82:",  // a lead byte takes the ":" after it
        "\x82",   // a lone lead byte
        "\x82\x82\x7c", "\xa0", "\xb1", "\r", "\x1a", std::string(1, '\0'), "\x7f", "\xff",
    };
    std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
    std::uniform_int_distribution<int> shape(0, 19);
    std::string body;
    const int s = shape(rng);
    std::size_t want;
    if (s == 0)
        want = longest + 8 - rng() % 16;  // about the limit
    else if (s == 1)
        want = 60 + rng() % 10;  // about one word of marks
    else
        want = rng() % 40;
    while (body.size() < want) {
        const std::string& p = kPieces[pick(rng)];
        // The bytes that need the full route are rare, 0x1A (which ends the input) the rarest:
        // most lines must reach the fast route.
        if (p == "\x1a" && rng() % 256 != 0) continue;
        if ((p == "\r" || p == std::string(1, '\0') || p[0] == '"') && rng() % 16 != 0) continue;
        body += p;
    }
    return body;
}

// Runs check with the masks made sixteen bytes at a time, then (where the processor can) 32.
void withEachMarkWidth(void (*check)()) {
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "32 bytes at a time" : "16 bytes at a time");
        if (chooseWideLineMarks(wide) != wide) continue;
        check();
    }
    resetLineFrontState();
}

// Compares the two routes on random lines.
void agreesOnRandomLines() {
    std::mt19937 rng(20251231);
    long inPlace = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string bytes;
        const std::size_t lines = 1 + rng() % 120;
        for (std::size_t i = 0; i < lines; ++i) {
            bytes += randomBody(rng, round % 2 == 0 ? 2048 : 40);
            const int end = static_cast<int>(rng() % 10);
            bytes += end < 6 ? "\r\n" : end < 9 ? "\n" : "\x82\n";
        }
        if (rng() % 3 == 0) bytes += randomBody(rng, 40);  // a last line without a line feed
        expectSameDeliveries(bytes, {1 << 16, 64, 100, 1000, 4099}, {2048, 40, 3}, &inPlace);
        if (testing::Test::HasFailure()) return;
    }
    // Most lines took the fast route: the comparison is not of the full route with itself.
    EXPECT_GT(inPlace, 15000);
}

TEST(LineFront, AgreesWithTheFullRouteOnRandomLines) { withEachMarkWidth(agreesOnRandomLines); }

// Compares the two routes on lines at the edges.
void edgeLines() {
    const std::string cases[] = {
        "",
        "\n",
        "\r\n",
        "\r\r\n",
        "a\tb:c\r\nd\te:f\n",
        "\x82\x7c\tb:c\r\n",      // "|" as a second byte is no separator
        "\x82\r\n",               // a lead byte before CR LF is a character of its own
        "\x82\r|b\n",             // a CR inside the line: the full route drops it, so "|" pairs
        "a\x1a" "b\tc\n",         // the input ends at 0x1A
        std::string("a\0b:c\n", 6),
        "\"a:b\"\tc:d\n",
        // Quotes: doubled inside a quoted field before a separator, closing right before one or
        // not, opening only at a field's start, and a quote that is the second byte of a pair.
        "\"a\"\"|b\"\tc:d\r\n",
        "\"\"\"|\"\t\"\"|:\"\"\"\r\n",
        "\"a\"b|c\"d\t\"e\n",
        "a\"b|c\t\"\"\":d\r\n",
        "\x82\"a|b\"\tc:d\n",
        "\"\x82\"|b\"\tc:d\n",
        "\"\x82\x82\"|b\"\tc:d\n",
        "\"a\x82\x82\x82\"|\x82\"\"\t\"c:d\r\n",
        "\x82\x82\"a|b\"\tc:d\r\n",
        "x\x82\x82\x82\"|b\"\t\"c:\x82\"d\":e\n",
        "\"\r\n",
        "\"\"\r\n",
        std::string(60, 'q') + "\t\"" + std::string(70, '|') + "\"\":\"x\r\n",
        std::string(1100, '|') + "\"\r\n",  // more fields than the table holds
        "\"" + std::string(1100, '|') + "\"|\"a\n",
        std::string(2045, 'x') + "\r\n" + "y\n",  // at the limit, with its CR LF
        std::string(2046, 'x') + "\r\n" + "y\n",
        std::string(2047, 'x') + "\n" + "y\n",
        std::string(63, 'x') + "\x82|\t:\n",  // a pair across two words of marks
        std::string(3000, ':') + "\n",
        "last line without its line feed",
    };
    long inPlace = 0;
    for (const std::string& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.substr(0, 80)));
        expectSameDeliveries(c, {1 << 16, 64, 7}, {2048, 9}, &inPlace);
    }
}

TEST(LineFront, EdgeLines) { withEachMarkWidth(edgeLines); }

}  // namespace
