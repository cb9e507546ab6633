// The dash rule: each dash mark passes only after a character of the classes it belongs to.
#include "text/dashes.h"

#include "report/errors.h"
#include "support/flags.h"
#include "support/sjis.h"

namespace kanvet {

namespace {

// A dash mark and the classes of the character before it that let it pass.
struct DashRule {
    SjisChar mark;
    bool allowedAfter[11];
};

constexpr DashRule kDashRules[] = {
    // ー, the long-vowel mark, lengthens kana only.
    {0x815B, {false, false, false, false, false, false, false, false, true, true, false}},
    // －, the full-width minus, joins letters, digits and symbols.
    {0x817C, {false, false, false, false, false, true, true, false, false, false, true}},
};

// Returns true when the character code fails the rule after a character of class previous (-1: none).
bool markFails(SjisChar code, int previous) {
    for (const DashRule& rule : kDashRules)
        if (code == rule.mark && (previous < 0 || !rule.allowedAfter[previous])) return true;
    return false;
}

}  // namespace

bool checkDashes(const char* text) { return dashesAllowed(text) || failWith(ErrorDashes); }

bool dashesAllowed(const char* text) {
    if (!optionFlag(FlagCheckDashes)) return true;
    int previous = -1;
    for (const char* p = text; *p != '\0';) {
        SjisChar code = 0;
        CharClass cls = classifyChar(p, &code);
        if (markFails(code, previous)) return false;
        previous = cls;
    }
    return true;
}

DashState dashStateAfter(DashState state, const char* begin, const char* end) {
    for (const char* p = begin; p < end && !state.failed;) {
        SjisChar code = 0;
        const char* q = p;
        CharClass cls = classifyChar(q, &code);
        // A lead byte at the end is read alone, as a text cut there reads it.
        if (q > end) {
            code = static_cast<unsigned char>(*p);
            cls = classOfCode(code);
            q = end;
        }
        state.failed = markFails(code, state.previous);
        state.previous = cls;
        p = q;
    }
    return state;
}

}  // namespace kanvet
