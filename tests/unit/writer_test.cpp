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

// As the largest 64-bit value it exceeds every buffer here, so only the line-end rule can shorten
// those results.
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
        EXPECT_EQ(writableLength(c.bytes, c.lineEndsOnly, c.room), c.expected) << c.name;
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
    putBytes(*s, before);
    for (const std::string& line : lines) {
        if (byLine) {
            putLine(*s, line);
        } else {
            putBytes(*s, line);
            putBytes(*s, "\n");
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

// Returns the bytes a new file holds after a stream on it put the lines of a read buffer (CR LF lines
// laid end to end) by putLineInPlace, or each by putLine; after every step a mark is written to the same
// file directly, so that the file also shows after which step each of the stream's writes came. The
// steps break the runs in every way: a line from elsewhere, other text, a copyBorrowedLines, a line
// longer than the buffer.
std::string markedLines(const std::string& read, std::size_t fill, bool inPlace) {
    char tmpl[] = "/tmp/kanvet-writer-XXXXXX";
    int fd = mkstemp(tmpl);
    EXPECT_GE(fd, 0);
    auto s = std::make_unique<OutputStream>();
    setUpOutput(*s, fd, "t");
    const std::string before(fill, 'x');
    putBytes(*s, before);
    const std::string elsewhere = "\x82\xa0\tfrom elsewhere";
    int step = 0;
    for (std::size_t at = 0; at < read.size(); ++step) {
        const std::size_t end = read.find("\r\n", at);
        const char* line = read.data() + at;
        const std::size_t n = end - at;
        if (inPlace)
            putLineInPlace(*s, {line, n});
        else
            putLine(*s, {line, n});
        if (step % 97 == 5) putLine(*s, elsewhere);
        if (step % 89 == 7) putBytes(*s, "other\n");
        if (step % 83 == 11) copyBorrowedLines();
        EXPECT_EQ(::write(fd, "|", 1), 1);
        at = end + 2;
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

TEST(PutLineInPlace, WritesWhatPutLineWritesWhenItWrites) {
    // Lines of many lengths laid end to end as a read buffer holds them, one longer than the stream's
    // buffer and one that fills it whole with its CR LF among them, put after fills that bring the
    // buffer's end to every place in the first lines.
    const std::size_t size = sizeof OutputStream::buffer;
    std::string read;
    for (int i = 0; i < 3000; ++i) {
        if (i == 1500) read += std::string(size + 7, 'L') + "\r\n";
        if (i == 2000) read += std::string(size - 2, 'F') + "\r\n";
        read += std::string(static_cast<std::size_t>(i * 7 % 61), static_cast<char>('a' + i % 26)) + "\r\n";
    }
    for (std::size_t fill = 0; fill < 200; fill += 7) {
        for (std::size_t f : {fill, size - 200 + fill}) {
            SCOPED_TRACE("fill " + std::to_string(f));
            const std::string byLine = markedLines(read, f, false);
            const std::string batched = markedLines(read, f, true);
            EXPECT_TRUE(batched == byLine) << batched.size() << " bytes against " << byLine.size();
        }
    }
}

// Runs steps with standard error on a new file and returns what the file holds at the end.
template <class Steps>
std::string standardErrorOf(Steps steps) {
    char tmpl[] = "/tmp/kanvet-stderr-XXXXXX";
    int fd = mkstemp(tmpl);
    EXPECT_GE(fd, 0);
    int saved = ::dup(2);
    resetWriterState();
    ::dup2(fd, 2);
    ::close(fd);
    steps();
    flushStream(standardError());
    ::dup2(saved, 2);
    ::close(saved);
    resetWriterState();
    std::string bytes;
    if (FILE* f = std::fopen(tmpl, "rb")) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
        std::fclose(f);
    }
    std::remove(tmpl);
    return bytes;
}

TEST(CountProgress, WritesEveryTextWriteProgressWouldWrite) {
    // A text whose number counts up from start, count times, with a message between the texts now and
    // then; counted (countProgress after writeCountedProgress) and each text written whole.
    struct Case {
        const char* name;
        long long start;
        int count;
        bool endsBeforeCount;  // the number outgrows its columns first: countProgress says no
    } cases[] = {
        {"a few texts", 1, 5, false},
        {"texts past a full buffer", 1, 10000, false},
        {"carries into a new column", 95, 20, false},
        {"the last number that fits the columns", 99999990, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = [](long long n) {
            char t[64];
            const int length = std::snprintf(t, sizeof t, "\x1b[80D   N%8lld\x1b[0K", n);
            return std::string(t, static_cast<std::size_t>(length));
        };
        const std::string first = text(c.start);
        const std::size_t from = first.size() - 12, to = first.size() - 4;
        bool refused = false;
        const std::string counted = standardErrorOf([&] {
            writeCountedProgress(first, from, to);
            for (long long n = c.start + 1; n <= c.start + c.count; ++n) {
                if (!countProgress()) {
                    refused = true;
                    const std::string t = text(n);
                    writeProgress(t);
                }
                if (n % 1000 == 3) writeStderr("message\n");
            }
        });
        const std::string whole = standardErrorOf([&] {
            for (long long n = c.start; n <= c.start + c.count; ++n) {
                const std::string t = text(n);
                writeProgress(t);
                if (n % 1000 == 3) writeStderr("message\n");
            }
        });
        EXPECT_EQ(refused, c.endsBeforeCount);
        EXPECT_TRUE(counted == whole) << counted.size() << " bytes against " << whole.size();
    }
}

// Returns the bytes a new file holds after a stream on it put the faulty lines, each either part by
// part or as one text, with a mark written to the file directly after each line.
std::string markedParts(const std::vector<std::vector<std::string>>& lines, std::size_t fill, bool whole) {
    char tmpl[] = "/tmp/kanvet-writer-XXXXXX";
    int fd = mkstemp(tmpl);
    EXPECT_GE(fd, 0);
    auto s = std::make_unique<OutputStream>();
    setUpOutput(*s, fd, "t");
    const std::string before(fill, 'x');
    putBytes(*s, before);
    for (int round = 0; round < 400; ++round) {
        for (const std::vector<std::string>& parts : lines) {
            std::string joined;
            for (const std::string& part : parts) {
                if (!whole) putBytes(*s, part);
                joined += part;
            }
            if (whole) putBytes(*s, joined);
            EXPECT_EQ(::write(fd, "|", 1), 1);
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

TEST(PutBytes, OfTheWholeWritesWhatOfItsPartsWrites) {
    // A faulty line's text, annotations, explanations and line end, given to the writer one by one or
    // joined, with every place of the buffer's end among the first lines.
    const std::vector<std::vector<std::string>> lines = {
        {"\x82\xa0\x82\xa2\tabc", "\t; E1", "\t; E2", "\n; D1  one", "\n; D2  two", "\n"},
        {"", "\t; E1", "\n"},
        {std::string(300, 'w'), "\t; E3", "\n; D3  three", "\n"},
        {"\x82", "\t; E1", "\n"},
    };
    const std::size_t size = sizeof OutputStream::buffer;
    for (std::size_t fill = size - 400; fill < size; fill += 3) {
        SCOPED_TRACE("fill " + std::to_string(fill));
        EXPECT_TRUE(markedParts(lines, fill, true) == markedParts(lines, fill, false));
    }
}

}  // namespace
}  // namespace kanvet
