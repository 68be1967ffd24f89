/*
 * Checks the relative time texts, the stamp conversion and the formatter factories at the edges
 * where one form gives way to the next. Most cases build ChatTimeSettings with a fixed present,
 * zone and locale and a fake string table, so the expected texts do not depend on the machine's
 * clock. The last two tests keep the string table from device() and replace the other settings,
 * which ties the app's own texts to the same bands. Table-driven cases go through Band for
 * absolute dates and Ago for distances from now.
 */
#include "Chat/Text/ChatDate.h"

#include <gtest/gtest.h>

#include <map>
#include <span>
#include <tuple>

namespace chatui {
namespace {

using platform::Date;

constexpr const char* kZone = "Asia/Shanghai";

// Day-period and yesterday formats that show which key was used.
std::string fakeTable(std::string_view key) {
    // The values carry quoted words such as 'dawn', which a date pattern prints literally, so the
    // result names the key that was chosen. The map is built once and its string_view keys point
    // at literals, which outlive it.
    static const std::map<std::string_view, std::string> formats{
        {"NSDateCategory.text8", "'yesterday' HH:mm"},   {"NSDateCategory.text9", "'dawn' h:mm"},
        {"NSDateCategory.text10", "'morning' h:mm"},     {"NSDateCategory.text11", "'afternoon' h:mm"},
        {"NSDateCategory.text12", "'evening' h:mm"},     {"NSDateCategory.text13", "'yesterday' h:mm"},
        // The descriptions' texts; "%.1f" shows whether a number came as a double or whole.
        {"NSDateCategory.text1", "just now"},            {"NSDateCategory.text2", "%.1f min"},
        {"NSDateCategory.text3", "%.1f h"},              {"NSDateCategory.text4", "%.1f d"},
        {"NSDateCategory.text5", "'on' MM-dd"},          {"NSDateCategory.text6", "%.1f y"},
        {"NSDateCategory.text7", "yesterday %@"},        {"NSDateCategory.text14", "today %@"},
    };
    const auto found = formats.find(key);
    // An unlisted key comes back as itself, so a wrong lookup shows up by name in the failed
    // comparison.
    return found == formats.end() ? std::string(key) : found->second;
}

// The result of date() is dereferenced unchecked, so the arguments must name a real local time in
// kZone.
Date at(int year, int month, int day, int hour, int minute, int second = 0) {
    return *platform::Calendar(kZone).date(year, month, day, hour, minute, second);
}

ChatTimeSettings settingsIn(std::string locale) {
    // The present is fixed at 15:00 on 2026-03-10, so today's midnight lies 15 hours back and the
    // distances in the cases below count from there.
    return {at(2026, 3, 10, 15, 0), kZone, std::move(locale), fakeTable};
}

// One date and the text expected for it, used where the calendar position matters more than the
// distance from now.
struct Band {
    Date date;
    const char* shown;
};

TEST(ChatDate, TwentyFourHourLocaleBands) {
    const auto settings = settingsIn("de_DE");
    // Guards the premise of the table: if the locale data gave de_DE a 12-hour clock, the cases
    // would test the other branch.
    ASSERT_FALSE(usesTwelveHourClock("de_DE"));
    // The cases sit on both sides of each cut. 23:00:01 on 8 March is 24 hours 59 minutes 59
    // seconds before midnight and truncates to -24, while one second earlier makes exactly -25 and
    // gets the full date.
    const Band bands[] = {
        {at(2026, 3, 10, 9, 5), "09:05"},
        {at(2026, 3, 10, 0, 0), "00:00"},
        {at(2026, 3, 9, 23, 40), "23:40"},  // less than an hour before midnight: hour 0
        {at(2026, 3, 9, 23, 0), "yesterday 23:00"},
        {at(2026, 3, 9, 22, 10), "yesterday 22:10"},
        {at(2026, 3, 8, 23, 0, 1), "yesterday 23:00"},  // hour -24
        {at(2026, 3, 8, 23, 0), "2026-03-08 23:00"},    // hour -25
        {at(2026, 3, 7, 10, 0), "2026-03-07 10:00"},
        {at(2026, 3, 11, 0, 59), "00:59"},              // hour 24 of tomorrow still reads as today
        {at(2026, 3, 11, 1, 0), "2026-03-11 01:00"},
    };
    for (const auto& band : bands) {
        // The streamed hour offset shows, on failure, which band the date fell into.
        EXPECT_EQ(band.shown, formattedTime(band.date, settings))
            << hoursFromTodaysMidnight(band.date, settings);
    }
}

TEST(ChatDate, TwelveHourLocaleBandsSwitchAtSevenNoonSixAndMidnight) {
    const auto settings = settingsIn("en_US");
    ASSERT_TRUE(usesTwelveHourClock("en_US"));
    // The day-period word follows the hour offset and the digits follow the clock, so they can
    // disagree at the edges. 23:40 of the day before has offset 0 and reads as dawn, and 0:30 of
    // the next day has offset 24 and reads as evening.
    const Band bands[] = {
        {at(2026, 3, 10, 0, 0), "dawn 12:00"},
        {at(2026, 3, 10, 6, 59), "dawn 6:59"},
        {at(2026, 3, 10, 7, 0), "morning 7:00"},
        {at(2026, 3, 10, 11, 59), "morning 11:59"},
        {at(2026, 3, 10, 12, 0), "afternoon 12:00"},
        {at(2026, 3, 10, 17, 59), "afternoon 5:59"},
        {at(2026, 3, 10, 18, 0), "evening 6:00"},
        {at(2026, 3, 10, 23, 59), "evening 11:59"},
        {at(2026, 3, 11, 0, 30), "evening 12:30"},
        {at(2026, 3, 9, 23, 40), "dawn 11:40"},
        {at(2026, 3, 9, 22, 10), "yesterday 10:10"},
        {at(2026, 3, 7, 10, 0), "2026-03-07 10:00"},
    };
    for (const auto& band : bands) EXPECT_EQ(band.shown, formattedTime(band.date, settings));
}

TEST(ChatDate, TodaysMidnightIsGregorianWhateverCalendarTheLocaleShows) {
    // The locale asks for Buddhist years, but the midnight is computed from the zone alone, so
    // 9:05 stays at hour 9.
    const auto settings = settingsIn("en_US@calendar=buddhist");
    EXPECT_EQ(9, hoursFromTodaysMidnight(at(2026, 3, 10, 9, 5), settings));
    EXPECT_EQ("morning 9:05", formattedTime(at(2026, 3, 10, 9, 5), settings));
}

TEST(ChatDate, MidnightFollowsTheZoneAcrossADaylightSavingChange) {
    // 2026-03-08 is the spring change in New York: the day has 23 hours.
    ChatTimeSettings settings{*platform::Calendar("America/New_York").date(2026, 3, 8, 20, 0),
                              "America/New_York", "de_DE", fakeTable};
    const auto lateEvening = *platform::Calendar("America/New_York").date(2026, 3, 8, 23, 30);
    // The clock skips an hour that day, so 23:30 is 22.5 elapsed hours after midnight and
    // truncates to 22. The printed time still comes from the zone's clock.
    EXPECT_EQ(22, hoursFromTodaysMidnight(lateEvening, settings));
    EXPECT_EQ("23:30", formattedTime(lateEvening, settings));
}

TEST(ChatDate, StampsAboveTheLimitAreMilliseconds) {
    // The expected value is in milliseconds for both units. One step above the limit the same
    // magnitude is read a thousand times smaller, which is why both 140,000,000,000 and
    // 140,000,000,001 are listed.
    struct Case {
        double stamp;
        std::int64_t milliseconds;
    } cases[] = {
        {1'500'000'000'000.0, 1'500'000'000'000},
        {1'400'000'000.0, 1'400'000'000'000},
        {140'000'000'000.0, 140'000'000'000'000},  // the limit itself is seconds
        {140'000'000'001.0, 140'000'000'001},
        {0.0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.milliseconds, dateWithTimeIntervalInMilliSecondSince1970(c.stamp).millisecondsSince1970())
            << c.stamp;
    }
    EXPECT_EQ(1'500'000'000'123.0,
              timeIntervalSince1970InMilliSecond(Date::fromMillisecondsSince1970(1'500'000'000'123)));
}

TEST(ChatDate, ListTimesFromStampsOfEitherUnit) {
    const auto settings = settingsIn("de_DE");
    const auto morning = at(2026, 3, 10, 9, 5);
    EXPECT_EQ("09:05", formattedTimeFromTimeInterval(morning.millisecondsSince1970(), settings));
    // The time falls on a whole minute, so dividing by 1000 loses nothing and both stamps name the
    // same instant.
    EXPECT_EQ("09:05", formattedTimeFromTimeInterval(morning.millisecondsSince1970() / 1000, settings));
}

// A distance from the present, for the texts that depend on elapsed time.
struct Ago {
    std::int64_t milliseconds;  // before now; negative: after
    const char* shown;
};

constexpr std::int64_t kMinute = 60'000, kHour = 60 * kMinute, kDay = 24 * kHour;

using Description = std::string (*)(Date, const ChatTimeSettings&);

void expectDescribed(Description describe, const ChatTimeSettings& settings, std::span<const Ago> cases) {
    for (const auto& c : cases) {
        // Subtracting the distance from now means that a negative entry yields a date in the
        // future.
        EXPECT_EQ(c.shown, describe(settings.now.addingMilliseconds(-c.milliseconds), settings))
            << c.milliseconds << " ms before now";
    }
}

TEST(ChatDate, TimeIntervalDescriptionBySizeWithFractionalUnits) {
    const auto settings = settingsIn("en_US");  // now: Tuesday 2026-03-10 15:00
    // One millisecond under 30 days is still in the day band and prints as 30.0 only through
    // rounding. At exactly 30 days the date form takes over, and 30 days before 10 March is 8
    // February.
    const Ago cases[] = {
        {-kHour, "just now"},  // later dates too
        {0, "just now"},
        {kMinute - 1, "just now"},
        {kMinute, "1.0 min"},
        {90'000, "1.5 min"},
        {59 * kMinute, "59.0 min"},
        {kHour, "1.0 h"},
        {90 * kMinute, "1.5 h"},
        {kDay, "1.0 d"},
        {36 * kHour, "1.5 d"},
        {30 * kDay - 1, "30.0 d"},
        {30 * kDay, "on 02-08"},
        {365 * kDay - 1'000, "on 03-10"},
        {365 * kDay, "1.0 y"},
        {365 * kDay * 3 / 2, "1.5 y"},
    };
    expectDescribed(timeIntervalDescription, settings, cases);
}

TEST(ChatDate, FormattedDateDescriptionWholeUnitsUnderSixHoursThenByDay) {
    const auto settings = settingsIn("en_US");  // now: Tuesday 2026-03-10 15:00
    // Just under six hours gives 5 whole hours, and at six hours the text switches to the calendar
    // day. From 15:00, 15 hours back is today's midnight and 39 hours back is yesterday's, so one
    // minute more crosses into the day before in each case.
    const Ago cases[] = {
        {-kHour, "just now"},
        {kMinute - 1, "just now"},
        {kMinute, "1.0 min"},
        {2 * kMinute - 1, "1.0 min"},  // whole minutes, where timeIntervalDescription says 2.0
        {kHour - 1, "59.0 min"},
        {kHour, "1.0 h"},
        {6 * kHour - 1, "5.0 h"},
        {6 * kHour, "today 09:00"},
        {15 * kHour, "today 00:00"},
        {15 * kHour + kMinute, "yesterday 23:59"},
        {39 * kHour, "yesterday 00:00"},
        {39 * kHour + kMinute, "2026-03-08 23:59"},
    };
    expectDescribed(formattedDateDescription, settings, cases);
}

TEST(ChatDate, MinuteDescriptionByCalendarDay) {
    const auto settings = settingsIn("en_US");  // now: Tuesday 2026-03-10 15:00
    // The weekday form runs from two to six days back: 4 March is six days before and shows
    // Wednesday, while 3 March is seven days before and gets the full date.
    const Band bands[] = {
        {at(2026, 3, 10, 0, 0), "AM12:00"},
        {at(2026, 3, 10, 23, 59), "PM11:59"},
        {at(2026, 3, 9, 23, 59), "yesterday PM11:59"},
        {at(2026, 3, 9, 0, 0), "yesterday AM12:00"},
        {at(2026, 3, 8, 12, 30), "Sunday PM12:30"},
        {at(2026, 3, 4, 9, 0), "Wednesday AM9:00"},
        {at(2026, 3, 3, 23, 59), "2026-03-03 PM11:59"},  // seven days before
        {at(2026, 3, 11, 8, 0), "Wednesday AM8:00"},     // a later day is less than a week back
    };
    for (const auto& band : bands) EXPECT_EQ(band.shown, minuteDescription(band.date, settings));
}

TEST(ChatDate, YesterdayNeedsExactlyOneDayOfSecondsBetweenTheMidnights) {
    // In New York 2026-03-08 has 23 hours and 2026-11-01 has 25.
    const platform::Calendar newYork("America/New_York");
    // The midnights lie 82,800 seconds apart in March and 90,000 in November. Neither is 86,400,
    // so minuteDescription falls to its weekday form and formattedDateDescription to the full
    // date.
    for (const auto& [now, dayBefore, shown] :
         {std::tuple{*newYork.date(2026, 3, 9, 10, 0), *newYork.date(2026, 3, 8, 3, 5), "2026-03-08 03:05"},
          std::tuple{*newYork.date(2026, 11, 2, 10, 0), *newYork.date(2026, 11, 1, 3, 5),
                     "2026-11-01 03:05"}}) {
        const ChatTimeSettings settings{now, "America/New_York", "en_US", fakeTable};
        EXPECT_EQ("Sunday AM3:05", minuteDescription(dayBefore, settings)) << shown;
        EXPECT_EQ(shown, formattedDateDescription(dayBefore, settings));
        // The day after the change is an ordinary yesterday again.
        const ChatTimeSettings nextDay{newYork.addingDays(now, 1), "America/New_York", "en_US", fakeTable};
        EXPECT_EQ("yesterday AM10:00", minuteDescription(now, nextDay));
        EXPECT_EQ("yesterday 10:00", formattedDateDescription(now, nextDay));
    }
}

TEST(ChatDate, FormatterFactories) {
    const auto date = at(2026, 3, 10, 9, 5, 7);
    EXPECT_EQ("", dateFormatter(kZone, "en_US").string(date));
    EXPECT_EQ("2026-03-10 09:05:07", defaultDateFormatter(kZone, "en_US").string(date));
    // Shanghai is eight hours ahead of UTC, so 09:05:07 there is 01:05:07 here.
    EXPECT_EQ("2026-03-10 01:05:07", defaultDateFormatter("UTC", "en_US").string(date));
    const auto custom = dateFormatterWithFormat("EEEE h:mm a", kZone, "en_US");
    EXPECT_EQ("EEEE h:mm a", custom.pattern());
    EXPECT_EQ("Tuesday 9:05 AM", custom.string(date));
    // These defaults supply the zone and locale for the call below, which passes neither.
    const platform::ScopedDateDefaults defaults("UTC", "en_US");
    EXPECT_EQ("2026-03-10 01:05:07", defaultDateFormatter().string(date));
}

TEST(ChatDate, TheAppsStringTableHoldsDateFormatsForEveryBand) {
    // Taking device() and then overwriting the present, zone and locale leaves just the string
    // lookup from the app.
    ChatTimeSettings settings = ChatTimeSettings::device();
    settings.now = at(2026, 3, 10, 15, 0);
    settings.timeZoneId = kZone;
    // The hours keyword sets the hour cycle of the locale, so one language can be tested on both
    // the 12-hour and the 24-hour branch.
    settings.localeId = "zh_CN@hours=h12";
    EXPECT_EQ("凌晨 6:59", formattedTime(at(2026, 3, 10, 6, 59), settings));
    EXPECT_EQ("晚上 8:15", formattedTime(at(2026, 3, 10, 20, 15), settings));
    EXPECT_EQ("昨天 下午3:00", formattedTime(at(2026, 3, 9, 15, 0), settings));
    settings.localeId = "zh_CN@hours=h23";
    EXPECT_EQ("昨天 15:00", formattedTime(at(2026, 3, 9, 15, 0), settings));
}

TEST(ChatDate, TheAppsStringTableFillsEveryDescription) {
    ChatTimeSettings settings = ChatTimeSettings::device();
    settings.now = at(2026, 3, 10, 15, 0);
    settings.timeZoneId = kZone;
    settings.localeId = "zh_CN";
    // Here the minutes, hours and days arrive as doubles, yet the texts must show no decimals. The
    // descriptions below pass whole numbers through the same templates for text2 and text3.
    const Ago intervals[] = {
        {0, "刚刚"},          {30 * kMinute, "30分钟前"}, {2 * kHour, "2小时前"},
        {3 * kDay, "3天前"},  {40 * kDay, "1月29日"},     {2 * 365 * kDay, "2年前"},
    };
    expectDescribed(timeIntervalDescription, settings, intervals);
    const Ago descriptions[] = {
        {0, "刚刚"},           {30 * kMinute, "30分钟前"}, {2 * kHour, "2小时前"},
        {7 * kHour, "今天 08:00"}, {kDay, "昨天 15:00"},
    };
    expectDescribed(formattedDateDescription, settings, descriptions);
    const Ago minutes[] = {{kDay, "昨天 下午3:00"}};
    expectDescribed(minuteDescription, settings, minutes);
}

}  // namespace
}  // namespace chatui
