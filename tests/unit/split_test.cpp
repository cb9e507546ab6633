// Splitting lines into fields and recognising line kinds.
#include "text/split.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/sjis_literal.h"

using namespace kanvet;

namespace {

// An owned copy of one table row. The row's start points into the line buffer, which is gone once
// split() returns, so the text is copied out.
struct Field {
    std::string text;
    // A lead byte and the byte it takes count as one: "\x83\x7c" is two bytes but one character.
    int charCount;
    // The separator that ended the field, or 0 when the line ended it.
    char separator;
};

bool operator==(const Field& a, const Field& b) {
    return a.text == b.text && a.charCount == b.charCount && a.separator == b.separator;
}

// GoogleTest finds this by argument-dependent lookup when a comparison fails. The separator is
// printed as a number so that a TAB shows as 9 and the end of the line as 0.
void PrintTo(const Field& f, std::ostream* os) {
    *os << "{" << showSjis(f.text) << ", " << f.charCount << ", " << static_cast<int>(f.separator) << "}";
}

// Splits a writable copy of bytes; returns the fields and stores the line as the split left it.
std::vector<Field> split(const std::string& bytes, std::string* lineAfter = nullptr) {
    // The splitter writes into the line it is given (it cuts the line feed), so it needs a mutable
    // copy.
    std::vector<char> line(bytes.begin(), bytes.end());
    // The walk stops at a NUL or a line feed, so a line without a line feed needs this terminator.
    line.push_back('\0');
    auto table = std::make_unique<FieldTable>();
    int count = splitFields(line.data(), *table);
    std::vector<Field> fields;
    for (int i = 0; i < count; ++i) {
        const FieldEntry& row = table->rows[i];
        fields.push_back({std::string(row.start, static_cast<std::size_t>(row.byteLength)), row.charCount,
                          static_cast<char>(row.separator)});
    }
    // Copied by size, not up to the first NUL, so that the NUL written over a line feed and the
    // bytes after it stay visible to the caller.
    if (lineAfter != nullptr) *lineAfter = std::string(line.data(), bytes.size());
    return fields;
}

// Returns the kind of bytes as one line.
LineKind kindOf(const std::string& bytes) {
    std::vector<char> line(bytes.begin(), bytes.end());
    line.push_back('\0');
    auto table = std::make_unique<FieldTable>();
    int count = splitFields(line.data(), *table);
    // The shortcut for a standard line tells what the walk over every template tells.
    EXPECT_EQ(matchTemplate(*table, count), matchTemplateRows(*table, count)) << showSjis(bytes);
    return matchTemplate(*table, count);
}

struct SplitCase {
    const char* name;
    // A std::string rather than a char pointer, so that a case can hold a NUL inside the line.
    std::string line;
    std::vector<Field> fields;
};

class SplitFieldsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitFieldsTest, FieldsTextCountAndSeparator) {
    EXPECT_EQ(split(GetParam().line), GetParam().fields) << GetParam().name;
}

// Quotes are the subtle cases. In "\"\"\":x" the first quote opens the field and the next two are
// a doubled quote, so nothing closes it and all 5 characters form one field. With four quotes the
// last one closes, and the colon separates. In "\x81:a\tb" the lead byte takes the colon, which
// gives 2 characters before the TAB. Tests are named by index because the case names contain
// spaces, which GoogleTest does not accept in test names.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitFieldsTest,
    ::testing::Values(
        SplitCase{"empty line", "", {{"", 0, 0}}}, SplitCase{"line feed only", "\n", {{"", 0, 0}}},
        SplitCase{"standard line",
                  sj(u8"よみ\t漢字:名詞\n"),
                  {{sj(u8"よみ"), 2, '\t'}, {sj(u8"漢字"), 2, ':'}, {sj(u8"名詞"), 2, 0}}},
        SplitCase{"empty fields at both ends and between",
                  ":\t\t;",
                  {{"", 0, ':'}, {"", 0, '\t'}, {"", 0, '\t'}, {"", 0, ';'}, {"", 0, 0}}},
        SplitCase{"every separator",
                  "a;b:c|d/e\tf",
                  {{"a", 1, ';'}, {"b", 1, ':'}, {"c", 1, '|'}, {"d", 1, '/'}, {"e", 1, '\t'}, {"f", 1, 0}}},
        SplitCase{"quoted field holds colon and TAB",
                  sj(u8"よみ\t\"漢:字\t\":名詞"),
                  {{sj(u8"よみ"), 2, '\t'}, {sj(u8"\"漢:字\t\""), 6, ':'}, {sj(u8"名詞"), 2, 0}}},
        SplitCase{"unclosed quote swallows the rest", "a\t\"b:c\td", {{"a", 1, '\t'}, {"\"b:c\td", 6, 0}}},
        SplitCase{
            "closing quote followed by text stays in quotes", "\"a\"b:c\":d", {{"\"a\"b:c\"", 7, ':'}, {"d", 1, 0}}},
        SplitCase{"quote inside an unquoted field starts nothing", "ab\"c:d", {{"ab\"c", 4, ':'}, {"d", 1, 0}}},
        SplitCase{
            "doubled quote inside quotes does not close", "\"a\"\":b\":c", {{"\"a\"\":b\"", 7, ':'}, {"c", 1, 0}}},
        SplitCase{"three quotes then a separator do not end the field", "\"\"\":x", {{"\"\"\":x", 5, 0}}},
        SplitCase{"four quotes then a separator end the field", "\"\"\"\":x", {{"\"\"\"\"", 4, ':'}, {"x", 1, 0}}},
        SplitCase{"two quotes are an empty quoted field", "a\t\"\":b", {{"a", 1, '\t'}, {"\"\"", 2, ':'}, {"b", 1, 0}}},
        SplitCase{"separator byte as second byte of a character", "\x83\x7c\tx", {{"\x83\x7c", 1, '\t'}, {"x", 1, 0}}},
        SplitCase{"lead byte takes a following colon", "\x81:a\tb", {{"\x81:a", 2, '\t'}, {"b", 1, 0}}},
        SplitCase{"lead byte before the line feed is a character of its own",
                  "a\tb:\x82\n",
                  {{"a", 1, '\t'}, {"b", 1, ':'}, {"\x82", 1, 0}}},
        SplitCase{"lead byte before the terminator", "a\x82", {{"a\x82", 2, 0}}},
        SplitCase{"a NUL ends the line", std::string("a\tb\0:c", 6), {{"a", 1, '\t'}, {"b", 1, 0}}},
        SplitCase{"bytes after the line feed are not examined", "a\tb\nc:d", {{"a", 1, '\t'}, {"b", 1, 0}}}),
    [](const auto& info) { return std::to_string(info.index); });

// The expected strings hold a NUL, so their lengths are given explicitly. The second line shows
// that a lead byte does not take the line feed after it: the feed is still cut.
TEST(SplitFields, CutsOnlyTheFirstLineFeed) {
    std::string after;
    split("a\tb:c\nd\n", &after);
    EXPECT_EQ(after, std::string("a\tb:c\0d\n", 8));
    split("a\tb:\x82\n", &after);
    EXPECT_EQ(after, std::string("a\tb:\x82\0", 6));
}

TEST(SplitFields, FullTableLetsTheRestBelongToItsLastRow) {
    // 2047 separators: the table records 1023 of them; the last row holds the other 1024.
    std::vector<Field> fields = split(std::string(2047, ':'));
    // Must stop the test on failure, because the loop below indexes up to the last table row.
    ASSERT_EQ(fields.size(), static_cast<std::size_t>(kFieldTableRows));
    for (int i = 0; i + 1 < kFieldTableRows; ++i) ASSERT_EQ(fields[i], (Field{"", 0, ':'})) << i;
    EXPECT_EQ(fields.back(), (Field{std::string(1024, ':'), 1024, 0}));
}

// The line has 1502 separators, more than the table records. The TAB and first colon sit in the
// first two rows, so the kind is still decided by them.
TEST(SplitFields, FullTableKeepsTheKindOfALongLine) {
    std::string line = sj(u8"よみ\t漢字:名詞");
    for (int i = 0; i < 1500; ++i) line += ":x";
    EXPECT_EQ(kindOf(line), Standard);
}

struct KindCase {
    const char* name;
    std::string line;
    LineKind kind;
};

class MatchTemplateTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(MatchTemplateTest, KindOfLine) { EXPECT_EQ(kindOf(GetParam().line), GetParam().kind) << GetParam().name; }

// The cases expect a kind to follow from the leading separators, with anything allowed after them:
// TAB and colon for Standard; slash, TAB, slash, colon for Compound; bar, TAB, colon, bar, colon,
// bar for Ai. A line whose first separator is a semicolon, or that is empty, is a Comment, while
// spaces alone are Invalid. Quoted separators do not count, so the unclosed quote leaves only the
// TAB and the line is Invalid.
INSTANTIATE_TEST_SUITE_P(
    Lines, MatchTemplateTest,
    ::testing::Values(KindCase{"empty line", "", Comment}, KindCase{"line feed only", "\n", Comment},
                      KindCase{"spaces only", "   \n", Invalid}, KindCase{"comment", ";comment\n", Comment},
                      KindCase{"semicolon alone", ";", Comment},
                      KindCase{"first separator is a semicolon after text", "abc;x\ty:z", Comment},
                      KindCase{"no colon", sj(u8"よみ\t漢字\n"), Invalid},
                      KindCase{"standard", sj(u8"よみ\t漢字:名詞\n"), Standard},
                      KindCase{"standard with empty part of speech", sj(u8"よみ\t漢字:\n"), Standard},
                      KindCase{"standard with more fields of any kind", sj(u8"よみ\t漢字:名詞:x|y/z;w\n"), Standard},
                      KindCase{"empty reading and notation", "\t:", Standard},
                      KindCase{"colon before TAB", sj(u8"よみ:漢字\t名詞\n"), Invalid},
                      KindCase{"colon alone", ":", Invalid},
                      KindCase{"quoted notation with colon and TAB", sj(u8"よみ\t\"漢:\t字\":名詞\n"), Standard},
                      KindCase{"unclosed quoted notation", sj(u8"よみ\t\"漢字:名詞\n"), Invalid},
                      KindCase{"compound", sj(u8"よみ/がな\t読/仮名:名詞\n"), Compound},
                      KindCase{"compound with colon for its second slash", sj(u8"よみ/がな\t読:仮名\n"), Invalid},
                      KindCase{"compound missing its colon", sj(u8"よみ/がな\t読/仮名\n"), Invalid},
                      KindCase{"ai", sj(u8"あ|い\t亜:名詞|伊:名詞|残り\n"), Ai},
                      KindCase{"ai missing its last bar", sj(u8"あ|い\t亜:名詞|伊:名詞\n"), Invalid},
                      KindCase{"ai with a slash for its second bar", sj(u8"あ|い\t亜:名詞/伊:名詞|\n"), Invalid}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(MatchTemplate, ReadsOnlyTheRowsOfTheCurrentLine) {
    // The table is reused across lines: rows left by a longer line must not make a short line match.
    auto table = std::make_unique<FieldTable>();
    // Fills five rows with the separators slash, TAB, slash, colon and 0; the lines below
    // overwrite only the first one or two of them.
    char compound[] = "a/b\tc/d:e";
    ASSERT_EQ(matchTemplate(*table, splitFields(compound, *table)), Compound);
    char shorter[] = "a/b";
    EXPECT_EQ(matchTemplate(*table, splitFields(shorter, *table)), Invalid);
    // Even an empty line yields one row, with no text and separator 0, so row 0 no longer holds
    // the slash of the line before.
    char empty[] = "\n";
    EXPECT_EQ(matchTemplate(*table, splitFields(empty, *table)), Comment);
    // Nor the colon of a standard line before it make a line that ends after its TAB standard.
    char standard[] = "a\tb:c";
    ASSERT_EQ(matchTemplate(*table, splitFields(standard, *table)), Standard);
    // Two rows: "a" ended by the TAB, then an empty field ended by the line. Row 1 held the colon
    // of the standard line, so the match fails only if that separator is replaced by 0 or the row
    // is ignored.
    char tabOnly[] = "a\t";
    EXPECT_EQ(matchTemplate(*table, splitFields(tabOnly, *table)), Invalid);
}

}  // namespace
