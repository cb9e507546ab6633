// UTF-8 inputs read in stretches (whole lines converted at once, then found and split as a
// Shift-JIS input's lines) against the same inputs read piece by piece: the same bytes in every
// format, the same tally of the input, on random inputs built to meet every edge of a stretch.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../support/sjis_literal.h"
#include "driver/check_run.h"
#include "driver/input_loop.h"
#include "driver/input_warnings.h"
#include "support/flags.h"
#include "support/line_reader.h"
#include "support/streams.h"

using namespace kanvet;

namespace {

// Returns the bytes of a file.
std::string fileBytes(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
        std::fclose(f);
    }
    return bytes;
}

// What a check of one input leaves: the output file's bytes and the input's tally.
struct InputOutcome {
    std::string output;
    std::vector<unsigned long long> tally;

    bool operator==(const InputOutcome&) const = default;
};

// Checks the UTF-8 input at path under the long options given, in stretches or piece by piece,
// writing to a scratch file.
InputOutcome checkUtf8Input(const std::string& path, const std::vector<const char*>& options, bool stretches) {
    resetProcessState();
    setOptionFlag(FlagQuiet, 1);
    applyLongArgument("--encoding=utf-8");
    for (const char* option : options) applyLongArgument(option);
    chooseUtf8Stretches(stretches);
    const std::string out = path + ".out";
    std::remove(out.c_str());
    openInput(path.c_str());
    openOutput(out.c_str());
    beginInputEncoding();
    checkInputPieces(false);
    InputOutcome outcome;
    const InputTally& t = inputTally();
    outcome.tally = {t.line,           t.pieces,      t.faulty, t.zeroPieces, t.unconvertible,
                     t.faultyHighByte, t.faultyHighAllUtf8, t.unconvertibleAllCp932, currentInput().consumed};
    flushAllStreams();
    closeOutput();
    closeInput();
    outcome.output = fileBytes(out);
    std::remove(out.c_str());
    resetProcessState();
    return outcome;
}

// A random UTF-8 dictionary: mostly good lines (some faulty, some with CR LF), with now and then a
// line a stretch leaves to the piece reader (a stray CR, a zero byte, an invalid sequence, a
// character CP932 has no form for, one only the careful conversion takes, lines about as long as the
// read limit (one with a character cut there), a control byte) or that ends the input (0x1A), a byte order mark first, and a last
// line without its line feed. Enough lines that the input crosses read blocks.
std::string randomUtf8Input(std::mt19937& rng) {
    const std::vector<std::string> good = {
        u8s(u8"ひと\t人:名詞"),           u8s(u8"がっこう\t学校:名詞"),     u8s(u8"やま\t山:名詞"),
        u8s(u8"ひと\t山:名詞"),           u8s(u8"\"かく\"\t\"書\"\"く\":動詞"), u8s(u8"えー\tＡ:記号"),
        u8s(u8"ｶﾞｯｺｳ\t学校:名詞"),        u8s(u8"あ|い\tう:え|お"),          u8s(u8"; コメント"),
        "",                               "abc",                             u8s(u8"ー\t－:記号"),
    };
    const std::vector<std::string> odd = {
        u8s(u8"ひ\rと\t人:名詞"), u8s(u8"ひと\t") + std::string(1, '\0') + u8s(u8"人:名詞"),
        "\xff\xfe", "\xe3\x81", "\x80" + u8s(u8"と\t人:名詞"), u8s(u8"えもじ\t😀:名詞"), u8s(u8"え\té:名詞"),
        u8s(u8"かける\t×:記号"), std::string(2100, 'a'), std::string(2045, 'a'), std::string(2046, 'a'),
        std::string(2047, 'a'), u8s(u8"あ") + std::string(2043, 'b') + u8s(u8"い\t"),
        "\x01" + u8s(u8"ひと\t人:名詞"), "\x1a" + u8s(u8"あと")};
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<std::size_t> pickGood(0, good.size() - 1), pickOdd(0, odd.size() - 1);
    std::string input = percent(rng) < 20 ? "\xEF\xBB\xBF" : "";
    const int lines = std::uniform_int_distribution<int>(1, 6000)(rng);
    const bool crlf = percent(rng) < 50;
    for (int i = 0; i < lines; ++i) {
        const int roll = percent(rng);
        // 0x1A ends the input: it comes at most once, late.
        std::string line = roll < 2 ? odd[pickOdd(rng)] : good[pickGood(rng)];
        if (line[0] == '\x1a' && i < lines - 5) line = good[0];
        input += line;
        if (i + 1 < lines || percent(rng) < 70) input += crlf && percent(rng) < 95 ? "\r\n" : "\n";
    }
    return input;
}

TEST(Utf8Stretches, GiveWhatThePiecesGiveInEveryFormat) {
    char dir[] = "/tmp/kanvet-stretch-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/dict.txt";
    const std::vector<std::vector<const char*>> optionSets = {
        {}, {"--format=gnu"}, {"--format=json"}, {"--format=clean"}, {"--format=json", "--duplicates"}};
    std::mt19937 rng(1231);
    for (int input = 0; input < 40; ++input) {
        const std::string bytes = randomUtf8Input(rng);
        {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
            std::fclose(f);
        }
        for (const auto& options : optionSets) {
            SCOPED_TRACE("input " + std::to_string(input) + (options.empty() ? "" : std::string(" ") + options[0]) +
                         (options.size() > 1 ? std::string(" ") + options[1] : ""));
            const InputOutcome stretched = checkUtf8Input(path, options, true);
            const InputOutcome pieces = checkUtf8Input(path, options, false);
            EXPECT_EQ(stretched.tally, pieces.tally);
            EXPECT_EQ(stretched.output, pieces.output);
            EXPECT_FALSE(pieces.output.empty());
        }
        if (HasFailure()) break;
    }
    std::remove(path.c_str());
    rmdir(dir);
}

}  // namespace
