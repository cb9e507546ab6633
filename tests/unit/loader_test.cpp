// The configuration loader: what its lines store in the lists and the substitution table.
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <random>
#include <utility>
#include <vector>

#include "text/lists.h"
#include "check/loader.h"
#include "driver/check_run.h"
#include "driver/options.h"
#include "match/substitution.h"
#include "match/variant_search.h"
#include "report/errors.h"
#include "sjis_literal.h"
#include "support/process.h"

using namespace kanvet;

namespace {

// Empties every list and the table, with the flags at their defaults.
void resetConfiguration() { resetProcessState(); }

class Loader : public ::testing::Test {
  protected:
    void SetUp() override {
        resetConfiguration();
        char tmpl[] = "/tmp/kanvet-loader-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/kanvet.cfg";
    }
    void TearDown() override {
        resetConfiguration();
        std::remove(path_.c_str());
        rmdir(path_.c_str());
        rmdir(dir_.c_str());
    }
    // Writes bytes as the configuration file and loads it; returns what the loader answers.
    bool load(const std::string& bytes) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
        return loadConfiguration(path_.c_str());
    }
    std::string dir_;
    std::string path_;
};

TEST_F(Loader, AnswersWhetherTheFileOpens) {
    EXPECT_FALSE(loadConfiguration(path_.c_str()));
    EXPECT_TRUE(load(""));
    std::remove(path_.c_str());
    ASSERT_EQ(mkdir(path_.c_str(), 0755), 0);
    EXPECT_FALSE(loadConfiguration(path_.c_str()));
    EXPECT_FALSE(substitutionTableExists());
}

// Returns true when the exact substitution check (-Y -X) reads notation as reading.
bool readsAs(const std::string& reading, const std::string& notation) {
    int y = optionFlag(FlagSubstitute);
    int x = optionFlag(FlagExactSubstitution);
    setOptionFlag(FlagSubstitute, 1);
    setOptionFlag(FlagExactSubstitution, 1);
    bool ok = matchEntry(reading.c_str(), notation.c_str());
    setOptionFlag(FlagSubstitute, y);
    setOptionFlag(FlagExactSubstitution, x);
    return ok;
}

TEST_F(Loader, SubstitutionTexts) {
    // Replacement and key are probed with the exact check, which compares a variant byte for
    // byte with the reading: a reading matches only the stored replacement, a notation only the
    // stored key.
    struct Case {
        const char* name;
        std::u8string section;
        std::u8string line;
        bool fold;
        std::u8string reading;
        std::u8string notation;
        bool matches;
    } cases[] = {
        {"plain pair", u8"[読み替え]", u8"ひと\t人", false, u8"ひと", u8"人", true},
        {"key without its quotes", u8"[読み替え]", u8"ひと\t\"人\"", false, u8"ひと", u8"人", true},
        {"replacement as written, up to its TAB", u8"[読み替え]", u8"\"か\"\"\"\t書", false, u8"\"か\"\"\"", u8"書",
         true},
        {"key: quotes off, doubled quotes single", u8"[読み替え]", u8"かく\t\"書\"\"く\"\tメモ", false, u8"かく",
         u8"書\"く", true},
        {"key: not as written", u8"[読み替え]", u8"かく\t\"書\"\"く\"\tメモ", false, u8"かく", u8"\"書\"\"く\"", false},
        {"key ends at a colon", u8"[読み替え]", u8"かく\t書\"\"く:メモ", false, u8"かく", u8"書\"く", true},
        {"empty replacement", u8"[読み替え]", u8"\t様", false, u8"", u8"様", true},
        {"folded replacement under -z", u8"[読み替え]", u8"ｶﾞｯｺｳ\t学校", true, u8"がっこう", u8"学校", true},
        {"replacement as written without -z", u8"[読み替え]", u8"ｶﾞｯｺｳ\t学校", false, u8"ｶﾞｯｺｳ", u8"学校", true},
        {"folded key under -z", u8"[読み替え]", u8"えー\tａ", true, u8"えー", u8"Ａ", true},
        {"folded key: a folded character after two kept ones", u8"[読み替え]", u8"えー\t学校ａ", true, u8"えー",
         u8"学校Ａ", true},
        {"folded key: a folded character second of two", u8"[読み替え]", u8"えー\t学ａ校", true, u8"えー", u8"学Ａ校",
         true},
        {"folded key: four kept characters as written", u8"[読み替え]", u8"えー\t学校人名", true, u8"えー",
         u8"学校人名", true},
        {"folded replacement: a single-byte character after kept ones", u8"[読み替え]", u8"がっこｳ\t学校", true,
         u8"がっこう", u8"学校", true},
        {"[漢字変換] under -Y -L", u8"[漢字変換]", u8"え\tゑ", false, u8"え", u8"ゑ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetConfiguration();
        setOptionFlag(FlagSubstitute, 1);
        setOptionFlag(FlagConvertOldKana, 1);
        setOptionFlag(FlagFoldCase, c.fold ? 1 : 0);
        ASSERT_TRUE(load(crlf(sj(u8"[Kanvet.Cfg]\n" + c.section + u8"\n" + c.line + u8"\n"))));
        EXPECT_EQ(readsAs(sj(c.reading), sj(c.notation)), c.matches);
    }
}

TEST_F(Loader, LinesThatStoreNoSubstitution) {
    struct Case {
        const char* name;
        std::u8string text;
        bool substitute;
        bool convertOldKana;
    } cases[] = {
        {"[読み替え] without -Y", u8"[Kanvet.Cfg]\n[読み替え]\nひと\t人\n", false, true},
        {"empty key", u8"[Kanvet.Cfg]\n[読み替え]\nひと\t\"\"\n", true, true},
        {"[漢字変換] without -L", u8"[Kanvet.Cfg]\n[漢字変換]\nえ\tゑ\n", true, false},
        {"refused [読み替え] lines", u8"[Kanvet.Cfg]\n[読み替え]\nひと\t\nひと人\nひと:人\n", true, true},
        {"before the header", u8"[読み替え]\nひと\t人\n[Kanvet.Cfg]\n", true, true},
        {"after an unlisted bracket line", u8"[Kanvet.Cfg]\n[読み替え]\n[読替]\nひと\t人\n", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetConfiguration();
        setOptionFlag(FlagSubstitute, c.substitute ? 1 : 0);
        setOptionFlag(FlagConvertOldKana, c.convertOldKana ? 1 : 0);
        ASSERT_TRUE(load(sj(c.text)));
        EXPECT_FALSE(substitutionTableExists());
    }
}

TEST_F(Loader, ConversionPairs) {
    // Without -Y the pairs go to the conversion list in file order, the notation side as key.
    ASSERT_TRUE(load(crlf(sj(u8"[Kanvet.Cfg]\n[漢字変換]\nえ\tゑ\nい\tゑ\nエ\tヱ:旧かな\n"))));
    EXPECT_EQ(convertChar(0x82ef), 0x82a6);  // ゑ -> え (the first pair decides)
    EXPECT_EQ(convertChar(0x8391), 0x8347);  // ヱ -> エ
    EXPECT_EQ(convertChar(0x82a6), 0x82a6);  // え is no key
    EXPECT_FALSE(substitutionTableExists());
}

TEST_F(Loader, SingleCharacterLists) {
    std::string text = sj(u8"[Kanvet.Cfg]\n[特殊漢字]\nヶ\n[読み飛ばし]\n・\n \n・・\n") + std::string("\0\n", 2) +
                       sj(u8"[特殊平仮名]\nー\nゝ");
    ASSERT_TRUE(load(text));
    EXPECT_TRUE(isJoiningKanjiMark(Kanji, sj(u8"ヶ月").c_str()));
    EXPECT_TRUE(isSkipChar(sj(u8"・").c_str()));
    EXPECT_TRUE(isSkipChar(" "));                  // a line of one blank lists the blank
    EXPECT_FALSE(isSkipChar(""));                  // a line without a character lists nothing
    EXPECT_TRUE(isSpecialHiragana(0x815b));        // ー
    EXPECT_TRUE(isSpecialHiragana(0x8154));        // ゝ, the last line without line end
    EXPECT_FALSE(isSkipChar(sj(u8"ヶ").c_str()));  // each character went to its own section
    EXPECT_FALSE(isSpecialHiragana(0x8145));       // ・
}

TEST_F(Loader, LongLinePieces) {
    // The second piece of a long line is judged on its own: here it lists ・.
    ASSERT_TRUE(load(sj(u8"[Kanvet.Cfg]\n[読み飛ばし]\n") + std::string(1023, 'x') + sj(u8"・\n")));
    EXPECT_TRUE(isSkipChar(sj(u8"・").c_str()));
    EXPECT_FALSE(isSkipChar("x"));
}

// Every pair the table holds, bucket by bucket in the order each bucket keeps them, after their number.
std::vector<std::string> tableEntries() {
    std::vector<std::string> out{std::to_string(substitutionCount())};
    const SubstitutionEntry* const* heads = substitutionBuckets();
    if (heads == nullptr) return out;
    for (int b = 0; b < kSubstitutionBuckets; ++b)
        for (const SubstitutionEntry* e = heads[b]; e != nullptr; e = e->next)
            out.push_back(std::string(entryReplacement(*e), e->replacementLength) + '\t' +
                          std::string(entryKey(*e), e->keyLength));
    return out;
}

// A random [読み替え] line: about half are the common line (characters that folding keeps, a TAB,
// more of them) with at most one piece of something else put in; the rest are pieces at random.
std::string randomTableLine(std::mt19937& rng) {
    // Characters folding keeps: kanji, hiragana, a full-width capital, a sign whose second byte is '|'.
    static const std::vector<std::string> kept = {sj(u8"人"), sj(u8"学"), sj(u8"か"), sj(u8"ゑ"), sj(u8"Ａ"),
                                                  "\x81\x7c"};
    // Everything else a line may hold: characters that fold (katakana, a small full-width letter, a
    // sound mark, half-width katakana, ASCII), separators, quotes, a lead byte before a TAB, a lead
    // byte alone at the end, a zero byte, any byte.
    static const std::vector<std::string> other = {
        sj(u8"カ"), sj(u8"ａ"), sj(u8"゛"), "\xb6", "a", "A", "\t", ":", ";", "|", "/", "\"", "\"\"",
        "\x83\t", "\x90", std::string(1, '\0'), "\xff"};
    std::uniform_int_distribution<int> coin(0, 1);
    std::uniform_int_distribution<std::size_t> count(0, 5);
    std::uniform_int_distribution<std::size_t> pickKept(0, kept.size() - 1);
    std::uniform_int_distribution<std::size_t> pickOther(0, other.size() - 1);
    std::uniform_int_distribution<int> anyByte(1, 255);
    auto keptRun = [&] {
        std::string s;
        for (std::size_t n = count(rng); n > 0; --n) s += kept[pickKept(rng)];
        return s;
    };
    std::string line;
    if (coin(rng) != 0) {
        line = keptRun() + "\t" + keptRun();
        if (coin(rng) != 0) {
            std::string piece = coin(rng) != 0 ? other[pickOther(rng)] : std::string(1, static_cast<char>(anyByte(rng)));
            line.insert(std::uniform_int_distribution<std::size_t>(0, line.size())(rng), piece);
        }
    } else {
        for (std::size_t n = 2 * count(rng); n > 0; --n) line += coin(rng) != 0 ? kept[pickKept(rng)] : other[pickOther(rng)];
    }
    if (coin(rng) != 0) line += '\n';
    return line;
}

TEST_F(Loader, TheCommonTableLineStoresWhatTheSplitStores) {
    // The one walk over a line of characters that folding keeps against the general split and
    // the texts' own tests: the same answers and the same table, with folding on and off.
    std::mt19937 rng(20251231);
    std::vector<std::string> lines;
    for (int i = 0; i < 4000; ++i) lines.push_back(randomTableLine(rng));
    for (int fold = 0; fold <= 1; ++fold) {
        SCOPED_TRACE(fold != 0 ? "folding" : "not folding");
        std::vector<std::string> tables[2];
        std::vector<bool> answers[2];
        for (int splitFirst = 0; splitFirst <= 1; ++splitFirst) {
            resetConfiguration();
            setOptionFlag(FlagSubstitute, 1);
            setOptionFlag(FlagFoldCase, fold);
            for (const std::string& text : lines) {
                // The line, its terminator and the room after it that the table's copies may read.
                std::string line = text + std::string(1 + kSubstitutionReadPast, '\0');
                answers[splitFirst].push_back(handleReadingSubstitutionLine(line.data(), splitFirst != 0));
            }
            tables[splitFirst] = tableEntries();
        }
        ASSERT_EQ(answers[0].size(), answers[1].size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(answers[0][i], answers[1][i]) << "line " << i << ": " << showSjis(lines[i]);
        EXPECT_EQ(tables[0], tables[1]);
        EXPECT_GT(tables[0].size(), 1000u);
    }
}

// Sets the file's modification time to the given second (its change time becomes now).
void setModified(const std::string& path, long long second) {
    timespec times[2] = {{second, 0}, {second, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

constexpr long long k2020 = 1577836800;  // 2020-01-01 00:00:00 UTC

TEST_F(Loader, AFileChangedSinceTheLastLoadIsReadAgain) {
    // The first load reads a file that lists ・ to skip; the second load sees what the case did
    // to the file or to the state since. The two files are of the same size.
    const std::string listsDot = crlf(sj(u8"[Kanvet.Cfg]\n[読み飛ばし]\n・\n"));
    const std::string listsBar = crlf(sj(u8"[Kanvet.Cfg]\n[読み飛ばし]\nー\n"));
    ASSERT_EQ(listsDot.size(), listsBar.size());
    struct Case {
        const char* name;
        std::string rewrite;  // written before the second load, unless empty
        long long modified;   // the modification time it is given then
        bool emptyLists;      // the lists are emptied between the loads
        bool alone;           // the second load empties the lists first
        bool dot, bar;        // listed after the second load
    };
    const Case cases[] = {
        {"unchanged", "", k2020, false, true, true, false},
        {"unchanged, on top", "", k2020, false, false, true, false},
        {"other bytes, same size and time", listsBar, k2020, false, true, false, true},
        {"other bytes, other time", listsBar, k2020 + 60, false, true, false, true},
        {"longer", listsBar + ";\r\n", k2020, false, true, false, true},
        {"other bytes, on top", listsBar, k2020, false, false, true, true},
        {"lists emptied since, on top", "", k2020, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetConfiguration();
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << listsDot;
        setModified(path_, k2020);
        ASSERT_TRUE(loadConfigurationAlone(path_.c_str()));
        ASSERT_TRUE(isSkipChar(sj(u8"・").c_str()));
        if (!c.rewrite.empty()) {
            std::ofstream(path_, std::ios::binary | std::ios::trunc) << c.rewrite;
            setModified(path_, c.modified);
        }
        if (c.emptyLists) clearConfigurationLists();
        ASSERT_TRUE(c.alone ? loadConfigurationAlone(path_.c_str()) : loadConfiguration(path_.c_str()));
        EXPECT_EQ(isSkipChar(sj(u8"・").c_str()), c.dot);
        EXPECT_EQ(isSkipChar(sj(u8"ー").c_str()), c.bar);
    }
}

TEST_F(Loader, AnUnchangedFileIsReadAgainUnderOtherOptionsOrIntoAnEmptiedTable) {
    const std::string text = crlf(sj(u8"[Kanvet.Cfg]\n[読み替え]\nひと\t人\n"));
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
    setModified(path_, k2020);
    // Without -Y the table line stores nothing; with -Y the same file stores its pair.
    ASSERT_TRUE(loadConfiguration(path_.c_str()));
    EXPECT_FALSE(substitutionTableExists());
    setOptionFlag(FlagSubstitute, 1);
    ASSERT_TRUE(loadConfiguration(path_.c_str()));
    EXPECT_EQ(substitutionCount(), 1u);
    // The table released between two loads of the unchanged file is filled again.
    clearSubstitutions();
    ASSERT_TRUE(loadConfiguration(path_.c_str()));
    EXPECT_EQ(substitutionCount(), 1u);
    // A load on top of another file's entries keeps them; a load alone drops them.
    addSubstitution(sj(u8"やま").c_str(), sj(u8"山").c_str());
    ASSERT_TRUE(loadConfiguration(path_.c_str()));
    EXPECT_EQ(substitutionCount(), 2u);
    ASSERT_TRUE(loadConfigurationAlone(path_.c_str()));
    EXPECT_EQ(substitutionCount(), 1u);
    ASSERT_TRUE(loadConfigurationAlone(path_.c_str()));
    EXPECT_EQ(substitutionCount(), 1u);
}

// Matches a text that holds wanted and does not hold unwanted.
class HoldsButNot : public ::testing::MatcherInterface<const std::string&> {
  public:
    HoldsButNot(std::string wanted, std::string unwanted)
        : wanted_(std::move(wanted)), unwanted_(std::move(unwanted)) {}
    bool MatchAndExplain(const std::string& text, ::testing::MatchResultListener*) const override {
        return text.find(wanted_) != std::string::npos && text.find(unwanted_) == std::string::npos;
    }
    void DescribeTo(std::ostream* os) const override {
        *os << "holds " << showSjis(wanted_) << " and not " << showSjis(unwanted_);
    }

  private:
    std::string wanted_;
    std::string unwanted_;
};

using LoaderDeathTest = Loader;

TEST_F(LoaderDeathTest, AnInterruptIsActedOnBetweenLines) {
    // Lines 1 and 2 are both broken; a recorded interrupt ends the program with code 3 right
    // after line 1 is handled, so only its message is written.
    std::ofstream(path_, std::ios::binary) << sj(u8"[漢字変換]\n[特殊漢字]\n");
    ::testing::Matcher<const std::string&> onlyLine1 =
        ::testing::MakeMatcher(new HoldsButNot(sj(u8"の構造（1行目）"), sj(u8"の構造（2行目）")));
    EXPECT_EXIT(
        {
            onInterrupt(SIGINT);
            loadConfiguration(path_.c_str());
        },
        ::testing::ExitedWithCode(3), onlyLine1);
}

}  // namespace
