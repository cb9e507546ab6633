// Test helper: a recursive-descent JSON parser (RFC 8259), strings decoded with their escapes.
#include "json_value.h"

#include <cstdlib>

namespace {

// Parses JSON by recursive descent, with a single cursor that all methods move forward over the
// text. The value method picks a branch from the next character and hands over to the string or
// number method, or calls itself for nested items. A false return means a syntax error and goes
// straight up to parseJson, which then gives an empty optional. The cursor is not put back after
// such an error, so a parser that has failed must not be used again.
struct Parser {
    std::string_view s;
    std::size_t i = 0;
    bool ok = true;

    void blanks() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    }
    // Leading blanks stay consumed even when c is not there, which lets a caller try one character
    // and then another.
    bool eat(char c) {
        blanks();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    // Skips no blanks and compares only a prefix: "truex" matches "true", and the x left over
    // makes the caller fail.
    bool word(std::string_view w) {
        if (s.substr(i, w.size()) != w) return false;
        i += w.size();
        return true;
    }
    // The lead byte carries the top bits and each further byte six more. For example 0x20AC gives
    // E2 82 AC: 0x20AC >> 12 is 2, the middle six bits are 0x02 and the low six are 0x2C.
    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    // Exactly four digits of either case are needed; v is only meaningful when this returns true.
    bool hex4(unsigned& v) {
        if (i + 4 > s.size()) return false;
        v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s[i++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }
    bool string(std::string& out) {
        if (!eat('"')) return false;
        while (i < s.size()) {
            // Unsigned, because with a signed char the UTF-8 bytes from 0x80 up would be negative
            // and fail the control character test below. Those bytes are copied through without a
            // check of their encoding.
            auto c = static_cast<unsigned char>(s[i++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (i >= s.size()) return false;
            char e = s[i++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned v;
                if (!hex4(v)) return false;
                if (v >= 0xD800 && v <= 0xDBFF) {
                    unsigned low;
                    // A high surrogate counts only with a low one directly after it. D83D DE00
                    // becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    if (!word("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                } else if (v >= 0xDC00 && v <= 0xDFFF) {
                    return false;
                }
                appendUtf8(out, v);
                break;
            }
            default:
                return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }
    bool number(double& out) {
        std::size_t start = i;
        if (i < s.size() && s[i] == '-') ++i;
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
        // A leading zero stands alone: for "01" the number ends after the 0, and the 1 left over
        // is refused by the caller.
        if (s[i] == '0')
            ++i;
        else
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i < s.size() && s[i] == '.') {
            ++i;
            // A point needs a digit after it, so "1." fails; the exponent below has the same rule.
            if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        }
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        }
        // strtod needs a terminated string, which a view into the text is not, hence the copy. A
        // number too large for a double, such as 1e999, becomes infinity rather than an error.
        out = std::strtod(std::string(s.substr(start, i - start)).c_str(), nullptr);
        return true;
    }
    bool value(JsonValue& v, int depth) {
        // Bounds the recursion, and so the stack. The outermost value has depth 0, so 65 nested
        // arrays pass and 66 fail.
        if (depth > 64) return false;
        blanks();
        if (i >= s.size()) return false;
        char c = s[i];
        if (c == '{') {
            ++i;
            v.type = JsonValue::Type::Object;
            // The empty object is handled before the loop, because after a comma another key is
            // required: {"a":1,} fails.
            if (eat('}')) return true;
            do {
                std::string key;
                blanks();
                if (!string(key) || !eat(':')) return false;
                JsonValue member;
                if (!value(member, depth + 1)) return false;
                // Duplicate keys are all kept, in the order written.
                v.members.push_back(JsonMember{std::move(key), std::move(member)});
            } while (eat(','));
            return eat('}');
        }
        if (c == '[') {
            ++i;
            v.type = JsonValue::Type::Array;
            if (eat(']')) return true;
            do {
                JsonValue item;
                if (!value(item, depth + 1)) return false;
                v.items.push_back(std::move(item));
            } while (eat(','));
            return eat(']');
        }
        if (c == '"') {
            v.type = JsonValue::Type::String;
            return string(v.text);
        }
        if (word("true")) {
            v.type = JsonValue::Type::Bool;
            v.boolean = true;
            return true;
        }
        if (word("false")) {
            v.type = JsonValue::Type::Bool;
            return true;
        }
        // Leaves v as it is, so callers must pass a fresh value, whose type is already Null.
        if (word("null")) return true;
        v.type = JsonValue::Type::Number;
        return number(v.number);
    }
};

}  // namespace

// The first of several equal keys wins. A value that is not an object has no members and gives
// nullptr. The pointer leads into members, so it is valid only while this value lives unchanged.
const JsonValue* JsonValue::get(std::string_view key) const {
    for (const auto& [k, v] : members)
        if (k == key) return &v;
    return nullptr;
}

std::vector<std::string> JsonValue::keys() const {
    std::vector<std::string> out;
    for (const auto& m : members) out.push_back(m.key);
    return out;
}

std::optional<JsonValue> parseJson(std::string_view text) {
    Parser p{text};
    JsonValue v;
    if (!p.value(v, 0)) return std::nullopt;
    p.blanks();
    // Anything left after the value and its blanks makes the whole text invalid, as in "1 2".
    if (p.i != text.size()) return std::nullopt;
    return v;
}
