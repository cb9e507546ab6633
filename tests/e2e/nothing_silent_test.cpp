// End-to-end tests of the warnings that say what a check did not see: a 0x1A with bytes after it, a
// line cut at a zero byte, options after the last input, an input or a configuration file that looks
// like the other encoding; code 9's detail; and a UTF-8 line whose first read held a character back.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace {


RunOptions in(const TempDir& dir) {
    RunOptions o;
    o.cwd = dir.path();
    o.stdinDevNull = true;
    o.env = {"LC_ALL=C"};
    return o;
}

// Runs kanvet on d.dic holding bytes, with args before the name.
RunResult runOn(const TempDir& dir, const std::string& bytes, std::vector<std::string> args) {
    dir.write("d.dic", bytes);
    args.push_back("d.dic");
    return runKanvet(args, in(dir));
}

const std::string kGood = crlf(sj(u8"かんじ\t漢字:名詞\n"));
const std::string kBad = crlf(sj(u8"あいう\tあいえ:名詞\n"));
const std::string kStdinName = u8s(u8"<標準入力>");

std::string markWarning(const std::string& name, int line) {
    return "kanvet: " + name + ":" + std::to_string(line) +
           ": the input ends at a 0x1A byte; the bytes after it are not checked\n";
}

std::string zeroWarning(const std::string& name, int line) {
    return "kanvet: " + name + ":" + std::to_string(line) +
           ": a zero byte cuts this line; the bytes after it are not checked\n";
}

// ---- 0x1A ----

TEST(NothingSilent, ABytesAfterA0x1AAreNamed) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string err;
    };
    const Case cases[] = {
        {"in the middle of line 3", kGood + kGood + "abc\x1a" + "def\r\n" + kGood, markWarning("d.dic", 3)},
        {"at the start of line 3", kGood + kGood + "\x1a" + kGood, markWarning("d.dic", 3)},
        {"one byte after it", kGood + "\x1a\n", markWarning("d.dic", 2)},
        {"the last byte: the end-of-file mark", kGood + kGood + "\x1a", ""},
        {"two of them at the end", kGood + "\x1a\x1a", markWarning("d.dic", 2)},
        {"no 0x1A", kGood + kGood, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RunResult r = runOn(dir, c.bytes, {"-Q"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, c.err);
        // Under --exit-code the input was not seen whole: faulty.
        r = runOn(dir, c.bytes, {"-Q", "--exit-code"});
        EXPECT_EQ(r.exitCode, c.err.empty() ? 0 : 2);
    }
}

TEST(NothingSilent, The0x1AWarningFollowsTheProgressAndPrecedesTheTimingLine) {
    TempDir dir;
    dir.write("d.dic", kGood + "\x1a" + kGood);
    RunResult r = runKanvet({"--format=gnu", "-T", "d.dic"}, in(dir));
    // No terminal: the tool formats write no progress; the timing line is a message.
    ASSERT_EQ(r.err.rfind(markWarning("d.dic", 2) + u8s(u8"; 検査時間 : "), 0), 0u) << r.err;
    r = runKanvet({"d.dic"}, in(dir));
    EXPECT_EQ(r.err, banner("d.dic", sj(u8"<標準出力>")) + progressLine(1) + "\r\n" + markWarning("d.dic", 2));
}

TEST(NothingSilent, A0x1AOnAPipeIsFollowedByOneMoreRead) {
    TempDir dir;
    RunOptions o = in(dir);
    o.stdinDevNull = false;
    o.stdinData = kGood + "\x1a" + kBad;
    RunResult r = runKanvet({"-Q"}, o);
    EXPECT_EQ(r.err, markWarning(kStdinName, 2));
    o.stdinData = kGood + "\x1a";
    r = runKanvet({"-Q"}, o);
    EXPECT_EQ(r.err, "");
}

TEST(NothingSilent, ATerminalIsNeverReadPastA0x1A) {
    // Standard input is a terminal in raw mode that delivers a line and 0x1A and then nothing: a run
    // that read further would wait for ever.
    TempDir dir;
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    const std::string errPath = dir.file("err");
    emptyHomeDirectory();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(slave, 0);
        int out = open("/dev/null", O_WRONLY);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        close(slave);
        close(master);
        emptyConfigurationPlaces();
        setenv("LC_ALL", "C", 1);
        execl(KANVET_BINARY, "kanvet", "-Q", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(slave);
    const std::string typed = kGood + "\x1a";
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(master);
    EXPECT_TRUE(ended) << "the run waited for more input after the 0x1A";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(dir.read("err"), "");
}

// ---- zero bytes ----

// Returns n lines that each hold a zero byte, as line 1 + i of an input.
std::string zeroLines(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += sj(u8"とり\t鳥:") + std::string(1, '\0') + sj(u8"名詞") + "\r\n";
    return out;
}

TEST(NothingSilent, ALineCutAtAZeroByteIsNamed) {
    std::string ten;
    for (int i = 2; i <= 11; ++i) ten += zeroWarning("d.dic", i);
    struct Case {
        const char* name;
        std::string bytes;
        std::string err;
    };
    const Case cases[] = {
        {"one line", kGood + zeroLines(1) + kGood, zeroWarning("d.dic", 2)},
        {"ten lines", kGood + zeroLines(10), ten},
        {"eleven lines", kGood + zeroLines(11), ten + "kanvet: d.dic: 1 more line holds a zero byte\n"},
        {"twelve lines", kGood + zeroLines(12), ten + "kanvet: d.dic: 2 more lines hold a zero byte\n"},
        {"the zero byte ends the piece", kGood + std::string(1, '\0') + "\r\n", zeroWarning("d.dic", 2)},
        {"the zero byte ends the input", kGood + std::string(1, '\0'), zeroWarning("d.dic", 2)},
        {"a zero byte after a 0x1A is not read", kGood + "\x1a" + zeroLines(1), markWarning("d.dic", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RunResult r = runOn(dir, c.bytes, {"-Q"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, c.err);
        r = runOn(dir, c.bytes, {"-Q", "--exit-code"});
        EXPECT_EQ(r.exitCode, 2);
        // The warning names the lines of a UTF-8 input too.
        std::string utf8 = c.bytes;
        for (std::size_t at; (at = utf8.find(sj(u8"とり\t鳥:"))) != std::string::npos;)
            utf8.replace(at, sj(u8"とり\t鳥:").size(), "tori\ttori:");
        for (std::size_t at; (at = utf8.find(sj(u8"名詞"))) != std::string::npos;)
            utf8.replace(at, sj(u8"名詞").size(), "x");
        for (std::size_t at; (at = utf8.find(sj(u8"かんじ\t漢字:"))) != std::string::npos;)
            utf8.replace(at, sj(u8"かんじ\t漢字:").size(), u8s(u8"かんじ\t漢字:"));
        r = runOn(dir, utf8, {"-Q", "--encoding=utf-8"});
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(NothingSilent, CleanLeavesOutALineCutAtAZeroByte) {
    TempDir dir;
    // とり<TAB>鳥: and a zero byte before 名詞: the check passes the part before it, which has no part of speech.
    const std::string cut = sj(u8"とり\t鳥:") + std::string(1, '\0') + sj(u8"名詞") + "\r\n";
    const std::string commentCut = std::string(";c", 2) + std::string(1, '\0') + "x\r\n";
    RunResult r = runOn(dir, kGood + cut + commentCut + kGood, {"-Q", "--format=clean"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kGood + kGood);
    EXPECT_EQ(r.err, zeroWarning("d.dic", 2) + zeroWarning("d.dic", 3));
    const std::string cutUtf8 = u8s(u8"とり\t鳥:") + std::string(1, '\0') + u8s(u8"名詞") + "\n";
    r = runOn(dir, u8s(u8"かんじ\t漢字:名詞\n") + cutUtf8, {"-Q", "--format=clean", "--encoding=utf-8"});
    EXPECT_EQ(r.out, u8s(u8"かんじ\t漢字:名詞\n"));
    // The report still copies and checks the line as the check cut it.
    r = runOn(dir, cut, {"-Q", "-A"});
    EXPECT_EQ(maskDates(r.out), reportHeader("d.dic", " -Q -A ") + sj(u8"とり\t鳥:") + "\r\n");
}

// ---- options after the last input ----

TEST(NothingSilent, OptionsAfterTheLastInputAreNamed) {
    const std::string head = "kanvet: options after the last input act on no input: ";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string warning;  // the line the run ends with ("" for none)
    };
    const Case cases[] = {
        {"a CI step written backwards", {"-Q", "d.dic", "--exit-code", "--format=gnu"}, 0,
         head + "--exit-code --format=gnu\n"},
        {"-o and its name", {"-Q", "d.dic", "-o", "r.txt"}, 0, head + "-o r.txt\n"},
        {"the name after -o is no input", {"-Q", "-o", "r.txt", "-A"}, 0, ""},
        {"-? acts where it stands", {"-Q", "d.dic", "-?"}, 0, ""},
        {"-? and an option after it", {"-Q", "d.dic", "-?", "-W"}, 0, head + "-W\n"},
        {"--version acts where it stands", {"-Q", "d.dic", "--version", "--help", "-W"}, 0, head + "-W\n"},
        {"a faulty input under --exit-code", {"-Q", "--exit-code", "bad.dic", "-W"}, 2, head + "-W\n"},
        {"a failed run says nothing", {"-Q", "d.dic", "missing.dic", "-W"}, 1, ""},
        {"a usage error says nothing", {"-Q", "d.dic", "-A", "-x"}, 1, ""},
        {"no option after the last input", {"-Q", "-W", "d.dic", "bad.dic"}, 0, ""},
        {"an --output with no input names itself", {"-Q", "d.dic", "--output=o.dic"}, 0, head + "--output=o.dic\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("d.dic", kGood);
        dir.write("bad.dic", kBad);
        RunResult r = runKanvet(c.args, in(dir));
        EXPECT_EQ(r.exitCode, c.exitCode);
        if (c.warning.empty()) {
            EXPECT_EQ(r.err.find("options after the last input"), std::string::npos) << r.err;
        } else {
            ASSERT_GE(r.err.size(), c.warning.size());
            EXPECT_EQ(r.err.substr(r.err.size() - c.warning.size()), c.warning);
        }
        EXPECT_FALSE(dir.exists("o.dic"));
    }
}

// ---- encoding hints ----

const std::string kLooksUtf8 = "kanvet: d.dic looks like UTF-8: check it with --encoding=utf-8\n";
const std::string kLooksSjis = "kanvet: d.dic looks like Shift-JIS: check it without --encoding=utf-8\n";

TEST(NothingSilent, AShiftJisInputThatLooksLikeUtf8GetsAHint) {
    const std::string utf8Good = u8s(u8"かんじ\t漢字:名詞\n");  // faulty when read as Shift-JIS
    struct Case {
        const char* name;
        std::string bytes;
        std::string err;
    };
    const Case cases[] = {
        {"a UTF-8 dictionary", utf8Good + utf8Good + utf8Good, kLooksUtf8},
        {"half the lines faulty", utf8Good + kGood, kLooksUtf8},
        {"just below half", utf8Good + kGood + kGood, ""},
        {"a faulty line that is no UTF-8", utf8Good + kBad, ""},
        {"faulty lines without a byte above 0x7F", "abc\ndef\n", ""},
        {"a Shift-JIS dictionary", kGood + kBad, ""},
        {"a UTF-8 comment passes", u8s(u8";辞書\n"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RunResult r = runOn(dir, c.bytes, {"-Q"});
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.exitCode, 0);
    }
}

TEST(NothingSilent, AUtf8InputThatLooksLikeShiftJisGetsAHint) {
    const std::string utf8Good = u8s(u8"かんじ\t漢字:名詞\n");
    const std::string utf8Bad = u8s(u8"あいう\tあいえ:名詞\n");
    struct Case {
        const char* name;
        std::string bytes;
        std::string err;
    };
    const Case cases[] = {
        {"a Shift-JIS dictionary", kGood + kGood + kBad, kLooksSjis},
        {"half the lines code 9", kGood + utf8Good, kLooksSjis},
        {"just below half", kGood + utf8Good + utf8Good, ""},
        {"faulty lines that are no code 9", utf8Bad + utf8Bad, ""},
        {"a code-9 line that is no Shift-JIS either", std::string("\xFF\xFF\n") + kGood, ""},
        {"an emoji line", u8s(u8"えがお\t笑顔😀:名詞\n"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RunResult r = runOn(dir, c.bytes, {"-Q", "--encoding=utf-8"});
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(NothingSilent, AConfigurationThatLooksLikeUtf8GetsAHint) {
    const std::string structure = sj(u8"設定ファイル（kanvet.cfg）の構造（2行目）が正しくありません！") + "\r\n";
    const std::string hint = "kanvet: kanvet.cfg looks like UTF-8: kanvet.cfg is read as Shift-JIS\n";
    struct Case {
        const char* name;
        std::string config;
        std::string err;
    };
    const Case cases[] = {
        {"saved as UTF-8", u8s(u8"[Kanvet.Cfg]\n[漢字変換]\nえ\tゑ\n"), structure + hint},
        {"Shift-JIS with a structure error", crlf(sj(u8"[Kanvet.Cfg]\n[漢字]\nえ\tゑ\n")), structure},
        {"UTF-8 without a structure error", u8s(u8"[Kanvet.Cfg]\n;漢字\n"), ""},
        {"ASCII with a structure error", "[Kanvet.Cfg]\n[none]\n", structure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("kanvet.cfg", c.config);
        RunResult r = runOn(dir, kGood, {"-Q"});
        EXPECT_EQ(r.err, c.err);
        // Loaded again for the next input, the file gives its messages and its hint again.
        dir.write("e.dic", kGood);
        r = runKanvet({"-Q", "d.dic", "e.dic"}, in(dir));
        EXPECT_EQ(r.err, c.err + c.err);
    }
}

// ---- code 9 ----

TEST(NothingSilent, CodeNineNamesWhatStoppedTheConversion) {
    const std::string head = u8s(u8"UTF-8 でない文字か、Shift-JIS（CP932）にない文字があります：");
    struct Case {
        const char* name;
        std::string line;
        std::string what;
    };
    const Case cases[] = {
        {"an emoji", u8s(u8"えがお\t笑顔😀:名詞"), "U+1F600"},
        {"a combining mark", u8s(u8"か\tか\u0301:名詞"), "U+0301"},
        {"a character of Latin-1", u8s(u8"かふぇ\tcafé:名詞"), "U+00E9"},
        {"an invalid byte", "bad \xC0\xAF utf-8", "0xC0"},
        {"a stray continuation byte", "a\x80z", "0x80"},
        {"a surrogate", "a\xED\xA0\x80z", "0xED"},
        {"a sequence cut by the end of the line", u8s(u8"あ\t亜") + "\xE3\x81", "0xE3"},
        {"the first of two", u8s(u8"😀") + "\xFF", "U+1F600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RunResult r = runOn(dir, c.line + "\n", {"-Q", "--format=gnu", "-M", "--encoding=utf-8"});
        EXPECT_EQ(r.out, "d.dic:1: " + u8s(u8"Shift-JIS で書けない文字！") + "\nd.dic:1: note: " + head + c.what +
                             u8s(u8"。") + "\n");
    }
}

// ---- the held-back character ----

TEST(NothingSilent, AUtf8LineWhoseFirstReadHeldACharacterBackIsOneLongLine) {
    // ";;" and 700 あ: the first read stops at 2047 bytes, in the middle of the 682nd あ, which is
    // held back for the next piece; the piece is 2045 bytes long but still the start of a long line.
    std::string longLine = ";;";
    for (int i = 0; i < 700; ++i) longLine += u8s(u8"あ");
    const std::string good = u8s(u8"かんじ\t漢字:名詞\n");
    TempDir dir;
    RunResult r = runOn(dir, longLine + "\n" + good, {"-Q", "--format=clean", "--encoding=utf-8"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, good);
}

std::string percent(int p) {
    char num[8];
    std::snprintf(num, sizeof num, "%4d", p);
    return "\x1b[80D   " + sj(u8"検査中") + num + " " + sj(u8"％") + "\x1b[0K";
}

TEST(NothingSilent, BytesHeldBackAreNotCountedAsReadYet) {
    // Two lines of 2,273 bytes, the first 2,049 bytes long: its first piece holds 2,045 of the 2,047
    // bytes read (89 %), the rest of the line ends at 2,049 (90 %).
    std::string first = ";;";
    for (int i = 0; i < 682; ++i) first += u8s(u8"あ");
    first += "\n";
    ASSERT_EQ(first.size(), 2049u);
    std::string second = ";" + std::string(222, 'x') + "\n";
    TempDir dir;
    dir.write("d.dic", first + second);
    RunResult r = runKanvet({"-q", "--encoding=utf-8", "d.dic"}, in(dir));
    EXPECT_EQ(r.err, banner("d.dic", sj(u8"<標準出力>")) + percent(89) + percent(90) + percent(100) + "\r\n");
}

}  // namespace
