// How much of a buffer one write may take: whole lines only, and never past a file-size limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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
        // When true, an unfinished tail is held back, unless the buffer has no line end at all:
        // "abcdef" still goes whole, as 6.
        bool lineEndsOnly;
        // Short room cuts back to a line end even when lineEndsOnly is false: 7 of 8 bytes gives
        // 4, and 3 gives 0. In the last row line ends alone would allow 12, but room 9 falls
        // inside "ef", leaving 8.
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
    // EXPECT_EQ doesn't stop the loop, so one run reports each failing row, identified by its
    // streamed name.
    for (const Case& c : cases)
        EXPECT_EQ(writableLength(c.bytes.data(), c.bytes.size(), c.lineEndsOnly, c.room), c.expected) << c.name;
}

}  // namespace
}  // namespace kanvet
