// End-to-end tests of the pair checks that take their data from kanvet.cfg: reading substitution and
// its search order, exact comparison, the conversion map, skipped characters and joining kanji marks.
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

// Returns the Shift-JIS bytes of a UTF-8 text with CR LF line ends, as a DOS text file holds it.
std::string dos(std::u8string_view text) { return crlf(sj(text)); }

// Returns a kanvet.cfg holding the header and the given section text.
std::string configuration(std::u8string_view sections) { return dos(u8"[Kanvet.Cfg]\n") + dos(sections); }

// Returns the report line of a dictionary line with the mismatch annotation.
std::string mismatch(std::u8string_view line) { return sj(line) + sj(u8"\t; エラー：見出しと漢字が不一致！") + "\r\n"; }

// Returns the report line of a dictionary line whose notation is longer than its reading.
std::string tooLong(std::u8string_view line) {
    return sj(line) + sj(u8"\t; エラー：<漢字>が<見出し>より文字数が多い") + "\r\n";
}

// Returns the debug line of one pair check whose notation is not changed by normalisation.
std::string pairDebug(std::u8string_view reading, std::u8string_view notation) {
    return sj(u8"Debug:[見出し] {") + sj(reading) + sj(u8"} : [漢字] {") + sj(notation) + "} (" + sj(notation) +
           ")\r\n";
}

// Returns the debug lines of a standard line whose variants are checked in the given order.
std::string variantsDebug(std::u8string_view reading, std::initializer_list<std::u8string_view> notations) {
    std::string out = sj(u8"Debug:標準行") + "\r\n";
    for (std::u8string_view n : notations) out += pairDebug(reading, n);
    return out;
}

struct Checked {
    RunResult run;
    std::string report;  // the report file after its header
};

// Checks dictionary d.txt with kanvet.cfg in the working directory, under -Q and options, the report
// going to rep.txt; inputs lists how often d.txt is named.
Checked checkWithConfiguration(const std::string& cfg, const std::string& dictionary, std::vector<std::string> options,
                               int inputs = 1) {
    TempDir dir;
    dir.write("kanvet.cfg", cfg);
    dir.write("d.txt", dictionary);
    options.insert(options.begin(), "-Q");
    std::string text = " ";
    for (const std::string& o : options) text += o + " ";
    options.push_back("-o");
    options.push_back("rep.txt");
    for (int i = 0; i < inputs; ++i) options.push_back("d.txt");
    RunOptions o;
    o.cwd = dir.path();
    Checked c;
    c.run = runKanvet(options, o);
    std::string header = reportHeader("d.txt", text);
    std::string rep = maskDates(dir.read("rep.txt"));
    c.report = rep.compare(0, header.size(), header) == 0 ? rep.substr(header.size()) : "<header differs>" + rep;
    return c;
}

struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string debug;   // standard output
    std::string report;  // report lines after the header
};

// Runs every case on one configuration and dictionary.
void runCases(const std::string& cfg, const std::string& dictionary, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Checked r = checkWithConfiguration(cfg, dictionary, c.options);
        EXPECT_EQ(r.run.exitCode, 0) << c.name;
        EXPECT_EQ(r.run.out, c.debug) << c.name << "\n" << showSjis(r.run.out);
        EXPECT_EQ(r.report, c.report) << c.name << "\n" << showSjis(r.report);
        EXPECT_EQ(r.run.err, "") << c.name << "\n" << showSjis(r.run.err);
    }
}

TEST(ReadingSubstitution, LettersReadOneAfterAnother) {
    const std::string cfg = configuration(u8"[読み替え]\nえー\tＡ\nびー\tＢ\nしー\tＣ\n");
    const std::string dictionary = dos(u8"えーびーしー\tＡＢＣ:名詞\n");
    runCases(cfg, dictionary,
             {
                 {"-Y -K: four variants, the last passes",
                  {"-Y", "-K", "-D"},
                  variantsDebug(u8"えーびーしー", {u8"ＡＢＣ", u8"えーＢＣ", u8"えーびーＣ", u8"えーびーしー"}),
                  ""},
                 {"-K without -Y: the notation alone",
                  {"-K", "-D"},
                  variantsDebug(u8"えーびーしー", {u8"ＡＢＣ"}),
                  mismatch(u8"えーびーしー\tＡＢＣ:名詞")},
                 {"-Y without -K: the unchanged notation passes",
                  {"-Y", "-D"},
                  variantsDebug(u8"えーびーしー", {u8"ＡＢＣ"}),
                  ""},
             });
}

TEST(ReadingSubstitution, SearchThatNoVariantCanPassEndsAtOnce) {
    // 3^29 variants of 人…人い, every one failing on い, which the reading lacks. The second line's
    // first pair passes after a failing variant; its second pair is the long one.
    std::u8string reading, notation;
    for (int i = 0; i < 30; ++i) reading += u8"あ";
    for (int i = 0; i < 29; ++i) notation += u8"人";
    notation += u8"い";
    const std::string cfg = configuration(u8"[読み替え]\nじん\t人\nひと\t人\nえー\tＡ\n");
    const std::u8string single = reading + u8"\t" + notation + u8":名詞";
    const std::u8string compound = u8"えーあ/" + reading + u8"\tＡあ/" + notation + u8":名詞";
    const std::u8string passing = u8"えーあ\tＡあ:名詞";
    const std::string dictionary = dos(single + u8"\n" + compound + u8"\n" + passing + u8"\n");
    runCases(cfg, dictionary,
             {
                 {"-Y -K", {"-Y", "-K"}, "", mismatch(single) + mismatch(compound)},
                 {"-Y -K --", {"-Y", "-K", "--"}, "", mismatch(single) + mismatch(compound)},
                 {"-Y", {"-Y"}, "", mismatch(single) + mismatch(compound)},
             });
}

TEST(ReadingSubstitution, ExactComparisonUnderX) {
    const std::string cfg = configuration(u8"[読み替え]\nにち\t日\nよう\t曜\n");
    const std::string dictionary = dos(u8"にちよう\t日曜:名詞\nにちようび\t日曜日:名詞\n");
    runCases(cfg, dictionary,
             {
                 {"-Y -X: every kanji must be substituted",
                  {"-Y", "-X", "-D"},
                  dos(u8"Debug:標準行\nDebug:標準行\n"),
                  mismatch(u8"にちようび\t日曜日:名詞")},
                 {"-Y: kanji are wildcards", {"-Y"}, "", ""},
             });
}

TEST(ReadingSubstitution, SearchOrders) {
    struct OrderCase {
        const char* name;
        std::u8string cfg;
        std::u8string reading;
        std::u8string notation;
        std::vector<std::string> options;
        std::vector<std::u8string_view> tried;
        bool passes;
    };
    const std::vector<OrderCase> cases = {
        {"a key occurring twice",
         u8"え\tＡ\n",
         u8"んん",
         u8"ＡＡ",
         {"-Y", "-K", "-D"},
         {u8"ＡＡ", u8"えＡ", u8"ええ", u8"Ａえ"},
         false},
        {"an empty replacement deletes the key",
         u8"\tＡ\n",
         u8"か",
         u8"ＡかＡ",
         {"-Y", "-K", "-j", "-D"},
         {u8"ＡかＡ", u8"かＡ", u8"か"},
         true},
        {"no key applies inside an inserted replacement",
         u8"ＡＢ\tＸ\nえ\tＡ\n",
         u8"んん",
         u8"ＸＡ",
         {"-Y", "-K", "-D"},
         {u8"ＸＡ", u8"ＡＢＡ", u8"ＡＢえ", u8"Ｘえ"},
         false},
        {"a line given twice is stored once",
         u8"え\tＡ\nえ\tＡ\n",
         u8"ん",
         u8"Ａ",
         {"-Y", "-K", "-D"},
         {u8"Ａ", u8"え"},
         false},
    };
    for (const OrderCase& c : cases) {
        std::u8string line = c.reading + u8"\t" + c.notation + u8":名詞";
        Checked r = checkWithConfiguration(configuration(u8"[読み替え]\n" + c.cfg), dos(line + u8"\n"), c.options);
        std::string debug = sj(u8"Debug:標準行") + "\r\n";
        for (std::u8string_view n : c.tried) debug += pairDebug(c.reading, n);
        EXPECT_EQ(r.run.out, debug) << c.name << "\n" << showSjis(r.run.out);
        EXPECT_EQ(r.report, c.passes ? "" : mismatch(line)) << c.name;
    }
}

TEST(ReadingSubstitution, LoadingTheConfigurationAgainAddsNoVariant) {
    Checked r = checkWithConfiguration(configuration(u8"[読み替え]\nえ\tＡ\n"), dos(u8"んん\tＡＡ:名詞\n"),
                                       {"-Y", "-K", "-D"}, 2);
    const std::string once = variantsDebug(u8"んん", {u8"ＡＡ", u8"えＡ", u8"ええ", u8"Ａえ"});
    EXPECT_EQ(r.run.out, once + once);
}

TEST(ReadingSubstitution, ConversionPairUnderLAndY) {
    const std::string cfg = configuration(u8"[漢字変換]\nえ\tゑ\n");
    const std::string dictionary = dos(u8"え\tゑ:名詞\nゑ\tゑ:名詞\n");
    runCases(cfg, dictionary,
             {
                 {"no map without -L", {}, "", mismatch(u8"え\tゑ:名詞")},
                 {"-L maps the notation, not the reading", {"-L"}, "", mismatch(u8"ゑ\tゑ:名詞")},
                 {"-L -Y: the pair is a substitution",
                  {"-L", "-Y", "-D"},
                  variantsDebug(u8"え", {u8"ゑ", u8"え"}) + variantsDebug(u8"ゑ", {u8"ゑ"}),
                  ""},
                 {"-Y without -L: the pair has no effect", {"-Y"}, "", mismatch(u8"え\tゑ:名詞")},
             });
}

TEST(ReadingSubstitution, SkippedCharactersUnderP) {
    const std::string cfg = configuration(u8"[読み飛ばし]\n・\n");
    const std::string dictionary = dos(u8"じょんすみす\tじょん・すみす:名詞\n");
    runCases(cfg, dictionary,
             {
                 {"counted without -P", {}, "", tooLong(u8"じょんすみす\tじょん・すみす:名詞")},
                 {"left over without -P", {"-j"}, "", mismatch(u8"じょんすみす\tじょん・すみす:名詞")},
                 {"ignored under -P", {"-P"}, "", ""},
             });
}

TEST(ReadingSubstitution, JoiningKanjiMarkUnderG) {
    const std::string cfg = configuration(u8"[特殊漢字]\nヶ\n");
    const std::string dictionary = dos(u8"さんかげつ\t三ヶ月:名詞\n");
    runCases(cfg, dictionary,
             {
                 {"ヶ passed by default", {}, "", ""},
                 {"ヶ literal under -K", {"-K"}, "", mismatch(u8"さんかげつ\t三ヶ月:名詞")},
                 {"ヶ joins the kanji under -K -G", {"-K", "-G"}, "", ""},
             });
}

TEST(ReadingSubstitution, KanaJoinedWithAMarkJoinsKanjiUnderG) {
    // Only the variant あああ人ば人い passes: Ａ made は, the sound mark after it joins it to ば, and ば is
    // a [特殊漢字] mark that joins the kanji around it under -G. The search tries many variants first,
    // so the outcome is settled by the bound, which must find that variant as trying them all does.
    const std::string cfg = configuration(u8"[特殊漢字]\nば\n[読み替え]\nは\tＡ\nあ\tＡ\n");
    const std::u8string three = u8"あああかい\tＡＡＡ人Ａ゛人い:名詞";
    const std::u8string four = u8"ああああかい\tＡＡＡＡ人Ａ゛人い:名詞";
    const std::string dictionary = dos(three + u8"\n" + four + u8"\n");
    runCases(cfg, dictionary,
             {
                 {"ば joins the kanji under -G", {"-Y", "-G", "-K", "-z", "-j"}, "", ""},
                 {"ば stands alone without -G", {"-Y", "-K", "-z", "-j"}, "", mismatch(three) + mismatch(four)},
             });
}

// Returns the report line of a dictionary line (Shift-JIS bytes) with the mismatch annotation.
std::string mismatchBytes(const std::string& line) { return line + sj(u8"\t; エラー：見出しと漢字が不一致！") + "\r\n"; }

TEST(ReadingSubstitution, SearchWithAPairThatIsNoCharacterEndsAtOnce) {
    // Ten kanji, five one-kana replacements each: 6^10 variants, every one failing on ん, which the
    // reading lacks. A lead byte with a byte after it that is no trail byte (0x81 0x7F) stands in
    // the notation of the first line and in a replacement whose key ends the second line's notation:
    // no variant is made of whole characters there. Each line is settled well inside a second
    // under every option, as trying the variants never would be.
    const std::u8string kanji = u8"一二三四五六七八九十";
    std::string cfg = dos(u8"[Kanvet.Cfg]\n[読み替え]\n");
    for (std::size_t k = 0; k < kanji.size(); k += 3)
        for (const char8_t* kana : {u8"か", u8"き", u8"く", u8"け", u8"こ"})
            cfg += sj(kana) + "\t" + sj(kanji.substr(k, 3)) + "\r\n";
    cfg += sj(u8"さ") + "\x81\x7f\t" + sj(u8"億") + "\r\n";
    std::u8string reading;
    for (int i = 0; i < 12; ++i) reading += u8"あ";
    const std::string inNotation =
        sj(reading) + "\t" + sj(kanji.substr(0, 6)) + "\x81\x7f" + sj(kanji.substr(6) + u8"ん:名詞");
    const std::string inTable = sj(reading + u8"\t" + kanji + u8"億ん:名詞");
    const std::string dictionary = inNotation + "\r\n" + inTable + "\r\n";
    const std::string report = mismatchBytes(inNotation) + mismatchBytes(inTable);
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{"-Y"}, {"-Y", "-z"}, {"-Y", "--"}, {"-Y", "-z", "-P", "--"},
                                               {"-Y", "-K", "-G"}}) {
        std::string name;
        for (const std::string& o : options) name += o + " ";
        Checked r = checkWithConfiguration(cfg, dictionary, options);
        EXPECT_EQ(r.run.exitCode, 0) << name;
        EXPECT_EQ(r.report, report) << name << "\n" << showSjis(r.report);
        EXPECT_EQ(r.run.err, "") << name;
    }
}

TEST(ReadingSubstitution, SearchWithEmptyReplacementsAndSoundMarksEndsAtOnce) {
    // Two tables of twenty lines: keys replaced by nothing, by sound marks of both widths, or by kana
    // with them, before a reading of 30 characters and a notation of 28 that no variant fits. Trying
    // the variants took from seconds to hours; each line is settled well inside a second (the first
    // without the conversion, the second with it, -z turning folding off).
    const std::u8string common = u8"\t三\nﾞ\t三\nぱ\t四\nば\t四\n゛・バ\t五\nﾞガカ\t六\n゜ﾊば\t六\nー\t四ﾟ\nカﾞハ\tば\n";
    const std::string plainTable = configuration(u8"[読み替え]\n" + common +
                                                 u8"゜ﾟﾞ\t三\n\t四ﾟ\n\t二\nﾟﾟ\t四ﾟ\nﾟﾟ・\t六\n゜\t四\n\t四\nバハ\t一\nば\t六\n");
    const std::string convertedTable = configuration(u8"[読み替え]\n" + common +
                                                     u8"\t六\nーんぱ\t五\nハあ\t五\n\t一\nﾞ\t四ﾟ\nー\t二\n\t四\n"
                                                     u8"ばーー\t六\nﾊ\t三\n");
    const std::u8string reading = u8"ガばあかぱばはバかハばんああああああああああああああああああ";
    const std::u8string plainLine = reading + u8"\t六四六四六六四五三一五四ﾟか四ﾟ五二四ﾟ六一ば:名詞";
    const std::u8string convertedLine = reading + u8"\t六四六四六四五三一五四ﾟか四ﾟ五二四ﾟ六一ば:名詞";
    runCases(plainTable, dos(plainLine + u8"\n"), {{"-Y", {"-Y"}, "", mismatch(plainLine)}});
    runCases(convertedTable, dos(convertedLine + u8"\n"), {{"-Y -z", {"-Y", "-z"}, "", mismatch(convertedLine)}});
}

TEST(ReadingSubstitution, InterruptEndsALongSearchBetweenVariants) {
    // About 2^25 variants, none passing, far longer than the test waits: the matcher takes the
    // first を of the reading, where what follows ends the notation too early, whichever Ａ became
    // ー. Under -D every variant writes its debug line, so the search tries them all. The
    // interrupt must be acted on inside the search, before the faulty line is written.
    std::u8string reading = u8"いーーういをーえいをういういいえかういいうーかをあいいを", notation;
    for (int i = 0; i < 26; ++i) notation += i == 9 ? u8"人" : u8"Ａ";
    notation += u8"をー";
    TempDir dir;
    dir.write("kanvet.cfg", configuration(u8"[読み替え]\nー\tＡ\n"));
    dir.write("d.txt", dos(u8";最初\n" + reading + u8"\t" + notation + u8":名詞\n"));
    RunOptions o;
    o.cwd = dir.path();
    // The interrupt comes once debug lines show the search under way, not after a fixed delay that a
    // busy machine may spend before the first line is checked.
    o.interruptAtStdoutBytes = 1;
    auto start = std::chrono::steady_clock::now();
    RunResult r = runKanvet({"-Q", "-Y", "-A", "-D", "-o", "rep.txt", "d.txt"}, o);
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, sj(u8"インターラプト終了") + "\r\n");
    EXPECT_EQ(maskDates(dir.read("rep.txt")), reportHeader("d.txt", " -Q -Y -A -D ") + sj(u8";最初") + "\r\n");
    EXPECT_LT(seconds.count(), 30);
}

}  // namespace
