// Date, clock and elapsed-time texts for the report header and the timing line.
#pragma once

#include <cstdint>
#include <ctime>

namespace kanvet {

// Returns true and sets seconds when value is a plain non-negative decimal number (ASCII digits
// only, leading zeros allowed) no later than the year 9999: the SOURCE_DATE_EPOCH convention.
bool sourceDateEpoch(const char* value, std::time_t& seconds);
// The header's texts below use the moment of SOURCE_DATE_EPOCH in UTC when it holds such a number.
// Returns the local date as "%4d年%2d月%2d日"; the text is overwritten by the next call.
const char* dateText();
// Returns the local time as "%2d時%2d分%2d秒"; the text is overwritten by the next call.
const char* timeText();
// Returns the one-character name of today's weekday.
const char* weekdayName();
// Returns the one-character name of weekday number n (0 = Sunday), or nullptr outside 0..6.
const char* weekdayNameOf(int n);
// Returns hundredths of a second of a monotonic clock, modulo 2^32.
std::uint32_t clockValue();
// Returns milliseconds of a coarse monotonic clock (cheap enough to ask on every line).
long long coarseMonotonicMs();
// Returns the hundredths since the previous call (0 on the first call).
std::uint32_t lapTimer();
// Forgets the previous lapTimer call, so the next one returns 0 again.
void resetLapTimer();
// Returns t hundredths formatted as seconds, minutes or hours; overwritten by the next call.
const char* elapsedText(std::uint32_t t);

}  // namespace kanvet
