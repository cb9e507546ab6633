// End-to-end tests of --duplicates: an entry given a second time is code 10 in every format, across
// inputs and encodings, and only lines that pass every other check and came whole have an entry.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "../support/json_value.h"
#include "e2e_support.h"
#include "fixed_clock.h"

namespace {



const std::u8string_view kRepeatTitle = u8"重複した登録！";
const std::u8string_view kMismatchTitle = u8"見出しと漢字が不一致！";
const std::u8string_view kMismatchDetail = u8"平仮名と片仮名が合っていないのでは？";

// Code 10's detail naming line of name (UTF-8).
std::string repeatDetail(const std::string& name, int line) {
    return name + u8s(u8" の ") + std::to_string(line) + u8s(u8" 行目と同じ登録です。");
}

// A Shift-JIS dictionary (UTF-8 text here, LF ends) with repeats of every kind and near-repeats.
const std::u8string kShiftJisLines[] = {
    u8";辞書",              // 1 comment
    u8"あい\t愛:名詞",      // 2 correct
    u8"あい\t\"愛\":名詞",  // 3 the same entry: the quotes are no part of the notation
    u8"アイ\t愛:名詞",      // 4 another entry: the reading is not folded
    u8"あい\t愛:動詞",      // 5 another entry: another part of speech
    u8";辞書",              // 6 a comment again: comments have no entry
    u8"あい\tカ:名詞",      // 7 faulty
    u8"あ/い\t亜/胃:名詞",  // 8 compound
    u8"あ/い\t亜/胃:名詞",  // 9 the same compound line
    u8"あい\t愛:名詞",      // 10 line 2 again
    u8"あい\tカ:名詞",      // 11 line 7 again: faulty with its own fault only
};
// A UTF-8 dictionary sharing an entry with the Shift-JIS one.
const std::u8string kUtf8Lines[] = {
    u8"あい\t愛:名詞",  // 1 line 2 of the Shift-JIS input
    u8"かき\t柿:名詞",  // 2 new
    u8"かき\t柿:名詞",  // 3 line 2 again
};

std::string sjisFixture() {
    std::string out;
    for (const auto& l : kShiftJisLines) out += sj(l) + "\r\n";
    return out;
}

std::string utf8Fixture() {
    std::string out;
    for (const auto& l : kUtf8Lines) out += u8s(l) + "\n";
    return out;
}

// The faulty lines of the two fixtures checked in one run: the input, the line, its fault's title
// and detail (UTF-8), and whether it is a repeat.
struct Faulty {
    std::string file;
    int line;
    std::u8string_view title;
    std::string detail;
};

std::vector<Faulty> fixtureFaults() {
    return {
        {"a.dic", 3, kRepeatTitle, repeatDetail("a.dic", 2)}, {"a.dic", 7, kMismatchTitle, u8s(kMismatchDetail)},
        {"a.dic", 9, kRepeatTitle, repeatDetail("a.dic", 8)}, {"a.dic", 10, kRepeatTitle, repeatDetail("a.dic", 2)},
        {"a.dic", 11, kMismatchTitle, u8s(kMismatchDetail)},  {"b.txt", 1, kRepeatTitle, repeatDetail("a.dic", 2)},
        {"b.txt", 3, kRepeatTitle, repeatDetail("b.txt", 2)},
    };
}

// The text of a fixture line, UTF-8.
std::string fixtureLine(const Faulty& f) {
    return u8s(f.file == "a.dic" ? kShiftJisLines[f.line - 1] : kUtf8Lines[f.line - 1]);
}

TEST(Duplicates, EveryFormatWithinAndAcrossInputsOfBothEncodings) {
    TempDir dir;
    dir.write("a.dic", sjisFixture());
    dir.write("b.txt", utf8Fixture());
    const std::vector<Faulty> faults = fixtureFaults();
    const std::vector<std::string> inputs = {"--duplicates", "a.dic", "--encoding=utf-8", "b.txt"};
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.end(), inputs.begin(), inputs.end());
        RunResult r = runKanvet(args, in(dir));
        EXPECT_EQ(r.exitCode, 0) << testing::PrintToString(args);
        EXPECT_EQ(r.err, "") << testing::PrintToString(args);
        return r.out;
    };

    // The report: the Shift-JIS input's part in Shift-JIS with CR LF, the UTF-8 input's in UTF-8 with LF.
    for (bool explain : {false, true}) {
        std::string sjisPart = header("a.dic", explain ? " -Q -M " : " -Q ");
        std::string utf8Part = lfOnly(showSjis(header("b.txt", explain ? " -Q -M " : " -Q ")));
        for (const Faulty& f : faults) {
            std::string text = fixtureLine(f) + u8s(u8"\t; エラー：") + u8s(f.title);
            if (explain) text += u8s(u8"\n; エラー：  ") + f.detail;
            if (f.file == "a.dic")
                sjisPart += crlf(sjBytes(text) + "\n");
            else
                utf8Part += text + "\n";
        }
        EXPECT_EQ(run(explain ? std::vector<std::string>{"-Q", "-M"} : std::vector<std::string>{"-Q"}),
                  sjisPart + utf8Part)
            << explain;
    }

    std::string gnu, gnuExplained;
    for (const Faulty& f : faults) {
        std::string place = f.file + ":" + std::to_string(f.line) + ": ";
        gnu += place + u8s(f.title) + "\n";
        gnuExplained += place + u8s(f.title) + "\n" + place + "note: " + f.detail + "\n";
    }
    EXPECT_EQ(run({"--format=gnu"}), gnu);
    EXPECT_EQ(run({"--format=gnu", "-M"}), gnuExplained);

    std::string json;
    for (const Faulty& f : faults) {
        std::string text = fixtureLine(f);
        std::string escaped;
        for (char c : text)
            escaped += c == '\t' ? std::string("\\t") : c == '"' ? std::string("\\\"") : std::string(1, c);
        json += "{\"file\": \"" + f.file + "\", \"line\": " + std::to_string(f.line) + ", \"kind\": \"" +
                (f.line == 9 ? "compound" : "standard") + "\", \"text\": \"" + escaped +
                "\", \"faults\": [{\"code\": " + (f.title == kRepeatTitle ? "10" : "1") + ", \"title\": \"" +
                u8s(f.title) + "\", \"detail\": \"" + f.detail + "\"}]}\n";
    }
    EXPECT_EQ(run({"--format=json"}), json);

    // clean: each entry once, comments as they stand; each input's lines as it was read.
    std::string clean;
    for (int line : {1, 2, 4, 5, 6, 8}) clean += sj(kShiftJisLines[line - 1]) + "\r\n";
    clean += u8s(kUtf8Lines[1]) + "\n";
    EXPECT_EQ(run({"--format=clean"}), clean);
}

TEST(Duplicates, DashEDashAAndExitCode) {
    TempDir dir;
    dir.write("a.dic", sjisFixture());
    RunResult r = runKanvet({"-Q", "-E", "-A", "--duplicates", "a.dic"}, in(dir));
    EXPECT_EQ(r.exitCode, 0);
    // Under -E a repeat is faulty without a fault kept; -A copies every line.
    std::string want = header("a.dic", " -Q -E -A ");
    for (const auto& l : kShiftJisLines) want += sj(l) + "\r\n";
    EXPECT_EQ(r.out, want);
    RunResult gnu = runKanvet({"-E", "--format=gnu", "--duplicates", "a.dic"}, in(dir));
    EXPECT_EQ(gnu.out, "a.dic:3: " + u8s(u8"エラー") + "\na.dic:7: " + u8s(u8"エラー") +
                           "\na.dic:9: " + u8s(u8"エラー") + "\na.dic:10: " + u8s(u8"エラー") +
                           "\na.dic:11: " + u8s(u8"エラー") + "\n");
    RunResult json = runKanvet({"-E", "-A", "--format=json", "--duplicates", "a.dic"}, in(dir));
    std::vector<std::string> lines = splitLines(json.out);
    ASSERT_EQ(lines.size(), std::size(kShiftJisLines));
    EXPECT_NE(lines[2].find("\"line\": 3, \"kind\": \"standard\""), std::string::npos);
    EXPECT_NE(lines[2].find("\"faults\": []"), std::string::npos);

    // A repeat alone is a fault for --exit-code.
    dir.write("c.dic", sj(u8"あい\t愛:名詞\r\nかき\t柿:名詞\r\nあい\t愛:名詞\r\n"));
    EXPECT_EQ(runKanvet({"-Q", "--exit-code", "c.dic"}, in(dir)).exitCode, 0);
    EXPECT_EQ(runKanvet({"-Q", "--exit-code", "--duplicates", "c.dic"}, in(dir)).exitCode, 2);
    EXPECT_EQ(runKanvet({"-Q", "--exit-code", "--duplicates", "--format=clean", "c.dic"}, in(dir)).exitCode, 2);
}

// The merge of two dictionaries: each entry once, in the order first given, the file replaced.
TEST(Duplicates, CleanOutputMergesDictionaries) {
    TempDir dir;
    dir.write("a.dic", sj(u8";共有\r\nあい\t愛:名詞\r\nかき\t柿:名詞\r\nあい\tカ:名詞\r\n"));
    dir.write("b.dic", sj(u8";個人\r\nかき\t\"柿\":名詞\r\nさけ\t酒:名詞\r\nあい\t愛:名詞\r\nさけ\t鮭:名詞\r\n"));
    dir.write("merged.dic", "old\r\n");
    RunResult r = runKanvet({"--duplicates", "--format=clean", "--output=merged.dic", "a.dic", "b.dic"}, in(dir));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("merged.dic"),
              sj(u8";共有\r\nあい\t愛:名詞\r\nかき\t柿:名詞\r\n;個人\r\nさけ\t酒:名詞\r\nさけ\t鮭:名詞\r\n"));
    EXPECT_EQ(runKanvet({"-Q", "--exit-code", "--duplicates", "merged.dic"}, in(dir)).exitCode, 0);
}

// A line whose notation has no quotes is faulty under -W; the same entry with quotes passes, and
// the faulty line is reported with its own fault only, before or after the correct one.
TEST(Duplicates, AFaultyLineWithAnEntryOfACorrectOneKeepsItsOwnFaults) {
    TempDir dir;
    dir.write(
        "w.dic",
        sj(u8"あい\t\"愛\":名詞\r\nあい\t愛:名詞\r\nかき\t柿:名詞\r\nかき\t\"柿\":名詞\r\nかき\t\"柿\":名詞\r\n"));
    RunResult r = runKanvet({"-W", "--format=gnu", "--duplicates", "w.dic"}, in(dir));
    const std::string notQuoted = u8s(u8"漢字が\"で囲まれてない。");
    EXPECT_EQ(r.out, "w.dic:2: " + notQuoted + "\nw.dic:3: " + notQuoted + "\nw.dic:5: " + u8s(kRepeatTitle) + "\n");
}

// Only lines checked under --duplicates are recorded; standard input is named as each format names
// it; a piece of a long line or a line cut by a zero byte has no entry.
TEST(Duplicates, WhatHasAnEntryAndHowItsFirstLineIsNamed) {
    TempDir dir;
    const std::string line = sj(u8"あい\t愛:名詞");
    dir.write("a.dic", line + "\r\n");
    // Line 1: a long comment whose second piece reads as the entry; lines 2 and 3: the entry cut
    // by a zero byte, twice; line 4: the entry as a line of its own, the first whole one.
    const std::string cut = line + std::string(1, '\0') + "x\r\n";
    dir.write("odd.dic", ";" + std::string(2046, 'x') + line + "\r\n" + cut + cut + line + "\r\n");
    dir.write("last.dic", std::string(2047 - line.size(), ';') + "\r\n" + line + "\r\n");

    RunResult r = runKanvet({"--format=gnu", "-M", "a.dic", "--duplicates", "a.dic", "a.dic"}, in(dir));
    EXPECT_EQ(r.out, "a.dic:1: " + u8s(kRepeatTitle) + "\na.dic:1: note: " + repeatDetail("a.dic", 1) + "\n");

    RunResult odd = runKanvet({"--format=gnu", "-M", "--duplicates", "odd.dic", "a.dic"}, in(dir));
    EXPECT_EQ(odd.out, "a.dic:1: " + u8s(kRepeatTitle) + "\na.dic:1: note: " + repeatDetail("odd.dic", 4) + "\n");
    // The same, the first piece's entry given after it: the piece is no repeat.
    RunResult odd2 = runKanvet({"--format=gnu", "--duplicates", "a.dic", "odd.dic"}, in(dir));
    EXPECT_EQ(odd2.out, "odd.dic:4: " + u8s(kRepeatTitle) + "\n");

    RunOptions o = in(dir);
    o.stdinData = line + "\r\n" + line + "\r\n";
    RunResult fromStdin = runKanvet({"-Q", "-M", "--duplicates"}, o);
    EXPECT_EQ(fromStdin.out, header(sj(u8"<標準入力>"), " -Q -M ") + line + sj(u8"\t; エラー：重複した登録！\r\n") +
                                 sj(u8"; エラー：  <標準入力> の 1 行目と同じ登録です。\r\n"));
    RunResult gnuStdin = runKanvet({"-M", "--format=gnu", "--duplicates"}, o);
    EXPECT_EQ(gnuStdin.out, "-:2: " + u8s(kRepeatTitle) + "\n-:2: note: " + repeatDetail("-", 1) + "\n");
}

// A few thousand lines of a small vocabulary, with quoted and unquoted notations, compound lines,
// comments and faulty lines, in two inputs of both encodings. The reference keeps a set of entries
// of its own making; the lines that pass without --duplicates are learnt from a run without it.
TEST(Duplicates, AgreesWithAReferenceSetOnRandomLines) {
    std::mt19937 rng(24);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const std::u8string_view kana[] = {u8"あ", u8"い", u8"か"};
    const std::u8string_view kanji[] = {u8"愛", u8"亜"};
    const std::u8string_view parts[] = {u8"名詞", u8"動詞", u8"名詞:動詞"};
    struct Line {
        std::string text;   // UTF-8
        std::string entry;  // "" for a line without an entry
    };
    std::vector<Line> lines;
    for (int i = 0; i < 3000; ++i) {
        Line l;
        int shape = pick(10);
        std::string reading, notation;
        for (int k = 0, n = 1 + pick(2); k < n; ++k) reading += u8s(kana[pick(3)]);
        notation = u8s(kanji[pick(2)]);
        std::string part = u8s(parts[pick(3)]);
        if (shape == 0) {
            l.text = ";" + reading;
        } else if (shape == 1) {
            l.text = reading + "\t" + u8s(u8"カ:") + part;  // faulty unless the reading is one kana
            l.entry = "S" + reading + "|" + u8s(u8"カ") + "|" + part;
        } else if (shape == 2) {
            l.text = reading + "/" + u8s(u8"い") + "\t" + notation + "/" + u8s(u8"胃") + ":" + part;
            l.entry = "L" + l.text;
        } else {
            bool quoted = pick(2) == 0;
            l.text = reading + "\t" + (quoted ? "\"" + notation + "\"" : notation) + ":" + part;
            l.entry = "S" + reading + "|" + notation + "|" + part;
        }
        lines.push_back(l);
    }
    const std::size_t half = lines.size() / 2;
    std::string first, second;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i < half)
            first += sjBytes(lines[i].text) + "\r\n";
        else
            second += lines[i].text + "\n";
    }
    TempDir dir;
    dir.write("s.dic", first);
    dir.write("u.txt", second);

    // The faulty lines of a run without --duplicates, by place.
    std::map<std::string, std::string> faulty;
    for (const std::string& g :
         splitLines(runKanvet({"--format=gnu", "-M", "s.dic", "--encoding=utf-8", "u.txt"}, in(dir)).out))
        faulty[g.substr(0, g.find(": "))] += g + "\n";
    ASSERT_FALSE(faulty.empty());

    std::map<std::string, std::string> firstPlace;
    std::string want;
    int repeats = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string name = i < half ? "s.dic" : "u.txt";
        std::string place = name + ":" + std::to_string(i < half ? i + 1 : i - half + 1);
        if (auto f = faulty.find(place); f != faulty.end()) {
            want += f->second;
            continue;
        }
        if (lines[i].entry.empty()) continue;
        auto [it, fresh] = firstPlace.try_emplace(lines[i].entry, place);
        if (fresh) continue;
        std::string firstName = it->second.substr(0, it->second.find(':'));
        int firstLine = std::stoi(it->second.substr(it->second.find(':') + 1));
        want +=
            place + ": " + u8s(kRepeatTitle) + "\n" + place + ": note: " + repeatDetail(firstName, firstLine) + "\n";
        ++repeats;
    }
    EXPECT_GT(repeats, 1000);
    RunResult r = runKanvet({"--format=gnu", "-M", "--duplicates", "s.dic", "--encoding=utf-8", "u.txt"}, in(dir));
    // The first line that differs, rather than thousands.
    std::vector<std::string> got = splitLines(r.out), wanted = splitLines(want);
    std::size_t i = 0;
    while (i < got.size() && i < wanted.size() && got[i] == wanted[i]) ++i;
    EXPECT_EQ(i < got.size() ? got[i] : "(end)", i < wanted.size() ? wanted[i] : "(end)") << "line " << i + 1;
}

}  // namespace

namespace {

// Twelve thousand lines of a vocabulary of about three thousand entries, read once from a file, whose size
// makes the store's index large at once, and once from a pipe, which tells no size, so that the
// index grows step by step from its first few slots: each run finds the same repeats of the same
// first lines.
TEST(Duplicates, AFileAndAPipeFindTheSameRepeats) {
    std::mt19937 rng(25);
    const std::u8string_view kana[] = {u8"あ", u8"い", u8"か", u8"さ", u8"た", u8"な"};
    std::string big;
    for (int i = 0; i < 12000; ++i) {
        std::string reading;
        for (int k = 0, n = 2 + std::uniform_int_distribution<int>(0, 2)(rng); k < n; ++k)
            reading += sj(kana[std::uniform_int_distribution<int>(0, 5)(rng)]);
        big += reading + "\t" + reading + ":" + (i % 3 == 0 ? sj(u8"名詞") : sj(u8"動詞")) + "\n";
    }
    TempDir dir;
    dir.write("big.dic", big);
    RunResult fromFile = runKanvet({"--format=gnu", "-M", "--duplicates", "big.dic"}, in(dir));
    RunOptions piped = in(dir);
    piped.stdinData = big;
    RunResult fromPipe = runKanvet({"--format=gnu", "-M", "--duplicates"}, piped);
    // The pipe's lines and first lines are named "-".
    std::string named = fromPipe.out;
    for (std::size_t at = 0; (at = named.find("-:", at)) != std::string::npos; at += 8) named.replace(at, 2, "big.dic:");
    for (std::size_t at = 0; (at = named.find(u8s(u8"- の "), at)) != std::string::npos; at += 8)
        named.replace(at, 1, "big.dic");
    // The first line that differs, rather than thousands.
    std::vector<std::string> got = splitLines(named), wanted = splitLines(fromFile.out);
    EXPECT_GT(wanted.size(), 10000u);
    std::size_t i = 0;
    while (i < got.size() && i < wanted.size() && got[i] == wanted[i]) ++i;
    EXPECT_EQ(i < got.size() ? got[i] : "(end)", i < wanted.size() ? wanted[i] : "(end)") << "line " << i + 1;
}

}  // namespace
