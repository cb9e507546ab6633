// Fault injection: every allocation and every write of small runs is made to fail in turn; each time
// the program must report it, end with exit code 1, and keep everything it wrote before.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

// Sets an environment variable for as long as the object lives; the program inherits it.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
    ~ScopedEnv() { unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
};

struct Counts {
    long allocations = -1;
    long writes = -1;
};

// Returns the counts of the "KANVET_COUNT ..." line at the end of err and cuts that line off.
Counts takeCounts(std::string& err) {
    static const std::regex line("KANVET_COUNT allocations=([0-9]+) writes=([0-9]+)\r\n$");
    std::smatch m;
    Counts c;
    if (std::regex_search(err, m, line)) {
        c.allocations = std::stol(m[1].str());
        c.writes = std::stol(m[2].str());
        err.erase(static_cast<std::size_t>(m.position(0)));
    }
    return c;
}

// Returns success when got is a prefix of the reference report. Dates of header lines may differ;
// a header line cut off in the middle counts as a prefix of its line.
::testing::AssertionResult isPrefixOfReport(const std::string& got, const std::string& reference) {
    std::string ref = maskDates(reference);
    std::size_t lastLf = got.rfind('\n');
    std::string whole = lastLf == std::string::npos ? std::string() : got.substr(0, lastLf + 1);
    std::string tail = got.substr(whole.size());
    std::string masked = maskDates(whole);
    if (ref.compare(0, masked.size(), masked) != 0)
        return ::testing::AssertionFailure() << "not a prefix of the reference:\n" << showSjis(got);
    std::string refTail = ref.substr(masked.size());
    if (refTail.compare(0, tail.size(), tail) == 0 || tail.rfind(";[ ", 0) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "its last line is not a prefix of the reference's:\n" << showSjis(tail);
}

// Returns success when err is a prefix of the reference's standard error followed by exactly one
// message that matches tail.
::testing::AssertionResult endsWithMessage(const std::string& err, const std::string& reference,
                                           const std::regex& tail) {
    std::smatch m;
    if (!std::regex_search(err, m, tail))
        return ::testing::AssertionFailure() << "no closing message on standard error:\n" << showSjis(err);
    std::string before = err.substr(0, static_cast<std::size_t>(m.position(0)));
    if (reference.compare(0, before.size(), before) != 0)
        return ::testing::AssertionFailure() << "standard error before the message differs:\n" << showSjis(err);
    return ::testing::AssertionSuccess();
}

// Returns text with every regex special character escaped.
std::string literal(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

const std::string kConfig =
    crlf(sj(u8"; 設定\n"
            "[Kanvet.Cfg]\n"
            "[漢字変換]\n"
            "え\tゑ\n"
            "[特殊漢字]\n"
            "ヶ\n"
            "[読み飛ばし]\n"
            "・\n"
            "[特殊平仮名]\n"
            "ゝ\n"
            "[非変換]\n"
            "なにか\n"
            "[読み替え]\n"
            "にち\t日\n"
            "よう\t曜\n"
            "がっこう\t学校\n"
            "\t・\n"
            "こわれた行\n"));

const std::string kDictionary =
    crlf(sj(u8"かんじ\t漢字:名詞\n"
            "にちよう\t日曜:名詞\n"
            "ひき/だし\t引き/出し:名詞\n"
            "あい|かぎ\t愛:名詞|鍵:名詞|\n"
            ";コメント\n"
            "ふせい\n"
            "あいう\tあいえ:名詞\n"
            "さんかげつ\t三ヶ月:名詞\n"
            "じょんすみす\tじょん・すみす:人名\n"
            "えい\tゑい:名詞\n"
            "がっこう\t\"学校\":名詞\n"
            "ながい\t長\"\"い:名詞\n"));

// Returns a dictionary large enough that its report needs several writes.
std::string bigDictionary() {
    std::string one = crlf(sj(u8"あいう\tあいえ:名詞\nかんじ\t漢字:名詞\nふせい\n"));
    std::string out;
    while (out.size() < 200000) out += one;
    return out;
}

struct Scenario {
    const char* name;
    std::vector<std::string> args;
    const char* report;  // the output file, or nullptr when the report goes to standard output
    bool walkAllocations;
};

const Scenario kScenarios[] = {
    {"report to a file, every list and substitution",
     {"-Y", "-L", "-G", "-P", "-A", "-M", "-o", "report.txt", "dict.txt"},
     "report.txt",
     true},
    {"report and debug lines on standard output", {"-D", "-Y", "-A", "dict.txt"}, nullptr, true},
    {"two inputs, timing on standard output",
     {"-q", "-o", "report.txt", "dict.txt", "-T", "-K", "dict.txt"},
     "report.txt",
     true},
    {"a report of many writes", {"-A", "-M", "-o", "report.txt", "big.txt"}, "report.txt", false},
    {"debug lines and a report, many writes to both", {"-D", "-o", "report.txt", "big.txt"}, "report.txt", false},
};

class FaultInjection : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_.write("kanvet.cfg", kConfig);
        dir_.write("dict.txt", kDictionary);
        dir_.write("big.txt", bigDictionary());
    }

    // Runs a scenario with a fresh output file; returns what it wrote, the report in out.
    RunResult run(const Scenario& s) {
        if (s.report != nullptr) std::remove(dir_.file(s.report).c_str());
        RunOptions o;
        o.cwd = dir_.path();
        o.stdinDevNull = true;
        RunResult r = runKanvet(s.args, o);
        if (s.report != nullptr) r.out = dir_.read(s.report);
        return r;
    }

    // Returns the reference run of s and the counts of its allocations and writes.
    RunResult reference(const Scenario& s, Counts& counts) {
        RunResult ref = run(s);
        EXPECT_EQ(ref.exitCode, 0) << showSjis(ref.err);
        ScopedEnv count("KANVET_COUNT", "1");
        RunResult counted = run(s);
        counts = takeCounts(counted.err);
        EXPECT_GT(counts.allocations, 0) << "the program was not built with KANVET_FAULT_INJECTION";
        EXPECT_GT(counts.writes, 0);
        EXPECT_EQ(counted.err, ref.err);
        std::cout << "[ counts   ] " << s.name << ": allocations=" << counts.allocations << " writes=" << counts.writes
                  << "\n";
        return ref;
    }

    // Makes each of the first `count` operations of s fail in turn through the variable `failVar`:
    // each run ends with exit code 1 and `message` after what the reference run wrote to standard
    // error, and its report is a whole-line prefix of the reference report. Stops after five
    // failing runs.
    void walkFailures(const Scenario& s, const RunResult& ref, const char* failVar, long count,
                      const std::regex& message) {
        int failures = 0;
        for (long n = 1; n <= count && failures < 5; ++n) {
            SCOPED_TRACE(std::string(failVar) + " " + std::to_string(n));
            ScopedEnv fail(failVar, std::to_string(n));
            RunResult r = run(s);
            bool ok = r.exitCode == 1;
            EXPECT_EQ(r.exitCode, 1);
            auto m = endsWithMessage(r.err, ref.err, message);
            EXPECT_TRUE(m);
            auto p = isPrefixOfReport(r.out, ref.out);
            EXPECT_TRUE(p);
            if (!ok || !m || !p) ++failures;
        }
    }

    TempDir dir_;
};

TEST_F(FaultInjection, EveryAllocationFailureEndsWithTheOutOfMemoryMessage) {
    const std::regex message(literal(sj(u8"メモリー不足！") + ": " + std::strerror(ENOMEM)) +
                             "\r\n     (calloc\\(1,[0-9]+\\)|malloc\\([0-9]+\\)|realloc\\([0-9]+\\)|"
                             "farcalloc\\(1,[0-9]+\\)|famcalloc\\([0-9]+\\))\r\n$");
    for (const Scenario& s : kScenarios) {
        if (!s.walkAllocations) continue;
        SCOPED_TRACE(s.name);
        Counts counts;
        RunResult ref = reference(s, counts);
        walkFailures(s, ref, "KANVET_FAIL_ALLOC", counts.allocations, message);
    }
}

TEST_F(FaultInjection, EveryWriteFailureEndsWithTheWriteMessageAndExitCodeOne) {
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.name);
        Counts counts;
        RunResult ref = reference(s, counts);
        // Either the report's stream or standard output (debug and timing lines) may fail.
        std::string names = literal(sj(u8"<標準出力>"));
        if (s.report != nullptr) names += "|" + literal(s.report);
        const std::regex message(literal(sj(u8"ファイルに書き込めません！")) + " : (" + names + ")\r\n$");
        walkFailures(s, ref, "KANVET_FAIL_WRITE", counts.writes, message);
    }
}

// A write that fails only when the output is closed at the end still ends the run with code 1.
TEST_F(FaultInjection, TheLastWriteOfARunFailsToo) {
    const Scenario& s = kScenarios[0];
    Counts counts;
    RunResult ref = reference(s, counts);
    ScopedEnv fail("KANVET_FAIL_WRITE", std::to_string(counts.writes));
    RunResult r = run(s);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(endsWithMessage(r.err, ref.err,
                                std::regex(literal(sj(u8"ファイルに書き込めません！") + " : report.txt\r\n") + "$")));
}

}  // namespace
