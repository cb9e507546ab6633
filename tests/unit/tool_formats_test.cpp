// The gnu and json formats built from an error list, and JSON string escaping.
#include <gtest/gtest.h>

#include <string>

#include "report/tool_formats.h"
#include "support/text_codec.h"

using namespace kanvet;

namespace {

// Writes the codes straight into the array and sets the count, so the list holds them in the order
// given and carries none of the details that addUnconvertibleTo and addRepeatedEntryTo attach. An
// empty argument leaves the count as a new list has it.
ErrorList listOf(std::initializer_list<int> codes) {
    ErrorList list;
    for (int c : codes) list.codes[list.count++] = static_cast<std::uint16_t>(c);
    return list;
}

TEST(ToolFormats, JsonStringEscapes) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {std::string("\b\f\n\r\t", 5), "\"\\b\\f\\n\\r\\t\""},
        {std::string("\x01\x1f\x00", 3), "\"\\u0001\\u001f\\u0000\""},
        {"\x7f\xE2\x80\xA8\xE3\x81\x82", "\"\x7f\xE2\x80\xA8\xE3\x81\x82\""},  // DEL, U+2028 and あ raw
        {"", "\"\""},
    };
    for (const Case& c : cases) {
        TextBuffer out;
        appendJsonString(c.in, out);
        EXPECT_EQ(std::string(out.view()), c.out);
    }
}

// The C locale counts as UTF-8, so the titles come out as UTF-8 here.
TEST(ToolFormats, GnuLinesPerFaultWithNotesUnderExplain) {
    // Codes come out in list order, so {6, 1} puts 6 first. An empty list still yields one line
    // with a general title, and no note even under explain. 42 has no row of its own and takes the
    // fallback title.
    struct Case {
        ErrorList list;
        bool explain;
        std::string out;
    } cases[] = {
        {listOf({5}), false, "d.dic:7: 不正行！\n"},
        {listOf({6, 1}), false, "d.dic:7: ーや－の使い方が異常\nd.dic:7: 見出しと漢字が不一致！\n"},
        {listOf({6, 1}), true,
         "d.dic:7: ーや－の使い方が異常\n"
         "d.dic:7: note: <漢字>の平仮名・片仮名と‘－’、漢字と‘ー’が混合して使われている。\n"
         "d.dic:7: 見出しと漢字が不一致！\n"
         "d.dic:7: note: 平仮名と片仮名が合っていないのでは？\n"},
        {listOf({}), true, "d.dic:7: エラー\n"},
        {listOf({9}), true,
         "d.dic:7: Shift-JIS で書けない文字！\n"
         "d.dic:7: note: UTF-8 でない文字か、Shift-JIS（CP932）にない文字があります。\n"},
        {listOf({42}), false, "d.dic:7: プログラム・エラー！\n"},
    };
    for (const Case& c : cases) {
        TextBuffer out;
        appendGnuLines("d.dic", 7, c.list, c.explain, out);
        EXPECT_EQ(std::string(out.view()), c.out);
    }
}

TEST(ToolFormats, JsonLineMembersInOrder) {
    TextBuffer out;
    // The quote in the file name and the tab in the text check that both members go through the
    // string escaping.
    appendJsonLine("a\"b.dic", 12, "standard", "x\ty", listOf({2, 7}), out);
    EXPECT_EQ(
        std::string(out.view()),
        "{\"file\": \"a\\\"b.dic\", \"line\": 12, \"kind\": \"standard\", \"text\": \"x\\ty\", \"faults\": ["
        "{\"code\": 2, \"title\": \"見出しが不正！\", \"detail\": \"<見出し>に漢字や半角文字が入っているのでは？\"}, "
        "{\"code\": 7, \"title\": \"<漢字>が<見出し>より文字数が多い\", \"detail\": "
        "\"<漢字>の文字数が、<見出し>の文字数より多くなっています。\"}]}\n");
    // The append functions add to what the buffer holds, so without this the second line would
    // follow the first. An empty list gives an empty faults array here, where the gnu form writes
    // a general line.
    out.clear();
    appendJsonLine("-", 1, "comment", ";c", listOf({}), out);
    EXPECT_EQ(std::string(out.view()),
              "{\"file\": \"-\", \"line\": 1, \"kind\": \"comment\", \"text\": \";c\", \"faults\": []}\n");
}

// Each line's result carries what its details of codes 9 and 10 name: two results kept side by side
// each write their own, in the report's form and in both tool formats.
TEST(ToolFormats, LineDetailsTravelWithTheirList) {
    ErrorList first;
    ErrorList second;
    // The two lists are filled in turn, so details held in one shared place would leave the first
    // list showing the second's values.
    addUnconvertibleTo(first, "U+1F600");
    addUnconvertibleTo(second, "0x80");
    addRepeatedEntryTo(first, {"a.dic", "./a.dic", 3});
    addRepeatedEntryTo(second, {"\x95W", "-", 41});  // a Shift-JIS header name: 標

    struct Case {
        const ErrorList* list;
        std::string report9, report10, gnu, json;
    } cases[] = {
        {&first, "UTF-8 でない文字か、Shift-JIS（CP932）にない文字があります：U+1F600。",
         "a.dic の 3 行目と同じ登録です。",
         "d.dic:7: Shift-JIS で書けない文字！\n"
         "d.dic:7: note: UTF-8 でない文字か、Shift-JIS（CP932）にない文字があります：U+1F600。\n"
         "d.dic:7: 重複した登録！\n"
         "d.dic:7: note: ./a.dic の 3 行目と同じ登録です。\n",
         "\"detail\": \"./a.dic の 3 行目と同じ登録です。\""},
        {&second, "UTF-8 でない文字か、Shift-JIS（CP932）にない文字があります：0x80。", "標 の 41 行目と同じ登録です。",
         "d.dic:7: Shift-JIS で書けない文字！\n"
         "d.dic:7: note: UTF-8 でない文字か、Shift-JIS（CP932）にない文字があります：0x80。\n"
         "d.dic:7: 重複した登録！\n"
         "d.dic:7: note: - の 41 行目と同じ登録です。\n",
         "\"detail\": \"- の 41 行目と同じ登録です。\""},
    };
    for (const Case& c : cases) {
        TextBuffer sjis;
        TextBuffer report;
        // The detail is written in Shift-JIS, so it is converted before being compared with the
        // UTF-8 expectation. That also turns the header name bytes 0x95 0x57 into 標.
        appendErrorDetail(*c.list, ErrorUnconvertible, sjis);
        appendCp932AsUtf8(sjis.view(), report);
        EXPECT_EQ(std::string(report.view()), c.report9);
        sjis.clear();
        report.clear();
        appendErrorDetail(*c.list, ErrorRepeatedEntry, sjis);
        appendCp932AsUtf8(sjis.view(), report);
        EXPECT_EQ(std::string(report.view()), c.report10);

        TextBuffer gnu;
        appendGnuLines("d.dic", 7, *c.list, true, gnu);
        EXPECT_EQ(std::string(gnu.view()), c.gnu);
        TextBuffer json;
        appendJsonLine("d.dic", 7, "invalid", "", *c.list, json);
        EXPECT_NE(std::string(json.view()).find(c.json), std::string::npos) << json.view();
    }
    // A list given the codes alone writes the rows' details.
    TextBuffer plain;
    // Nothing was recorded for this list, so the detail ends without a colon and a character. Both
    // sides are in the table's own encoding, so no conversion is needed.
    appendErrorDetail(listOf({9}), ErrorUnconvertible, plain);
    EXPECT_EQ(std::string(plain.view()), errorRow(ErrorUnconvertible).detail);
}

TEST(ToolFormats, ErrorRowsByCode) {
    // Each row must sit at its own code; codes just outside 0 to 10, on either side, fall back to
    // row 8.
    for (int code = 0; code <= 10; ++code) EXPECT_EQ(errorRow(code).code, code);
    EXPECT_EQ(errorRow(11).code, 8);
    EXPECT_EQ(errorRow(-1).code, 8);
}

}  // namespace
