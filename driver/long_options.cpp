// Recognising long options: the name runs to the first "=", the value is all after it; values of
// --format and --encoding are compared without regard to case.
#include "driver/long_options.h"

namespace kanvet {

namespace {

constexpr std::string_view kFormatHint = "report, gnu, json, clean";
// Two more spellings are accepted than this hint lists: kEncodings also takes shift_jis and utf8.
constexpr std::string_view kEncodingHint = "shift-jis, sjis, cp932, utf-8";
constexpr std::string_view kNoValueHint = "takes no value";
constexpr std::string_view kNeedsFileHint = "needs =FILE";

// Returns true when a equals b, ASCII letters compared without regard to case.
bool equalsFolded(std::string_view a, std::string_view b) {
    // Only a is folded, so b must already be lower case, as the names in kFormats and kEncodings
    // are. "UTF-8" against "utf-8" folds to a match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

// Returns a BadValue answer with its hint.
LongOption badValue(std::string_view hint) {
    LongOption o;
    o.kind = LongOptionKind::BadValue;
    o.hint = hint;
    return o;
}

// One valueless option: its name and what it asks for.
struct Switch {
    std::string_view name;
    LongOptionKind kind;
};

constexpr Switch kSwitches[] = {
    {"help", LongOptionKind::Help},
    {"version", LongOptionKind::Version},
    {"exit-code", LongOptionKind::ExitCode},
    {"no-config", LongOptionKind::NoConfig},
    {"duplicates", LongOptionKind::Duplicates},
};

// One accepted value of --format or --encoding.
struct FormatName {
    std::string_view name;
    OutputFormat format;
};
struct EncodingName {
    std::string_view name;
    InputEncoding encoding;
};

constexpr FormatName kFormats[] = {
    {"report", OutputFormat::Report},
    {"gnu", OutputFormat::Gnu},
    {"json", OutputFormat::Json},
    {"clean", OutputFormat::Clean},
};

constexpr EncodingName kEncodings[] = {
    {"shift-jis", InputEncoding::ShiftJis}, {"sjis", InputEncoding::ShiftJis}, {"cp932", InputEncoding::ShiftJis},
    {"shift_jis", InputEncoding::ShiftJis}, {"utf-8", InputEncoding::Utf8},    {"utf8", InputEncoding::Utf8},
};

// Returns the --format option that value names (any case), or the bad value.
LongOption formatOption(bool hasValue, std::string_view value) {
    if (hasValue)
        for (const FormatName& f : kFormats)
            if (equalsFolded(value, f.name)) {
                LongOption o;
                o.kind = LongOptionKind::Format;
                o.format = f.format;
                return o;
            }
    return badValue(kFormatHint);
}

// Returns the --encoding option that value names (any case), or the bad value.
LongOption encodingOption(bool hasValue, std::string_view value) {
    if (hasValue)
        for (const EncodingName& e : kEncodings)
            if (equalsFolded(value, e.name)) {
                LongOption o;
                o.kind = LongOptionKind::Encoding;
                o.encoding = e.encoding;
                return o;
            }
    return badValue(kEncodingHint);
}

}  // namespace

LongOption parseLongOption(std::string_view arg) {
    LongOption o;
    if (arg.size() < 3 || arg[0] != '-' || arg[1] != '-' || arg[2] < 'a' || arg[2] > 'z') return o;
    std::string_view body = arg.substr(2);
    std::size_t eq = body.find('=');
    bool hasValue = eq != std::string_view::npos;
    std::string_view name = body.substr(0, eq);
    std::string_view value = hasValue ? body.substr(eq + 1) : std::string_view();

    for (const Switch& s : kSwitches) {
        if (name != s.name) continue;
        if (hasValue) return badValue(kNoValueHint);
        o.kind = s.kind;
        return o;
    }
    if (name == "format") return formatOption(hasValue, value);
    if (name == "encoding") return encodingOption(hasValue, value);
    if (name == "config" || name == "output") {
        if (value.empty()) return badValue(kNeedsFileHint);
        o.kind = name == "config" ? LongOptionKind::Config : LongOptionKind::Output;
        o.value = value;
        return o;
    }
    o.kind = LongOptionKind::Unknown;
    return o;
}

// Every kind other than Unknown is written as a bad value, so call this for Unknown and BadValue
// only.
void appendLongOptionProblem(const LongOption& option, std::string_view arg, TextBuffer& out) {
    if (option.kind == LongOptionKind::Unknown) {
        out.append("Unknown option: ");
        out.append(arg);
    } else {
        out.append("Bad value: ");
        out.append(arg);
        out.append(" (");
        out.append(option.hint);
        out.push(')');
    }
    out.push('\n');
}

}  // namespace kanvet
