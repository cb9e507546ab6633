// Whole runs of the program made one after another in one process: each must behave as a fresh
// process would. The test binary is linked with --wrap=exit, so the exit that ends a run comes
// back here instead of ending the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <setjmp.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/check_run.h"

extern "C" [[noreturn]] void __real_exit(int code);

namespace {

jmp_buf runEnded;
bool inRun = false;
int runExitCode = -1;

}  // namespace

extern "C" [[noreturn]] void __wrap_exit(int code) {
    if (inRun) {
        inRun = false;
        runExitCode = code;
        longjmp(runEnded, 1);
    }
    __real_exit(code);
}

namespace {

struct RunResult {
    int exitCode;
    std::string err;
};

// Returns the whole content of the file at path.
std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the program with args in dir, standard error sent to a file; returns its exit code and
// everything it wrote to standard error.
RunResult runInProcess(const std::string& dir, std::vector<std::string> args) {
    std::string errPath = dir + "/stderr.txt";
    int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(errFd, 0);
    int savedErr = ::dup(2);
    ::dup2(errFd, 2);
    ::close(errFd);
    char cwd[4096];
    EXPECT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(chdir(dir.c_str()), 0);

    args.insert(args.begin(), "kanvet");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    runExitCode = -1;
    if (setjmp(runEnded) == 0) {
        inRun = true;
        int code = kanvet::runKanvet(static_cast<int>(args.size()), argv.data());
        inRun = false;
        runExitCode = code;
    }

    EXPECT_EQ(chdir(cwd), 0);
    ::dup2(savedErr, 2);
    ::close(savedErr);
    return {runExitCode, readWholeFile(errPath)};
}

// Returns the name of the configuration file the program looks for in its current directory (it
// is named after the program file, the target of /proc/self/exe).
std::string configurationName() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string path = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "kanvet";
    std::string base = path.substr(path.find_last_of('/') + 1);
    return base.substr(0, base.find('.')) + ".cfg";
}

// "ファイルに書き込めません！ : /dev/full"
const std::string kWriteFailure =
    "\x83t\x83@\x83"
    "C\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81I : /dev/full";

// The same run made twice in one process ends the same way and writes the same bytes to standard
// error both times: the exit guards, the write failure, the progress texts and the last percentages
// shown start afresh.
TEST(RunTwice, TheSecondRunEndsAsTheFirstDid) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool withConfiguration;  // one line: its load shows 100 at once
        int exitCode;
        std::string errHolds;  // a text the first run's standard error holds
    };
    const Case cases[] = {
        {"write failure", {"-A", "-o", "/dev/full", "dictionary.txt"}, false, 1, kWriteFailure},
        // "コンフィグファイル（", the head of the configuration progress
        {"percent progress",
         {"-q", "-o", "report.txt", "dictionary.txt"},
         true,
         0,
         "\x83\x52\x83\x93\x83\x74\x83\x42\x83\x4f\x83\x74\x83\x40\x83\x43\x83\x8b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char tmpl[] = "/tmp/kanvet-rerun-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        std::string dir = tmpl;
        {
            std::ofstream dict(dir + "/dictionary.txt", std::ios::binary);
            // あい	愛	名詞 (reading, notation, part of speech), 30,000 times.
            for (int i = 0; i < 30000; ++i) dict << "\x82\xa0\x82\xa2\t\x88\xa4\t\x96\xbc\x8e\x8c\r\n";
        }
        if (c.withConfiguration) {
            std::ofstream cfg(dir + "/" + configurationName(), std::ios::binary);
            cfg << ";ab\r\n";
        }
        RunResult first = runInProcess(dir, c.args);
        RunResult second = runInProcess(dir, c.args);

        EXPECT_EQ(first.exitCode, c.exitCode);
        EXPECT_NE(first.err.find(c.errHolds), std::string::npos);
        EXPECT_EQ(second.exitCode, first.exitCode);
        // The progress on standard error shows how far each run got; compared whole, not printed.
        EXPECT_TRUE(second.err == first.err)
            << "standard error: " << first.err.size() << " bytes, then " << second.err.size() << " bytes";
        if (c.exitCode == 1) {
            EXPECT_EQ(first.err.find("30000"), std::string::npos) << "stops at the failure";
        }

        for (const char* name : {"dictionary.txt", "stderr.txt", "report.txt"}) std::remove((dir + "/" + name).c_str());
        std::remove((dir + "/" + configurationName()).c_str());
        ::rmdir(dir.c_str());
    }
}

}  // namespace
