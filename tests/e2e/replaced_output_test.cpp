// End-to-end tests of --output=FILE: FILE replaced whole at exit 0 and 2, left byte for byte as it
// was after exit 1, an interrupt, SIGTERM and SIGKILL; its mode kept, a symbolic link followed, a
// directory that cannot take the new file, FILE read as an input of the same run, several outputs.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace {


RunOptions in(const TempDir& dir) {
    RunOptions o;
    o.cwd = dir.path();
    o.stdinDevNull = true;
    o.timeLimitMs = 60000;
    o.env = {"LC_ALL=C"};
    return o;
}

// Returns the names in dir.
std::set<std::string> entries(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

const std::string kGood = crlf(sj(u8"かんじ\t漢字:名詞\n"));
const std::string kBad = crlf(sj(u8"あいう\tあいえ:名詞\n"));
const std::string kOld = "the import file as it was\r\n";

TEST(ReplacedOutput, ANormalEndReplacesTheFileWhole) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {
        {"exit 0", {"-Q", "--format=clean", "--output=out.dic", "d.dic"}, 0},
        {"exit 2 under --exit-code", {"-Q", "--exit-code", "--format=clean", "--output=out.dic", "d.dic"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("d.dic", kGood + kBad);
        dir.write("out.dic", kOld);
        RunResult r = runKanvet(c.args, in(dir));
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(dir.read("out.dic"), kGood);
        // A second run gives the same file, not one twice as long.
        runKanvet(c.args, in(dir));
        EXPECT_EQ(dir.read("out.dic"), kGood);
        EXPECT_EQ(entries(dir), (std::set<std::string>{"d.dic", "out.dic"}));
    }
}

TEST(ReplacedOutput, AFailedRunLeavesTheFileAsItWas) {
    TempDir dir;
    dir.write("d.dic", kGood);
    dir.write("out.dic", kOld);
    RunResult r = runKanvet({"-Q", "--format=clean", "--output=out.dic", "d.dic", "missing.dic"}, in(dir));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, u8s(u8"ファイルがオープン出来ません！ : missing.dic\n"));
    EXPECT_EQ(dir.read("out.dic"), kOld);
    EXPECT_EQ(entries(dir), (std::set<std::string>{"d.dic", "out.dic"}));
    // A usage error after an input was checked ends with 1 too.
    r = runKanvet({"-Q", "--output=out.dic", "d.dic", "-o"}, in(dir));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(dir.read("out.dic"), kOld);
    EXPECT_EQ(entries(dir), (std::set<std::string>{"d.dic", "out.dic"}));
}

TEST(ReplacedOutput, ASignalLeavesTheFileAsItWas) {
    // The second input is a named pipe that nobody writes to: the run waits in its open when the signal comes.
    struct Case {
        const char* name;
        int signal;
        int exitCode;
        bool newFileRemoved;
    };
    const Case cases[] = {
        {"SIGINT", SIGINT, 3, true},
        {"SIGTERM", SIGTERM, 128 + SIGTERM, true},
        {"SIGHUP", SIGHUP, 128 + SIGHUP, true},
        {"SIGKILL", SIGKILL, 128 + SIGKILL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("d.dic", kGood);
        dir.write("out.dic", kOld);
        ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
        RunOptions o = in(dir);
        o.interruptWhenBlockedIn = SYS_openat;  // the open of the named pipe, which nobody writes
        o.interruptSignal = c.signal;
        RunResult r = runKanvet({"-Q", "--format=clean", "--output=out.dic", "d.dic", "fifo"}, o);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(dir.read("out.dic"), kOld);
        std::set<std::string> names = entries(dir);
        if (c.newFileRemoved) {
            EXPECT_EQ(names, (std::set<std::string>{"d.dic", "fifo", "out.dic"}));
        } else {
            // Killed outright, the run may leave its new file behind, never a half-written FILE.
            for (const std::string& n : names) {
                if (n == "d.dic" || n == "fifo" || n == "out.dic") continue;
                EXPECT_EQ(n.rfind("out.dic.kanvet-", 0), 0u) << n;
            }
        }
    }
}

TEST(ReplacedOutput, AFailedRenameIsAWriteFailureAndTheRestAreRemoved) {
    // The run waits for a named pipe; once it reads it, a directory takes FILE's place, so that the
    // new file cannot be renamed over it.
    TempDir dir;
    dir.write("d.dic", kGood);
    dir.write("second.dic", kOld);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::thread writer([&] {
        int fd = open(dir.file("fifo").c_str(), O_WRONLY);
        std::filesystem::create_directory(dir.file("first.dic"));
        if (fd >= 0) close(fd);
    });
    RunResult r = runKanvet(
        {"-Q", "--format=clean", "--output=first.dic", "d.dic", "--output=second.dic", "d.dic", "fifo"}, in(dir));
    writer.join();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, u8s(u8"ファイルに書き込めません！ : first.dic\n"));
    EXPECT_EQ(dir.read("second.dic"), kOld);
    EXPECT_EQ(entries(dir), (std::set<std::string>{"d.dic", "fifo", "first.dic", "second.dic"}));
}

TEST(ReplacedOutput, TheModeOfTheOldFileIsKept) {
    TempDir dir;
    dir.write("d.dic", kGood);
    dir.write("out.dic", kOld);
    chmod(dir.file("out.dic").c_str(), 0604);
    // The umask takes nothing from an existing file's bits; a new file gets 0666 less the umask.
    mode_t old = umask(077);
    RunResult r = runKanvet({"-Q", "--format=clean", "--output=out.dic", "--output=new.dic", "d.dic"}, in(dir));
    RunResult second = runKanvet({"-Q", "--format=clean", "--output=out.dic", "d.dic"}, in(dir));
    umask(old);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(modeOf(dir.file("out.dic")), 0604u);
    EXPECT_EQ(modeOf(dir.file("new.dic")), 0600u);
    EXPECT_EQ(dir.read("out.dic"), kGood);
}

TEST(ReplacedOutput, ASymbolicLinkIsFollowedToItsFile) {
    TempDir dir;
    dir.write("d.dic", kGood);
    std::filesystem::create_directory(dir.file("real"));
    dir.write("real/target.dic", kOld);
    ASSERT_EQ(symlink("real/target.dic", dir.file("link.dic").c_str()), 0);
    ASSERT_EQ(symlink("real/none.dic", dir.file("dangling.dic").c_str()), 0);
    RunResult r = runKanvet({"-Q", "--format=clean", "--output=link.dic", "d.dic", "--output=dangling.dic", "d.dic"},
                            in(dir));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.dic")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dangling.dic")));
    EXPECT_EQ(dir.read("real/target.dic"), kGood);
    EXPECT_EQ(dir.read("real/none.dic"), kGood);
    EXPECT_EQ(entries(dir), (std::set<std::string>{"d.dic", "dangling.dic", "link.dic", "real"}));
}

TEST(ReplacedOutput, AFileThatCannotBeReplacedIsAnOpenFailure) {
    TempDir dir;
    // Another user must be able to reach the files of an unprivileged run.
    chmod(dir.path().c_str(), 0755);
    dir.write("d.dic", kGood);
    std::filesystem::create_directory(dir.file("locked"));
    dir.write("locked/out.dic", kOld);
    chmod(dir.file("locked").c_str(), 0555);
    std::filesystem::create_directory(dir.file("adir"));
    struct Case {
        const char* name;
        const char* file;
        bool asNobody;
    };
    const Case cases[] = {
        {"a directory that takes no new file", "locked/out.dic", true},
        {"a directory as FILE", "adir", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions o = in(dir);
        o.asNobody = c.asNobody;
        RunResult r = runKanvet({"-Q", std::string("--output=") + c.file, "d.dic"}, o);
        if (r.exitCode == kCannotRunAsNobody) GTEST_SKIP() << "the program cannot be run as another user";
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, sj(u8"ファイルがオープン出来ません！ : ") + c.file + "\r\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(dir.read("locked/out.dic"), kOld);
    chmod(dir.file("locked").c_str(), 0755);
    EXPECT_EQ(std::filesystem::directory_iterator(dir.file("locked"))->path().filename(), "out.dic");
}

TEST(ReplacedOutput, TheFileCanBeAnInputOfTheSameRun) {
    TempDir dir;
    dir.write("user.dic", kBad + kGood + kBad);
    RunResult r = runKanvet({"-Q", "--format=clean", "--output=user.dic", "user.dic"}, in(dir));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("user.dic"), kGood);
    // -o still refuses it.
    dir.write("user.dic", kGood);
    r = runKanvet({"-Q", "-o", "user.dic", "user.dic"}, in(dir));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, sj(u8"入力ファイルと出力ファイルが同じです！ : user.dic") + "\r\n");
}

TEST(ReplacedOutput, EveryOutputOfARunHasItsOwnNewFile) {
    TempDir dir;
    dir.write("a.dic", kGood);
    dir.write("b.dic", kBad + kGood + kGood);
    dir.write("one.dic", kOld);
    dir.write("two.dic", kOld);
    dir.write("untouched.dic", kOld);
    // Each input appends to the new file of the output before it; -o switches to appending; FILE
    // given twice: the later wins; an output with no input checked into it leaves its file alone.
    RunResult r = runKanvet({"-Q", "--format=clean", "--output=one.dic", "a.dic", "b.dic", "--output=two.dic", "a.dic",
                             "-o", "appended.dic", "a.dic", "--output=twice.dic", "a.dic", "--output=twice.dic",
                             "b.dic", "--output=untouched.dic"},
                            in(dir));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(dir.read("one.dic"), kGood + kGood + kGood);
    EXPECT_EQ(dir.read("two.dic"), kGood);
    EXPECT_EQ(dir.read("appended.dic"), kGood);
    EXPECT_EQ(dir.read("twice.dic"), kGood + kGood);
    EXPECT_EQ(dir.read("untouched.dic"), kOld);
    EXPECT_EQ(entries(dir), (std::set<std::string>{"a.dic", "appended.dic", "b.dic", "one.dic", "twice.dic", "two.dic",
                                                   "untouched.dic"}));
    // The banner names FILE itself.
    RunOptions o = in(dir);
    r = runKanvet({"--output=one.dic", "a.dic"}, o);
    EXPECT_EQ(r.err.substr(0, banner("a.dic", "one.dic").size()), banner("a.dic", "one.dic"));
}

}  // namespace
