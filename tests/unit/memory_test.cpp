// Checked allocation and the text helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "driver/check_run.h"
#include "support/memory.h"
#include "support/streams.h"

using namespace kanvet;

namespace {

// Copies the text before releasing the buffer, so a helper's result can be compared in one
// expression and still be freed. The pointer must be non-null and end in a zero byte, because
// std::string reads it before freeIfSet runs.
std::string take(char* p) {
    std::string s(p);
    freeIfSet(p);
    return s;
}

TEST(Memory, StripExtensionCutsOnlyShortExtensionsAfterTheLastSlash) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"prog.exe", "prog"},
        {"prog", "prog"},
        {"prog.", "prog"},
        {"prog.long", "prog.long"},
        {"dir.d/prog", "dir.d/prog"},
        {"dir.d/prog.exe", "dir.d/prog"},
        {".cfg", ""},
        {"/usr/bin/kanvet", "/usr/bin/kanvet"},
        {"a\\b.c", "a\\b"},
        {"a.b\\c", "a"},  // the backslash is an ordinary byte
        {"x.tar.gz", "x.tar"},
    };
    for (const Case& c : cases) EXPECT_EQ(take(stripExtension(c.path)), c.expected) << c.path;
}

TEST(Memory, CopiesAndConcatenation) {
    EXPECT_EQ(take(dupString("")), "");
    EXPECT_EQ(take(dupString("abc")), "abc");
    EXPECT_EQ(take(dupStringN("abcdef", 3)), "abc");
    // The count is an upper limit: the copy ends at the terminator, after 3 of the 10 bytes.
    EXPECT_EQ(take(dupStringN("abc", 10)), "abc");
    EXPECT_EQ(take(dupStringN("abc", 0)), "");
    EXPECT_EQ(take(concatStrings("", "")), "");
    EXPECT_EQ(take(concatStrings("ab", "cd")), "abcd");
    EXPECT_EQ(take(dupString("\x8a\xbf\x8e\x9a")), "\x8a\xbf\x8e\x9a");
    char* grown = static_cast<char*>(checkedMalloc(100));
    std::strcpy(grown, "xy");
    // Only the returned pointer is released, so grown must not be used after this call.
    EXPECT_EQ(take(shrinkString(grown)), "xy");
}

TEST(Memory, CallocIsZeroFilledAndNullReleasesAreIgnored) {
    auto* p = static_cast<unsigned char*>(checkedCalloc(4096));
    // ASSERT_EQ leaves the test at the first nonzero byte, which avoids thousands of repeated
    // failures.
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(p[i], 0) << i;
    freeIfSet(p);
    auto* q = static_cast<unsigned char*>(checkedTableCalloc(47592));
    for (int i = 0; i < 47592; ++i) ASSERT_EQ(q[i], 0) << i;
    freeIfSet(q);
    freeIfSet(nullptr);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(KANVET_FAULT_INJECTION)
TEST(MemoryDeathTest, ExhaustionEndsWithTwoLinesAndExitCodeOne) {
    resetProcessState();  // the exit path writes the message through the streams set up here
    // With a 64-bit size_t this is 2^62 - 1 bytes, more than an address space can hold, so the
    // request must fail.
    const std::size_t huge = SIZE_MAX / 4;
    const std::string size = std::to_string(huge);
    // メモリー不足！: <system text>, then the request.
    EXPECT_EXIT(checkedMalloc(huge), testing::ExitedWithCode(1),
                "^\x83\x81\x83\x82\x83\x8a\x81\\[\x95s\x91\xab\x81I: .*\r\n     malloc\\(" + size + "\\)\r\n$");
    // Without a leading ^ the pattern checks just the end of the error output, the line that names
    // the request.
    EXPECT_EXIT(checkedCalloc(huge), testing::ExitedWithCode(1), "     calloc\\(1," + size + "\\)\r\n$");
    EXPECT_EXIT(checkedTableCalloc(huge), testing::ExitedWithCode(1), "     farcalloc\\(1," + size + "\\)\r\n$");
    EXPECT_EXIT(checkedTableMalloc(huge), testing::ExitedWithCode(1), "     famcalloc\\(" + size + "\\)\r\n$");
    EXPECT_EXIT(checkedRealloc(nullptr, huge), testing::ExitedWithCode(1), "     realloc\\(" + size + "\\)\r\n$");
}
#endif

TEST(FileNames, BaseNameAndWithExtension) {
    EXPECT_EQ(take(baseName("kanvet.cfg")), "kanvet.cfg");
    EXPECT_EQ(take(baseName("/usr/local/bin/kanvet.cfg")), "kanvet.cfg");
    EXPECT_EQ(take(baseName("dir/")), "");
    EXPECT_EQ(take(baseName("C:\\TOOLS\\PROG.cfg")), "C:\\TOOLS\\PROG.cfg");
    EXPECT_EQ(take(withExtension("/opt/kanvet", "cfg")), "/opt/kanvet.cfg");
    EXPECT_EQ(take(withExtension("prog", "")), "prog");
    // Four characters are too many for an extension here, so the name comes back without a dot or
    // suffix.
    EXPECT_EQ(take(withExtension("prog", "conf")), "prog");
    EXPECT_EQ(take(withExtension("prog", "c")), "prog.c");
}

}  // namespace
