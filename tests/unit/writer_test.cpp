// How much of a buffer one write may take: whole lines only, and never past a file-size limit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/writer.h"

namespace kanvet {
namespace {

constexpr std::uint64_t kNoLimit = UINT64_MAX;

TEST(WritableLength, WholeLinesAndTheRoomLeft) {
    struct Case {
        const char* name;
        std::string bytes;
        bool lineEndsOnly;
        std::uint64_t room;
        std::size_t expected;
    } cases[] = {
        {"empty", "", true, kNoLimit, 0},
        {"a full buffer stops after its last line end", "ab\r\ncd\r\nef", true, kNoLimit, 8},
        {"a buffer ending at a line end goes whole", "ab\r\ncd\r\n", true, kNoLimit, 8},
        {"a line longer than the buffer goes whole", "abcdef", true, kNoLimit, 6},
        {"a lone lead byte stays with its line", "ab\r\n\x82", true, kNoLimit, 4},
        {"a flush takes everything", "ab\r\ncd", false, kNoLimit, 6},
        {"room for everything", "ab\r\ncd\r\n", false, 8, 8},
        {"room ends inside the last line", "ab\r\ncd\r\n", false, 7, 4},
        {"room ends right after a line end", "ab\r\ncd\r\nef", false, 4, 4},
        {"room for less than a line", "ab\r\ncd\r\n", false, 3, 0},
        {"no room at all", "ab\r\n", false, 0, 0},
        {"room and whole lines together", "ab\r\ncd\r\nef\r\ngh", true, 9, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(writableLength(c.bytes.data(), c.bytes.size(), c.lineEndsOnly, c.room), c.expected) << c.name;
}

// Returns the bytes a stream on a new file holds at its close after the lines were written, each by
// putLine, or by putBytes of the line and then of "\n"; before them, fill bytes of "x" were put.
std::string writtenLines(const std::vector<std::string>& lines, std::size_t fill, bool utf8, bool byLine) {
    char tmpl[] = "/tmp/kanvet-writer-XXXXXX";
    int fd = mkstemp(tmpl);
    EXPECT_GE(fd, 0);
    auto s = std::make_unique<OutputStream>();
    setUpOutput(*s, fd, "t");
    s->utf8Report = utf8;
    const std::string before(fill, 'x');
    putBytes(*s, before.data(), before.size());
    for (const std::string& line : lines) {
        if (byLine) {
            putLine(*s, line.data(), line.size());
        } else {
            putBytes(*s, line.data(), line.size());
            putBytes(*s, "\n", 1);
        }
    }
    closeFileStream(*s);
    std::string bytes;
    if (FILE* f = std::fopen(tmpl, "rb")) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
        std::fclose(f);
    }
    std::remove(tmpl);
    return bytes;
}

TEST(PutLine, WritesWhatTheLineAndALineFeedWrite) {
    // Lines of every shape around the end of the buffer, in both forms of the report: a lead byte
    // at the end of a line, an empty line, a line longer than the buffer.
    const std::size_t size = sizeof OutputStream::buffer;
    const std::vector<std::string> lines = {"\x82\xa0\x82\xa2\tabc:def", "", "\x82", std::string(size + 5, 'y'),
                                            "\x88\x9f\x82\xa0", std::string(size - 1, 'z')};
    for (bool utf8 : {false, true}) {
        for (std::size_t fill : {std::size_t{0}, std::size_t{10}, size - 30, size - 14, size - 13, size - 12, size - 1}) {
            SCOPED_TRACE("utf8 " + std::to_string(utf8) + ", fill " + std::to_string(fill));
            EXPECT_EQ(writtenLines(lines, fill, utf8, true), writtenLines(lines, fill, utf8, false));
        }
    }
}

}  // namespace
}  // namespace kanvet
