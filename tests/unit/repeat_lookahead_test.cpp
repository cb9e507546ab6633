// Unit tests of the repeats found under --duplicates as the input loop finds them: lines read and
// split by the line front end, the lines after each hashed ahead, every entry looked up in order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../support/sjis_literal.h"
#include "check/line_check.h"
#include "check/line_entry.h"
#include "driver/check_run.h"
#include "driver/duplicates.h"
#include "driver/input_loop.h"
#include "report/errors.h"
#include "support/entry_store.h"
#include "support/streams.h"
#include "text/line_front.h"

using namespace kanvet;

namespace {

class RepeatLookaheadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetProcessState();
        char name[] = "/tmp/kanvet-lookahead-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path = name;
    }
    void TearDown() override {
        resetProcessState();
        std::remove(path.c_str());
    }
    void write(const std::string& bytes) const {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string path;
};

// What the run makes of one line: "-" for a line that has no entry or fails another check, "new",
// or the line that gave its entry first.
using Verdicts = std::vector<std::string>;

// Reads the file at path as the input loop reads a Shift-JIS input under --duplicates, with the
// lines ahead hashed (lookahead) or each entry hashed only when it comes; returns every line's
// verdict. hashBits, when below 64, cuts every hash to that many bits. onceChecked: each line is
// noted and recorded in one step after its check (splitLinePassesAsNewEntry), as the Shift-JIS
// loop does, instead of noted before it and recorded after it.
Verdicts runLines(const std::string& path, bool lookahead, int hashBits = 64, bool onceChecked = false) {
    resetProcessState();
    chooseEntryLookahead(lookahead);
    if (hashBits < 64) limitEntryHashForTesting(hashBits);
    openInput(path.c_str());
    beginDuplicatesInput();
    static LineMarks marks;
    static FieldTable table;
    static char line[kLineBuffer];
    marks = LineMarks{};
    FrontLine front;
    Verdicts verdicts;
    unsigned long long lineNumber = 1;
    InputStream& in = currentInput();
    while (readSplitLine(in, marks, line, kReadLimit, table, front)) {
        // Every line of these inputs comes whole: none holds a NUL or reaches the read limit.
        if (!onceChecked) prepareSplitLineEntry(table, front.fieldCount, in, marks);
        LineResult result = checkSplitLine(table, front.fieldCount);
        if (front.crCut) front.text[front.length] = '\r';
        std::string verdict = "-";
        const bool checked = result.ok;
        const bool isNew = onceChecked ? splitLinePassesAsNewEntry(table, front.fieldCount, in, marks, lineNumber, result)
                                       : result.ok && passesAsNewEntry(lineNumber, result.kind, result.faults);
        if (checked) {
            if (!isNew)
                verdict = "first " + std::to_string(repeatedEntryDetail(result.faults).line);
            else if (result.kind == Standard || result.kind == Compound || result.kind == Ai)
                verdict = "new";
        }
        verdicts.push_back(verdict);
        if (front.endsLine) ++lineNumber;
    }
    closeInput();
    return verdicts;
}

// The same lines told the plain way: each line's entry made on its own (appendLineEntry) and looked
// up in a map of the entries seen, for the lines that pass every other check.
Verdicts referenceVerdicts(const std::string& bytes) {
    std::map<std::string, unsigned long long> firstLine;
    Verdicts verdicts;
    unsigned long long lineNumber = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t lf = bytes.find('\n', at);
        std::string text = bytes.substr(at, lf == std::string::npos ? std::string::npos : lf + 1 - at);
        at = lf == std::string::npos ? bytes.size() : lf + 1;
        ++lineNumber;
        std::string forCheck = text;
        if (forCheck.size() >= 2 && forCheck[forCheck.size() - 2] == '\r') forCheck.erase(forCheck.size() - 2, 1);
        forCheck += '\0';
        const LineResult result = checkLine(forCheck.data(), forCheck.size() - 1);
        TextBuffer entry;
        forCheck = text;
        if (forCheck.size() >= 2 && forCheck[forCheck.size() - 2] == '\r') forCheck.erase(forCheck.size() - 2, 1);
        forCheck += '\0';
        if (!result.ok || !appendLineEntry(forCheck.data(), forCheck.size() - 1, entry)) {
            verdicts.push_back("-");
            continue;
        }
        auto [it, fresh] = firstLine.try_emplace(std::string(entry.view()), lineNumber);
        verdicts.push_back(fresh ? "new" : "first " + std::to_string(it->second));
    }
    return verdicts;
}

// A dictionary of many repeats: standard lines from a small vocabulary, some of them quoted (the
// same entries as their bare twins) or with a quote in the parts of speech only, compound lines,
// comments, empty lines, lines of about 57 and 64 bytes and more and faulty ones; CR LF and LF ends mixed; a
// repeat often follows its first line within the few lines hashed ahead.
std::string makeDictionary(unsigned seed, int lines) {
    std::mt19937 rng(seed);
    const std::string readings[] = {sj(u8"あい"), sj(u8"かんじ"), sj(u8"よみがなよみがな"), sj(u8"い"),
                                    sj(u8"ながいよみがなのつづくとうろくのれいですよ")};
    const std::string notations[] = {sj(u8"愛"), sj(u8"漢字"), sj(u8"読み仮名"), sj(u8"胃"),
                                     sj(u8"長い読み仮名の続く登録の例です")};
    const std::string speech[] = {sj(u8"名詞"), sj(u8"動詞"), sj(u8"名詞\"")};
    std::uniform_int_distribution<int> word(0, 4);
    std::uniform_int_distribution<int> part(0, 2);
    std::uniform_int_distribution<int> shape(0, 19);
    std::uniform_int_distribution<int> back(1, 6);
    std::vector<std::string> made;
    std::string out;
    for (int i = 0; i < lines; ++i) {
        std::string text;
        const int s = shape(rng);
        if (s < 5 && !made.empty()) {
            // The entry of a line a few lines before, or its quoted twin.
            const std::size_t from = made.size() > 6 ? made.size() - static_cast<std::size_t>(back(rng)) : 0;
            text = made[from];
        } else if (s == 5) {
            text = readings[word(rng)] + "\t\"" + notations[word(rng)] + "\":" + speech[part(rng)];
        } else if (s == 6) {
            text = readings[word(rng)] + "/" + readings[word(rng)] + "\t" + notations[word(rng)] + "/" +
                   notations[word(rng)] + ":" + speech[part(rng)];
        } else if (s == 7) {
            text = ";" + readings[word(rng)];
        } else if (s == 8) {
            text = "";
        } else if (s == 9) {
            text = readings[word(rng)] + notations[word(rng)];  // no separators: faulty
        } else if (s == 10) {
            // 48 to 68 bytes: line feeds at and past the 57 bytes the lookahead reads at once.
            for (int k = 20 + i % 11; k > 0; --k) text += sj(u8"あ");
            text += "\t" + notations[word(rng)] + ":" + speech[0];
        } else {
            text = readings[word(rng)] + std::to_string(i % 97) + "\t" + notations[word(rng)] + ":" + speech[part(rng)];
        }
        made.push_back(text);
        out += text;
        out += shape(rng) < 15 ? "\r\n" : "\n";
    }
    return out;
}

// Whether the lines ahead are hashed or not, the repeats found are those of the plain reference,
// over inputs of many read buffers.
TEST_F(RepeatLookaheadTest, FindsTheRepeatsOfThePlainReference) {
    for (unsigned seed : {1u, 2u, 3u}) {
        const std::string bytes = makeDictionary(seed, 12000);
        write(bytes);
        const Verdicts reference = referenceVerdicts(bytes);
        const Verdicts ahead = runLines(path, true);
        const Verdicts plain = runLines(path, false);
        const Verdicts aheadOnceChecked = runLines(path, true, 64, true);
        const Verdicts plainOnceChecked = runLines(path, false, 64, true);
        ASSERT_EQ(ahead.size(), reference.size()) << "seed " << seed;
        ASSERT_EQ(plain.size(), reference.size()) << "seed " << seed;
        ASSERT_EQ(aheadOnceChecked.size(), reference.size()) << "seed " << seed;
        ASSERT_EQ(plainOnceChecked.size(), reference.size()) << "seed " << seed;
        for (std::size_t i = 0; i < reference.size(); ++i) {
            ASSERT_EQ(ahead[i], reference[i]) << "seed " << seed << ", line " << i + 1;
            ASSERT_EQ(plain[i], reference[i]) << "seed " << seed << ", line " << i + 1;
            ASSERT_EQ(aheadOnceChecked[i], reference[i]) << "seed " << seed << ", line " << i + 1;
            ASSERT_EQ(plainOnceChecked[i], reference[i]) << "seed " << seed << ", line " << i + 1;
        }
    }
}

// A repeat of the line right before it, or of one a few lines before, both hashed ahead before
// either was looked up, is found; so are the lines at the ends of the read buffer.
TEST_F(RepeatLookaheadTest, RepeatsWithinTheLinesHashedAhead) {
    const std::string a = sj(u8"あい\t愛:名詞");
    const std::string b = sj(u8"かんじ\t漢字:名詞");
    const std::string quoted = sj(u8"あい\t\"愛\":名詞");
    std::string bytes;
    for (int i = 0; i < 5000; ++i) {
        bytes += sj(u8"よみ") + std::to_string(i) + "\t" + sj(u8"読み:名詞") + "\r\n";
        bytes += (i % 3 == 0 ? a : i % 3 == 1 ? b : quoted) + (i % 2 == 0 ? "\r\n" : "\n");
    }
    write(bytes);
    const Verdicts reference = referenceVerdicts(bytes);
    EXPECT_EQ(reference[1], "new");
    EXPECT_EQ(reference[3], "new");
    EXPECT_EQ(reference[5], "first 2");
    EXPECT_EQ(runLines(path, true), reference);
    EXPECT_EQ(runLines(path, false), reference);
    EXPECT_EQ(runLines(path, true, 64, true), reference);
}

// With every hash cut to a few bits, the lines hashed ahead share their slots with most others:
// only the entries' bytes tell them apart.
TEST_F(RepeatLookaheadTest, SharedHashesNeverJoinDistinctLines) {
    const std::string bytes = makeDictionary(9, 4000);
    write(bytes);
    const Verdicts reference = referenceVerdicts(bytes);
    EXPECT_EQ(runLines(path, true, 3), reference);
    EXPECT_EQ(runLines(path, false, 3), reference);
    EXPECT_EQ(runLines(path, true, 3, true), reference);
}

}  // namespace
