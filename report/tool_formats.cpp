// The gnu and json output formats, built from the error table's titles and details.
#include "report/tool_formats.h"

#include "support/text_codec.h"

namespace kanvet {

namespace {

// "エラー": the one line of a faulty line whose faults were not recorded.
constexpr std::string_view kErrorWord = "\x83G\x83\x89\x81[";

// Appends "NAME:LINE: ".
void appendPlace(std::string_view name, unsigned long long line, TextBuffer& out) {
    out.append(name);
    out.push(':');
    out.appendNumber(line);
    out.append(": ");
}

// Appends the detail of a fault of faults in the locale's character set, or as UTF-8 when utf8. Code
// 10's names the input as given, as the format's own NAME does (as UTF-8 decoded from the locale's set).
void appendDetail(const ErrorList& faults, int code, bool utf8, TextBuffer& out) {
    // Both converters take the same arguments, so this one choice settles the character set of
    // each table text below.
    auto appendText = utf8 ? appendCp932AsUtf8 : appendCp932ForLocale;
    if (code != ErrorRepeatedEntry) {
        if (!hasLineDetail(faults, code)) {
            appendText(errorRow(code).detail, out);
            return;
        }
        // The detail built for this line is CP932 like the table's texts, so it is gathered apart
        // and converted whole before it reaches out.
        TextBuffer detail;
        appendErrorDetail(faults, code, detail);
        appendText(detail.view(), out);
        return;
    }
    // This detail comes in pieces because they differ in encoding: the fixed texts are CP932,
    // while the given name is in the locale's set and must not go through the CP932 converter.
    RepeatedEntryDetail detail = repeatedEntryDetail(faults);
    appendText(detail.before, out);
    if (utf8)
        appendLocaleAsUtf8(detail.givenName, out);
    else
        out.append(detail.givenName);
    appendText(detail.between, out);
    out.appendNumber(detail.line);
    appendText(detail.after, out);
}

}  // namespace

// Copies stretches that need no escape in one append and breaks them only at a byte that does;
// start marks the first byte not yet written. For a"b the quote at i = 1 writes "a", sets start to
// 2 and adds the escape, and the append after the loop writes "b".
void appendJsonString(std::string_view utf8, TextBuffer& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push('"');
    std::size_t start = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        // Bytes from 0x80 up pass here, so multi-byte UTF-8 sequences stay whole.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(utf8.data() + start, i - start);
        start = i + 1;
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default: {
            char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(esc, sizeof esc);
        }
        }
    }
    out.append(utf8.data() + start, utf8.size() - start);
    out.push('"');
}

void appendGnuLines(std::string_view name, unsigned long long line, const ErrorList& faults, bool explain,
                    TextBuffer& out) {
    // The loop below would write nothing for such a line, which would then vanish from the output.
    if (faults.count == 0) {
        appendPlace(name, line, out);
        appendCp932ForLocale(kErrorWord, out);
        out.push('\n');
        return;
    }
    for (int i = 0; i < faults.count; ++i) {
        const ErrorRow& row = errorRow(faults.codes[i]);
        appendPlace(name, line, out);
        appendCp932ForLocale(row.title, out);
        out.push('\n');
        if (explain) {
            appendPlace(name, line, out);
            out.append("note: ");
            appendDetail(faults, faults.codes[i], false, out);
            out.push('\n');
        }
    }
}

void appendJsonLine(std::string_view fileUtf8, unsigned long long line, std::string_view kind,
                    std::string_view textUtf8, const ErrorList& faults, TextBuffer& out) {
    // Kept between calls to reuse its memory; since the converters append, it is cleared before
    // each text.
    static TextBuffer scratch;
    out.append("{\"file\": ");
    appendJsonString(fileUtf8, out);
    out.append(", \"line\": ");
    out.appendNumber(line);
    out.append(", \"kind\": ");
    appendJsonString(kind, out);
    out.append(", \"text\": ");
    appendJsonString(textUtf8, out);
    out.append(", \"faults\": [");
    for (int i = 0; i < faults.count; ++i) {
        const ErrorRow& row = errorRow(faults.codes[i]);
        if (i > 0) out.append(", ");
        out.append("{\"code\": ");
        out.appendNumber(faults.codes[i]);
        out.append(", \"title\": ");
        scratch.clear();
        // Conversion has to come before escaping: the second byte of a CP932 character can be
        // 0x5c, which appendJsonString would take for a backslash and double.
        appendCp932AsUtf8(row.title, scratch);
        appendJsonString(scratch.view(), out);
        out.append(", \"detail\": ");
        scratch.clear();
        appendDetail(faults, faults.codes[i], true, scratch);
        appendJsonString(scratch.view(), out);
        out.push('}');
    }
    out.append("]}\n");
}

}  // namespace kanvet
