// UTF-8 pieces: no piece ends inside a character, and a leading byte order mark is skipped.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

#include "support/utf8_pieces.h"

using namespace kanvet;

namespace {

// Returns every piece readUtf8Piece delivers for the bytes with the given limit.
std::vector<std::string> utf8Pieces(const std::string& bytes, std::size_t limit) {
    // mkstemp writes the final name over the X's, so this must be a writable array. The same name
    // then serves for opening and removing the file.
    char tmpl[] = "/tmp/kanvet-utf8-XXXXXX";
    int fd = mkstemp(tmpl);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    InputStream in;
    EXPECT_TRUE(openReadStream(in, tmpl, "t"));
    // One state serves all reads of the stream, because bytes of a character cut from one piece
    // must start the next.
    Utf8PieceState state;
    std::vector<std::string> out;
    // A piece has at most limit - 1 bytes before its NUL, so the terminator check below stays
    // inside the buffer.
    std::vector<char> buf(limit + 1);
    // Only a negative result ends the loop. A result of 0 would be recorded as an empty piece,
    // which the cases for empty input and a lone mark rule out.
    for (long n; (n = readUtf8Piece(in, state, buf.data(), limit)) >= 0;) {
        out.emplace_back(buf.data(), static_cast<std::size_t>(n));
        EXPECT_EQ(buf[static_cast<std::size_t>(n)], '\0');
    }
    closeReadStream(in);
    std::remove(tmpl);
    return out;
}

// Counts repetitions, not bytes: 682 times kA is 2046 bytes.
std::string repeat(const std::string& s, std::size_t n) {
    std::string r;
    for (std::size_t i = 0; i < n; ++i) r += s;
    return r;
}

const std::string kA = "\xE3\x81\x82";  // あ, three bytes
const std::string kBom = "\xEF\xBB\xBF";

// Holding back applies only where the limit cuts a character. After 2046 letters one byte is left,
// so \xE3 waits for the next piece, but the short "ab\xE3\x81" comes out whole at the end of
// input. \xFF starts no character and is not held.
TEST(Utf8Pieces, PiecesOfAtMostTheLimitNeverEndInsideACharacter) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> pieces;
    } cases[] = {
        // 2047 = 682 * 3 + 1: the first piece holds 682 characters, the cut lead byte starts the next.
        {"three-byte characters", repeat(kA, 1000) + "\n", {repeat(kA, 682), repeat(kA, 318) + "\n"}},
        {"a cut two-byte tail", "x" + repeat(kA, 682) + "\n", {"x" + repeat(kA, 682), "\n"}},
        {"fits exactly", "x" + repeat(kA, 682) + "\xC3\xA9", {"x" + repeat(kA, 682), "\xC3\xA9"}},
        {"ascii only", repeat("a", 2048) + "\n", {repeat("a", 2047), "a\n"}},
        {"CR LF and short lines", "a\r\n" + kA + "\r\n", {"a\n", kA + "\n"}},
        {"an invalid tail is no character", repeat("a", 2046) + "\xFF" + "b", {repeat("a", 2046) + "\xFF", "b"}},
        {"a cut character at the input's end", "ab\xE3\x81", {"ab\xE3\x81"}},
        {"held bytes and the rest at the end", repeat("a", 2046) + "\xE3\x81", {repeat("a", 2046), "\xE3\x81"}},
        {"held bytes alone at the end", repeat("a", 2046) + "\xE3", {repeat("a", 2046), "\xE3"}},
    };
    // A limit of 2048 leaves 2047 bytes of text, as the terminator takes one.
    for (const Case& c : cases) EXPECT_EQ(utf8Pieces(c.bytes, 2048), c.pieces) << c.what;
}

// The mark's three bytes do not count towards the limit: with 2050 letters after it, the first
// piece still has 2047 and the next has 3.
TEST(Utf8Pieces, LeadingByteOrderMarkIsSkippedBeforeTheFirstRead) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> pieces;
    } cases[] = {
        {"mark and a line", kBom + "a\tb:c\n", {"a\tb:c\n"}},
        {"mark alone", kBom, {}},
        {"mark and a line feed", kBom + "\n", {"\n"}},
        {"the first piece still holds the limit", kBom + repeat("a", 2050), {repeat("a", 2047), "aaa"}},
        {"only the first mark", kBom + kBom + "x", {kBom + "x"}},
        {"a mark later is text", "x\n" + kBom + "y", {"x\n", kBom + "y"}},
        {"empty input", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8Pieces(c.bytes, 2048), c.pieces) << c.what;
}

}  // namespace
