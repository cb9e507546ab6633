// Date, clock and elapsed-time texts.
#include <gtest/gtest.h>

#include <string>

#include "../support/sjis_literal.h"
#include "support/clock.h"

using namespace kanvet;

namespace {

// Compares the clock texts with CP932 strings built by sj(), and checks the limits of the inputs
// they accept. Texts that depend on the current time are checked by layout only, until
// SOURCE_DATE_EPOCH pins the time and they can be compared whole. That variable belongs to the
// process, so the test that sets it also removes it.
TEST(Clock, ElapsedTextByRange) {
    struct Case {
        std::uint32_t t;
        std::u8string expected;
    } cases[] = {
        {0, u8" 0.00秒"},
        {5, u8" 0.05秒"},
        {123, u8" 1.23秒"},
        {5999, u8"59.99秒"},
        {6000, u8" 1分 0.00秒"},
        {359999, u8"59分59.99秒"},
        {360000, u8"     1時間 0分 0.00秒"},
        {250u * 360000u, u8"   250時間 0分 0.00秒"},
        {4294967295u, u8" 11930時間27分52.95秒"},
    };
    for (const Case& c : cases) EXPECT_EQ(elapsedText(c.t), sj(c.expected)) << c.t;
}

TEST(Clock, WeekdayNames) {
    const char8_t* names[] = {u8"日", u8"月", u8"火", u8"水", u8"木", u8"金", u8"土"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(weekdayNameOf(i), sj(names[i]));
    // One step outside 0 to 6 on either side must give nullptr; 0 is Sunday.
    EXPECT_EQ(weekdayNameOf(-1), nullptr);
    EXPECT_EQ(weekdayNameOf(7), nullptr);
}

TEST(Clock, DateAndTimeTextsArePaddedWithBlanks) {
    // 年 月 日 and 時 分 秒 stand at fixed byte offsets; the numbers are right-aligned with blanks.
    std::string date = dateText();
    // Four digits of year, then two-byte 年, month, 月, day and 日: 14 bytes.
    ASSERT_EQ(date.size(), 4u + 2 + 2 + 2 + 2 + 2);
    EXPECT_EQ(date.substr(4, 2), sj(u8"年"));
    EXPECT_EQ(date.substr(8, 2), sj(u8"月"));
    EXPECT_EQ(date.substr(12, 2), sj(u8"日"));
    // Byte 6 is the tens place of the month, which holds a blank rather than a zero before
    // October.
    EXPECT_NE(date[6], '0');
    std::string time = timeText();
    ASSERT_EQ(time.size(), 12u);
    EXPECT_EQ(time.substr(2, 2), sj(u8"時"));
    EXPECT_EQ(time.substr(6, 2), sj(u8"分"));
    EXPECT_EQ(time.substr(10, 2), sj(u8"秒"));
    EXPECT_NE(time[0], '0');
}

TEST(Clock, SourceDateEpochTakesPlainDecimalNumbersOnly) {
    struct Case {
        const char* value;
        bool taken;
        long long seconds;
    } cases[] = {
        {"0", true, 0},
        {"1700000000", true, 1700000000},
        {"0001", true, 1},
        {"253402300799", true, 253402300799},
        {"253402300800", false, 0},
        {"99999999999999999999999", false, 0},
        {"", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"1e9", false, 0},
        {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        // A start value that no accepted case expects, so a call that returns true without storing
        // a result is noticed.
        std::time_t t = -7;
        EXPECT_EQ(sourceDateEpoch(c.value, t), c.taken) << c.value;
        if (c.taken) {
            EXPECT_EQ(static_cast<long long>(t), c.seconds) << c.value;
        }
    }
    std::time_t unused = 0;
    // getenv gives a null pointer for an unset variable, and that must count as not taken.
    EXPECT_FALSE(sourceDateEpoch(nullptr, unused));
}

TEST(Clock, HeaderTextsFollowSourceDateEpochInUtc) {
    // 2023-06-03 14:05:09 UTC, a Saturday.
    setenv("SOURCE_DATE_EPOCH", "1685801109", 1);
    EXPECT_EQ(dateText(), sj(u8"2023年 6月 3日"));
    EXPECT_EQ(timeText(), sj(u8"14時 5分 9秒"));
    EXPECT_EQ(weekdayName(), sj(u8"土"));
    // An unusable value must fall back to another time source, so the year from the pinned time
    // must be gone.
    setenv("SOURCE_DATE_EPOCH", "not a number", 1);
    EXPECT_NE(std::string(dateText()).substr(0, 4), "2023");
    unsetenv("SOURCE_DATE_EPOCH");
}

TEST(Clock, LapTimerStartsAtZero) {
    EXPECT_EQ(lapTimer(), 0u);
    EXPECT_LT(lapTimer(), 100u);
    std::uint32_t a = clockValue();
    std::uint32_t b = clockValue();
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFFE to 1 is 3. A clock
    // that ran backwards would give a huge difference and fail.
    EXPECT_LT(b - a, 100u);
}

}  // namespace
