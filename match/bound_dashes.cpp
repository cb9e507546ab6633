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

// Returns true when the dash check fails on the stand-in of state d followed by the character
// whose bytes are [c, c + length). The answer depends on nothing else, and the steps ask again and
// again about the few characters of a search: each answer is kept by d and those bytes.
bool dashFailsAfter(int d, const char* c, std::size_t length) {
    const auto b0 = static_cast<unsigned char>(c[0]);
    const std::uint32_t code = length == 2 ? (std::uint32_t{b0} << 8 | static_cast<unsigned char>(c[1])) : b0;
    const std::uint32_t key = (static_cast<std::uint32_t>(d + 1) << 16 | code) + 1;
    BoundState::DashAnswer& kept = bound.dashAnswers[(key * 0x9E3779B1u) >> 21 & (kDashAnswers - 1)];
    if (kept.key == key) return kept.fails;
    char text[5] = {};
    char* w = text;
    if (d != kNoCharBefore) w = writeChar(w, bound.dashStandIn[d]);
    std::memcpy(w, c, length);
    kept = BoundState::DashAnswer{key, dashCheckFails(text)};
    return kept.fails;
}

// Returns the dash state after the whole character at p (length bytes), from state d, or
// kDashFailed when the dash check fails on it.
int dashStep(int d, const char* p, std::size_t length) {
    if (vanishes(p)) return d;
    const SjisChar seen = seenChar(p);
    char written[3] = {};
    const char* c = p;
    if (bound.marks.convertsVariants) {
        length = static_cast<std::size_t>(writeChar(written, seen) - written);
        c = written;
    }
    if (dashFailsAfter(d, c, length)) return kDashFailed;
    return classOfCode(seen);
}

}  // namespace

int dashStepText(int d, const char* p, const char* end) {
    for (; p < end && d != kDashFailed; p += wholeCharLength(p)) d = dashStep(d, p, wholeCharLength(p));
    return d;
}

}  // namespace kanvet::variant_bound
