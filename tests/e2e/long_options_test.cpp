// End-to-end tests of the long options: the grammar and its usage errors, --help and --version,
// --exit-code, the gnu, json and clean formats, UTF-8 input, the byte order mark warning,
// --config and --no-config, and SOURCE_DATE_EPOCH for the header.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/json_value.h"
#include "e2e_support.h"
#include "fixed_clock.h"

namespace {


// The usage message ends with CR LF, while the line that names a bad option before it ends with
// LF. Expected texts join the two as they are.
const std::string kUsage = "Usage: Kanvet [-(etc. flag)] [-?] [-o OutFileName] InFileName...\r\n";

// Gives what the report appends to a faulty line: Shift-JIS, starting with a tab and without a
// line end, so the caller adds the CR LF.
std::string annotation(std::u8string_view title) { return sj(u8"\t; エラー：") + sj(title); }

// A dictionary with a line of every kind, faulty and correct (UTF-8 text, LF ends).
const std::u8string kLines[] = {
    u8";辞書",                    // 1 comment
    u8"あい\t愛:名詞",            // 2 standard, correct
    u8"あい\tカ:名詞",            // 3 standard, mismatch
    u8"abc",                      // 4 invalid
    u8"あ/い\tか/胃:名詞",        // 5 compound, mismatch
    u8"あ|い\tか:名詞|胃:名詞|",  // 6 ai, mismatch
    u8"aい\t愛:名詞",             // 7 standard, bad reading
    u8"あ/い\t亜/胃:名詞",        // 8 compound, correct
    u8"あ|い\t亜:名詞|胃:名詞|",  // 9 ai, correct
};

// Returns the fixture in Shift-JIS with CR LF ends.
std::string fixtureSjis() {
    std::string out;
    for (const auto& l : kLines) out += sj(l) + "\r\n";
    return out;
}

// Returns the fixture in UTF-8 with LF ends.
std::string fixtureUtf8() {
    // The same lines in the same order as fixtureSjis, so line numbers and faults agree and the
    // outputs for the two encodings can be compared.
    std::string out;
    for (const auto& l : kLines) out += u8s(l) + "\n";
    return out;
}

// These texts are UTF-8, because the gnu and json expectations are UTF-8 even when the input is
// Shift-JIS. The report format for such an input needs the same title through annotation instead.
const std::string kMismatch = u8s(u8"見出しと漢字が不一致！");
const std::string kMismatchDetail = u8s(u8"平仮名と片仮名が合っていないのでは？");
const std::string kInvalid = u8s(u8"不正行！");
const std::string kInvalidDetail = u8s(u8"行の構造が、<見出し><TAB><漢字>:<品詞>[:<品詞>]<CR><LF>ですか？");
const std::string kBadReading = u8s(u8"見出しが不正！");
const std::string kBadReadingDetail = u8s(u8"<見出し>に漢字や半角文字が入っているのでは？");
const std::string kUnconvertible = u8s(u8"Shift-JIS で書けない文字！");
// Code 9's detail names what stopped the conversion after this text, then "。".
const std::string kUnconvertibleDetail = u8s(u8"UTF-8 でない文字か、Shift-JIS（CP932）にない文字があります：");

// The gnu lines of the fixture named name (without -M).
std::string fixtureGnu(const std::string& name) {
    return name + ":3: " + kMismatch + "\n" + name + ":4: " + kInvalid + "\n" + name + ":5: " + kMismatch + "\n" +
           name + ":6: " + kMismatch + "\n" + name + ":7: " + kBadReading + "\n";
}

// ---- Grammar ----

TEST(LongOptionGrammar, BadLongOptionsAreNamedBeforeTheUsageAfterEarlierInputsWereChecked) {
    // The bad option stands between two mentions of the same input. A word in small letters after
    // the two hyphens is named in the message, whether its name or its value is wrong. A capital,
    // a digit or a third hyphen there gives the usage message alone, so --Format=gnu is not read
    // as --format=gnu.
    struct Case {
        std::string arg;
        std::string line;  // "" = the usage message alone
    } cases[] = {
        {"--colour", "Unknown option: --colour\n"},
        {"--colour=red", "Unknown option: --colour=red\n"},
        {"--format=xml", "Bad value: --format=xml (report, gnu, json, clean)\n"},
        {"--format", "Bad value: --format (report, gnu, json, clean)\n"},
        {"--encoding=latin1", "Bad value: --encoding=latin1 (shift-jis, sjis, cp932, utf-8)\n"},
        {"--encoding", "Bad value: --encoding (shift-jis, sjis, cp932, utf-8)\n"},
        {"--exit-code=1", "Bad value: --exit-code=1 (takes no value)\n"},
        {"--help=", "Bad value: --help= (takes no value)\n"},
        {"--version=2", "Bad value: --version=2 (takes no value)\n"},
        {"--no-config=yes", "Bad value: --no-config=yes (takes no value)\n"},
        {"--config", "Bad value: --config (needs =FILE)\n"},
        {"--config=", "Bad value: --config= (needs =FILE)\n"},
        {"--X", ""},
        {"--1", ""},
        {"---x", ""},
        {"--Format=gnu", ""},
    };
    TempDir dir;
    dir.write("a.dic", "x\r\n");
    for (const Case& c : cases) {
        RunResult r = runKanvet({"-Q", "a.dic", c.arg, "a.dic"}, in(dir));
        EXPECT_EQ(r.exitCode, 1) << c.arg;
        // One report and not two: the input before the bad option was checked, the one after it
        // was not.
        EXPECT_EQ(r.out, header("a.dic", " -Q ") + "x" + annotation(u8"不正行！") + "\r\n") << c.arg;
        EXPECT_EQ(r.err, c.line + kUsage) << c.arg;
    }
}

// The same file is checked three times under changing options. The first header lacks -A, which
// comes later, and the third has it, but neither shows a --format. The gnu line in the middle has
// no header.
TEST(LongOptionGrammar, LongOptionsActOnLaterInputsAndStayOutOfTheOptionsText) {
    TempDir dir;
    dir.write("a.dic", "x\r\n");
    RunResult r = runKanvet({"-Q", "a.dic", "--format=gnu", "-A", "a.dic", "--format=report", "a.dic"}, in(dir));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, header("a.dic", " -Q ") + "x" + annotation(u8"不正行！") + "\r\n" + "a.dic:1: " + kInvalid + "\n" +
                         header("a.dic", " -Q -A ") + "x" + annotation(u8"不正行！") + "\r\n");
    EXPECT_EQ(r.err, "");
}

// ---- --help and --version ----

TEST(LongOptionHelp, HelpIsTheHelpScreenConvertedThenTheLongOptionsOnStandardOutput) {
    TempDir dir;
    // The -? screen goes to standard error in Shift-JIS with CR LF, and --help must repeat it on
    // standard output. Both runs get -A first, so they print the screen under the same options.
    RunResult classic = runKanvet({"-A", "-?"}, in(dir));
    RunResult help = runKanvet({"-A", "--help"}, in(dir));
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    std::string screen = lfOnly(showSjis(classic.err));
    // An assertion that ends the test, because the substr at screen.size() below would throw if
    // the help text were shorter than the screen.
    ASSERT_EQ(help.out.substr(0, screen.size()), screen);
    // Without this check an empty screen would pass the comparison above. The text found here
    // shows that the screen was really written and converted.
    EXPECT_NE(screen.find(u8s(u8"エラーしていない行も出力          ")), std::string::npos);
    std::string block = help.out.substr(screen.size());
    EXPECT_EQ(block.find('\r'), std::string::npos);
    for (const char* name : {"--help", "--version", "--exit-code", "--format=", "report", "gnu", "json", "clean",
                             "--encoding=", "utf-8", "--config=FILE", "--no-config", "--duplicates"})
        EXPECT_NE(block.find(name), std::string::npos) << name;
    EXPECT_EQ(block.back(), '\n');
}

// Both options end the run at their place in the arguments. In the first run a.dic comes after
// --version and is not checked. In the others it is checked first and has a fault, yet the exit
// code is 0 and not the 2 of --exit-code.
TEST(LongOptionHelp, HelpAndVersionEndWithZeroWhereTheyStand) {
    TempDir dir;
    dir.write("a.dic", "x\r\n");
    RunResult v = runKanvet({"--version", "a.dic"}, in(dir));
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_EQ(v.out, "kanvet Ver.0.68\n");
    EXPECT_EQ(v.err, "");
    RunResult after = runKanvet({"-Q", "--exit-code", "a.dic", "--version"}, in(dir));
    EXPECT_EQ(after.exitCode, 0);
    EXPECT_EQ(after.out, header("a.dic", " -Q ") + "x" + annotation(u8"不正行！") + "\r\n" + "kanvet Ver.0.68\n");
    RunResult help = runKanvet({"-Q", "--exit-code", "a.dic", "--help"}, in(dir));
    EXPECT_EQ(help.exitCode, 0);
}

// ---- --exit-code ----

TEST(LongOptionExitCode, TwoWhenAnInputCheckedUnderItHadAFaultyLine) {
    // An input counts when --exit-code stands before it: bad.dic before the option and good.dic
    // after it give 0. A usage error or a missing file gives 1 even after a faulty line, and -?
    // gives 0. The output format, -E and -o make no difference, since the code depends on what was
    // found and not on what was written.
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"--exit-code", "bad.dic"}, 2},
        {{"--exit-code", "good.dic"}, 0},
        {{"bad.dic"}, 0},
        {{"bad.dic", "--exit-code", "good.dic"}, 0},
        {{"--exit-code", "good.dic", "bad.dic"}, 2},
        {{"--exit-code", "-E", "bad.dic"}, 2},
        {{"--exit-code", "--format=gnu", "bad.dic"}, 2},
        {{"--exit-code", "--format=clean", "bad.dic"}, 2},
        {{"--exit-code", "-o", "out.txt", "bad.dic"}, 2},
        {{"--exit-code", "bad.dic", "-x"}, 1},
        {{"--exit-code", "bad.dic", "missing.dic"}, 1},
        {{"--exit-code", "bad.dic", "-?"}, 0},
        {{"--exit-code", "bad-first.dic"}, 2},  // a correct last line does not make the input correct
        {{"--exit-code", "--format=gnu", "bad-first.dic"}, 2},
        {{"--exit-code", "--format=CLEAN", "bad-first.dic"}, 2},
    };
    TempDir dir;
    dir.write("bad.dic", crlf(";ok\nbad\n"));
    dir.write("good.dic", crlf(";ok\n"));
    // The faulty line comes first here and last in bad.dic, so a status taken from the last line
    // of an input would be noticed.
    dir.write("bad-first.dic", crlf("bad\n;ok\n"));
    for (const Case& c : cases) {
        std::vector<std::string> args{"-Q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = runKanvet(args, in(dir));
        EXPECT_EQ(r.exitCode, c.code) << testing::PrintToString(c.args);
    }
    // With no file name among the arguments the input is standard input, and its faulty line
    // counts in the same way.
    RunOptions o = in(dir);
    o.stdinData = "bad\n";
    EXPECT_EQ(runKanvet({"-Q", "--exit-code"}, o).exitCode, 2);
    // A lost write wins over the faulty line: standard output that takes nothing ends the run with 1.
    for (const char* format : {"--format=report", "--format=gnu"}) {
        RunOptions full = in(dir);
        // On Linux a write to /dev/full fails as if the disk were full. The failure may surface
        // when buffered output is flushed, so the run has to notice it before it chooses its exit
        // code.
        full.stdoutFile = "/dev/full";
        RunResult r = runKanvet({"-Q", "--exit-code", format, "bad-first.dic"}, full);
        EXPECT_EQ(r.exitCode, 1) << format;
        EXPECT_NE(r.err, "") << format;
    }
}

// ---- --format=gnu ----

TEST(LongOptionGnu, OneLinePerFaultWithTheLineNumberOfTheInput) {
    TempDir dir;
    dir.write("d.dic", fixtureSjis());
    // A line of 3000 bytes: a comment piece of 2047 bytes, then an invalid piece of the same line.
    dir.write("long.dic", crlf(";c\n;" + std::string(2999, 'x') + "\nbad\n"));
    // Under -- this line has two faults, 6 and then 1, and so gives two gnu lines with the same
    // line number.
    dir.write("two.dic", sj(u8"かき\tーく:名詞\r\n"));
    const std::string detail6 = u8s(u8"<漢字>の平仮名・片仮名と‘－’、漢字と‘ー’が混合して使われている。");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"d.dic"}, fixtureGnu("d.dic")},
        {{"-A", "d.dic"}, fixtureGnu("d.dic")},
        {{"-M", "d.dic"},
         "d.dic:3: " + kMismatch + "\nd.dic:3: note: " + kMismatchDetail + "\nd.dic:4: " + kInvalid +
             "\nd.dic:4: note: " + kInvalidDetail + "\nd.dic:5: " + kMismatch + "\nd.dic:5: note: " + kMismatchDetail +
             "\nd.dic:6: " + kMismatch + "\nd.dic:6: note: " + kMismatchDetail + "\nd.dic:7: " + kBadReading +
             "\nd.dic:7: note: " + kBadReadingDetail + "\n"},
        {{"-E", "-M", "d.dic"},
         "d.dic:3: " + u8s(u8"エラー") + "\nd.dic:4: " + u8s(u8"エラー") + "\nd.dic:5: " + u8s(u8"エラー") +
             "\nd.dic:6: " + u8s(u8"エラー") + "\nd.dic:7: " + u8s(u8"エラー") + "\n"},
        {{"long.dic"}, "long.dic:2: " + kInvalid + "\nlong.dic:3: " + kInvalid + "\n"},
        {{"--", "-M", "two.dic"},
         "two.dic:1: " + u8s(u8"ーや－の使い方が異常") + "\ntwo.dic:1: note: " + detail6 + "\ntwo.dic:1: " + kMismatch +
             "\ntwo.dic:1: note: " + kMismatchDetail + "\n"},
    };
    for (const Case& c : cases) {
        // The format goes first, because an option acts on the inputs that follow it.
        std::vector<std::string> args{"--format=gnu"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = runKanvet(args, in(dir));
        EXPECT_EQ(r.exitCode, 0) << testing::PrintToString(c.args);
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err, "") << testing::PrintToString(c.args);  // no terminal: no banner, no progress
    }
}

// The file already holds a line, which must still be there afterwards with the new lines behind
// it. Standard input has no file name, so a dash takes its place before the line number.
TEST(LongOptionGnu, StandardInputIsNamedDashAndAnOutputFileIsAppendedTo) {
    TempDir dir;
    dir.write("out.txt", "old\n");
    RunOptions o = in(dir);
    o.stdinData = fixtureSjis();
    RunResult r = runKanvet({"--format=gnu", "-o", "out.txt"}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("out.txt"), "old\n" + fixtureGnu("-"));
}

TEST(LongOptionGnu, DebugLinesStayOnStandardOutputAndTheTimingLineGoesToStandardError) {
    TempDir dir;
    dir.write("d.dic", crlf(";c\nbad\n"));
    RunResult r = runKanvet({"--format=gnu", "-D", "-T", "d.dic"}, in(dir));
    EXPECT_EQ(r.exitCode, 0);
    // Two encodings share one stream here: the debug lines are Shift-JIS with CR LF, the gnu line
    // is UTF-8 with LF.
    EXPECT_EQ(r.out, sj(u8"Debug:コメント行\r\nDebug:不正行\r\n") + "d.dic:2: " + kInvalid + "\n");
    // The timing line is with the messages: in the locale's character set (UTF-8 here) with LF.
    std::string timing = u8s(u8"; 検査時間 : ");
    // The measured time differs from run to run, so the fixed start of the line is compared and
    // then its end. The assertion also stops the test on empty output, where size() - 1 below
    // would wrap around.
    ASSERT_EQ(r.err.substr(0, timing.size()), timing);
    EXPECT_EQ(r.err.substr(r.err.size() - 1), "\n");
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
}

// ---- --format=json ----

struct JsonRecord {
    std::string file;
    // A double, because the parser gives numbers in that type. Line numbers this small are exact
    // in it, so comparing with an int is sound.
    double line;
    std::string kind;
    std::string text;
    std::vector<int> codes;
};

// Returns the member key of the object v when it has the type wanted; otherwise records a test failure
// that names the line and returns an empty value, so that a broken line never ends the test binary.
const JsonValue& member(const JsonValue& v, std::string_view key, JsonValue::Type type, const std::string& line) {
    static const JsonValue missing;
    const JsonValue* m = v.get(key);
    if (m == nullptr) {
        ADD_FAILURE() << "no member \"" << key << "\" in " << line;
        return missing;
    }
    // The type is checked before the value is returned, because the caller reads the field that
    // belongs to that type: text, number or items.
    if (m->type != type) {
        ADD_FAILURE() << "member \"" << key << "\" of another type in " << line;
        return missing;
    }
    return *m;
}

// Parses every line of a json output and checks the shape of each record.
std::vector<JsonRecord> readJsonLines(const std::string& out) {
    using Type = JsonValue::Type;
    // Takes the output one LF at a time, parses that piece as one object and copies its members
    // into a record. Shape errors are recorded as test failures and reading goes on, so the
    // callers still have to compare the number of records.
    std::vector<JsonRecord> records;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        EXPECT_NE(end, std::string::npos);
        // Leaves the loop when the last line has no LF. Without it, end + 1 would wrap to 0 and
        // the loop would start again from the beginning without end.
        if (end == std::string::npos) break;
        std::string line = out.substr(start, end - start);
        start = end + 1;
        std::optional<JsonValue> v = parseJson(line);
        EXPECT_TRUE(v.has_value()) << line;
        // A line that does not parse adds no record, so the number of records is then smaller than
        // the number of lines.
        if (!v) continue;
        // The names are compared as a list, so their order counts as well as their presence.
        EXPECT_EQ(v->keys(), (std::vector<std::string>{"file", "line", "kind", "text", "faults"})) << line;
        JsonRecord r;
        r.file = member(*v, "file", Type::String, line).text;
        r.line = member(*v, "line", Type::Number, line).number;
        r.kind = member(*v, "kind", Type::String, line).text;
        r.text = member(*v, "text", Type::String, line).text;
        // The reference from member points into v or to its static empty value. Both live as long
        // as this loop, so nothing is copied.
        for (const JsonValue& f : member(*v, "faults", Type::Array, line).items) {
            EXPECT_EQ(f.keys(), (std::vector<std::string>{"code", "title", "detail"})) << line;
            int code = static_cast<int>(member(f, "code", Type::Number, line).number);
            r.codes.push_back(code);
            // Indexed by fault code, 0 to 9. The texts are known for codes 1, 2, 5 and 9, the ones
            // these tests produce; a null entry means that the title and detail are not compared
            // for that code.
            const std::string* titles[] = {nullptr,   &kMismatch, &kBadReading, nullptr, nullptr,
                                           &kInvalid, nullptr,    nullptr,      nullptr, &kUnconvertible};
            const std::string* details[] = {
                nullptr, &kMismatchDetail, &kBadReadingDetail,   nullptr, nullptr, &kInvalidDetail, nullptr,
                nullptr, nullptr,          &kUnconvertibleDetail};
            // The range test comes first, because the code is read from the output and would
            // otherwise index outside the ten entries.
            if (code >= 0 && code <= 9 && titles[code] != nullptr) {
                EXPECT_EQ(member(f, "title", Type::String, line).text, *titles[code]);
                const std::string& detail = member(f, "detail", Type::String, line).text;
                // The detail of code 9 ends with the character or byte that stopped the
                // conversion, such as U+1F600, so its fixed beginning is compared and not the
                // whole text.
                if (code == 9)
                    EXPECT_TRUE(detail.starts_with(*details[code])) << line;
                else
                    EXPECT_EQ(detail, *details[code]);
            }
        }
        records.push_back(r);
    }
    return records;
}

TEST(LongOptionJson, ALineThatLacksAMemberOrHasOneOfAnotherTypeIsATestFailure) {
    // The reader of json lines itself: a broken line is reported as a failure naming it, never read
    // through a member that is not there.
    const struct {
        const char* name;
        std::string line;
        // Part of the message that has to appear. The full message also holds the json line, which
        // is not repeated here.
        const char* failure;
    } cases[] = {
        {"no faults", R"({"file": "d.dic", "line": 2, "kind": "standard", "text": "a"})", "no member \"faults\""},
        {"no file", R"({"line": 2, "kind": "standard", "text": "a", "faults": []})", "no member \"file\""},
        {"faults not an array", R"({"file": "d.dic", "line": 2, "kind": "standard", "text": "a", "faults": 5})",
         "member \"faults\" of another type"},
        {"line as text", R"({"file": "d.dic", "line": "2", "kind": "standard", "text": "a", "faults": []})",
         "member \"line\" of another type"},
        {"a fault without its code", R"({"file": "d.dic", "line": 2, "kind": "standard", "text": "a", "faults": [{}]})",
         "no member \"code\""},
        {"a fault without its detail",
         R"({"file": "d.dic", "line": 2, "kind": "invalid", "text": "a", "faults": [{"code": 5, "title": "x"}]})",
         "no member \"detail\""},
    };
    for (const auto& c : cases) {
        // Collects the failures that readJsonLines records, so that they can be examined and do
        // not fail this test.
        testing::TestPartResultArray failures;
        {
            // Failures go to the array while this object lives. It must be destroyed at the
            // closing brace, before the EXPECT_TRUE below, or a failure of that check would be
            // caught as well and go unseen.
            testing::ScopedFakeTestPartResultReporter catcher(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            readJsonLines(c.line + "\n");
        }
        // One broken line can record several failures: a missing member also makes the comparison
        // of the key list fail. It is enough that one of them holds the expected text.
        bool named = false;
        for (int i = 0; i < failures.size(); ++i)
            named = named || (failures.GetTestPartResult(i).nonfatally_failed() &&
                              std::string(failures.GetTestPartResult(i).message()).find(c.failure) != std::string::npos);
        EXPECT_TRUE(named) << c.name << ": no failure says " << c.failure;
    }
}

// Without -A a record is written for the five faulty lines, 3 to 7. Their texts must come back
// from the json equal to the input lines, tab included.
TEST(LongOptionJson, EveryFaultyLineParsesBackFieldByField) {
    TempDir dir;
    dir.write("d.dic", fixtureSjis());
    RunResult r = runKanvet({"--format=json", "d.dic"}, in(dir));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    struct Want {
        int line;
        const char* kind;
        int code;
    } wants[] = {{3, "standard", 1}, {4, "invalid", 5}, {5, "compound", 1}, {6, "ai", 1}, {7, "standard", 2}};
    std::vector<JsonRecord> records = readJsonLines(r.out);
    // The loop uses the index of a record for wants too, so a different count has to end the test
    // here.
    ASSERT_EQ(records.size(), std::size(wants));
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].file, "d.dic");
        EXPECT_EQ(records[i].line, wants[i].line);
        EXPECT_EQ(records[i].kind, wants[i].kind);
        // Line numbers start at 1 and the array at 0, hence the subtraction.
        EXPECT_EQ(records[i].text, u8s(kLines[wants[i].line - 1]));
        EXPECT_EQ(records[i].codes, std::vector<int>{wants[i].code});
    }
    // Byte for byte: the members' order, the blanks and the escapes.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              "{\"file\": \"d.dic\", \"line\": 3, \"kind\": \"standard\", \"text\": \"" + u8s(u8"あい\\tカ:名詞") +
                  "\", \"faults\": [{\"code\": 1, \"title\": \"" + kMismatch + "\", \"detail\": \"" + kMismatchDetail +
                  "\"}]}\n");
}

TEST(LongOptionJson, AllLinesUnderDashAAndNoFaultsUnderDashE) {
    TempDir dir;
    dir.write("d.dic", fixtureSjis());
    std::vector<JsonRecord> all = readJsonLines(runKanvet({"--format=json", "-A", "d.dic"}, in(dir)).out);
    ASSERT_EQ(all.size(), std::size(kLines));
    const char* kinds[] = {"comment", "standard", "standard", "invalid", "compound",
                           "ai",      "standard", "compound", "ai"};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].line, static_cast<double>(i + 1));
        EXPECT_EQ(all[i].kind, kinds[i]);
        // Indexes 0, 1, 7 and 8 are the correct lines of kLines; with -A they have a record too,
        // but with an empty fault list.
        EXPECT_EQ(all[i].codes.empty(), i == 0 || i == 1 || i == 7 || i == 8) << i;
    }
    // -E keeps the records of the five faulty lines and empties their fault lists, so the presence
    // of a record is what marks a line as faulty.
    std::vector<JsonRecord> quiet = readJsonLines(runKanvet({"--format=json", "-E", "d.dic"}, in(dir)).out);
    ASSERT_EQ(quiet.size(), 5u);
    for (const JsonRecord& rec : quiet) EXPECT_TRUE(rec.codes.empty());
}

TEST(LongOptionJson, LongLinesStandardInputNamesAndUndecodableBytes) {
    TempDir dir;
    // 0x85 0x40 has no character and 0x80 is no character either; a control byte needs an escape.
    std::string odd = "\x85\x40\x80\x01\"\\";
    RunOptions o = in(dir);
    // The first line has 3000 bytes. Its first piece of 2047 is a comment and has no record
    // without -A; the other 953 bytes have no separators and give an invalid one, still with line
    // number 1.
    o.stdinData = crlf(";" + std::string(2999, 'x') + "\n" + odd + "\n");
    RunResult r = runKanvet({"--format=json", "-M"}, o);
    std::vector<JsonRecord> records = readJsonLines(r.out);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].file, "-");
    EXPECT_EQ(records[0].line, 1);
    EXPECT_EQ(records[0].text, std::string(953, 'x'));
    EXPECT_EQ(records[0].kind, "invalid");
    EXPECT_EQ(records[1].line, 2);
    // The pair 0x85 0x40 becomes one replacement character and the single 0x80 another. The
    // control byte, the quote and the backslash come back unchanged.
    EXPECT_EQ(records[1].text, "\xEF\xBF\xBD\xEF\xBF\xBD\x01\"\\");
    // Looks at the raw output, because after parsing it can no longer be seen how the characters
    // were escaped.
    EXPECT_NE(r.out.find("\\u0001\\\"\\\\\""), std::string::npos);
}

// ---- --format=clean ----

TEST(LongOptionClean, CorrectLinesOnlyAndKanvetFindsNoFaultInThem) {
    TempDir dir;
    // Two more lines that must not be copied: one of 3000 bytes, whose beginning alone would look
    // like a correct comment, and one of 2047 semicolons at the end of the file without a line
    // end. Neither is in the expected output.
    dir.write("d.dic", fixtureSjis() + crlf(";" + std::string(2999, 'x') + "\n") + std::string(2047, ';'));
    RunResult r = runKanvet({"--format=clean", "-M", "-A", "-o", "import.dic", "d.dic"}, in(dir));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    std::string want =
        sj(kLines[0]) + "\r\n" + sj(kLines[1]) + "\r\n" + sj(kLines[7]) + "\r\n" + sj(kLines[8]) + "\r\n";
    EXPECT_EQ(dir.read("import.dic"), want);
    // Feeds the result back in. With --exit-code a single faulty line in it would give 2, and with
    // the gnu format it would also be printed.
    RunResult again = runKanvet({"-Q", "--exit-code", "--format=gnu", "import.dic"}, in(dir));
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, "");
}

TEST(LongOptionClean, ALineAfterALineLongerThanTheReadLimitIsALineOfItsOwn) {
    // Only the long line is left out: the correct lines after it, in either encoding, are written.
    TempDir dir;
    const std::string correct = u8s(u8"あい\t愛:名詞");
    // The long lines have 3000 and 4201 bytes, which is two and three pieces of at most 2047. A
    // correct line follows each, to show that the leaving out stops at the line end whatever the
    // number of pieces.
    dir.write("d.dic", crlf(";" + std::string(2999, 'x') + "\n") + sj(kLines[1]) + "\r\n" + crlf(";" + std::string(4200, 'y') + "\n") +
                           sj(kLines[1]) + "\r\n");
    dir.write("u.dic", ";" + std::string(2999, 'x') + "\n" + correct + "\n");
    RunResult r = runKanvet({"--format=clean", "d.dic"}, in(dir));
    EXPECT_EQ(r.out, sj(kLines[1]) + "\r\n" + sj(kLines[1]) + "\r\n");
    // The value of --format may be in capitals, whereas a capital in the option name is refused.
    RunResult u = runKanvet({"--format=CLEAN", "--encoding=utf-8", "u.dic"}, in(dir));
    EXPECT_EQ(u.out, correct + "\n");
}

// ---- --encoding=utf-8 ----

TEST(Utf8Input, ReportOfATwinIsTheShiftJisReportInUtf8WithLineFeeds) {
    TempDir dir;
    dir.write("d.dic", fixtureSjis());
    dir.write("u.dic", fixtureUtf8());
    for (std::vector<std::string> options : {std::vector<std::string>{}, {"-A", "-M"}, {"-D"}, {"-E", "-A"}}) {
        // Both runs read a file of the same name, because the name is written in the report
        // header. So d.dic is rewritten between them, first in UTF-8 and then in Shift-JIS.
        std::vector<std::string> a = options, b = options;
        a.insert(a.begin(), "-Q");
        a.push_back("d.dic");
        b.insert(b.begin(), {"-Q", "--encoding=utf-8"});
        b.push_back("d.dic");
        dir.write("d.dic", fixtureUtf8());
        RunResult utf8 = runKanvet(b, in(dir));
        dir.write("d.dic", fixtureSjis());
        RunResult sjis = runKanvet(a, in(dir));
        EXPECT_EQ(utf8.exitCode, 0);
        // The Shift-JIS report is converted to UTF-8 and its CR LF to LF; after that the two must
        // be equal to the byte, header and debug lines included.
        EXPECT_EQ(utf8.out, lfOnly(showSjis(sjis.out))) << testing::PrintToString(options);
        EXPECT_EQ(utf8.err, sjis.err);
    }
    for (const char* format : {"--format=gnu", "--format=json"}) {
        EXPECT_EQ(runKanvet({format, "--encoding=utf-8", "u.dic"}, in(dir)).out,
                  runKanvet({format, "--encoding=utf8", "u.dic"}, in(dir)).out);
        // The name u.dic is kept for both encodings, since it is part of each output line. No
        // conversion is needed for the comparison, as these formats write UTF-8 for either input.
        dir.write("u.dic", fixtureSjis());
        std::string fromSjis = runKanvet({format, "u.dic"}, in(dir)).out;
        dir.write("u.dic", fixtureUtf8());
        EXPECT_EQ(runKanvet({format, "--encoding=UTF-8", "u.dic"}, in(dir)).out, fromSjis) << format;
    }
}

TEST(Utf8Input, ALineThatDoesNotConvertIsCodeNineAndCopiedAsRead) {
    TempDir dir;
    const std::string emoji = u8s(u8"えがお\t笑顔😀:名詞");
    // 0xC0 0xAF is not valid UTF-8, as 0xC0 cannot start a character. The other two failing lines
    // are valid text with characters that CP932 lacks.
    const std::string invalid = "bad \xC0\xAF utf-8";
    const std::string outsideJis = u8s(u8"か\t丂:名詞");
    const std::string waveDash = u8s(u8"から\t〜:名詞");  // U+301C converts to 0x8160; the line passes
    // The second line ends with CR LF and the others with LF; the expected report ends all of them
    // with LF.
    dir.write("u.dic", emoji + "\n" + invalid + "\r\n" + outsideJis + "\n" + waveDash + "\n");
    const std::string nine = "\t; " + u8s(u8"エラー：") + kUnconvertible;
    RunResult r = runKanvet({"-Q", "-M", "-A", "--encoding=utf-8", "u.dic"}, in(dir));
    EXPECT_EQ(r.exitCode, 0);
    // Builds the explanation of code 9. The argument is what stopped the conversion: a code point
    // for a character that CP932 lacks, or the first bad byte for text that is not UTF-8.
    auto note9 = [](const std::string& what) {
        return "\n; " + u8s(u8"エラー：  ") + kUnconvertibleDetail + what + u8s(u8"。") + "\n";
    };
    // Copied as read: the wave dash stays U+301C, not the U+FF5E of its CP932 form.
    EXPECT_EQ(r.out, lfOnly(showSjis(header("u.dic", " -Q -M -A "))) + emoji + nine + note9("U+1F600") + invalid + nine +
                         note9("0xC0") + outsideJis + nine + note9("U+4E02") + waveDash + "\n");

    RunResult gnu = runKanvet({"--format=gnu", "--exit-code", "--encoding=utf-8", "u.dic"}, in(dir));
    // Code 9 counts as a fault for --exit-code like the codes found by the check itself.
    EXPECT_EQ(gnu.exitCode, 2);
    EXPECT_EQ(gnu.out,
              "u.dic:1: " + kUnconvertible + "\nu.dic:2: " + kUnconvertible + "\nu.dic:3: " + kUnconvertible + "\n");

    std::vector<JsonRecord> records =
        readJsonLines(runKanvet({"--format=json", "-A", "--encoding=utf-8", "u.dic"}, in(dir)).out);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].kind, "unconvertible");
    EXPECT_EQ(records[0].text, emoji);
    EXPECT_EQ(records[0].codes, std::vector<int>{9});
    // A json text has to be valid UTF-8, so the two bad bytes become one replacement character
    // each, while the report copies them as they were.
    EXPECT_EQ(records[1].text, "bad \xEF\xBF\xBD\xEF\xBF\xBD utf-8");
    EXPECT_EQ(records[3].kind, "standard");
    EXPECT_EQ(records[3].text, waveDash);
    EXPECT_TRUE(records[3].codes.empty());

    RunResult quiet = runKanvet({"--format=json", "-A", "-E", "-D", "--encoding=utf-8", "u.dic"}, in(dir));
    // No debug line for a piece that was never classified; the wave-dash line is classified, and its
    // debug lines (its CP932 form converted back, LF ends) stand before its record.
    std::string debug = u8s(u8"Debug:標準行\nDebug:[見出し] {から} : [漢字] {～} (～)\n");
    std::size_t at = quiet.out.find("Debug:");
    ASSERT_NE(at, std::string::npos);
    // Three line ends before the first debug line are the records of the three lines that did not
    // convert, with no debug text among them.
    EXPECT_EQ(std::count(quiet.out.begin(), quiet.out.begin() + static_cast<long>(at), '\n'), 3);
    EXPECT_EQ(quiet.out.substr(at), debug + "{\"file\": \"u.dic\", \"line\": 4, \"kind\": \"standard\", \"text\": \"" +
                                        u8s(u8"から\\t〜:名詞") + "\", \"faults\": []}\n");
    // Under -E the kind still says "unconvertible", although the fault list is empty.
    EXPECT_NE(quiet.out.find("\"kind\": \"unconvertible\", \"text\": \"" + u8s(u8"えがお\\t笑顔😀:名詞") +
                             "\", \"faults\": []}"),
              std::string::npos);
}

TEST(Utf8Input, CleanCopiesTheOriginalLinesWithLineFeeds) {
    TempDir dir;
    // The extra line has an emoji, which cannot be converted, so it is faulty and must be left out
    // like the fixture's own faulty lines.
    dir.write("u.dic", fixtureUtf8() + u8s(u8"えがお\t😀:名詞\n"));
    RunResult r = runKanvet({"--format=clean", "--encoding=utf-8", "u.dic"}, in(dir));
    EXPECT_EQ(r.out, u8s(kLines[0]) + "\n" + u8s(kLines[1]) + "\n" + u8s(kLines[7]) + "\n" + u8s(kLines[8]) + "\n");
}

TEST(Utf8Input, LongLinesArePiecesThatNeverEndInsideACharacter) {
    TempDir dir;
    // The character takes three bytes in UTF-8, so the line has 3001 bytes. After the first piece
    // 318 characters remain.
    std::string kana;
    for (int i = 0; i < 1000; ++i) kana += u8s(u8"あ");
    dir.write("u.dic", ";" + kana + "\n");
    RunResult r = runKanvet({"--format=json", "-A", "--encoding=utf-8", "u.dic"}, in(dir));
    std::vector<JsonRecord> records = readJsonLines(r.out);
    ASSERT_EQ(records.size(), 2u);
    // ";" and 682 characters make 2047 bytes; the rest is the second piece of line 1.
    EXPECT_EQ(records[0].text, ";" + kana.substr(0, 682 * 3));
    EXPECT_EQ(records[1].text, kana.substr(682 * 3));
    EXPECT_EQ(records[1].line, 1);
    // The rest no longer begins with the semicolon and has no separators, so it is not taken for a
    // comment.
    EXPECT_EQ(records[1].kind, "invalid");
}

// ---- Byte order marks ----

TEST(ByteOrderMark, WarningBeforeTheFirstProgressTextWhenTheEncodingDoesNotExpectIt) {
    const std::string utf8Mark = "\xEF\xBB\xBF";
    const std::string lineFeeds = "\n";
    const std::string utf8Warning =
        "kanvet: d.dic starts with a UTF-8 byte order mark: is it UTF-8? (--encoding=utf-8)\n";
    const std::string utf16Warning =
        "kanvet: d.dic starts with a UTF-16 byte order mark: kanvet reads Shift-JIS and UTF-8 only\n";
    // A UTF-16 line holds zero bytes: its zero-byte warning follows; a mark at the end of a
    // Shift-JIS input is a faulty line of UTF-8, half the input: the encoding hint follows.
    const std::string zeroByte = "kanvet: d.dic:1: a zero byte cuts this line; the bytes after it are not checked\n";
    // The UTF-16 texts are built with an explicit length, 6 and 5 bytes, because they hold zero
    // bytes at which a plain literal would end. Such a mark brings its warning under
    // --encoding=utf-8 too, whereas the UTF-8 mark is expected there and brings none. An empty
    // input has no mark to warn about.
    struct Case {
        std::string bytes;
        std::vector<std::string> options;
        std::string warning;
    } cases[] = {
        {utf8Mark + ";c\n", {}, utf8Warning},
        {utf8Mark + ";c\n", {"--format=json"}, utf8Warning},
        {std::string("\xFF\xFE;\0c\n", 6), {}, utf16Warning + zeroByte},
        {std::string("\xFE\xFF\0;\n", 5), {}, utf16Warning + zeroByte},
        {std::string("\xFF\xFE;\0c\n", 6), {"--encoding=utf-8"}, utf16Warning + zeroByte},
        {utf8Mark + ";c\n", {"--encoding=utf-8"}, ""},
        {";c\n", {}, ""},
        {"", {}, ""},
        {";c\n" + utf8Mark, {}, "kanvet: d.dic looks like UTF-8: check it with --encoding=utf-8\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        dir.write("d.dic", c.bytes);
        std::vector<std::string> args{"-Q"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("d.dic");
        RunResult r = runKanvet(args, in(dir));
        // -Q removes the banner and the progress text, so standard error holds the warnings and
        // nothing else.
        EXPECT_EQ(r.err, c.warning) << testing::PrintToString(c.bytes);
    }
    // The warning stands between the banner and the first progress text; standard input is named.
    dir.write("d.dic", utf8Mark + ";c\n");
    RunResult shown = runKanvet({"d.dic"}, in(dir));
    EXPECT_EQ(shown.err, banner("d.dic", sj(u8"<標準出力>")) + utf8Warning + progressLine(1) + "\r\n");
    RunOptions o = in(dir);
    o.stdinData = utf8Mark + ";c\n";
    EXPECT_EQ(runKanvet({"-Q"}, o).err, "kanvet: " + u8s(u8"<標準入力>") +
                                            " starts with a UTF-8 byte order mark: is it UTF-8? (--encoding=utf-8)\n");
    // A UTF-8 mark under utf-8 is skipped: the report is that of the file without it.
    dir.write("d.dic", utf8Mark + "bad\n");
    std::string with = runKanvet({"-Q", "--encoding=utf-8", "d.dic"}, in(dir)).out;
    dir.write("d.dic", "bad\n");
    // The two reports can be compared with their headers and without masking, because the
    // environment from in() fixes the date.
    EXPECT_EQ(with, runKanvet({"-Q", "--encoding=utf-8", "d.dic"}, in(dir)).out);
}

// ---- --config and --no-config ----

TEST(LongOptionConfig, ConfigNamesTheFileAndNoConfigLoadsNone) {
    TempDir dir;
    // The notation has a middle dot that the reading lacks. The line passes when a configuration
    // lists the dot under [読み飛ばし] and is a mismatch otherwise, so it tells which configuration was
    // in force.
    const std::string probe = sj(u8"じょんすみす\tじょん・すみす:名詞") + "\r\n";
    const std::string skipCfg = crlf(sj(u8"[Kanvet.Cfg]\n[読み飛ばし]\n・\n"));
    dir.write("d.dic", probe);
    dir.write("skip.cfg", skipCfg);
    dir.write("empty.cfg", crlf("[Kanvet.Cfg]\n"));
    const std::string fails = "d.dic:1: " + kMismatch + "\n";
    // The last two cases expect the same single line for opposite reasons. With skip.cfg and then
    // empty.cfg the first check passes and the second fails; with --config between the two inputs
    // the first fails and the second passes.
    struct Case {
        const char* what;
        bool cfgHere;  // a kanvet.cfg with the list in the current directory
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {"the search finds kanvet.cfg", true, {"d.dic"}, ""},
        {"no configuration here", false, {"d.dic"}, fails},
        {"--config names it", false, {"--config=skip.cfg", "d.dic"}, ""},
        {"--no-config ignores kanvet.cfg", true, {"--no-config", "d.dic"}, fails},
        {"--config replaces the search", true, {"--config=empty.cfg", "d.dic"}, fails},
        {"the last of the two decides", true, {"--config=skip.cfg", "--no-config", "d.dic"}, fails},
        {"and the other way round", false, {"--no-config", "--config=skip.cfg", "d.dic"}, ""},
        {"lists are emptied before each load",
         false,
         {"--config=skip.cfg", "d.dic", "--config=empty.cfg", "d.dic"},
         fails},
        {"only the inputs after it", false, {"d.dic", "--config=skip.cfg", "d.dic"}, fails},
    };
    for (const Case& c : cases) {
        // The directory is shared by the cases, so the kanvet.cfg of an earlier case has to be
        // removed when this one wants none. A failing remove means that there was no such file and
        // is ignored.
        if (c.cfgHere)
            dir.write("kanvet.cfg", skipCfg);
        else
            std::remove(dir.file("kanvet.cfg").c_str());
        std::vector<std::string> args{"-Q", "-P", "-j", "--format=gnu"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = runKanvet(args, in(dir));
        EXPECT_EQ(r.exitCode, 0) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
    }
}

TEST(LongOptionConfig, TheSubstitutionTableIsEmptiedWithTheLists) {
    // The line passes only through the [読み替え] pairs of sub.cfg: an input after --no-config or after
    // --config with a file without them sees none of the pairs an earlier input loaded.
    TempDir dir;
    // A tab separates the two sides of a pair. えー stands for Ａ and びー for Ｂ, so the reading えーびー
    // matches ＡＢ when both pairs are loaded.
    dir.write("sub.cfg", crlf(sj(u8"[Kanvet.Cfg]\n[読み替え]\nえー\tＡ\nびー\tＢ\n")));
    dir.write("empty.cfg", crlf("[Kanvet.Cfg]\n"));
    dir.write("d.dic", crlf(sj(u8"えーびー\tＡＢ:名詞\n")));
    const std::string fails = "d.dic:1: " + kMismatch + "\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {"the pairs let it pass", {"--config=sub.cfg", "d.dic"}, ""},
        {"--no-config after them", {"--config=sub.cfg", "d.dic", "--no-config", "d.dic"}, fails},
        {"--config without them", {"--config=sub.cfg", "d.dic", "--config=empty.cfg", "d.dic"}, fails},
        {"and loaded again", {"--config=sub.cfg", "d.dic", "--no-config", "d.dic", "--config=sub.cfg", "d.dic"}, fails},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"-Q", "-Y", "-K", "--format=gnu"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = runKanvet(args, in(dir));
        EXPECT_EQ(r.exitCode, 0) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
    }

    // Under -A the json record of the line that passes through a pair holds no fault: the faults
    // of the variants tried before the one that passed are not the line's.
    RunResult json = runKanvet({"-Q", "-Y", "-K", "-A", "--format=json", "--config=sub.cfg", "d.dic"}, in(dir));
    EXPECT_EQ(json.out, "{\"file\": \"d.dic\", \"line\": 1, \"kind\": \"standard\", \"text\": \"" +
                            u8s(u8"えーびー\\tＡＢ:名詞") + "\", \"faults\": []}\n");
}

TEST(LongOptionConfig, AConfigFileThatCannotBeOpenedEndsTheRun) {
    TempDir dir;
    dir.write("d.dic", "bad\r\n");
    // A directory exists under its name but cannot be read as a configuration, so it must end the
    // run with the same message as a missing file.
    std::filesystem::create_directory(dir.file("adir"));
    const std::string cannotOpen = sj(u8"ファイルがオープン出来ません！");
    for (const char* name : {"missing.cfg", "adir"}) {
        RunResult r = runKanvet({"--config=" + std::string(name), "d.dic"}, in(dir));
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_EQ(r.out, "") << name;
        // The banner is already written when the file is opened. The message follows it in
        // Shift-JIS with CR LF, and no report is started.
        EXPECT_EQ(r.err, banner("d.dic", sj(u8"<標準出力>")) + cannotOpen + " : " + name + "\r\n") << name;
    }
    // The name is only opened for an input: a --config before no input does nothing.
    RunResult unused = runKanvet({"-Q", "d.dic", "--config=missing.cfg"}, in(dir));
    EXPECT_EQ(unused.exitCode, 0);
}

// ---- SOURCE_DATE_EPOCH ----

TEST(SourceDateEpoch, HeaderDateIsThatMomentInUtcAndOtherValuesAreIgnored) {
    TempDir dir;
    dir.write("d.dic", "bad\r\n");
    RunOptions o = in(dir);
    // Tokyo is nine hours ahead of UTC, so a header made in local time would differ from the
    // expected one.
    o.env.push_back("TZ=Asia/Tokyo");
    RunResult r = runKanvet({"-Q", "d.dic"}, o);
    EXPECT_EQ(r.out, header("d.dic", " -Q ") + "bad" + annotation(u8"不正行！") + "\r\n");
    // A sign, an exponent, a leading blank and an empty value: the variable counts when it is made
    // of digits alone.
    for (const char* value :
         {"SOURCE_DATE_EPOCH=-1", "SOURCE_DATE_EPOCH=1e9", "SOURCE_DATE_EPOCH= 1685801109", "SOURCE_DATE_EPOCH="}) {
        RunOptions bad = in(dir);
        // The first entry is the SOURCE_DATE_EPOCH that in() sets, so it is replaced and not given
        // twice.
        bad.env[0] = value;
        std::string out = runKanvet({"-Q", "d.dic"}, bad).out;
        EXPECT_EQ(maskDates(out), reportHeader("d.dic", " -Q ") + "bad" + annotation(u8"不正行！") + "\r\n") << value;
        // Masking hides which date was written. This separate check shows that the header does not
        // have the fixed date of the other tests.
        EXPECT_EQ(out.find(kDateSjis), std::string::npos) << value;
    }
}

}  // namespace
