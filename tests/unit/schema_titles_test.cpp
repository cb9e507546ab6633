// The json format's schema names every code of the error table with the table's own title.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "json_value.h"
#include "report/errors.h"
#include "support/text_buffer.h"
#include "support/text_codec.h"

namespace kanvet {
namespace {

TEST(ErrorTable, EveryCodesTitleIsTheSchemas) {
    std::ifstream file(std::string(KANVET_SOURCE_DIR) + "/doc/kanvet-output.schema.json", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::optional<JsonValue> schema = parseJson(text);
    ASSERT_TRUE(schema.has_value()) << "the schema is not JSON";
    // A missing level yields null and is passed down, so a gap anywhere on the path $defs, fault,
    // oneOf ends at the one assertion below.
    const JsonValue* defs = schema->get("$defs");
    const JsonValue* fault = defs != nullptr ? defs->get("fault") : nullptr;
    const JsonValue* codes = fault != nullptr ? fault->get("oneOf") : nullptr;
    ASSERT_NE(codes, nullptr);
    int expected = 1;
    for (const JsonValue& row : codes->items) {
        const JsonValue* properties = row.get("properties");
        ASSERT_NE(properties, nullptr);
        const JsonValue* code = properties->get("code");
        const JsonValue* title = properties->get("title");
        // Both const members must exist before the lines below dereference them.
        ASSERT_TRUE(code != nullptr && title != nullptr && code->get("const") && title->get("const"));
        const int n = static_cast<int>(code->get("const")->number);
        SCOPED_TRACE(n);
        // Codes 1 to 10, each once, in order: the table's rows but 0, the correct line's.
        EXPECT_EQ(n, expected++);
        // The row's own code is compared too, since a row answered for another code would lend its
        // title to this one.
        const ErrorRow& r = errorRow(n);
        ASSERT_EQ(static_cast<int>(r.code), n) << "the error table has no row of its own for this code";
        TextBuffer utf8;
        // The table's title is in CP932 and is converted to UTF-8 before the byte-for-byte
        // comparison with the schema's text.
        appendCp932AsUtf8(r.title, utf8);
        EXPECT_EQ(std::string(utf8.view()), title->get("const")->text);
    }
    // The counter starts at 1 and rises once per row, so ten rows leave 11; a schema that lacks
    // its last rows passes the loop and fails only here.
    EXPECT_EQ(expected, 11);
}

}  // namespace
}  // namespace kanvet
