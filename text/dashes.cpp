// The dash rule: each dash mark passes only after a character of the classes it belongs to.
#include "text/dashes.h"

#include <optional>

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

}  // namespace

bool checkDashes(const char* text) { return dashesAllowed(text) || failWith(ErrorDashes); }

bool dashesAllowed(const char* text) {
    if (!optionFlag(FlagCheckDashes)) return true;
    std::optional<CharClass> previous;
    for (const char* p = text; *p != '\0';) {
        SjisChar code = 0;
        CharClass cls = classifyChar(p, &code);
        for (const DashRule& rule : kDashRules)
            if (code == rule.mark && (!previous || !rule.allowedAfter[*previous])) return false;
        previous = cls;
    }
    return true;
}

}  // namespace kanvet
