// Hostile inputs end to end: random and malformed bytes, huge and odd lines, files that cannot be opened or
// read, pipes that close early, full disks and substitution searches built to explode. Each run must end
// with its proper exit code and write exactly what it should, and nothing else (no sanitizer report).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <malloc.h>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "e2e_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define KANVET_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KANVET_SANITIZED 1
#endif
#endif
#ifndef KANVET_SANITIZED
#define KANVET_SANITIZED 0
#endif

namespace {

// ---- How the program sees its input ----

// Returns the pieces the line reader delivers for bytes: carriage returns dropped, 0x1A the end,
// a piece ending at a line feed or after 2047 bytes.
std::vector<std::string> readerPieces(const std::string& bytes) {
    std::vector<std::string> pieces;
    std::string cur;
    for (char c : bytes) {
        if (c == '\r') continue;
        if (c == '\x1a') break;
        cur.push_back(c);
        if (c == '\n' || cur.size() == 2047) {
            pieces.push_back(cur);
            cur.clear();
        }
    }
    if (!cur.empty()) pieces.push_back(cur);
    return pieces;
}

// Returns the text of a piece as the report shows it: cut at its first zero byte, without its line feed.
std::string pieceText(const std::string& piece) {
    std::string t = piece.substr(0, piece.find('\0'));
    if (!t.empty() && t.back() == '\n') t.pop_back();
    return t;
}

// Returns the report of bytes under "-A -E": the header, then every piece bare with a line end.
std::string reportAllBare(const std::string& bytes, const std::string& inputName) {
    std::string out = reportHeader(inputName, " -A -E ");
    for (const std::string& p : readerPieces(bytes)) out += pieceText(p) + "\r\n";
    return out;
}

// Returns standard error of a run over one input without a configuration file: the banner, a progress
// text per piece (after the warning of a piece with a zero byte, for the first ten), the closing line
// end, then the warning of a 0x1A with bytes after it and the count of the other pieces with a zero byte.
std::string stderrOfRun(const std::string& bytes, const std::string& inputName, const std::string& outputName) {
    std::string err = banner(inputName, outputName);
    const std::vector<std::string> pieces = readerPieces(bytes);
    long line = 1;
    long zeroPieces = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].find('\0') != std::string::npos && ++zeroPieces <= 10)
            err += "kanvet: " + inputName + ":" + std::to_string(line) +
                   ": a zero byte cuts this line; the bytes after it are not checked\n";
        err += progressLine(static_cast<long>(i) + 1);
        if (pieces[i].back() == '\n') ++line;
    }
    err += "\r\n";
    std::size_t mark = bytes.find('\x1a');
    if (mark != std::string::npos && mark + 1 < bytes.size())
        err += "kanvet: " + inputName + ":" + std::to_string(line) +
               ": the input ends at a 0x1A byte; the bytes after it are not checked\n";
    if (zeroPieces > 10)
        err += "kanvet: " + inputName + ": " + std::to_string(zeroPieces - 10) +
               (zeroPieces == 11 ? " more line holds a zero byte\n" : " more lines hold a zero byte\n");
    return err;
}

const char8_t* const kTitles[] = {u8"見出しと漢字が不一致！",
                                  u8"見出しが不正！",
                                  u8"漢字が\"で囲まれてない。",
                                  u8"見出し・漢字の文字数不正！",
                                  u8"不正行！",
                                  u8"ーや－の使い方が異常",
                                  u8"<漢字>が<見出し>より文字数が多い",
                                  u8"プログラム・エラー！"};

// Returns the annotation of fault n (1 to 8): a TAB, "; エラー：" and the fault's title.
std::string annotation(int n) { return "\t" + sj(u8"; エラー：") + sj(kTitles[n - 1]); }

// Returns the report with the date and time of its first header masked; the rest is left alone,
// so that a huge report needs no pattern search.
std::string maskFirstHeader(const std::string& report) {
    std::size_t end = 0;
    for (int i = 0; i < 4 && end != std::string::npos; ++i) {
        end = report.find("\r\n", end);
        if (end != std::string::npos) end += 2;
    }
    if (end == std::string::npos) return maskDates(report);
    return maskDates(report.substr(0, end)) + report.substr(end);
}

// Returns success when every line of the report after its header is a piece of the input, in input
// order, followed by at least one fault title.
::testing::AssertionResult faultyLinesInOrder(const std::string& report, const std::string& bytes,
                                              const std::string& inputName) {
    std::string masked = maskDates(report);
    std::string header = reportHeader(inputName);
    if (masked.compare(0, header.size(), header) != 0)
        return ::testing::AssertionFailure() << "the report does not begin with its header";
    std::vector<std::string> pieces = readerPieces(bytes);
    std::size_t next = 0;
    std::size_t pos = header.size();
    while (pos < masked.size()) {
        std::size_t end = masked.find("\r\n", pos);
        if (end == std::string::npos) return ::testing::AssertionFailure() << "the report's last line has no line end";
        std::string line = masked.substr(pos, end - pos);
        pos = end + 2;
        int titles = 0;
        for (bool cut = true; cut;) {
            cut = false;
            for (int n = 1; n <= 8; ++n) {
                std::string a = annotation(n);
                if (line.size() >= a.size() && line.compare(line.size() - a.size(), a.size(), a) == 0) {
                    line.erase(line.size() - a.size());
                    ++titles;
                    cut = true;
                }
            }
        }
        if (titles == 0) return ::testing::AssertionFailure() << "a line without a fault title: " << showSjis(line);
        while (next < pieces.size() && pieceText(pieces[next]) != line) ++next;
        if (next == pieces.size())
            return ::testing::AssertionFailure()
                   << "a line that is no piece of the input, or out of order: " << showSjis(line);
        ++next;
    }
    return ::testing::AssertionSuccess();
}

// Returns the options of a hostile run: standard input from /dev/null, killed after a minute.
RunOptions hostileOptions(const std::string& cwd) {
    RunOptions o;
    o.cwd = cwd;
    o.stdinDevNull = true;
    o.timeLimitMs = 60000;
    return o;
}

// ---- Random and malformed bytes ----

// Returns n bytes drawn from alphabet with a fixed seed.
std::string randomBytes(std::size_t n, const std::string& alphabet, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string s(n, '\0');
    for (char& c : s) c = alphabet[pick(rng)];
    return s;
}

// Returns every byte value but 0x1A, which would end the input at once.
std::string allBytes() {
    std::string s;
    for (int b = 0; b < 256; ++b)
        if (b != 0x1A) s.push_back(static_cast<char>(b));
    return s;
}

std::string leadBytes() {
    std::string s;
    for (int b = 0x81; b <= 0x9F; ++b) s.push_back(static_cast<char>(b));
    for (int b = 0xE0; b <= 0xFC; ++b) s.push_back(static_cast<char>(b));
    return s;
}

// Random bytes with the dictionary's separators, quotes, kana and kanji made common.
std::string dictionaryLikeBytes(std::size_t n, unsigned seed) {
    std::string alphabet = allBytes() + std::string(20, '\t') + std::string(20, ':') + std::string(10, '"') +
                           std::string(10, '\n') + "//||;;\r\r" + sj(u8"あいうかんじ漢字カナーー－・ヶ");
    return randomBytes(n, alphabet, seed);
}

struct BytesCase {
    const char* name;
    std::string bytes;
};

std::vector<BytesCase> hostileByteCases() {
    return {
        {"random bytes", randomBytes(300000, allBytes(), 6)},
        {"random dictionary-like bytes", dictionaryLikeBytes(300000, 7)},
        {"lead bytes only", randomBytes(100000, leadBytes(), 8)},
        {"lead bytes only, ending in a lead byte", randomBytes(2046, leadBytes(), 9) + "\x81"},
        {"NUL bytes and 0x1A in mid line", sj(u8"かんじ\t漢") + std::string("\0", 1) + sj(u8"字:名詞\nあ\tい:x") +
                                               std::string("\0\0\n", 3) + sj(u8"ふせい\n") + "\x1a" +
                                               sj(u8"あいう\tあいえ:名詞\n")},
    };
}

class HostileBytes : public ::testing::Test {
  protected:
    // Returns the run of kanvet with args in the test's directory.
    RunResult run(const std::vector<std::string>& args) {
        RunOptions o;
        o.cwd = dir_.path();
        return runKanvet(args, o);
    }

    TempDir dir_;
};

// Under "-A -E" every piece of the input is written bare, so the whole report is known.
TEST_F(HostileBytes, EveryPieceIsWrittenUnderAllAndNoErrors) {
    for (const BytesCase& c : hostileByteCases()) {
        SCOPED_TRACE(c.name);
        dir_.write("in.txt", c.bytes);
        RunResult r = run({"-A", "-E", "in.txt"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, stderrOfRun(c.bytes, "in.txt", sj(u8"<標準出力>")));
        EXPECT_EQ(maskDates(r.out), reportAllBare(c.bytes, "in.txt"));
    }
}

// With the default options only faulty pieces are written, each with its titles, in input order.
TEST_F(HostileBytes, FaultyPiecesAreAnnotatedInOrder) {
    for (const BytesCase& c : hostileByteCases()) {
        SCOPED_TRACE(c.name);
        dir_.write("in.txt", c.bytes);
        RunResult r = run({"in.txt"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, stderrOfRun(c.bytes, "in.txt", sj(u8"<標準出力>")));
        EXPECT_TRUE(faultyLinesInOrder(r.out, c.bytes, "in.txt"));
    }
}

// Every option that changes the checks at once, with a configuration of every section.
TEST_F(HostileBytes, EveryCheckAtOnceEndsNormally) {
    dir_.write("kanvet.cfg", crlf(sj(u8"[Kanvet.Cfg]\n[漢字変換]\nえ\tゑ\n[特殊漢字]\nヶ\n[読み飛ばし]\n・\n"
                                     "[特殊平仮名]\nー\n[読み替え]\nかん\t漢\nじ\t字\n\t・\nかな\tカナ\n")));
    const std::vector<std::string> optionSets[] = {
        {"-Y", "-X", "-K", "-G", "-P", "-N", "--", "-W", "-L", "-A", "-M"},
        {"-Y", "-X", "-z", "-u", "-s", "-j", "-K", "-D", "-A"},
        {"-L", "-P", "-G", "-K", "-N", "--", "-z", "-M", "-q"},
    };
    for (const BytesCase& c : hostileByteCases()) {
        SCOPED_TRACE(c.name);
        dir_.write("in.txt", c.bytes);
        for (const auto& options : optionSets) {
            std::vector<std::string> args = options;
            args.push_back("in.txt");
            RunResult r = run(args);
            EXPECT_EQ(r.exitCode, 0) << showSjis(r.err.substr(0, 2000));
            std::string start = banner("in.txt", sj(u8"<標準出力>"));
            EXPECT_EQ(r.err.compare(0, start.size(), start), 0);
            EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos);
            EXPECT_EQ(r.err.find("runtime error"), std::string::npos);
            ASSERT_GE(r.out.size(), 2u);
            EXPECT_EQ(r.out.substr(r.out.size() - 2), "\r\n");
        }
    }
}

// ---- Odd lines whose report is known exactly ----

struct ExactCase {
    const char* name;
    std::vector<std::string> options;
    std::string input;
    std::string report;  // after the header
};

std::vector<ExactCase> exactCases() {
    const std::string q1000(1000, '"'), q999(999, '"');
    return {
        {"a NUL cuts the line",
         {},
         sj(u8"かんじ\t漢") + std::string("\0", 1) + sj(u8"字:名詞\n"),
         sj(u8"かんじ\t漢") + annotation(5) + "\r\n"},
        {"a NUL after the part of speech", {}, sj(u8"かんじ\t漢字:名詞") + std::string("\0", 1) + "xx\tyy\n", ""},
        {"a NUL at the start makes an empty line", {}, std::string("\0", 1) + sj(u8"かんじ\t漢:名詞\n"), ""},
        {"a NUL inside a double-byte character",
         {},
         sj(u8"かんじ\t") + std::string("\x8a\0\xbf:x\n", 5),
         sj(u8"かんじ\t") + "\x8a" + annotation(5) + "\r\n"},
        {"0x1A in mid line ends the input",
         {},
         sj(u8"かんじ\t漢字") + "\x1a" + sj(u8":名詞\nあ\tい\n"),
         sj(u8"かんじ\t漢字") + annotation(5) + "\r\n"},
        {"0x1A first: no line at all", {}, "\x1a" + sj(u8"あ\tい\n"), ""},
        {"2047 colons", {}, std::string(2047, ':') + "\n", std::string(2047, ':') + annotation(5) + "\r\n"},
        {"2047 TABs", {}, std::string(2047, '\t') + "\n", std::string(2047, '\t') + annotation(5) + "\r\n"},
        {"2047 slashes", {}, std::string(2047, '/') + "\n", std::string(2047, '/') + annotation(5) + "\r\n"},
        {"2047 semicolons", {}, std::string(2047, ';') + "\n", ""},
        {"2047 separators of a standard line",
         {},
         "\t:" + std::string(2045, '|') + "\n",
         "\t:" + std::string(2045, '|') + annotation(4) + "\r\n"},
        {"2047 separators of a compound line",
         {},
         "/\t/:" + std::string(2043, ':') + "\n",
         "/\t/:" + std::string(2043, ':') + annotation(4) + "\r\n"},
        {"2047 separators of an AI line",
         {},
         "|\t:|:|" + std::string(2041, '/') + "\n",
         "|\t:|:|" + std::string(2041, '/') + annotation(4) + "\r\n"},
        {"2047 separators behind a correct pair",
         {"-A"},
         sj(u8"あ\t亜:") + std::string(2041, ':') + "\n",
         sj(u8"あ\t亜:") + std::string(2041, ':') + "\r\n\r\n"},
        {"a thousand double quotes", {}, q1000 + "\n", q1000 + annotation(5) + "\r\n"},
        {"a notation of a thousand double quotes",
         {},
         sj(u8"あ\t") + q1000 + sj(u8":名詞\n"),
         sj(u8"あ\t") + q1000 + sj(u8":名詞") + annotation(4) + "\r\n"},
        {"a notation of 999 double quotes swallows the line",
         {},
         sj(u8"あ\t") + q999 + sj(u8":名詞\n"),
         sj(u8"あ\t") + q999 + sj(u8":名詞") + annotation(5) + "\r\n"},
        {"a thousand double quotes without the length check",
         {"-s"},
         sj(u8"あ\t") + q1000 + sj(u8":名詞\n"),
         sj(u8"あ\t") + q1000 + sj(u8":名詞") + annotation(7) + "\r\n"},
        {"a reading of a thousand double quotes",
         {},
         q1000 + sj(u8"\t亜:名詞\n"),
         q1000 + sj(u8"\t亜:名詞") + annotation(4) + "\r\n"},
        {"a reading of 999 double quotes swallows the line",
         {},
         q999 + sj(u8"\t亜:名詞\n"),
         q999 + sj(u8"\t亜:名詞") + annotation(5) + "\r\n"},
    };
}

TEST(HostileLines, OddLinesGiveExactlyTheirReport) {
    TempDir dir;
    for (const ExactCase& c : exactCases()) {
        SCOPED_TRACE(c.name);
        dir.write("in.txt", c.input);
        std::vector<std::string> args = c.options;
        args.push_back("in.txt");
        RunOptions o;
        o.cwd = dir.path();
        RunResult r = runKanvet(args, o);
        std::string optionsText = " ";
        for (const auto& opt : c.options) optionsText += opt + " ";
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(showSjis(maskDates(r.out)), showSjis(reportHeader("in.txt", optionsText) + c.report));
        EXPECT_EQ(r.err, stderrOfRun(c.input, "in.txt", sj(u8"<標準出力>")));
    }
}

// A file of 100 MB without a line end is checked in pieces of 2047 bytes, in flat memory.
TEST(HostileLines, AHundredMegabytesWithoutALineEnd) {
    TempDir dir;
    const std::size_t size = 100000000;
    const std::string a = sj(u8"あ");
    {
        std::string chunk;
        while (chunk.size() < 1000000) chunk += a;
        std::ofstream f(dir.file("big.txt"), std::ios::binary);
        for (std::size_t n = 0; n < size; n += chunk.size())
            f.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    // The program's peak memory is measured from its start as a copy of this process: keep this one small.
    malloc_trim(0);
    RunOptions o = hostileOptions(dir.path());
    RunResult r = runKanvet({"-Q", "-o", "report.txt", "big.txt"}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    if (!KANVET_SANITIZED) {
        EXPECT_LT(r.peakKiB, 8 * 1024) << "peak resident memory in KiB";
    }

    // Every piece is an invalid line of its own: 2047 bytes (a double-byte character cut in two at
    // every other piece end), then its title.
    std::string expected = reportHeader("big.txt", " -Q ");
    const std::string note = annotation(5) + "\r\n";
    std::string piece;
    for (std::size_t pos = 0; pos < size; pos += 2047) {
        std::size_t n = std::min<std::size_t>(2047, size - pos);
        piece.clear();
        for (std::size_t i = 0; i < n; ++i) piece.push_back(a[(pos + i) % 2]);
        expected += piece + note;
    }
    std::string report = maskFirstHeader(dir.read("report.txt"));
    EXPECT_EQ(report.size(), expected.size());
    EXPECT_TRUE(report == expected);
}

// ---- A configuration line of 5000 bytes ----

TEST(HostileConfiguration, ALineOf5000BytesIsReadInPieces) {
    TempDir dir;
    // Pieces of 1023 bytes: four without the TAB (lines 3 to 6, each a structure error), then the
    // rest, which holds the TAB and is accepted.
    std::string longLine;
    for (int i = 0; i < 2500; ++i) longLine += sj(u8"あ");
    dir.write("kanvet.cfg",
              sj(u8"[Kanvet.Cfg]\n[読み替え]\n") + longLine + sj(u8"\t漢\n[特殊漢字]\n") + longLine + "\n");
    std::string dictionary = sj(u8"かんじ\t漢字:名詞\nあ\t漢:名詞\n");
    dir.write("in.txt", dictionary);
    RunOptions o;
    o.cwd = dir.path();
    RunResult r = runKanvet({"-Y", "in.txt"}, o);
    EXPECT_EQ(r.exitCode, 0);
    std::string err = banner("in.txt", sj(u8"<標準出力>"));
    // The [特殊漢字] line: pieces of 1023 bytes and a last one of 908 bytes; every piece is too long.
    for (int line : {3, 4, 5, 6, 9, 10, 11, 12, 13})
        err += sj(u8"設定ファイル（kanvet.cfg）の構造（") + std::to_string(line) + sj(u8"行目）が正しくありません！") +
               "\r\n";
    err += progressLine(1) + progressLine(2) + "\r\n";
    EXPECT_EQ(showSjis(r.err), showSjis(err));
    EXPECT_EQ(maskDates(r.out), reportHeader("in.txt", " -Y "));
}

// ---- Directories, unreadable files and read errors, as input and as configuration ----

const std::string kCannotOpen = sj(u8"ファイルがオープン出来ません！");
const std::string kCannotRead = sj(u8"ファイルが読み込めません！");
const std::string kCannotWrite = sj(u8"ファイルに書き込めません！");

class HostileFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // Another user must be able to reach the files of an unprivileged run.
        chmod(dir_.path().c_str(), 0755);
        dir_.write("in.txt", kDictionary);
        mkdir(dir_.file("adir").c_str(), 0755);
        dir_.write("secret.txt", kDictionary);
        chmod(dir_.file("secret.txt").c_str(), 0);
    }
    RunOptions options(bool asNobody = false) {
        RunOptions o = hostileOptions(dir_.path());
        o.asNobody = asNobody;
        return o;
    }
    const std::string kDictionary = crlf(sj(u8"かんじ\t漢字:名詞\nあいう\tあいえ:名詞\n"));
    const std::string kReport = sj(u8"あいう\tあいえ:名詞") + annotation(1) + "\r\n";
    TempDir dir_;
};

TEST_F(HostileFiles, InputsThatCannotBeOpenedOrRead) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool asNobody;
        std::string err;
        std::string out;
    };
    const Case cases[] = {
        {"a directory as input", {"adir"}, false, kCannotOpen + " : adir\r\n", ""},
        {"an unreadable file as input", {"secret.txt"}, true, kCannotOpen + " : secret.txt\r\n", ""},
        {"a directory as output", {"-o", "adir", "in.txt"}, false, kCannotOpen + " : adir\r\n", ""},
        {"a read error in the input",
         {"/proc/self/mem"},
         false,
         banner("/proc/self/mem", sj(u8"<標準出力>")) + kCannotRead + " : /proc/self/mem\r\n",
         reportHeader("/proc/self/mem")},
        {"a checked input before the directory",
         {"in.txt", "adir"},
         false,
         stderrOfRun(kDictionary, "in.txt", sj(u8"<標準出力>")) + kCannotOpen + " : adir\r\n",
         reportHeader("in.txt") + kReport},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asNobody && geteuid() != 0 && access(dir_.file("secret.txt").c_str(), R_OK) == 0)
            GTEST_SKIP() << "this user can read a file of mode 000";
        RunResult r = runKanvet(c.args, options(c.asNobody));
        if (c.asNobody && r.exitCode == kCannotRunAsNobody) continue;  // nothing to learn here
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(showSjis(r.err), showSjis(c.err));
        EXPECT_EQ(maskDates(r.out), c.out);
    }
}

TEST_F(HostileFiles, ConfigurationsThatCannotBeOpenedOrRead) {
    // A configuration that is a directory counts as missing; one that is there but cannot be opened
    // ends the run before the report header.
    const std::string normal = stderrOfRun(kDictionary, "in.txt", sj(u8"<標準出力>"));
    mkdir(dir_.file("kanvet.cfg").c_str(), 0755);
    RunResult r = runKanvet({"in.txt"}, options());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, normal);
    EXPECT_EQ(maskDates(r.out), reportHeader("in.txt") + kReport);
    rmdir(dir_.file("kanvet.cfg").c_str());

    dir_.write("kanvet.cfg", sj(u8"[Kanvet.Cfg]\n[読み替え]\nかんじ\n"));
    chmod(dir_.file("kanvet.cfg").c_str(), 0);
    if (geteuid() == 0 || access(dir_.file("kanvet.cfg").c_str(), R_OK) != 0) {
        r = runKanvet({"in.txt"}, options(true));
        if (r.exitCode != kCannotRunAsNobody) {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(showSjis(r.err),
                      showSjis(banner("in.txt", sj(u8"<標準出力>")) + kCannotOpen + " : kanvet.cfg\r\n"));
            EXPECT_EQ(r.out, "");
        }
    }
    unlink(dir_.file("kanvet.cfg").c_str());

    // A configuration that opens but cannot be read ends the run.
    ASSERT_EQ(symlink("/proc/self/mem", dir_.file("kanvet.cfg").c_str()), 0);
    r = runKanvet({"in.txt"}, options());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(showSjis(r.err), showSjis(banner("in.txt", sj(u8"<標準出力>")) + kCannotRead + " : kanvet.cfg\r\n"));
    EXPECT_EQ(r.out, "");
}

// ---- Pipes that close early and full disks ----

TEST_F(HostileFiles, ADictionaryOnAPipeThatClosesEarly) {
    // The writer stops in the middle of a line, between the two bytes of a character.
    std::string bytes = crlf(sj(u8"かんじ\t漢字:名詞\nあいう\tあいえ:名詞\nとちゅう\t途")) + "\x92";
    RunOptions o;
    o.cwd = dir_.path();
    o.stdinData = bytes;
    RunResult r = runKanvet({}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, stderrOfRun(bytes, sj(u8"<標準入力>"), sj(u8"<標準出力>")));
    EXPECT_EQ(maskDates(r.out), reportHeader(sj(u8"<標準入力>")) + sj(u8"あいう\tあいえ:名詞") + annotation(1) +
                                    "\r\n" + sj(u8"とちゅう\t途") + "\x92" + annotation(5) + "\r\n");
    o.stdinData = bytes;
    r = runKanvet({"-A", "-E"}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(maskDates(r.out), reportAllBare(bytes, sj(u8"<標準入力>")));
}

TEST_F(HostileFiles, WritesThatFailEndWithExitCodeOne) {
    // A report larger than any buffer, so that writes happen while the run goes on.
    std::string many;
    while (many.size() < 600000) many += kDictionary;
    dir_.write("many.txt", many);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string stdoutFile;
        long closeStdoutAfter;
        std::string stream;  // the name in the message
    };
    const Case cases[] = {
        {"a report file on a full disk", {"-Q", "-o", "/dev/full", "in.txt"}, "", -1, "/dev/full"},
        {"a large report file on a full disk", {"-Q", "-o", "/dev/full", "many.txt"}, "", -1, "/dev/full"},
        {"a report on a full standard output", {"-Q", "in.txt"}, "/dev/full", -1, sj(u8"<標準出力>")},
        {"a timing line on a full standard output",
         {"-Q", "-T", "-o", "report.txt", "in.txt"},
         "/dev/full",
         -1,
         sj(u8"<標準出力>")},
        {"a report on a pipe closed at once", {"-Q", "in.txt"}, "", 0, sj(u8"<標準出力>")},
        {"a large report on a pipe closed early", {"-Q", "-A", "many.txt"}, "", 1000, sj(u8"<標準出力>")},
        {"debug lines on a pipe closed early",
         {"-Q", "-D", "-o", "report.txt", "many.txt"},
         "",
         1000,
         sj(u8"<標準出力>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(dir_.file("report.txt").c_str());
        RunOptions o = options();
        o.stdoutFile = c.stdoutFile;
        o.closeStdoutAfter = c.closeStdoutAfter;
        RunResult r = runKanvet(c.args, o);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(showSjis(r.err), showSjis(kCannotWrite + " : " + c.stream + "\r\n"));
    }
}

TEST_F(HostileFiles, AReportFileKeepsEverythingWhenStandardOutputFails) {
    RunOptions o = options();
    o.stdoutFile = "/dev/full";
    RunResult r = runKanvet({"-Q", "-T", "-o", "report.txt", "in.txt"}, o);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(maskDates(dir_.read("report.txt")), reportHeader("in.txt", " -Q -T ") + kReport);
}

// ---- Substitution searches built to explode ----

// Returns the i-th kanji of the first kanji level (i below 30).
std::string kanji(int i) { return std::string{'\x88', static_cast<char>(0x9F + i)}; }

struct SearchCase {
    const char* name;
    std::vector<std::string> replacements;  // the five readings of every kanji
};

// Under "-X" a variant whose text before its scan position already differs from the reading cannot
// become equal to it, so the search must not grow with the number of combinations.
TEST(HostileSearch, ThirtyKanjiWithFiveSubstitutionsEach) {
    const SearchCase cases[] = {
        {"different readings", {sj(u8"あ"), sj(u8"い"), sj(u8"う"), sj(u8"え"), sj(u8"お")}},
        {"readings that are prefixes of one another",
         {sj(u8"あ"), sj(u8"ああ"), sj(u8"あああ"), sj(u8"ああああ"), sj(u8"あああああ")}},
        {"readings of two characters", {sj(u8"ああ"), sj(u8"あい"), sj(u8"いあ"), sj(u8"いい"), sj(u8"あ")}},
    };
    const int lines = 20;
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string cfg = sj(u8"[Kanvet.Cfg]\n[読み替え]\n");
        std::string notation;
        for (int i = 0; i < 30; ++i) {
            notation += kanji(i);
            for (const std::string& r : c.replacements) cfg += r + "\t" + kanji(i) + "\n";
        }
        dir.write("kanvet.cfg", cfg);
        // No variant can equal the reading: it ends in ん, which no replacement holds.
        std::string reading;
        for (int i = 0; i < 29; ++i) reading += sj(u8"あ");
        reading += sj(u8"ん");
        std::string line = reading + "\t" + notation + sj(u8":名詞\n");
        std::string input, report;
        for (int i = 0; i < lines; ++i) {
            input += line;
            report += line.substr(0, line.size() - 1) + annotation(1) + "\r\n";
        }
        dir.write("in.txt", input);
        dir.write("empty.txt", "");
        RunOptions o = hostileOptions(dir.path());
        o.timeLimitMs = KANVET_SANITIZED ? 60000 : 10000;
        RunResult empty = runKanvet({"-Q", "-Y", "-X", "empty.txt"}, o);  // start-up and configuration only
        RunResult r = runKanvet({"-Q", "-Y", "-X", "in.txt"}, o);
        ASSERT_EQ(r.exitCode, 0) << "the search did not end within " << o.timeLimitMs << " ms";
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(maskDates(r.out), reportHeader("in.txt", " -Q -Y -X ") + report);
        // Under 10 ms a line, with room for a loaded machine (and more under the sanitizers).
        double perLine = (r.seconds - empty.seconds) / lines;
        EXPECT_LT(perLine, KANVET_SANITIZED ? 0.2 : 0.02) << "seconds per line";
    }
}

}  // namespace
