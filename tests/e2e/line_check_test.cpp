// End-to-end tests of the line check: report lines and annotations, line kinds, the order of
// faults, the folding options, and lines of malformed bytes.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

// Titles and explanations of the fault codes 0 to 8, as the report writes them.
const char8_t* const kTitles[] = {
    u8"正常行",
    u8"見出しと漢字が不一致！",
    u8"見出しが不正！",
    u8"漢字が\"で囲まれてない。",
    u8"見出し・漢字の文字数不正！",
    u8"不正行！",
    u8"ーや－の使い方が異常",
    u8"<漢字>が<見出し>より文字数が多い",
    u8"プログラム・エラー！",
};
// Indexed by the same code as kTitles, so both arrays must keep the same length and order. Codes 0
// and 8 have no explanation, hence the empty strings.
const char8_t* const kDetails[] = {
    u8"",
    u8"平仮名と片仮名が合っていないのでは？",
    u8"<見出し>に漢字や半角文字が入っているのでは？",
    u8"<漢字>をダブルクォーテーションで囲んで下さい。",
    u8"文字数が、0か最大30文字を越えています。",
    u8"行の構造が、<見出し><TAB><漢字>:<品詞>[:<品詞>]<CR><LF>ですか？",
    u8"<漢字>の平仮名・片仮名と‘－’、漢字と‘ー’が混合して使われている。",
    u8"<漢字>の文字数が、<見出し>の文字数より多くなっています。",
    u8"",
};

// Returns the report lines of a faulty dictionary line (Shift-JIS bytes) with its fault titles,
// and under explain the explanation lines.
std::string faulty(const std::string& line, const std::vector<int>& codes, bool explain = false) {
    // Titles go on the line itself and explanations below it, both in the order of codes. For
    // codes {6, 1} with explain the result is the line, title 6, title 1, CR LF, explanation 6, CR
    // LF, explanation 1, CR LF. The line must come without its line end, because one is added
    // here.
    std::string out = line;
    for (int c : codes) out += sj(u8"\t; エラー：") + sj(kTitles[c]);
    if (explain)
        for (int c : codes) out += "\r\n" + sj(u8"; エラー：  ") + sj(kDetails[c]);
    return out + "\r\n";
}

// Returns the report line of a line written without annotation.
std::string plain(const std::string& line) { return line + "\r\n"; }

// Returns the options text of the report header for the given options.
std::string optionsText(const std::vector<std::string>& options) {
    // Blanks stand before, between and after the options: {"-Q", "-A"} gives " -Q -A ". The header
    // is compared byte for byte, so the last blank counts too.
    std::string text = " ";
    for (const std::string& o : options) text += o + " ";
    return text;
}

// Checks the dictionary bytes as file d.txt with -Q and options, the report on standard output.
RunResult checkDictionary(const TempDir& dir, std::vector<std::string> options, const std::string& dictionary) {
    // The bytes are written as given, so the caller supplies Shift-JIS and CR LF ends. The options
    // are a copy, because -Q goes to the front and the file name to the end, after the options
    // that are to act on it.
    dir.write("d.txt", dictionary);
    options.insert(options.begin(), "-Q");
    options.push_back("d.txt");
    RunOptions o;
    o.cwd = dir.path();
    return runKanvet(options, o);
}

// Returns the whole expected report of d.txt for options and the report lines after the header.
std::string report(std::vector<std::string> options, const std::string& body) {
    // -Q is inserted as in checkDictionary, so a test passes the same list to both functions.
    options.insert(options.begin(), "-Q");
    return reportHeader("d.txt", optionsText(options)) + body;
}

struct ReportCase {
    const char* name;
    std::vector<std::string> options;
    std::string body;
};

TEST(LineCheckReport, ThreeLinesWithOneFaulty) {
    const std::string good = sj(u8"かな\t仮名:名詞");
    // The reading has one character and the notation two, which is code 7. The other two lines are
    // correct and appear under -A alone.
    const std::string bad = sj(u8"か\t漢字:名詞");
    const std::string comment = sj(u8";コメント");
    const std::vector<ReportCase> cases = {
        {"defaults", {}, faulty(bad, {7})},
        {"-A writes every line", {"-A"}, plain(good) + faulty(bad, {7}) + plain(comment)},
        {"-E writes the faulty line bare", {"-E"}, plain(bad)},
        {"-M adds the explanation", {"-M"}, faulty(bad, {7}, true)},
        {"-A -M", {"-A", "-M"}, plain(good) + faulty(bad, {7}, true) + plain(comment)},
        {"-E -M explains nothing", {"-E", "-M"}, plain(bad)},
    };
    for (const ReportCase& c : cases) {
        TempDir dir;
        RunResult r = checkDictionary(dir, c.options, crlf(good + "\n" + bad + "\n" + comment + "\n"));
        EXPECT_EQ(r.exitCode, 0) << c.name;
        EXPECT_EQ(maskDates(r.out), report(c.options, c.body)) << c.name << "\n" << showSjis(r.out);
        EXPECT_EQ(r.err, "") << c.name;
    }
}

TEST(LineCheckReport, EveryLineKindWithItsDebugLines) {
    struct Line {
        std::u8string text;
        std::u8string debug;  // the debug lines its check writes to standard output
        std::vector<int> faults;
    };
    // A colon or tab inside quotes belongs to the notation, and the debug text shows such a colon
    // full-width. In か/漢 with 漢字/仮名 the first pair has one character against two, so code 7 comes
    // before any pair is printed. In かな/漢 with 仮名/漢字 the first pair is correct and printed; then
    // the kanji in the second reading gives code 2, and that pair has no debug line.
    const std::vector<Line> lines = {
        {u8"かな\t仮名:名詞", u8"Debug:標準行\nDebug:[見出し] {かな} : [漢字] {仮名} (仮名)\n", {}},
        {u8"かなかなか\t\"漢:\t字\":名詞",
         u8"Debug:標準行\nDebug:[見出し] {かなかなか} : [漢字] {漢：\t字} (漢：\t字)\n",
         {}},
        {u8"よみ/かな\t読み/仮名:名詞",
         u8"Debug:連語行\nDebug:[見出し] {よみ} : [漢字] {読み} (読み)\n"
         u8"Debug:[見出し] {かな} : [漢字] {仮名} (仮名)\n",
         {}},
        {u8"かん|かな\t漢字:名詞|仮名:名詞|",
         u8"Debug:ＡＩ行\nDebug:[見出し] {かん} : [漢字] {漢字} (漢字)\n"
         u8"Debug:[見出し] {かな} : [漢字] {仮名} (仮名)\n",
         {}},
        {u8";コメント\t行:", u8"Debug:コメント行\n", {}},
        {u8"", u8"Debug:コメント行\n", {}},
        {u8"かな 仮名", u8"Debug:不正行\n", {5}},
        {u8"か/漢\t漢字/仮名:名詞", u8"Debug:連語行\n", {7}},
        {u8"か|漢\t漢字:名詞|仮名:名詞|", u8"Debug:ＡＩ行\n", {7}},
        {u8"かな/漢\t仮名/漢字:名詞", u8"Debug:連語行\nDebug:[見出し] {かな} : [漢字] {仮名} (仮名)\n", {2}},
    };
    std::string dictionary, debug, body;
    for (const Line& l : lines) {
        dictionary += sj(l.text) + "\n";
        debug += sj(l.debug);
        if (!l.faults.empty()) {
            std::string annotated = sj(l.text);
            for (int c : l.faults) annotated += sj(u8"\t; エラー：") + sj(kTitles[c]);
            body += annotated + "\r\n";
        }
    }
    TempDir dir;
    dir.write("d.txt", crlf(dictionary));
    RunOptions o;
    o.cwd = dir.path();
    // -o sends the report to rep.txt and leaves the debug lines alone on standard output, so the
    // two are compared separately. The expected options text has neither -o nor its file name.
    RunResult r = runKanvet({"-Q", "-D", "-o", "rep.txt", "d.txt"}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, crlf(debug)) << showSjis(r.out);
    EXPECT_EQ(maskDates(dir.read("rep.txt")), reportHeader("d.txt", " -Q -D ") + body);
}

struct OrderCase {
    const char* name;
    std::vector<std::string> options;
    std::u8string line;
    std::vector<int> faults;
};

TEST(LineCheckReport, FaultOrders) {
    const std::u8string kanji31 = u8"漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢";
    // Under -W the unquoted notation of 31 kanji, one over the limit, gives 3 and then 4. With an
    // empty reading it gives a single 4, and with a kanji as reading a single 2: a fault in the
    // reading ends the check before the notation is looked at. Code 6 does not end it: かき against
    // ーく goes on to the comparison and adds 1, while かー against 漢ー matches and keeps the 6 alone.
    const std::vector<OrderCase> cases = {
        {"4 from the reading before anything", {"-W"}, u8"\t" + kanji31 + u8":名詞", {4}},
        {"2 from the reading hides the notation", {"-W"}, u8"漢\t" + kanji31 + u8":名詞", {2}},
        {"3 then 4", {"-W"}, u8"かんじ\t" + kanji31 + u8":名詞", {3, 4}},
        {"7", {}, u8"か\t漢字:名詞", {7}},
        {"6 then 1", {"--"}, u8"かき\tーく:名詞", {6, 1}},
        {"6 alone", {"--"}, u8"かー\t漢ー:名詞", {6}},
        {"1", {}, u8"かんじかが\t漢字かな:名詞", {1}},
    };
    for (const OrderCase& c : cases) {
        TempDir dir;
        RunResult r = checkDictionary(dir, c.options, crlf(sj(c.line) + "\n"));
        std::string body = sj(c.line);
        for (int f : c.faults) body += sj(u8"\t; エラー：") + sj(kTitles[f]);
        EXPECT_EQ(maskDates(r.out), report(c.options, body + "\r\n")) << c.name << "\n" << showSjis(r.out);
    }
}

TEST(LineCheckReport, FoldingOffWithHalfWidthAndKatakana) {
    const std::string dictionary = crlf(sj(u8"じょん\tジョン:名詞\nがいど\tｶﾞｲﾄﾞ:名詞\nジョン\tじょん:名詞\n"));
    const std::string john = sj(u8"じょん\tジョン:名詞");
    const std::string guide = sj(u8"がいど\tｶﾞｲﾄﾞ:名詞");
    const std::string katakanaReading = sj(u8"ジョン\tじょん:名詞");
    // Unconverted, ｶﾞｲﾄﾞ counts as five characters, its sound marks being characters of their own,
    // against three in がいど: code 7. With -j it is converted and passes. The katakana reading fails
    // with 1 in the four -z cases, since it is no longer folded to match the hiragana; じょん with
    // ジョン fails once -K is added.
    const std::vector<ReportCase> cases = {
        {"defaults fold both sides", {}, ""},
        {"-z: lengths are compared unconverted", {"-z"}, faulty(guide, {7}) + faulty(katakanaReading, {1})},
        {"-z -j: the notation is converted for matching, the reading is not",
         {"-z", "-j"},
         faulty(katakanaReading, {1})},
        {"-z -u -j: katakana and half-width are wildcards", {"-z", "-u", "-j"}, faulty(katakanaReading, {1})},
        {"-z -u -j -K: katakana is literal, half-width still passed",
         {"-z", "-u", "-j", "-K"},
         faulty(john, {1}) + faulty(katakanaReading, {1})},
    };
    for (const ReportCase& c : cases) {
        TempDir dir;
        RunResult r = checkDictionary(dir, c.options, dictionary);
        EXPECT_EQ(maskDates(r.out), report(c.options, c.body)) << c.name << "\n" << showSjis(r.out);
    }
}

// Katakana and small letters (full-width, Greek, Cyrillic) on either side of a pair, which folding
// writes as one other character each, beside kana, kanji, a sound mark and each other: folded
// under the defaults and -K, compared as given under -z.
TEST(LineCheckReport, KatakanaAndSmallLettersFoldedOnEitherSide) {
    // The expected reports pick lines by index, so a new line belongs at the end, with its own
    // entry in explained. ぼりす has three characters against five and fails with 7 in all cases;
    // ぼりすぼりす has six, enough for the length check, so it shows what the comparison does.
    const std::vector<std::string> lines = {
        sj(u8"じょん\tジョン:名詞"),     sj(u8"ｊｏｈｎ\tＪＯＨＮ:名詞"),  sj(u8"ジョンか\tじょん:名詞"),
        sj(u8"じょんか\tジョンき:名詞"), sj(u8"あるふぁ\tα:名詞"),         sj(u8"かたかなかん\tカタカナ漢:名詞"),
        sj(u8"ぱん\tハ゜ン:名詞"),       sj(u8"ぼりすぼりす\tБорис:名詞"), sj(u8"ぼりす\tборис:名詞"),
    };
    std::string dictionary, all;
    for (const std::string& l : lines) dictionary += l + "\r\n";
    const std::vector<int> none;
    // Codes of the lines under the default folding. They must agree with the defaults case below,
    // since -A and -M change what is written and not what is found.
    const std::vector<std::vector<int>> explained = {none, none, {1}, {1}, none, none, none, none, {7}};
    for (std::size_t i = 0; i < lines.size(); ++i)
        all += explained[i].empty() ? plain(lines[i]) : faulty(lines[i], explained[i], true);
    // ぱん has two characters and ハ゜ン three as given, so that line gives 7 under -z and passes when
    // the lengths are taken after folding.
    const std::vector<ReportCase> cases = {
        {"defaults", {}, faulty(lines[2], {1}) + faulty(lines[3], {1}) + faulty(lines[8], {7})},
        {"-K: the folded katakana are literal, the Greek and Cyrillic capitals too",
         {"-K"},
         faulty(lines[2], {1}) + faulty(lines[3], {1}) + faulty(lines[4], {1}) + faulty(lines[7], {1}) +
             faulty(lines[8], {7})},
        {"-z: the reading as given, the notation converted",
         {"-z"},
         faulty(lines[2], {1}) + faulty(lines[3], {1}) + faulty(lines[6], {7}) + faulty(lines[8], {7})},
        {"-z -K: small and capital letters differ",
         {"-z", "-K"},
         faulty(lines[1], {1}) + faulty(lines[2], {1}) + faulty(lines[3], {1}) + faulty(lines[4], {1}) +
             faulty(lines[6], {7}) + faulty(lines[7], {1}) + faulty(lines[8], {7})},
        {"-A -M", {"-A", "-M"}, all},
    };
    for (const ReportCase& c : cases) {
        TempDir dir;
        RunResult r = checkDictionary(dir, c.options, dictionary);
        EXPECT_EQ(r.exitCode, 0) << c.name;
        EXPECT_EQ(maskDates(r.out), report(c.options, c.body)) << c.name << "\n" << showSjis(r.out);
    }
}

TEST(LineCheckReport, LengthCheckOffLetsLongPairsThrough) {
    std::u8string reading, notation;
    // Forty rounds make a reading of 80 characters and a notation of 40. Both exceed 30 while the
    // notation stays the shorter, so code 4 is the one fault and -s lets the line pass.
    for (int i = 0; i < 40; ++i) {
        reading += u8"かん";
        notation += u8"漢";
    }
    const std::string line = sj(reading + u8"\t" + notation + u8":名詞");
    TempDir dir;
    RunResult r = checkDictionary(dir, {}, crlf(line + "\n"));
    EXPECT_EQ(maskDates(r.out), report({}, faulty(line, {4})));
    r = checkDictionary(dir, {"-s"}, crlf(line + "\n"));
    EXPECT_EQ(maskDates(r.out), report({"-s"}, ""));
}

TEST(LineCheckReport, MalformedLinesAreClassifiedAndWrittenWhole) {
    const std::string reading = sj(u8"かな\t");
    struct Bad {
        const char* name;
        std::vector<std::string> options;
        std::string line;     // as it stands in the file, without its line end
        std::string written;  // as the report writes it (without line end), "" when it passes
        std::vector<int> faults;
    };
    // A quote inside a quoted notation is written twice. Three quotes are an opening one and a
    // doubled one, so the text stays open and gives 5; a fourth closes it. The byte 0x82 takes the
    // next byte as its second half, so a colon after it is no separator. The NUL is added as a
    // string of length one, because text taken from a plain literal would end at it.
    const std::vector<Bad> cases = {
        {"unclosed quote", {}, reading + sj(u8"\"仮名:名詞"), reading + sj(u8"\"仮名:名詞"), {5}},
        {"quote directly after the separator", {}, reading + sj(u8"\"仮名\":名詞"), "", {}},
        {"three quotes do not close", {}, reading + "\"\"\":x", reading + "\"\"\":x", {5}},
        {"four quotes are one literal quote", {}, reading + "\"\"\"\":x", "", {}},
        {"lone lead byte before the line feed", {}, reading + sj(u8"仮名:") + "\x82", "", {}},
        {"lone lead byte alone", {}, "\x82", "\x82", {5}},
        {"lead byte swallowing the colon", {}, reading + sj(u8"仮") + "\x82:x", reading + sj(u8"仮") + "\x82:x", {5}},
        {"NUL cuts the line", {}, reading + sj(u8"仮名") + std::string(1, '\0') + ":x", reading + sj(u8"仮名"), {5}},
        {"2047 separators", {}, std::string(2047, ':'), std::string(2047, ':'), {5}},
        {"empty fields", {}, "\t:", "\t:", {4}},
        {"empty fields without the length check", {"-s"}, "\t:", "", {}},
    };
    for (const Bad& c : cases) {
        TempDir dir;
        RunResult r = checkDictionary(dir, c.options, c.line + "\r\n" + sj(u8";終わり") + "\r\n");
        EXPECT_EQ(r.exitCode, 0) << c.name;
        std::string body = c.written.empty() ? "" : faulty(c.written, c.faults);
        EXPECT_EQ(maskDates(r.out), report(c.options, body)) << c.name << "\n" << showSjis(r.out);
    }
}

// A lead byte right before CR LF could take the CR as its second half. The expected report has one
// CR LF after it, and the next line stands on its own with its fault 7.
TEST(LineCheckReport, LoneLeadByteLineIsWrittenOnOneReportLine) {
    const std::string line = sj(u8"かな\t仮名:") + "\x82";
    TempDir dir;
    RunResult r = checkDictionary(dir, {"-A"}, line + "\r\n" + sj(u8"か\t仮名:x") + "\r\n");
    EXPECT_EQ(maskDates(r.out), report({"-A"}, plain(line) + faulty(sj(u8"か\t仮名:x"), {7})));
}

}  // namespace
