// The dash rule as the search bound follows it: the state a text leaves for a dash mark after it.
#pragma once

#include <cstddef>

#include "match/bound_state.h"

namespace kanvet::variant_bound {

// The dash check looks at a dash mark and the class of the character before it. A dash state is
// that class, or kNoCharBefore at the start of a text; for each state one character of it that is
// no dash mark stands for it, so that the check itself tells whether a mark may follow.
constexpr int kNoCharBefore = kCharClassCount;
constexpr int kDashStates = kCharClassCount + 1;
constexpr int kDashFailed = -1;

// Finds the stand-in of every class once: alone at the start of a text every dash mark fails, so
// a character that passes there is no mark.
void findDashStandIns();

// Returns the dash state after the whole characters [p, end), from state d, or kDashFailed.
int dashStepText(int d, const char* p, const char* end);

// Returns true when some tail from i after dash state d fails the dash check.
inline bool dashFailsFrom(std::size_t i, int d) {
    return d == kDashFailed || (bound.tables.dashFails[i] >> d & 1) != 0;
}

// Returns true when some tail from i after dash state d passes the dash check.
inline bool dashPassesFrom(std::size_t i, int d) {
    return d != kDashFailed && (bound.tables.dashPasses[i] >> d & 1) != 0;
}

}  // namespace kanvet::variant_bound
