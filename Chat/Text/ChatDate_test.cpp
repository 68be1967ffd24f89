#include "Chat/Text/ChatDate.h"

#include <gtest/gtest.h>

#include <map>

namespace chatui {
namespace {

using platform::Date;

constexpr const char* kZone = "Asia/Shanghai";

// Day-period and yesterday formats that show which key was used.
std::string fakeTable(std::string_view key) {
    static const std::map<std::string_view, std::string> formats{
        {"NSDateCategory.text8", "'yesterday' HH:mm"},   {"NSDateCategory.text9", "'dawn' h:mm"},
        {"NSDateCategory.text10", "'morning' h:mm"},     {"NSDateCategory.text11", "'afternoon' h:mm"},
        {"NSDateCategory.text12", "'evening' h:mm"},     {"NSDateCategory.text13", "'yesterday' h:mm"},
    };
    const auto found = formats.find(key);
    return found == formats.end() ? std::string(key) : found->second;
}

Date at(int year, int month, int day, int hour, int minute, int second = 0) {
    return *platform::Calendar(kZone).date(year, month, day, hour, minute, second);
}

ChatTimeSettings settingsIn(std::string locale) {
    return {at(2026, 3, 10, 15, 0), kZone, std::move(locale), fakeTable};
}

struct Band {
    Date date;
    const char* shown;
};

TEST(ChatDate, TwentyFourHourLocaleBands) {
    const auto settings = settingsIn("de_DE");
    ASSERT_FALSE(usesTwelveHourClock("de_DE"));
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
        EXPECT_EQ(band.shown, formattedTime(band.date, settings))
            << hoursFromTodaysMidnight(band.date, settings);
    }
}

TEST(ChatDate, TwelveHourLocaleBandsSwitchAtSevenNoonSixAndMidnight) {
    const auto settings = settingsIn("en_US");
    ASSERT_TRUE(usesTwelveHourClock("en_US"));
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
    const auto settings = settingsIn("en_US@calendar=buddhist");
    EXPECT_EQ(9, hoursFromTodaysMidnight(at(2026, 3, 10, 9, 5), settings));
    EXPECT_EQ("morning 9:05", formattedTime(at(2026, 3, 10, 9, 5), settings));
}

TEST(ChatDate, MidnightFollowsTheZoneAcrossADaylightSavingChange) {
    // 2026-03-08 is the spring change in New York: the day has 23 hours.
    ChatTimeSettings settings{*platform::Calendar("America/New_York").date(2026, 3, 8, 20, 0),
                              "America/New_York", "de_DE", fakeTable};
    const auto lateEvening = *platform::Calendar("America/New_York").date(2026, 3, 8, 23, 30);
    EXPECT_EQ(22, hoursFromTodaysMidnight(lateEvening, settings));
    EXPECT_EQ("23:30", formattedTime(lateEvening, settings));
}

TEST(ChatDate, StampsAboveTheLimitAreMilliseconds) {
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
    EXPECT_EQ("09:05", formattedTimeFromTimeInterval(morning.millisecondsSince1970() / 1000, settings));
}

TEST(ChatDate, TheAppsStringTableHoldsDateFormatsForEveryBand) {
    ChatTimeSettings settings = ChatTimeSettings::device();
    settings.now = at(2026, 3, 10, 15, 0);
    settings.timeZoneId = kZone;
    settings.localeId = "zh_CN@hours=h12";
    EXPECT_EQ("凌晨 6:59", formattedTime(at(2026, 3, 10, 6, 59), settings));
    EXPECT_EQ("晚上 8:15", formattedTime(at(2026, 3, 10, 20, 15), settings));
    EXPECT_EQ("昨天 下午3:00", formattedTime(at(2026, 3, 9, 15, 0), settings));
    settings.localeId = "zh_CN@hours=h23";
    EXPECT_EQ("昨天 15:00", formattedTime(at(2026, 3, 9, 15, 0), settings));
}

}  // namespace
}  // namespace chatui
