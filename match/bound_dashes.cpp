// The dash rule as the search bound follows it.
#include "match/bound_dashes.h"

#include <cstring>

#include "match/bound_marks.h"
#include "support/sjis.h"
#include "text/dashes.h"

namespace kanvet::variant_bound {

namespace {

// Returns true when the dash check fails on text.
bool dashCheckFails(const char* text) { return !dashesAllowed(text); }

}  // namespace

void findDashStandIns() {
    if (bound.dashStandInsFound) return;
    bound.dashStandInsFound = true;
    for (unsigned code = 1; code < 0x10000; ++code) {
        const auto high = static_cast<unsigned char>(code >> 8), low = static_cast<unsigned char>(code & 0xFF);
        char text[3] = {static_cast<char>(high), static_cast<char>(low), '\0'};
        if (code < 0x100) {
            if (isLeadByte(low)) continue;
            text[0] = static_cast<char>(low);
            text[1] = '\0';
        } else if (!isLeadByte(high) || !isTrailByte(low)) {
            continue;
        }
        const CharClass k = classOfCode(static_cast<SjisChar>(code));
        if (bound.dashStandIn[k] != 0 || dashCheckFails(text)) continue;
        bound.dashStandIn[k] = static_cast<SjisChar>(code);
    }
}

namespace {

// Returns the dash state after the whole character at p (length bytes), from state d, or
// kDashFailed when the dash check fails on it.
int dashStep(int d, const char* p, std::size_t length) {
    if (vanishes(p)) return d;
    char text[5] = {};
    char* w = text;
    if (d != kNoCharBefore) w = writeChar(w, bound.dashStandIn[d]);
    if (bound.marks.convertsVariants)
        writeChar(w, seenChar(p));
    else
        std::memcpy(w, p, length);
    if (dashCheckFails(text)) return kDashFailed;
    return classOfCode(seenChar(p));
}

}  // namespace

int dashStepText(int d, const char* p, const char* end) {
    for (; p < end && d != kDashFailed; p += wholeCharLength(p)) d = dashStep(d, p, wholeCharLength(p));
    return d;
}

}  // namespace kanvet::variant_bound
