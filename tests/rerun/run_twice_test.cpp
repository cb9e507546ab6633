// Whole runs of the program made one after another in one process: each must behave as a fresh
// process would. The test binary is linked with --wrap=exit, so the exit that ends a run comes
// back here instead of ending the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <setjmp.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/check_run.h"
#include "driver/input_loop.h"
#include "support/writer.h"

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
    std::string out;
};

// Returns the whole content of the file at path.
std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the program with args in dir, standard output and standard error sent to files; returns its
// exit code and everything it wrote to both.
RunResult runInProcess(const std::string& dir, std::vector<std::string> args) {
    std::string errPath = dir + "/stderr.txt";
    std::string outPath = dir + "/stdout.txt";
    int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(errFd, 0);
    int savedErr = ::dup(2);
    ::dup2(errFd, 2);
    ::close(errFd);
    int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(outFd, 0);
    int savedOut = ::dup(1);
    ::dup2(outFd, 1);
    ::close(outFd);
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
        // The run ends through the exit path, which comes back here with its exit code.
        kanvet::runKanvet(static_cast<int>(args.size()), argv.data());
    }

    EXPECT_EQ(chdir(cwd), 0);
    ::dup2(savedErr, 2);
    ::close(savedErr);
    ::dup2(savedOut, 1);
    ::close(savedOut);
    return {runExitCode, readWholeFile(errPath), readWholeFile(outPath)};
}

// Runs the real program with args in dir as a fresh process, under the environment of this one;
// returns its exit code and everything it wrote.
RunResult runFresh(const std::string& dir, const std::vector<std::string>& args) {
    std::string errPath = dir + "/stderr.txt";
    std::string outPath = dir + "/stdout.txt";
    pid_t pid = fork();
    if (pid == 0) {
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(KANVET_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(KANVET_BINARY, argv.data());
        _exit(127);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readWholeFile(errPath), readWholeFile(outPath)};
}

// Makes the locale name usable by setlocale: at once when the system has it, else compiled from the
// system's locale sources into dir and found through LOCPATH. Returns false when neither works.
bool provideLocale(const std::string& dir, const char* name, const char* source, const char* charmap) {
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    bool ok = std::setlocale(LC_CTYPE, name) != nullptr;
    if (!ok) {
        const std::string command =
            std::string("localedef -i ") + source + " -f " + charmap + " " + dir + "/" + name + " >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            setenv("LOCPATH", dir.c_str(), 1);
            ok = std::setlocale(LC_CTYPE, name) != nullptr;
            if (!ok) unsetenv("LOCPATH");
        }
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return ok;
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

// A run under one locale followed by a run under another in the same process: the second writes
// what a fresh process under that locale writes. The locale's character set is asked again, so the
// gnu lines come out in EUC-JP, not in the UTF-8 of the first run.
TEST(RunTwice, TheSecondRunUnderAnotherLocaleWritesWhatAFreshProcessWrites) {
    char tmpl[] = "/tmp/kanvet-rerun-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const char* savedLcAll = std::getenv("LC_ALL");
    const std::string lcAll = savedLcAll != nullptr ? savedLcAll : "";
    if (!provideLocale(dir, "ja_JP.eucjp", "ja_JP", "EUC-JP")) {
        ::rmdir(dir.c_str());
        GTEST_SKIP() << "no ja_JP.eucjp locale, and localedef could not make one";
    }
    {
        std::ofstream dict(dir + "/dictionary.txt", std::ios::binary);
        // あい	愛	名詞, then あ	愛愛	名詞: both lines are reported.
        dict << "\x82\xa0\x82\xa2\t\x88\xa4\t\x96\xbc\x8e\x8c\r\n"
             << "\x82\xa0\t\x88\xa4\x88\xa4\t\x96\xbc\x8e\x8c\r\n";
    }
    const std::vector<std::string> args = {"-Q", "--format=gnu", "dictionary.txt"};
    setenv("LC_ALL", "C.UTF-8", 1);
    RunResult first = runInProcess(dir, args);
    setenv("LC_ALL", "ja_JP.eucjp", 1);
    RunResult second = runInProcess(dir, args);
    RunResult fresh = runFresh(dir, args);
    if (savedLcAll != nullptr)
        setenv("LC_ALL", lcAll.c_str(), 1);
    else
        unsetenv("LC_ALL");
    unsetenv("LOCPATH");

    ASSERT_NE(fresh.out, "");
    EXPECT_NE(fresh.out, first.out) << "the two locales write the report differently";
    EXPECT_EQ(second.exitCode, fresh.exitCode);
    EXPECT_EQ(second.out, fresh.out);
    EXPECT_EQ(second.err, fresh.err);

    for (const char* name : {"dictionary.txt", "stderr.txt", "stdout.txt"}) std::remove((dir + "/" + name).c_str());
    std::system(("rm -rf " + dir + "/ja_JP.eucjp").c_str());
    ::rmdir(dir.c_str());
}

}  // namespace

// The entries of one run are not those of the next: the second run of the same dictionary under
// --duplicates finds the repeats the first found, and its first line is no repeat of the first run's.
TEST(RunTwice, EntriesStartAfreshInEveryRun) {
    char tmpl[] = "/tmp/kanvet-rerun-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    {
        std::ofstream dict(dir + "/dictionary.txt", std::ios::binary);
        // あい	愛:名詞, then かき	柿:名詞 twice.
        dict << "\x82\xa0\x82\xa2\t\x88\xa4:\x96\xbc\x8e\x8c\r\n"
                "\x82\xa9\x82\xab\t\x8a`:\x96\xbc\x8e\x8c\r\n"
                "\x82\xa9\x82\xab\t\x8a`:\x96\xbc\x8e\x8c\r\n";
    }
    const std::vector<std::string> args = {"--duplicates", "--format=gnu", "dictionary.txt"};
    RunResult first = runInProcess(dir, args);
    RunResult second = runInProcess(dir, args);
    RunResult fresh = runFresh(dir, args);
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_NE(first.out.find("dictionary.txt:3: "), std::string::npos) << first.out;
    EXPECT_EQ(first.out, fresh.out);
    EXPECT_EQ(second.out, fresh.out);
    EXPECT_EQ(second.exitCode, fresh.exitCode);
    for (const char* name : {"dictionary.txt", "stderr.txt", "stdout.txt"}) std::remove((dir + "/" + name).c_str());
    ::rmdir(dir.c_str());
}

namespace {

// Runs the program in-process with args in dir, standard output and standard error both on one file
// opened once (as "> file 2>&1" makes them, so that the file shows the order of every write of the
// two), standard input from stdinPath when it is set; returns the exit code and that file.
RunResult runSharingOneFile(const std::string& dir, std::vector<std::string> args, const std::string& stdinPath) {
    const std::string path = dir + "/both.txt";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    int savedIn = ::dup(0), savedOut = ::dup(1), savedErr = ::dup(2);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::close(fd);
    if (!stdinPath.empty()) {
        int in = ::open(stdinPath.c_str(), O_RDONLY);
        EXPECT_GE(in, 0);
        ::dup2(in, 0);
        ::close(in);
    }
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
        kanvet::runKanvet(static_cast<int>(args.size()), argv.data());
    }
    EXPECT_EQ(chdir(cwd), 0);
    ::dup2(savedIn, 0);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    for (int saved : {savedIn, savedOut, savedErr}) ::close(saved);
    return {runExitCode, readWholeFile(path), ""};
}

// Returns the offset of the first byte where a and b differ (the shorter's length when one begins the other).
std::size_t firstDifference(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

// Returns a dictionary of about bytes bytes made from the seed: lines that pass (most of them, with
// CR LF), quoted ones, faulty ones, lines ending in LF alone, comments, empty lines, a CR or a zero
// byte inside a line, lines of 64 bytes and more, lines around the read limit and far beyond it, a
// lead byte before the line end; sometimes a 0x1A with bytes after it, or a last line without its
// line feed.
std::string randomDictionary(unsigned seed, std::size_t bytes) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto hiragana = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += std::string{'\x82', static_cast<char>(0x9F + pick(80))};
        return s;
    };
    auto kanji = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += std::string{static_cast<char>(0x88 + pick(8)), static_cast<char>(0x9F + pick(90))};
        return s;
    };
    const std::string noun = "\x96\xbc\x8e\x8c";  // 名詞
    std::string text;
    while (text.size() < bytes) {
        const int kind = pick(100);
        const std::string reading = hiragana(1 + pick(kind < 10 ? 30 : 6));
        if (kind < 62) {
            text += reading + "\t" + kanji(1 + pick(4)) + ":" + noun + "\r\n";
        } else if (kind < 70) {
            text += reading + "\t\"" + kanji(1 + pick(3)) + "\":" + noun + "\r\n";
        } else if (kind < 76) {
            text += "abc\t" + kanji(2) + ":" + noun + "\r\n";
        } else if (kind < 81) {
            text += reading + "\t" + kanji(2) + ":" + noun + "\n";
        } else if (kind < 84) {
            text += ";" + kanji(pick(5)) + "\r\n";
        } else if (kind < 86) {
            text += pick(2) == 0 ? "\r\n" : "\n";
        } else if (kind < 88) {
            text += reading + "\r" + reading + "\t" + kanji(2) + ":" + noun + "\r\n";
        } else if (kind < 89) {
            text += reading + std::string(1, '\0') + "\t" + kanji(2) + ":" + noun + "\r\n";
        } else if (kind < 90) {
            // Around the read limit (2048 bytes with the line end), or far beyond it.
            const std::size_t length = pick(3) == 0 ? 3000 + static_cast<std::size_t>(pick(5000))
                                                    : 2040 + static_cast<std::size_t>(pick(12));
            text += ";" + std::string(length - 1, 'x') + (pick(2) == 0 ? "\r\n" : "\n");
        } else if (kind < 91) {
            text += reading + "\t" + kanji(1) + "\x82\r\n";
        } else {
            text += reading + "\t" + kanji(1 + pick(3)) + ":\x92n\x96\xbc\r\n";  // 地名
        }
    }
    if (pick(4) == 0) text += "\x1a" + kanji(3) + "\r\n";
    if (pick(3) == 0) text += hiragana(3);
    return text;
}

}  // namespace

// The batched routes (a run of unchanged lines copied from the read buffer at once, the progress
// texts kept as a count, the percentage asked for only when the bytes read leave its span) write what the line-by-line route writes, byte for byte and in the same
// order of writes to standard output, standard error and the output file, on dictionaries built to
// meet every edge: runs crossing the read buffer's and the writers' buffer ends, lines the batched
// routes do not take between them, progress texts crossing a flush, two inputs, standard input.
TEST(BatchedWrites, WriteWhatTheLineByLineRouteWrites) {
    char tmpl[] = "/tmp/kanvet-batch-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    setenv("SOURCE_DATE_EPOCH", "1685801109", 1);
    struct Case {
        std::vector<std::string> args;
        bool fromStdin;
    };
    const Case cases[] = {
        {{"--no-config", "d.txt"}, false},
        {{"--no-config", "-A", "d.txt"}, false},
        {{"--no-config", "-A", "-M", "d.txt"}, false},
        {{"--no-config", "-Q", "-A", "-M", "d.txt"}, false},
        {{"--no-config", "-A", "-o", "report.txt", "d.txt", "d.txt"}, false},
        {{"--no-config", "-Q", "--format=clean", "d.txt"}, false},
        {{"--no-config", "--format=clean", "-o", "report.txt", "d.txt"}, false},
        {{"--no-config", "-A", "--duplicates", "d.txt"}, false},
        {{"--no-config", "-A", "-q", "d.txt"}, false},
        {{"--no-config", "-q", "-o", "report.txt", "d.txt", "d.txt"}, false},
        {{"--no-config", "-q", "--encoding=utf-8", "d.txt"}, false},
        {{"--no-config", "-A", "-M"}, true},
    };
    for (unsigned seed = 1; seed <= 4; ++seed) {
        {
            std::ofstream dict(dir + "/d.txt", std::ios::binary);
            dict << randomDictionary(seed, seed == 1 ? 20000 : 150000 + 50000 * seed);
        }
        for (const Case& c : cases) {
            std::string shown;
            for (const std::string& a : c.args) shown += " " + a;
            SCOPED_TRACE("seed " + std::to_string(seed) + ":" + shown + (c.fromStdin ? " < d.txt" : ""));
            const std::string in = c.fromStdin ? dir + "/d.txt" : "";
            // An output file that a killed run left inside a line: the first write mends its end.
            auto tornReport = [&] {
                std::ofstream report(dir + "/report.txt", std::ios::binary | std::ios::trunc);
                report << "torn";
            };
            tornReport();
            kanvet::setBatchedWrites(false);
            kanvet::choosePercentSpans(false);
            const RunResult byLine = runSharingOneFile(dir, c.args, in);
            const std::string reportByLine = readWholeFile(dir + "/report.txt");
            tornReport();
            kanvet::setBatchedWrites(true);
            kanvet::choosePercentSpans(true);
            const RunResult batched = runSharingOneFile(dir, c.args, in);
            const std::string reportBatched = readWholeFile(dir + "/report.txt");
            EXPECT_EQ(batched.exitCode, byLine.exitCode);
            EXPECT_GT(byLine.err.size() + reportByLine.size(), 1000u);
            // Compared whole, not printed: the files are large.
            EXPECT_TRUE(batched.err == byLine.err) << batched.err.size() << " bytes against " << byLine.err.size()
                                                   << ", first difference at " << firstDifference(batched.err, byLine.err);
            EXPECT_TRUE(reportBatched == reportByLine) << "the report file differs at "
                                                       << firstDifference(reportBatched, reportByLine);
        }
    }
    unsetenv("SOURCE_DATE_EPOCH");
    for (const char* name : {"d.txt", "both.txt", "report.txt"}) std::remove((dir + "/" + name).c_str());
    ::rmdir(dir.c_str());
}
