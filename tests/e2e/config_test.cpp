// End-to-end tests of kanvet.cfg: its structure, what each section adds to the checks, the
// messages and the progress display on standard error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

const std::string kCfgName = "kanvet.cfg";

// Returns the Shift-JIS bytes of a UTF-8 text with CR LF line ends, as a DOS text file holds it.
std::string dos(std::u8string_view text) { return crlf(sj(text)); }

// Returns the structure message for line n of the configuration file name.
std::string structureMessage(long n, const std::string& name = kCfgName) {
    return sj(u8"設定ファイル（") + name + sj(u8"）の構造（") + std::to_string(n) + sj(u8"行目）が正しくありません！") +
           "\r\n";
}

// Returns the structure messages for the given line numbers, in order.
std::string structureMessages(const std::vector<long>& lines) {
    std::string out;
    for (long n : lines) out += structureMessage(n);
    return out;
}

// Returns the configuration progress text for line n.
std::string configLine(long n, const std::string& name = kCfgName) {
    char num[32];
    std::snprintf(num, sizeof num, "%5ld", n);
    return "\x1b[80D" + sj(u8"コンフィグファイル（") + name + sj(u8"）") + num + sj(u8" 行目読み込み") + "\x1b[0K";
}

// Returns the configuration progress text for percentage p.
std::string configPercent(int p) {
    char num[32];
    std::snprintf(num, sizeof num, "%5d", p);
    return "\x1b[80D" + sj(u8"コンフィグファイル（") + kCfgName + sj(u8"）") + num + sj(u8" ％読み込み") + "\x1b[0K";
}

// Returns the check run's percentage progress text for p.
std::string checkPercent(int p) {
    char num[32];
    std::snprintf(num, sizeof num, "%4d", p);
    return "\x1b[80D   " + sj(u8"検査中") + num + " " + sj(u8"％") + "\x1b[0K";
}

// Returns a faulty report line: the dictionary line and the mismatch annotation.
std::string mismatchLine(std::u8string_view line) {
    return sj(line) + sj(u8"\t; エラー：見出しと漢字が不一致！") + "\r\n";
}

// Returns the options text of the report header for -Q followed by options.
std::string quietOptionsText(const std::vector<std::string>& options) {
    std::string text = " -Q ";
    for (const auto& o : options) text += o + " ";
    return text;
}

// Runs kanvet -Q with options on the inputs in dir; the report comes on standard output.
RunResult runQuiet(const TempDir& dir, const std::vector<std::string>& options,
                   const std::vector<std::string>& inputs = {"dic.txt"}) {
    std::vector<std::string> args{"-Q"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), inputs.begin(), inputs.end());
    RunOptions run;
    run.cwd = dir.path();
    run.stdinDevNull = true;
    return runKanvet(args, run);
}

// One configuration file, the options for a one-line dictionary, and what the run must show:
// the structure messages (line numbers) and whether the dictionary line passes.
struct ConfigCase {
    const char* name;
    std::string cfg;
    std::vector<std::string> options;
    std::u8string dictLine;
    std::vector<long> messages;
    bool passes;
};

// Checks dictLine under cfg and compares standard error and the report byte for byte.
void expectCase(const ConfigCase& c) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write(kCfgName, c.cfg);
    dir.write("dic.txt", sj(c.dictLine) + "\r\n");
    RunResult r = runQuiet(dir, c.options);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(showSjis(r.err), showSjis(structureMessages(c.messages)));
    std::string report = reportHeader("dic.txt", quietOptionsText(c.options));
    if (!c.passes) report += mismatchLine(c.dictLine);
    EXPECT_EQ(showSjis(maskDates(r.out)), showSjis(report));
}

// Under -L, the [漢字変換] pair え TAB ゑ makes the notation ゑび readable as えび.
const std::vector<std::string> kConvert{"-L"};
const std::u8string kConvertProbe = u8"えび\tゑび:名詞";

TEST(ConfigFile, HeaderAndSectionStructure) {
    const std::vector<ConfigCase> cases = {
        {"header and pair", dos(u8"[Kanvet.Cfg]\n[漢字変換]\nえ\tゑ\n"), kConvert, kConvertProbe, {}, true},
        {"header only", dos(u8"[Kanvet.Cfg]\n"), kConvert, kConvertProbe, {}, false},
        {"data before the header is ignored silently",
         dos(u8"え\tゑ\n[Kanvet.Cfg]\n"),
         kConvert,
         kConvertProbe,
         {},
         false},
        {"section before the header", dos(u8"[漢字変換]\nえ\tゑ\n[Kanvet.Cfg]\n"), kConvert, kConvertProbe, {1}, false},
        {"section before the header, then the header and the section",
         dos(u8"[漢字変換]\nえ\tゑ\n[Kanvet.Cfg]\n[漢字変換]\nえ\tゑ\n"),
         kConvert,
         kConvertProbe,
         {1},
         true},
        {"mis-cased header keeps the state before the header",
         dos(u8"[KANVET.CFG]\n[漢字変換]\nえ\tゑ\n[特殊漢字]\n"),
         kConvert,
         kConvertProbe,
         {1, 2, 4},
         false},
        {"full-width brackets make a data line, ignored before the header",
         dos(u8"［Kanvet.Cfg］\n[漢字変換]\nえ\tゑ\n"),
         kConvert,
         kConvertProbe,
         {2},
         false},
        {"unlisted bracket line after the header leaves the section",
         dos(u8"[Kanvet.Cfg]\n[漢字変換]\n[その他]\nえ\tゑ\n"),
         kConvert,
         kConvertProbe,
         {3},
         false},
        {"a known section after an unlisted bracket line",
         dos(u8"[Kanvet.Cfg]\n[その他]\nえ\tゑ\n[漢字変換]\nえ\tゑ\n"),
         kConvert,
         kConvertProbe,
         {2},
         true},
        {"header repeated on the next line", dos(u8"[Kanvet.Cfg]\n[Kanvet.Cfg]\n[漢字変換]\nえ\tゑ\n"), kConvert, kConvertProbe, {2}, true},
        {"second header leaves the section",
         dos(u8"[Kanvet.Cfg]\n[漢字変換]\n[Kanvet.Cfg]\nえ\tゑ\n"),
         kConvert,
         kConvertProbe,
         {3},
         false},
        {"bracket lines followed by comments",
         dos(u8"[Kanvet.Cfg] ; 例\n[漢字変換]\t; 旧かな\nえ\tゑ\n"),
         kConvert,
         kConvertProbe,
         {},
         true},
        {"comments and blank lines anywhere",
         dos(u8"; 最初\n\n[Kanvet.Cfg]\n;\n[漢字変換]\n\n; 旧かな\nえ\tゑ\n\n"),
         kConvert,
         kConvertProbe,
         {},
         true},
        {"[非変換] lines are ignored",
         dos(u8"[Kanvet.Cfg]\n[非変換]\nえ\tゑ\nなんでも\t可\n"),
         kConvert,
         kConvertProbe,
         {},
         false},
        {"last line without line end", dos(u8"[Kanvet.Cfg]\n[漢字変換]\nえ\tゑ"), kConvert, kConvertProbe, {}, true},
        {"LF line ends",
         sj(u8"[Kanvet.Cfg]\n[漢字変換]\n[その他]\nえ\tゑ\n[漢字変換]\nえ\tゑ\n"),
         kConvert,
         kConvertProbe,
         {3},
         true},
        {"without -L the pair is stored but not applied",
         dos(u8"[Kanvet.Cfg]\n[漢字変換]\nえ\tゑ\n"),
         {},
         kConvertProbe,
         {},
         false},
    };
    for (const auto& c : cases) expectCase(c);
}

TEST(ConfigFile, KanjiConversionLines) {
    const std::vector<ConfigCase> cases = {
        {"a colon ends the second field",
         dos(u8"[Kanvet.Cfg]\n[漢字変換]\nえ\tゑ:旧かな\n"),
         kConvert,
         kConvertProbe,
         {},
         true},
        {"further fields after a TAB are ignored",
         dos(u8"[Kanvet.Cfg]\n[漢字変換]\nえ\tゑ\tゐ\n"),
         kConvert,
         kConvertProbe,
         {},
         true},
        {"refused lines store nothing",
         dos(u8"[Kanvet.Cfg]\n[漢字変換]\nえい\tゑ\nえ\tゑゑ\nえ ゑ\nゑ\nえ:ゑ\n\tゑ\nえ\t\n"),
         kConvert,
         kConvertProbe,
         {3, 4, 5, 6, 7, 8, 9},
         false},
        {"the first pair for a character decides",
         dos(u8"[Kanvet.Cfg]\n[漢字変換]\nい\tゑ\nえ\tゑ\n"),
         kConvert,
         kConvertProbe,
         {},
         false},
        {"-Y -L: the pair becomes a substitution",
         dos(u8"[Kanvet.Cfg]\n[漢字変換]\nえ\tゑ\n"),
         {"-Y", "-L", "-X"},
         kConvertProbe,
         {},
         true},
        {"-Y -L without the pair", dos(u8"[Kanvet.Cfg]\n[漢字変換]\n"), {"-Y", "-L", "-X"}, kConvertProbe, {}, false},
    };
    for (const auto& c : cases) expectCase(c);
}

TEST(ConfigFile, ReadingSubstitutionLines) {
    const std::vector<std::string> exact{"-Y", "-X"};
    const std::vector<ConfigCase> cases = {
        {"a pair lets the kanji be replaced",
         dos(u8"[Kanvet.Cfg]\n[読み替え]\nひと\t人\n"),
         exact,
         u8"ひと\t人:名詞",
         {},
         true},
        {"no pair: the exact check fails", dos(u8"[Kanvet.Cfg]\n[読み替え]\n"), exact, u8"ひと\t人:名詞", {}, false},
        {"an empty first field deletes the key",
         dos(u8"[Kanvet.Cfg]\n[読み替え]\nひと\t人\n\t様\n"),
         exact,
         u8"ひと\t人様:名詞",
         {},
         true},
        {"refused lines store nothing",
         dos(u8"[Kanvet.Cfg]\n[読み替え]\nひと\t\nひと人\nひと 人\nひと:人\n"),
         exact,
         u8"ひと\t人:名詞",
         {3, 4, 5, 6},
         false},
        {"without -Y refused lines are still reported",
         dos(u8"[Kanvet.Cfg]\n[読み替え]\nひと\t人\nひと\t\n"),
         {},
         u8"ひと\t人:名詞",
         {4},
         true},
        {"a key in quotes loses them",
         dos(u8"[Kanvet.Cfg]\n[読み替え]\nひと\t\"人\"\n"),
         exact,
         u8"ひと\t人:名詞",
         {},
         true},
        {"a key whose doubled quotes stand before a further field",
         dos(u8"[Kanvet.Cfg]\n[読み替え]\nかいて\t\"書\"\"く\"\tメモ\n"),
         exact,
         u8"かいて\t\"書\"\"く\":動詞",
         {},
         true},
        {"a key whose doubled quotes stand before a colon",
         dos(u8"[Kanvet.Cfg]\n[読み替え]\nかいて\t\"書\"\"く\":メモ\n"),
         exact,
         u8"かいて\t\"書\"\"く\":動詞",
         {},
         true},
        {"-z folds the replacement",
         dos(u8"[Kanvet.Cfg]\n[読み替え]\nｶﾞｯｺｳ\t学校\n"),
         exact,
         u8"がっこう\t学校:名詞",
         {},
         true},
        {"without -z the replacement stays half-width",
         dos(u8"[Kanvet.Cfg]\n[読み替え]\nｶﾞｯｺｳ\t学校\n"),
         {"-Y", "-X", "-z"},
         u8"がっこう\t学校:名詞",
         {},
         false},
        {"-z folds the key", dos(u8"[Kanvet.Cfg]\n[読み替え]\nえー\tａ\n"), {"-Y", "-X"}, u8"えー\tＡ:名詞", {}, true},
        {"-K: a pair covers letters that must otherwise stand in the reading",
         dos(u8"[Kanvet.Cfg]\n[読み替え]\nえーびーしー\tＡＢＣ\n"),
         {"-Y", "-K"},
         u8"えーびーしー\tＡＢＣ:名詞",
         {},
         true},
        {"without the pair -K needs the letters in the reading",
         dos(u8"[Kanvet.Cfg]\n[読み替え]\n"),
         {"-Y", "-K"},
         u8"えーびーしー\tＡＢＣ:名詞",
         {},
         false},
    };
    for (const auto& c : cases) expectCase(c);
}

TEST(ConfigFile, SingleCharacterLists) {
    const std::vector<std::string> join{"-K", "-G"};
    const std::u8string joinProbe = u8"さんかげつ\t三ヶ月:名詞";
    const std::vector<std::string> skip{"-P", "-j"};
    const std::u8string skipProbe = u8"じょんすみす\tじょん・すみす:名詞";
    const std::u8string hiraganaProbe = u8"らあめん\tらーめん:名詞";
    const std::vector<ConfigCase> cases = {
        {"[特殊漢字] under -G", dos(u8"[Kanvet.Cfg]\n[特殊漢字]\nヶ\n"), join, joinProbe, {}, true},
        {"[特殊漢字] without -G", dos(u8"[Kanvet.Cfg]\n[特殊漢字]\nヶ\n"), {"-K"}, joinProbe, {}, false},
        {"empty [特殊漢字]", dos(u8"[Kanvet.Cfg]\n[特殊漢字]\n"), join, joinProbe, {}, false},
        {"[読み飛ばし] under -P", dos(u8"[Kanvet.Cfg]\n[読み飛ばし]\n・\n"), skip, skipProbe, {}, true},
        {"[読み飛ばし] without -P", dos(u8"[Kanvet.Cfg]\n[読み飛ばし]\n・\n"), {"-j"}, skipProbe, {}, false},
        {"two characters and a line end are refused",
         dos(u8"[Kanvet.Cfg]\n[読み飛ばし]\n・・\n・ \n"),
         skip,
         skipProbe,
         {3, 4},
         false},
        {"a last line of two characters without line end stores the first",
         dos(u8"[Kanvet.Cfg]\n[読み飛ばし]\n・ー"),
         skip,
         skipProbe,
         {},
         true},
        {"the half-width middle dot is another character",
         dos(u8"[Kanvet.Cfg]\n[読み飛ばし]\n･\n"),
         skip,
         skipProbe,
         {},
         false},
        {"a line without any character is refused",
         dos(u8"[Kanvet.Cfg]\n[読み飛ばし]\n") + std::string("\0\r\n", 3) + dos(u8"・\n"),
         skip,
         skipProbe,
         {3},
         true},
        {"[特殊平仮名] makes the mark literal",
         dos(u8"[Kanvet.Cfg]\n[特殊平仮名]\nー\n"),
         {},
         hiraganaProbe,
         {},
         false},
        {"without [特殊平仮名] the mark is a wildcard",
         dos(u8"[Kanvet.Cfg]\n[特殊平仮名]\n"),
         {},
         hiraganaProbe,
         {},
         true},
        {"the sections are kept apart",
         dos(u8"[Kanvet.Cfg]\n[特殊漢字]\n・\n[特殊平仮名]\nヶ\n[読み飛ばし]\nー\n"),
         skip,
         skipProbe,
         {},
         false},
    };
    for (const auto& c : cases) expectCase(c);
}

TEST(ConfigFile, LongLinesArriveInPieces) {
    // A read takes at most 1023 bytes (CRs are dropped first); each piece is a line of its own.
    const std::string header = dos(u8"[Kanvet.Cfg]\n[読み飛ばし]\n");
    const std::vector<ConfigCase> cases = {
        {"1022 bytes and a line feed are one line",
         header + ";" + std::string(1021, 'a') + "\r\n" + "xy\r\n",
         {"-P", "-j"},
         u8"じょんすみす\tじょん・すみす:名詞",
         {4},
         false},
        {"1023 bytes and a line feed are two lines",
         header + ";" + std::string(1022, 'a') + "\r\n" + "xy\r\n",
         {"-P", "-j"},
         u8"じょんすみす\tじょん・すみす:名詞",
         {5},
         false},
        {"the piece after 1023 bytes is judged on its own",
         header + std::string(1023, 'a') + sj(u8"・") + "\r\n",
         {"-P", "-j"},
         u8"じょんすみす\tじょん・すみす:名詞",
         {3},
         true},
        {"a piece may be a bracket line",
         header + std::string(1023, 'a') + sj(u8"[特殊平仮名]") + "\r\n" + sj(u8"ー") + "\r\n",
         {},
         u8"らあめん\tらーめん:名詞",
         {3},
         false},
    };
    for (const auto& c : cases) expectCase(c);
}

TEST(ConfigFile, EveryInputLoadsTheFileAgain) {
    TempDir dir;
    dir.write(kCfgName, dos(u8"[Kanvet.Cfg]\n[漢字変換]\nえ\tゑ\n[読み替え]\nひと\t人\n[読み飛ばし]\n・\n"));
    dir.write("a.txt", dos(u8"ひと\t人:名詞\n"));
    dir.write("b.txt", dos(u8"ひと\t人:名詞\nえび\tゑび:名詞\n"));
    RunResult r = runQuiet(dir, {"-Y", "-X"}, {"a.txt", "b.txt"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    // The second load adds the same entries again; the answers stay those of the first load
    // (without -L the [漢字変換] pair is no substitution, so ゑび fails the exact check).
    EXPECT_EQ(showSjis(maskDates(r.out)),
              showSjis(reportHeader("a.txt", " -Q -Y -X ") + reportHeader("b.txt", " -Q -Y -X ") +
                       mismatchLine(u8"えび\tゑび:名詞")));

    // A broken line is reported at every load.
    dir.write(kCfgName, dos(u8"[Kanvet.Cfg]\n[読み替え]\nひと人\n"));
    r = runQuiet(dir, {}, {"a.txt", "b.txt"});
    EXPECT_EQ(showSjis(r.err), showSjis(structureMessage(3) + structureMessage(3)));
}

TEST(ConfigFile, MissingEmptyOrDirectoryIsSilent) {
    struct Setup {
        const char* name;
        bool makeFile;
        bool makeDirectory;
    };
    const Setup setups[] = {{"missing", false, false}, {"empty", true, false}, {"directory", false, true}};
    for (const auto& s : setups) {
        SCOPED_TRACE(s.name);
        TempDir dir;
        if (s.makeFile) dir.write(kCfgName, "");
        if (s.makeDirectory) {
            ASSERT_EQ(mkdir(dir.file(kCfgName).c_str(), 0755), 0);
        }
        dir.write("dic.txt", dos(u8"えび\tゑび:名詞\n"));
        RunOptions run;
        run.cwd = dir.path();
        run.stdinDevNull = true;
        RunResult r = runKanvet({"-L", "-o", "out.txt", "dic.txt"}, run);
        EXPECT_EQ(r.exitCode, 0);
        // Banner and the check's progress only: no configuration progress, no message.
        EXPECT_EQ(showSjis(r.err), showSjis(banner("dic.txt", "out.txt") + progressLine(1) + "\r\n"));
        EXPECT_EQ(showSjis(maskDates(dir.read("out.txt"))),
                  showSjis(reportHeader("dic.txt", " -L ") + mismatchLine(u8"えび\tゑび:名詞")));
    }
}

TEST(ConfigFile, FileBesideTheProgram) {
    // A copy of the program with its own kanvet.cfg; the run starts in another directory.
    TempDir bin;
    const std::string program = bin.file("kanvet");
    std::filesystem::copy_file(KANVET_BINARY, program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    bin.write(kCfgName, dos(u8"[Kanvet.Cfg]\n[その他]\n[漢字変換]\nえ\tゑ\n"));
    const std::string besideProgram = std::filesystem::canonical(bin.path()).string() + "/" + kCfgName;

    TempDir work;
    work.write("dic.txt", dos(u8"えび\tゑび:名詞\n"));
    RunOptions run;
    run.cwd = work.path();
    run.stdinDevNull = true;
    run.program = program;

    RunResult r = runKanvet({"-Q", "-L", "dic.txt"}, run);
    EXPECT_EQ(r.exitCode, 0);
    // The message names the file by the path it was loaded from.
    EXPECT_EQ(showSjis(r.err), showSjis(structureMessage(2, besideProgram)));
    EXPECT_EQ(showSjis(maskDates(r.out)), showSjis(reportHeader("dic.txt", " -Q -L ")));

    // A kanvet.cfg in the current directory is taken instead, even when it adds nothing.
    work.write(kCfgName, dos(u8"[Kanvet.Cfg]\n"));
    r = runKanvet({"-Q", "-L", "dic.txt"}, run);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(showSjis(maskDates(r.out)),
              showSjis(reportHeader("dic.txt", " -Q -L ") + mismatchLine(u8"えび\tゑび:名詞")));

    // A directory of that name counts as missing: the file beside the program is loaded.
    std::filesystem::remove(work.file(kCfgName));
    ASSERT_EQ(mkdir(work.file(kCfgName).c_str(), 0755), 0);
    r = runKanvet({"-Q", "-L", "dic.txt"}, run);
    EXPECT_EQ(showSjis(r.err), showSjis(structureMessage(2, besideProgram)));
    EXPECT_EQ(showSjis(maskDates(r.out)), showSjis(reportHeader("dic.txt", " -Q -L ")));
}

TEST(ConfigFile, LineProgressAndMessages) {
    TempDir dir;
    dir.write(kCfgName, dos(u8"[Kanvet.Cfg]\n[不明]\n;\n"));
    dir.write("dic.txt", dos(u8"ひと\t人:名詞\n"));
    RunOptions run;
    run.cwd = dir.path();
    run.stdinDevNull = true;

    // To a file: a progress text per line; a message stands before its line's progress text.
    RunResult r = runKanvet({"-o", "out.txt", "dic.txt"}, run);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(showSjis(r.err), showSjis(banner("dic.txt", "out.txt") + configLine(1) + structureMessage(2) +
                                        configLine(2) + configLine(3) + progressLine(1) + "\r\n"));

    // The report on standard output: no configuration progress, the message stays.
    r = runKanvet({"dic.txt"}, run);
    EXPECT_EQ(showSjis(r.err),
              showSjis(banner("dic.txt", sj(u8"<標準出力>")) + structureMessage(2) + progressLine(1) + "\r\n"));

    // -Q: the message only.
    r = runKanvet({"-Q", "-o", "out.txt", "dic.txt"}, run);
    EXPECT_EQ(showSjis(r.err), showSjis(structureMessage(2)));
}

TEST(ConfigFile, PercentProgress) {
    // 200 lines of 5 bytes on disk: after line n, n * 5 of 1000 bytes are read, n / 2 per cent.
    TempDir dir;
    std::string cfg;
    for (int i = 0; i < 200; ++i) cfg += ";ab\r\n";
    dir.write(kCfgName, cfg);
    dir.write("dic.txt", dos(u8"ひと\t人:名詞\n"));
    RunOptions run;
    run.cwd = dir.path();
    run.stdinDevNull = true;

    RunResult r = runKanvet({"-q", "-o", "out.txt", "dic.txt"}, run);
    EXPECT_EQ(r.exitCode, 0);
    std::string expected = banner("dic.txt", "out.txt");
    for (int p = 0; p <= 100; ++p) expected += configPercent(p);
    expected += checkPercent(100) + "\r\n";
    EXPECT_EQ(showSjis(r.err), showSjis(expected));

    // The last percentage shown lasts for the whole run: a one-line file is at 100 after its
    // only line, so the load for the second input shows nothing.
    dir.write(kCfgName, dos(u8"[Kanvet.Cfg]\n"));
    r = runKanvet({"-q", "-o", "out.txt", "dic.txt", "dic.txt"}, run);
    EXPECT_EQ(showSjis(r.err), showSjis(banner("dic.txt", "out.txt") + configPercent(100) + checkPercent(100) + "\r\n" +
                                        banner("dic.txt", "out.txt") + "\r\n"));
}

// Sets the modification time of path to second (0: now).
void setModified(const std::string& path, long long second) {
    timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    timespec then[2] = {{second, 0}, {second, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), second == 0 ? now : then, 0), 0);
}

constexpr long long k2020 = 1577836800;  // 2020-01-01 00:00:00 UTC

TEST(ConfigFile, AnUnchangedFileLoadedAgainWritesWhatAFreshLoadWrites) {
    // A file changed long ago is not read again while it stays as it is; one changed just now is
    // read at every load. The two runs write the same bytes everywhere: messages, progress of
    // lines and of per cent, the report.
    TempDir dir;
    std::string cfg = dos(u8"[Kanvet.Cfg]\n[不明]\n[読み替え]\nひと\t人\nひと人\n[読み飛ばし]\n・\n[特殊漢字]\nヶ\n");
    for (int i = 0; i < 150; ++i) cfg += ";ab\r\n";
    cfg += dos(u8"[漢字変換]\nえ\tゑ\n");
    dir.write(kCfgName, cfg);
    dir.write("a.txt", dos(u8"ひと\t人:名詞\nえび\tゑび:名詞\n"));
    dir.write("b.txt", dos(u8"じょんすみす\tじょん・すみす:名詞\nさんかげつ\t三ヶ月:名詞\n"));
    const std::vector<std::string> inputs{"a.txt", "b.txt", "a.txt"};
    const std::vector<std::vector<std::string>> runs{
        {"-o", "out.txt"},
        {"-q", "-o", "out.txt"},
        {"-Q", "-Y", "-X"},
        {"-Y", "-L", "-P", "-G", "-o", "out.txt"},
        {"-q", "-o", "out.txt", "a.txt", "--config=kanvet.cfg", "b.txt", "a.txt", "--no-config", "b.txt",
         "--config=kanvet.cfg"},
        {"-z", "-Y", "--format=gnu", "--config=kanvet.cfg"},
        {"-A"},
    };
    for (const auto& options : runs) {
        std::vector<std::string> args = options;
        args.insert(args.end(), inputs.begin(), inputs.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        RunOptions run;
        run.cwd = dir.path();
        run.stdinDevNull = true;
        RunResult result[2];
        std::string written[2];
        for (int fresh = 0; fresh < 2; ++fresh) {
            std::filesystem::remove(dir.file("out.txt"));
            setModified(dir.file(kCfgName), fresh ? 0 : k2020);
            result[fresh] = runKanvet(args, run);
            written[fresh] = dir.read("out.txt");
        }
        EXPECT_EQ(result[0].exitCode, result[1].exitCode);
        EXPECT_EQ(showSjis(result[0].err), showSjis(result[1].err));
        EXPECT_EQ(showSjis(maskDates(result[0].out)), showSjis(maskDates(result[1].out)));
        EXPECT_EQ(showSjis(maskDates(written[0])), showSjis(maskDates(written[1])));
    }
}

TEST(ConfigFile, AFileChangedBetweenInputsIsReadAgain) {
    // The second input is a named pipe: while the run reads it, the first two loads are done and
    // the third is not; the file is changed then (same size, its old modification time put back).
    TempDir dir;
    const std::string before = dos(u8"[Kanvet.Cfg]\n[漢字変換]\nえ\tゑ\n");
    const std::string after = dos(u8"[Kanvet.Cfg]\n[漢字変換]\nい\tゐ\n");
    ASSERT_EQ(before.size(), after.size());
    dir.write(kCfgName, before);
    setModified(dir.file(kCfgName), k2020);
    dir.write("dic.txt", dos(u8"えび\tゑび:名詞\nいど\tゐど:名詞\n"));
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::thread writer([&] {
        int fd = ::open(dir.file("fifo").c_str(), O_WRONLY);
        if (fd < 0) return;
        // Writes of more than a pipe holds return only once the run has read from it.
        const std::string comments(1 << 20, '\n');
        bool changed = false;
        for (std::size_t at = 0; at < comments.size();) {
            ssize_t n = ::write(fd, comments.data() + at, std::min<std::size_t>(comments.size() - at, 1 << 16));
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
            if (!changed && at > (1 << 18)) {
                dir.write(kCfgName, after);
                setModified(dir.file(kCfgName), k2020);
                changed = true;
            }
        }
        ::close(fd);
    });
    RunResult r = runQuiet(dir, {"-L"}, {"dic.txt", "fifo", "dic.txt"});
    writer.join();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    // えび passes under the first file, いど also under the second (え -> ゑ stays listed: a load
    // adds to what the earlier ones left).
    EXPECT_EQ(showSjis(maskDates(r.out)), showSjis(reportHeader("dic.txt", " -Q -L ") + mismatchLine(u8"いど\tゐど:名詞") +
                                                   reportHeader("fifo", " -Q -L ") + reportHeader("dic.txt", " -Q -L ")));
}

TEST(ConfigFile, BundledExample) {
    // The example configuration is well formed, and the example dictionary's lines that need it
    // pass with it and are reported without it.
    const std::string example = std::string(KANVET_SOURCE_DIR) + "/example/";
    struct Use {
        std::vector<std::string> options;
        std::vector<std::u8string> lines;
    };
    const Use uses[] = {
        {{"-K", "-G", "-P", "-Y"},
         {u8"さんかげつ\t三ヶ月", u8"じょんすみす\t\"じょん・すみす\"", u8"えーびーしー\tＡＢＣ",
          u8"しーでぃーばん\tＣＤ盤"}},
        {{"-Y", "-X"}, {u8"にちよう\t日曜"}},
    };
    for (const auto& use : uses) {
        TempDir dir;
        std::filesystem::copy_file(example + kCfgName, dir.file(kCfgName));
        std::filesystem::copy_file(example + "example.dic", dir.file("example.dic"));
        RunResult with = runQuiet(dir, use.options, {"example.dic"});
        EXPECT_EQ(with.exitCode, 0);
        EXPECT_EQ(showSjis(with.err), "");

        std::filesystem::remove(dir.file(kCfgName));
        std::filesystem::create_directory(dir.file(kCfgName));  // counts as missing
        RunResult without = runQuiet(dir, use.options, {"example.dic"});
        for (const auto& line : use.lines) {
            SCOPED_TRACE(showSjis(sj(line)));
            EXPECT_EQ(with.out.find(sj(line)), std::string::npos);
            EXPECT_NE(without.out.find(sj(line)), std::string::npos);
        }
    }
}

}  // namespace
