// Date, weekday, time, the lap timer and the elapsed-time text.
#include "support/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace kanvet {

namespace {

std::uint32_t lapStore = 0;
bool lapStarted = false;

// Returns the calendar time of the report header: the moment SOURCE_DATE_EPOCH names, in UTC,
// when it is set to a plain decimal number, else the local time now.
std::tm localNow() {
    std::tm tm{};
    std::time_t fixed;
    if (sourceDateEpoch(std::getenv("SOURCE_DATE_EPOCH"), fixed) && gmtime_r(&fixed, &tm) != nullptr) return tm;
    std::time_t t = std::time(nullptr);
    localtime_r(&t, &tm);
    return tm;
}

// One-character weekday names, Sunday first (日 月 火 水 木 金 土).
constexpr const char* kWeekdays[7] = {"\x93\xfa", "\x8c\x8e", "\x89\xce", "\x90\x85",
                                      "\x96\xd8", "\x8b\xe0", "\x93\x79"};

}  // namespace

bool sourceDateEpoch(const char* value, std::time_t& seconds) {
    if (value == nullptr || *value == '\0') return false;
    std::uint64_t n = 0;
    for (const char* p = value; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + static_cast<std::uint64_t>(*p - '0');
        // Leading zeros are allowed; a count past any calendar year is not a moment.
        if (n > 253402300799ull) return false;
    }
    seconds = static_cast<std::time_t>(n);
    return true;
}

const char* dateText() {
    static char text[64];
    std::tm tm = localNow();
    // %4d年%2d月%2d日
    std::snprintf(text, sizeof text, "%4d\x94N%2d\x8c\x8e%2d\x93\xfa", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return text;
}

const char* timeText() {
    static char text[64];
    std::tm tm = localNow();
    // %2d時%2d分%2d秒
    std::snprintf(text, sizeof text,
                  "%2d\x8e\x9e%2d\x95\xaa%2d\x95"
                  "b",
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

const char* weekdayNameOf(int n) { return n >= 0 && n <= 6 ? kWeekdays[n] : nullptr; }

const char* weekdayName() { return weekdayNameOf(localNow().tm_wday); }

std::uint32_t clockValue() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::uint64_t v = static_cast<std::uint64_t>(ts.tv_sec) * 100u + static_cast<std::uint64_t>(ts.tv_nsec / 10000000);
    return static_cast<std::uint32_t>(v);
}

long long coarseMonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::uint32_t lapTimer() {
    std::uint32_t now = clockValue();
    // A monotonic clock may legitimately read 0; the started flag stands in for "no earlier call".
    std::uint32_t result = lapStarted ? now - lapStore : 0;
    lapStore = now;
    lapStarted = true;
    return result;
}

void resetLapTimer() {
    lapStore = 0;
    lapStarted = false;
}

const char* elapsedText(std::uint32_t t) {
    static char text[64];
    if (t < 6000) {
        // %2d.%02d秒
        std::snprintf(text, sizeof text,
                      "%2u.%02u\x95"
                      "b",
                      t / 100, t % 100);
    } else if (t < 360000) {
        // %2d分%2d.%02d秒
        std::snprintf(text, sizeof text,
                      "%2u\x95\xaa%2u.%02u\x95"
                      "b",
                      t / 6000, (t % 6000) / 100, t % 100);
    } else {
        // %6d時間%2d分%2d.%02d秒
        std::snprintf(text, sizeof text,
                      "%6u\x8e\x9e\x8a\xd4%2u\x95\xaa%2u.%02u\x95"
                      "b",
                      t / 360000, (t % 360000) / 6000, (t % 6000) / 100, t % 100);
    }
    return text;
}

}  // namespace kanvet
