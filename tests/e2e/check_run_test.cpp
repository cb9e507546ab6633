// The check run end to end: arguments, streams, report header, progress, timing, exits and failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <string>

#include "e2e_support.h"

namespace {

// "\t; エラー：不正行！": the annotation of a line that matches no line template.
std::string invalid() { return sj(u8"\t; エラー：不正行！"); }
// The names that headers, banners and messages use where a standard stream takes the place of a
// named file.
const std::string kStdin = sj(u8"<標準入力>");
const std::string kStdout = sj(u8"<標準出力>");

TEST(CheckRun, NoArgumentsChecksStandardInputToStandardOutput) {
    TempDir dir;
    RunOptions o;
    o.cwd = dir.path();
    o.stdinData = crlf(";comment\nabc\n");
    RunResult r = runKanvet({}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(maskDates(r.out), reportHeader(kStdin) + "abc" + invalid() + "\r\n");
    EXPECT_EQ(r.err, banner(kStdin, kStdout) + progressLine(1) + progressLine(2) + "\r\n");
}

// Arguments are acted on from left to right. in1 is checked under -Q alone, so its correct line
// ";c" is left out; in2 is checked under -Q and -A, so ";c" appears and the header lists both
// flags.
TEST(CheckRun, OptionsAffectOnlyTheInputsAfterThem) {
    TempDir dir;
    dir.write("in1", crlf(";c\nbad\n"));
    dir.write("in2", crlf(";c\nbad\n"));
    RunOptions o;
    o.cwd = dir.path();
    RunResult r = runKanvet({"-Q", "in1", "-A", "in2"}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(maskDates(r.out), reportHeader("in1", " -Q ") + "bad" + invalid() + "\r\n" +
                                    reportHeader("in2", " -Q -A ") + ";c\r\nbad" + invalid() + "\r\n");
    EXPECT_EQ(r.err, "");
}

TEST(CheckRun, OutputFileIsAppendedToAndNamedInTheBanner) {
    TempDir dir;
    dir.write("in1", crlf("x1\n"));
    dir.write("in2", crlf("x2\n"));
    dir.write("out", "old\r\n");
    RunOptions o;
    o.cwd = dir.path();
    RunResult r = runKanvet({"-o", "out", "in1", "in2"}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(maskDates(dir.read("out")), "old\r\n" + reportHeader("in1") + "x1" + invalid() + "\r\n" +
                                              reportHeader("in2") + "x2" + invalid() + "\r\n");
    EXPECT_EQ(r.err, banner("in1", "out") + progressLine(1) + "\r\n" + banner("in2", "out") + progressLine(1) + "\r\n");
}

// The fallback to standard input depends on no input having been named, not on an empty argument
// list, and it uses the flags and the output given up to then.
TEST(CheckRun, OnlyOptionsAndAnOutputCheckStandardInput) {
    TempDir dir;
    RunOptions o;
    o.cwd = dir.path();
    o.stdinData = "x\r\n";
    RunResult r = runKanvet({"-A", "-o", "out"}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(maskDates(dir.read("out")), reportHeader(kStdin, " -A ") + "x" + invalid() + "\r\n");
    EXPECT_EQ(r.err, banner(kStdin, "out") + progressLine(1) + "\r\n");
}

// in1 is checked as soon as its name is reached, when the output is still standard output. The
// later -o still creates its file. The data on standard input is there to show up as a second
// report if the fallback were taken although an input was named.
TEST(CheckRun, OutputNamedAfterTheInputReceivesNothing) {
    TempDir dir;
    dir.write("in1", crlf("x\n"));
    RunOptions o;
    o.cwd = dir.path();
    o.stdinData = "never read\n";
    RunResult r = runKanvet({"-Q", "in1", "-o", "out"}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(maskDates(r.out), reportHeader("in1", " -Q ") + "x" + invalid() + "\r\n");
    EXPECT_TRUE(dir.exists("out"));
    EXPECT_EQ(dir.read("out"), "");
}

// Returns the help screen as it stands with the flags of the given options inverted.
std::string helpScreen(const std::string& onRows) {
    struct Row {
        const char* option;
        const char8_t* description;
        // The state before any option is given. Naming an option flips it, so "-u" turns its check
        // off while "-A" turns its output on.
        bool defaultOn;
    } rows[] = {
        {"-W", u8"漢字を\"で囲んでいるかチェック", false},
        {"-u", u8"漢字のカタカナや半角をチェック", true},
        {"-L", u8"旧字（ゑ,ヱ）を“え”とする", false},
        {"-P", u8"“・”を無視する", false},
        {"-K", u8"記号を厳格にチェックする", false},
        {"-G", u8"漢字[ヵ,ヶ]漢字を漢字とする", false},
        {"-N", u8"アラビア数字を記号としない", false},
        {"-s", u8"見出し・漢字の文字数をチェック", true},
        {"-j", u8"文字数が、見出し≧漢字かチェック", true},
        {"--", u8"平仮名・片仮名と－の混合をチェック", false},
        {"-Y", u8"漢字の読み替えを行ないチェック", false},
        {"-z", u8"読み替え時に大文字小文字を同一視", true},
        {"-X", u8"読み替え時に漢字も厳格にチェック", false},
        {"-A", u8"エラーしていない行も出力", false},
        {"-E", u8"エラー情報を抑制", false},
        {"-M", u8"エラー情報を詳しく出力", false},
        {"-q", u8"動作状況を％単位で表示する", false},
        {"-Q", u8"動作状況表示を抑制する", false},
        {"-T", u8"チェックにかかった時間を表示する", false},
    };
    std::string s = sj(u8"Program : Kanvet [flg] -o 出力ファイル名  入力ファイル名\n") +
                    "                   Ver.0.68  User dictionary checker\n     [flg]\n";
    for (const Row& row : rows) {
        std::string d = sj(row.description);
        // Padding counts bytes, so it must follow the conversion: a full-width character takes two
        // bytes in Shift-JIS and two columns on the screen. The longest description, that of "--",
        // has 17 such characters and fills the 34 bytes exactly; a longer one would be cut here.
        d.resize(34, ' ');
        // The comparison works as an exclusive or: a row is on when its default and its presence
        // in onRows differ. The search includes the blanks on both sides, so onRows must begin and
        // end with one. With " -A -u ", -A goes from off to on and -u from on to off.
        bool on = row.defaultOn != (onRows.find(std::string(" ") + row.option + " ") != std::string::npos);
        s += std::string("          ") + row.option + " : " + d + "     [" + (on ? sj(u8"する") : sj(u8"しない")) +
             "]\n";
    }
    s +=
        sj(u8"     [動作]\n          ＷＸII・IIIの辞書テキスト形式をチェックする\n"
           u8"          入・出力ファイル名が指定されない時は、標準入出力を用いる。\n");
    return crlf(s);
}

// The screen reflects only the options before "-?": -W comes after it and stays at its default. -D
// is accepted but has no row, so it changes nothing here.
TEST(CheckRun, HelpShowsTheFlagsAsTheyStand) {
    RunResult r = runKanvet({"-?"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, helpScreen(""));
    r = runKanvet({"-A", "-u", "-D", "-?", "-W"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, helpScreen(" -A -u "));
}

// A bad argument does not undo the work before it: the report on in1 is complete, then the usage
// line and exit code 1 follow. The list covers letters in the wrong case (-X, -D and -A are
// accepted), a lone "-", two flags in one argument, and -o without a file name.
TEST(CheckRun, UsageErrorsComeAfterTheInputsBeforeThem) {
    TempDir dir;
    dir.write("in1", crlf("x\n"));
    const std::string usage = "Usage: Kanvet [-(etc. flag)] [-?] [-o OutFileName] InFileName...\r\n";
    for (const char* bad : {"-x", "-", "-AM", "-d", "-a", "-o"}) {
        RunOptions o;
        o.cwd = dir.path();
        RunResult r = runKanvet({"-Q", "in1", bad}, o);
        EXPECT_EQ(r.exitCode, 1) << bad;
        EXPECT_EQ(maskDates(r.out), reportHeader("in1", " -Q ") + "x" + invalid() + "\r\n") << bad;
        EXPECT_EQ(r.err, usage) << bad;
    }
}

// A line is taken in pieces of at most 2047 bytes, here 2047 + 953 = 3000. Each piece is judged
// and annotated as a line of its own and counts as one in the progress, so line numbers run ahead
// of the file's real lines.
TEST(CheckRun, LongLinesAreCheckedInPieces) {
    TempDir dir;
    dir.write("long", std::string(3000, 'x') + "\r\n");
    RunOptions o;
    o.cwd = dir.path();
    RunResult r = runKanvet({"-o", "out", "long"}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(maskDates(dir.read("out")), reportHeader("long") + std::string(2047, 'x') + invalid() + "\r\n" +
                                              std::string(953, 'x') + invalid() + "\r\n");
    EXPECT_EQ(r.err, banner("long", "out") + progressLine(1) + progressLine(2) + "\r\n");
}

// With no line read there is no progress text, but the line end that closes the progress is still
// written after the banner.
TEST(CheckRun, EmptyInputStillGetsHeaderAndLineEnd) {
    TempDir dir;
    dir.write("empty", "");
    RunOptions o;
    o.cwd = dir.path();
    RunResult r = runKanvet({"empty"}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(maskDates(r.out), reportHeader("empty"));
    EXPECT_EQ(r.err, banner("empty", kStdout) + "\r\n");
}

// Returns the per-cent progress text for p.
std::string percent(int p) {
    // The number is padded to four characters, so 100 takes " 100" and the NUL still fits. The
    // escape sequences around the text move the cursor 80 columns left and clear the rest of the
    // line, which lets each progress text replace the one before.
    char num[8];
    std::snprintf(num, sizeof num, "%4d", p);
    return "\x1b[80D   " + sj(u8"検査中") + num + " " + sj(u8"％") + "\x1b[0K";
}

TEST(CheckRun, PercentProgressIsShownWhenItChanges) {
    TempDir dir;
    // Four lines of 25 bytes each: 25, 50, 75, 100 per cent.
    std::string line = std::string(23, 'x') + "\r\n";
    dir.write("in", line + line + line + line);
    dir.write("one", "y\r\n");
    RunOptions o;
    o.cwd = dir.path();
    RunResult r = runKanvet({"-q", "-o", "out", "in", "one"}, o);
    EXPECT_EQ(r.exitCode, 0);
    // The last percentage shown carries over: the one-line file's 100 is not shown again.
    EXPECT_EQ(r.err, banner("in", "out") + percent(25) + percent(50) + percent(75) + percent(100) + "\r\n" +
                         banner("one", "out") + "\r\n");
    // Standard input gives no percentage to work out: it stays at 0 for both lines, and because it
    // does not change it is written once.
    o.stdinData = line + line;
    r = runKanvet({"-q"}, o);
    EXPECT_EQ(r.err, banner(kStdin, kStdout) + percent(0) + "\r\n");
}

// The time differs from run to run, so only the length, the beginning and the end of the line are
// compared. The length holds while the seconds fill five characters, as " 0.00" does. It is
// asserted first because the substr calls below need a text that long.
TEST(CheckRun, TimingLineGoesToStandardOutput) {
    TempDir dir;
    dir.write("in", ";\r\n");
    RunOptions o;
    o.cwd = dir.path();
    RunResult r = runKanvet({"-Q", "-T", "-o", "out", "in"}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    // "; 検査時間 :  0.00秒"-like line: seconds with two decimals.
    ASSERT_EQ(r.out.size(), sj(u8"; 検査時間 :  0.00秒").size() + 2) << r.out;
    EXPECT_EQ(r.out.substr(0, sj(u8"; 検査時間 : ").size()), sj(u8"; 検査時間 : "));
    EXPECT_EQ(r.out.substr(r.out.size() - 4), sj(u8"秒") + "\r\n");
    // The timing line stays out of the report even when -o is given. The input's only line is
    // correct and -A is off, so the header is all there is.
    EXPECT_EQ(maskDates(dir.read("out")), reportHeader("in", " -Q -T "));
}

TEST(CheckRun, QuietWritesNothingToStandardError) {
    RunOptions o;
    o.stdinData = "x\r\n";
    RunResult r = runKanvet({"-Q"}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(maskDates(r.out), reportHeader(kStdin, " -Q ") + "x" + invalid() + "\r\n");
}

// The first file that cannot be opened ends the run: "in" is named again after "missing", yet only
// one report appears.
TEST(CheckRun, FilesThatCannotBeOpened) {
    TempDir dir;
    dir.write("in", "x\r\n");
    mkdir(dir.file("sub").c_str(), 0755);
    const std::string msg = sj(u8"ファイルがオープン出来ません！ : ");
    RunOptions o;
    o.cwd = dir.path();
    RunResult r = runKanvet({"-Q", "in", "missing", "in"}, o);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(maskDates(r.out), reportHeader("in", " -Q ") + "x" + invalid() + "\r\n");
    EXPECT_EQ(r.err, msg + "missing\r\n");
    // A directory is refused as input and, below, as output. On Linux, opening a directory for
    // reading succeeds and only the read fails, so this message cannot rest on a failed open
    // alone.
    r = runKanvet({"-Q", "sub"}, o);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, msg + "sub\r\n");
    r = runKanvet({"-Q", "-o", "sub", "in"}, o);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, msg + "sub\r\n");
    // What the output file received before the failure stays in it.
    r = runKanvet({"-Q", "-o", "out", "in", "missing"}, o);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(maskDates(dir.read("out")), reportHeader("in", " -Q ") + "x" + invalid() + "\r\n");
}

// The second run names no output at all; its standard output merely leads to the input file. A
// comparison of names would therefore not be enough. In both runs the file must keep its content,
// so the refusal has to come before anything is written.
TEST(CheckRun, InputEqualToOutputIsRefused) {
    TempDir dir;
    dir.write("dic", "x\r\n");
    const std::string msg = sj(u8"入力ファイルと出力ファイルが同じです！ : ");
    RunOptions o;
    o.cwd = dir.path();
    RunResult r = runKanvet({"-Q", "-o", "dic", "dic"}, o);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, msg + "dic\r\n");
    EXPECT_EQ(dir.read("dic"), "x\r\n");
    o.stdoutFile = dir.file("dic");
    r = runKanvet({"-Q", "dic"}, o);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, msg + "dic\r\n");
    EXPECT_EQ(dir.read("dic"), "x\r\n");
}

// On Linux every write to /dev/full fails for lack of space. The report is small enough to sit in
// a buffer, so the failure may not show until the buffer is written out, and the exit code must
// still reflect it.
TEST(CheckRun, WriteFailuresEndWithExitCodeOne) {
    TempDir dir;
    dir.write("dic", "x\r\n");
    const std::string msg = sj(u8"ファイルに書き込めません！ : ");
    RunOptions o;
    o.cwd = dir.path();
    RunResult r = runKanvet({"-Q", "-o", "/dev/full", "dic"}, o);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, msg + "/dev/full\r\n");
    o.stdoutFile = "/dev/full";
    r = runKanvet({"-Q", "dic"}, o);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, msg + kStdout + "\r\n");
    // The timing line on a full standard output fails too, even when the report went to a file.
    r = runKanvet({"-Q", "-T", "-o", "out", "dic"}, o);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, msg + kStdout + "\r\n");
}

// The length 5 is given because a plain literal would end at the NUL. "d" stands in a literal of
// its own because "\x1ad" would be read as one longer hexadecimal escape. The byte 0x82 begins a
// two-byte Shift-JIS character that never gets its second byte, and it must come out unchanged.
TEST(CheckRun, AnyBytesInALineAreReadAndWritten) {
    TempDir dir;
    // NUL cuts the rest of its read; 0x1A ends the input.
    dir.write("dic", std::string("a\0b\r\n", 5) + "\x82\r\n" + "c\x1a" + "d\r\n");
    RunOptions o;
    o.cwd = dir.path();
    RunResult r = runKanvet({"-Q", "dic"}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(maskDates(r.out), reportHeader("dic", " -Q ") + "a" + invalid() + "\r\n" + "\x82" + invalid() + "\r\n" +
                                    "c" + invalid() + "\r\n");
}

TEST(CheckRun, InterruptEndsWithCodeThreeAndKeepsWholeLines) {
    TempDir dir;
    // A correct line of 24 bytes in Shift-JIS. Under -A it is copied without an annotation, so the
    // report body can be compared directly with the input.
    std::string line = crlf(sj(u8"ひきだし\t引き出し:名詞\n"));
    std::string big;
    for (int i = 0; i < 20000; ++i) big += line;
    std::string bytes;
    for (int i = 0; i < 40; ++i) bytes += big;  // 800,000 lines
    dir.write("big", bytes);
    RunOptions o;
    o.cwd = dir.path();
    // The interrupt comes once the report has begun: a fixed delay could fall before the program
    // has set up its handlers on a slow or busy machine.
    o.interruptWhenFile = dir.file("out");
    // About 1,365 lines of 24 bytes, out of an input of some 19 MB, which leaves most of the run
    // still to come when the interrupt arrives.
    o.interruptAtBytes = 32 * 1024;
    RunResult r = runKanvet({"-A", "-o", "out", "big"}, o);
    ASSERT_EQ(r.exitCode, 3) << "the run ended before the interrupt; make the input larger";
    const std::string message = sj(u8"インターラプト終了") + "\r\n";
    ASSERT_GE(r.err.size(), message.size());
    EXPECT_EQ(r.err.substr(r.err.size() - message.size()), message);
    std::string out = maskDates(dir.read("out"));
    std::string header = reportHeader("big", " -A ");
    ASSERT_GT(out.size(), header.size());
    EXPECT_EQ(out.substr(0, header.size()), header);
    std::string body = out.substr(header.size());
    // A remainder would mean that the last line was cut. The next check adds that no line was lost
    // or repeated before the stop.
    EXPECT_EQ(body.size() % line.size(), 0u);
    EXPECT_EQ(body, bytes.substr(0, body.size()));
    // Reporting to standard output, the interrupt writes no message.
    o.stdoutFile = dir.file("stdout");
    o.interruptWhenFile = dir.file("stdout");
    r = runKanvet({"-A", "big"}, o);
    ASSERT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err.find(message), std::string::npos);
}

TEST(CheckRun, InterruptDuringABlockedReadIsActedOn) {
    // The input is a named pipe that delivers some lines and then waits: the interrupt arrives
    // while the program waits for more input. The lines are in the pipe before the program starts,
    // and the pipe is held open for writing, so the read that waits comes after every line.
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::string line = crlf(sj(u8"ひきだし\t引き出し:名詞\n"));
    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += line;
    // On Linux, opening a FIFO for both reading and writing does not wait for the other side,
    // whereas opening it for writing alone would block here, before the program starts.
    int writer = open(dir.file("fifo").c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    // 1000 lines of 24 bytes are 24,000 bytes, below the usual Linux pipe capacity of 65,536, so
    // the write completes although nobody reads yet.
    ASSERT_EQ(write(writer, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    RunOptions o;
    o.cwd = dir.path();
    o.interruptWhenBlockedIn = SYS_read;
    o.timeLimitMs = 20000;
    RunResult r = runKanvet({"-Q", "-A", "-o", "out", "fifo"}, o);
    // Closed only after the run: with no writer left, the program would see the end of the input
    // and finish normally instead of waiting.
    close(writer);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, sj(u8"インターラプト終了") + "\r\n");
    std::string body = maskDates(dir.read("out"));
    std::string header = reportHeader("fifo", " -Q -A ");
    ASSERT_GE(body.size(), header.size());
    EXPECT_EQ(body.substr(0, header.size()), header);
    // Every line read before the wait must be in the report, so the interrupt may not drop output
    // that is still buffered.
    EXPECT_EQ(body.substr(header.size()), lines);
}

}  // namespace

// Standard error is written out before a read of standard input that may wait: with standard input
// an open pipe that stays empty, the banner reaches standard error while the program waits.
TEST(CheckRun, BannerIsShownBeforeWaitingForStandardInput) {
    // The processes are set up by hand because standard error has to be read while the program is
    // still running.
    int in[2], err[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(err), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(err[1], 2);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        // The child must give up its copy of in[1]; otherwise its standard input would never end,
        // even after the parent closes its own.
        close(in[0]);
        close(in[1]);
        close(err[0]);
        close(err[1]);
        execl(KANVET_BINARY, KANVET_BINARY, static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit keeps the child from running on into the rest of the
        // tests, and 127 makes the status check at the end fail.
        _exit(127);
    }
    close(in[0]);
    close(err[1]);
    // With a blocking read the deadline below could not be checked. Now an empty pipe gives -1 and
    // a closed one 0, and both lead to the short sleep.
    fcntl(err[0], F_SETFL, O_NONBLOCK);

    const std::string expected = banner(kStdin, kStdout);
    std::string got;
    // Only a guard against a program that never writes it: a loaded or sanitized machine may take
    // far longer than usual to start the program.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
        char buf[256];
        ssize_t n = read(err[0], buf, sizeof buf);
        if (n > 0)
            got.append(buf, static_cast<std::size_t>(n));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(got, expected);

    close(in[1]);  // the input ends: the program finishes
    int status = 0;
    waitpid(pid, &status, 0);
    // Closed after the wait because the program still writes its closing line end to standard
    // error. Without a reader that write would raise SIGPIPE, and WIFEXITED would be false.
    close(err[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
