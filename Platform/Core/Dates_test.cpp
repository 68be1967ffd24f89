/*
 * Checks date formatting, parsing, calendar arithmetic and XMPP time stamps against fixed
 * instants, so that the host's zone, locale and clock do not matter. The calendar and pattern
 * tests share a fixture that sets the process defaults to Shanghai and Chinese before it builds a
 * calendar, and restores the old ones after each test. One sample instant recurs, whose calendar
 * day differs between zones. The XMPP tests do without the fixture, as their valid texts name UTC
 * or an offset.
 */
#include "Platform/Core/Dates.h"

#include "Platform/Core/Clock.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Reads 11:04:05 on Thursday 2 January in Shanghai (UTC+8) but 22:04:05 on 1 January in New York
// (UTC-5), so a mixed-up zone changes the day as well as the hour.
constexpr std::int64_t kMs2025_01_02T03_04_05Z = 1'735'787'045'000;

class DatesTest : public ::testing::Test {
protected:
    // Must stay above calendar_: members are built in declaration order, and a Calendar without a
    // zone takes the process default at that moment.
    ScopedDateDefaults defaults_{"Asia/Shanghai", "zh_CN"};
    Calendar calendar_;
};

TEST_F(DatesTest, FormatsThePatternsTheScreensUse) {
    const Date date = Date::fromMillisecondsSince1970(kMs2025_01_02T03_04_05Z + 123);
    struct Case {
        std::string pattern;
        std::string expected;
    };
    const Case cases[] = {
        {"yyyyMMddHHmmssSSS", "20250102110405123"},  // 11:04 in Shanghai
        {"yyyy-MM-dd HH:mm:ss", "2025-01-02 11:04:05"},
        {"yyyy年MM月dd日", "2025年01月02日"},
        {"HH:mm", "11:04"},
        {"MM-dd", "01-02"},
        {"MMMM", "一月"},
        {"EEEE", "星期四"},
        {"yyyy-MM-dd", "2025-01-02"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDate(date, c.pattern), c.expected) << c.pattern;
}

TEST_F(DatesTest, ZoneAndLocaleAreInjectable) {
    const Date date = Date::fromMillisecondsSince1970(kMs2025_01_02T03_04_05Z);
    EXPECT_EQ(formatDate(date, "yyyy-MM-dd HH:mm", "UTC"), "2025-01-02 03:04");
    EXPECT_EQ(formatDate(date, "yyyy-MM-dd HH:mm", "America/New_York"), "2025-01-01 22:04");
    EXPECT_EQ(formatDate(date, "MMMM EEEE", "", "en_US"), "January Thursday");
    const DateFormatter formatter("HH:mm");
    EXPECT_EQ(formatter.timeZoneId(), "Asia/Shanghai");
    EXPECT_THROW(DateFormatter("HH:mm", "Mars/Olympus"), std::invalid_argument);
    EXPECT_TRUE(formatter.isValid());
    EXPECT_TRUE(isKnownTimeZone("Asia/Shanghai"));
    EXPECT_FALSE(isKnownTimeZone("Mars/Olympus"));
}

TEST_F(DatesTest, ParsesWholeTextsStrictly) {
    EXPECT_EQ(parseDate("2025-01-02 11:04:05", "yyyy-MM-dd HH:mm:ss"),
              Date::fromMillisecondsSince1970(kMs2025_01_02T03_04_05Z));
    EXPECT_EQ(parseDate("20250102110405123", "yyyyMMddHHmmssSSS"),
              Date::fromMillisecondsSince1970(kMs2025_01_02T03_04_05Z + 123));
    // Fields the pattern lacks become zero, so the result is midnight in Shanghai: 11:04:05 is
    // 39,845 seconds, taken off the sample instant.
    EXPECT_EQ(
        parseDate("2025年01月02日", "yyyy年MM月dd日"),
        Date::fromMillisecondsSince1970(kMs2025_01_02T03_04_05Z - (11 * 3600 + 4 * 60 + 5) * 1000));
    // The last three have the right shape but impossible values; a lenient parser would roll 30
    // February over to 2 March.
    const std::string bad[] = {
        "",
        "abc",
        "2025-01-02",
        "2025-01-02 11:04:05 extra",
        "2025-02-30 00:00:00",
        "2025-13-01 00:00:00",
        "2025-01-02 25:00:00",
    };
    for (const auto& text : bad) EXPECT_FALSE(parseDate(text, "yyyy-MM-dd HH:mm:ss")) << text;
}

TEST_F(DatesTest, FormatAndParseRoundTrip) {
    const DateFormatter formatter("yyyy-MM-dd HH:mm:ss");
    // The epoch, the leap days of 2000 and 2024, and the last second of 2099, all in UTC. They are
    // whole seconds because the pattern has no millisecond field to carry a fraction.
    for (std::int64_t seconds : {0LL, 951'782'400LL, 1'709'164'800LL, 4'102'444'799LL}) {
        const Date date = Date::fromMillisecondsSince1970(seconds * 1000);
        EXPECT_EQ(formatter.date(formatter.string(date)), date) << seconds;
    }
}

TEST_F(DatesTest, NowComesFromTheSharedClock) {
    ScopedVirtualClock clock;  // starts at 2026-01-01T00:00:00Z
    EXPECT_EQ(Date::now().millisecondsSince1970(), 1'767'225'600'000);
    EXPECT_EQ(formatDate(Date::now(), "yyyy-MM-dd HH:mm:ss EEEE"), "2026-01-01 08:00:00 星期四");
    clock->advance(seconds(90.5));
    EXPECT_EQ(formatDate(Date::now(), "HH:mm:ss.SSS"), "08:01:30.500");
}

TEST_F(DatesTest, PatternFromTemplateTellsTheClockStyle) {
    // In a Unicode pattern the letter a is the AM/PM field, so finding it means a 12-hour clock.
    EXPECT_NE(DateFormatter::patternFromTemplate("j", "en_US").find('a'), std::string::npos);
    EXPECT_EQ(DateFormatter::patternFromTemplate("j", "en_GB").find('a'), std::string::npos);
    EXPECT_EQ(DateFormatter::patternFromTemplate("j", "de_DE").find('a'), std::string::npos);
}

TEST_F(DatesTest, ComponentsAndWeekdayInTheCalendarsZone) {
    // 2024-12-31T17:30:00Z is already Wednesday 1 January 2025 in Shanghai.
    const Date date = Date::fromMillisecondsSince1970(1'735'666'200'000);
    const DateComponents expected{2025, 1, 1, 1, 30, 0, 0, 4};
    EXPECT_EQ(calendar_.components(date), expected);
    EXPECT_EQ(Calendar("UTC").weekday(date), 3);                    // still Tuesday in UTC
    EXPECT_EQ(calendar_.weekday(*calendar_.date(2015, 3, 12)), 5);  // a Thursday
    EXPECT_EQ(calendar_.weekday(*calendar_.date(2026, 1, 4)), 1);   // a Sunday
}

TEST_F(DatesTest, DateFromComponentsCarriesOver) {
    EXPECT_EQ(calendar_.date(2025, 1, 2, 11, 4, 5),
              Date::fromMillisecondsSince1970(kMs2025_01_02T03_04_05Z));
    EXPECT_EQ(calendar_.date(2024, 13, 1), calendar_.date(2025, 1, 1));
    EXPECT_EQ(calendar_.date(2024, 3, 0), calendar_.date(2024, 2, 29));
    EXPECT_EQ(calendar_.date(2024, 1, 1, 24), calendar_.date(2024, 1, 2));
    DateComponents parts{2025, 6, 15, 12, 0, 0, 250, 0};
    EXPECT_EQ(calendar_.components(*calendar_.date(parts)).millisecond, 250);
}

TEST_F(DatesTest, DaysInMonthAndLeapYears) {
    struct Case {
        int year, month, days;
    };
    // The century years split the Gregorian rule: 2000 divides by 400 and is a leap year, 2100
    // divides by 100 but not by 400 and is not.
    const Case cases[] = {
        {2024, 2, 29}, {2025, 2, 28}, {2000, 2, 29},  {2100, 2, 28},
        {2025, 1, 31}, {2025, 4, 30}, {2025, 12, 31},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(calendar_.daysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
        if (c.month == 2) {
            EXPECT_EQ(Calendar::isLeapYear(c.year), c.days == 29) << c.year;
        }
    }
}

TEST_F(DatesTest, FirstWeekdayOfMonth) {
    EXPECT_EQ(calendar_.firstWeekdayOfMonth(2015, 3), 1);  // Sunday
    EXPECT_EQ(calendar_.firstWeekdayOfMonth(2026, 1), 5);  // Thursday
    EXPECT_EQ(calendar_.firstWeekdayOfMonth(2024, 2), 5);
    EXPECT_EQ(calendar_.firstWeekdayOfMonth(2025, 2), 7);  // Saturday
}

TEST_F(DatesTest, AddingMonthsKeepsTheDayOrTakesTheMonthsEnd) {
    const DateFormatter day("yyyy-MM-dd HH:mm");
    // The 31st is missing from each month reached by the steps of 1, 13 and -2, so the day drops
    // to 29 February in leap year 2024, 28 February in 2025 and 30 November.
    const Date jan31 = *calendar_.date(2024, 1, 31, 9, 30);
    EXPECT_EQ(day.string(calendar_.addingMonths(jan31, 1)), "2024-02-29 09:30");
    EXPECT_EQ(day.string(calendar_.addingMonths(jan31, 13)), "2025-02-28 09:30");
    EXPECT_EQ(day.string(calendar_.addingMonths(jan31, -2)), "2023-11-30 09:30");
    EXPECT_EQ(day.string(calendar_.addingMonths(jan31, 0)), "2024-01-31 09:30");
    EXPECT_EQ(day.string(calendar_.addingDays(jan31, 30)), "2024-03-01 09:30");
    EXPECT_EQ(day.string(calendar_.addingDays(jan31, -31)), "2023-12-31 09:30");
}

TEST_F(DatesTest, DayStepsKeepWallTimeAcrossDaylightSaving) {
    const Calendar newYork("America/New_York");
    const Date before = *newYork.date(2025, 3, 8, 12, 0);
    const Date after = newYork.addingDays(before, 1);
    // New York's clocks go forward on 9 March 2025, so noon to noon is 17:00 to 16:00 UTC. A flat
    // 24 hours would end at 13:00.
    EXPECT_EQ(after.millisecondsSince1970() - before.millisecondsSince1970(), 23 * 3600 * 1000);
    EXPECT_EQ(newYork.components(after).hour, 12);
    // Midnight comes before the 02:00 change, 11 real hours before noon; subtracting 12 would land
    // at 23:00 on the 8th.
    EXPECT_EQ(newYork.startOfDay(after), *newYork.date(2025, 3, 9));
}

TEST_F(DatesTest, StartOfDay) {
    const Date date = Date::fromMillisecondsSince1970(kMs2025_01_02T03_04_05Z);
    EXPECT_EQ(formatDate(calendar_.startOfDay(date), "yyyy-MM-dd HH:mm:ss.SSS"),
              "2025-01-02 00:00:00.000");
    // The formatter needs the calendar's zone too: New York's midnight is 05:00 UTC and would
    // print as 13:00 with the Shanghai default.
    EXPECT_EQ(formatDate(Calendar("America/New_York").startOfDay(date), "yyyy-MM-dd HH:mm",
                         "America/New_York"),
              "2025-01-01 00:00");
}

TEST(XmppDateTime, ParsesTheProfile) {
    // The offset is subtracted to reach UTC, so 22:34:05-04:30 becomes 03:04:05 on the next day.
    // Fractions are decimal places: .1 is 100 ms, not 1.
    const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
        {"2025-01-02T03:04:05Z", kMs2025_01_02T03_04_05Z},
        {"2025-01-02T03:04:05.123Z", kMs2025_01_02T03_04_05Z + 123},
        {"2025-01-02T03:04:05.1Z", kMs2025_01_02T03_04_05Z + 100},
        {"2025-01-02T03:04:05.123456Z", kMs2025_01_02T03_04_05Z + 123},
        {"2025-01-02T11:04:05+08:00", kMs2025_01_02T03_04_05Z},
        {"2025-01-01T22:34:05-04:30", kMs2025_01_02T03_04_05Z},
        {"2025-01-02T03:04:05.500-00:00", kMs2025_01_02T03_04_05Z + 500},
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59Z", -1000},
        {"2024-02-29T00:00:00Z", 1'709'164'800'000},
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"2025-01-02T03:04:05", std::nullopt},  // zone is required
        {"2025-01-02 03:04:05Z", std::nullopt},
        {"2025-01-02T03:04Z", std::nullopt},
        {"2025-1-02T03:04:05Z", std::nullopt},
        {"2025-01-02T03:04:05.Z", std::nullopt},
        {"2025-01-02T24:00:00Z", std::nullopt},
        {"2025-01-02T03:60:00Z", std::nullopt},
        {"2025-01-02T03:04:05+0800", std::nullopt},
        {"2025-01-02T03:04:05+24:00", std::nullopt},
        {"2025-01-02T03:04:05Zjunk", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, ms] : cases) EXPECT_EQ(parseXmppDateTime(text), ms) << text;
}

TEST(XmppDateTime, FormatsUtcAndRoundTrips) {
    EXPECT_EQ(formatXmppDateTime(Date::fromMillisecondsSince1970(kMs2025_01_02T03_04_05Z)),
              "2025-01-02T03:04:05Z");
    // The zeros matter: ".7" would read back as 700 ms.
    EXPECT_EQ(formatXmppDateTime(Date::fromMillisecondsSince1970(kMs2025_01_02T03_04_05Z + 7)),
              "2025-01-02T03:04:05.007Z");
    // Times before 1970 must round down, not towards zero: -1 ms is second -1 plus 999 ms.
    EXPECT_EQ(formatXmppDateTime(Date::fromMillisecondsSince1970(-1)), "1969-12-31T23:59:59.999Z");
    for (std::int64_t ms :
         {0LL, 951'782'400'123LL, 1'709'164'800'000LL, 4'102'444'799'999LL, -86'400'001LL}) {
        EXPECT_EQ(parseXmppDateTime(formatXmppDateTime(Date::fromMillisecondsSince1970(ms))), ms);
    }
}

}  // namespace
}  // namespace platform
