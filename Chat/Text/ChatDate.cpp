/*
 * Turns dates and chat time stamps into display texts that depend on how far they lie from a given
 * present. The distance is measured in hours from today's midnight, in elapsed time or between two
 * local midnights, and it picks either a date pattern or a text template. Patterns go through
 * formatted and templates through filled, both of which read from the ChatTimeSettings passed in.
 * Those settings also carry the present, so all steps of one call work with the same now.
 */
#include "Chat/Text/ChatDate.h"

#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/Text.h"

namespace chatui {

namespace {

constexpr std::int64_t kMillisecondsPerHour = 3'600'000;
constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::int64_t kSecondsPerHour = 3'600;
constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::int64_t kSecondsPerWeek = 7 * kSecondsPerDay;
constexpr std::int64_t kSecondsPer30Days = 30 * kSecondsPerDay;
constexpr std::int64_t kSecondsPerYear = 365 * kSecondsPerDay;

std::string formatted(platform::Date date, std::string_view format, const ChatTimeSettings& settings) {
    return dateFormatterWithFormat(format, settings.timeZoneId, settings.localeId).string(date);
}

// The table value is a template with one placeholder. The value is a number or an already
// formatted time, as in minuteDescription.
std::string filled(std::string_view key, platform::FormatArgument value,
                   const ChatTimeSettings& settings) {
    return platform::formatString(settings.localized(key), {std::move(value)});
}

// Seconds from the date's local midnight to today's: 0 on the same day, 86,400 for the day
// before unless a daylight-saving change made that day shorter or longer.
std::int64_t secondsBetweenMidnights(platform::Date date, const ChatTimeSettings& settings) {
    // Both midnights use the same zone. A 23-hour day gives 82,800 and a 25-hour day 90,000, so
    // neither equals kSecondsPerDay; a later day gives a negative result.
    const platform::Calendar calendar(settings.timeZoneId);
    return (calendar.startOfDay(settings.now).millisecondsSince1970() -
            calendar.startOfDay(date).millisecondsSince1970()) /
           1000;
}

// The date format for an hour offset from today's midnight, or empty for a localised one.
std::string dateFormatFor(std::int64_t hours, bool twelveHour, const ChatTimeSettings& settings) {
    // Hour 0 also covers the last hour before midnight, because the offset is truncated toward
    // zero, and hour 24 covers the first hour of tomorrow.
    if (hours >= 0 && hours <= 24) {
        if (!twelveHour) return "HH:mm";
        // The bounds are whole elapsed hours, so "<= 6" holds until 6:59 on a 24-hour day. Hour 24
        // falls through to text12 with the evening.
        if (hours <= 6) return settings.localized("NSDateCategory.text9");
        if (hours <= 11) return settings.localized("NSDateCategory.text10");
        if (hours <= 17) return settings.localized("NSDateCategory.text11");
        return settings.localized("NSDateCategory.text12");
    }
    // Hour -1 starts a full hour before midnight, and -24 reaches back to just under 25 hours
    // before it.
    if (hours >= -24 && hours <= -1) {
        return settings.localized(twelveHour ? "NSDateCategory.text13" : "NSDateCategory.text8");
    }
    return "yyyy-MM-dd HH:mm";
}

}  // namespace

platform::DateFormatter dateFormatter(std::string_view timeZoneId, std::string_view localeId) {
    return platform::DateFormatter({}, timeZoneId, localeId);
}

platform::DateFormatter dateFormatterWithFormat(std::string_view format, std::string_view timeZoneId,
                                                std::string_view localeId) {
    return platform::DateFormatter(format, timeZoneId, localeId);
}

platform::DateFormatter defaultDateFormatter(std::string_view timeZoneId, std::string_view localeId) {
    return platform::DateFormatter("yyyy-MM-dd HH:mm:ss", timeZoneId, localeId);
}

platform::Date dateWithTimeIntervalInMilliSecondSince1970(double stamp) {
    // 1,500,000,000,000 is above the limit and becomes 1,500,000,000 seconds, while 1,400,000,000
    // is taken as seconds already. Negative stamps are below the limit, so they count as seconds.
    return platform::Date::fromSecondsSince1970(stamp > kMillisecondStampLimit ? stamp / 1000.0
                                                                                : stamp);
}

double timeIntervalSince1970InMilliSecond(platform::Date date) {
    return date.secondsSince1970() * 1000.0;
}

ChatTimeSettings ChatTimeSettings::device() {
    return {platform::Date::now(), platform::defaultTimeZoneId(), platform::defaultLocaleId(),
            [](std::string_view key) { return platform::LocalizedStrings::main().string(key); }};
}

std::int64_t hoursFromTodaysMidnight(platform::Date date, const ChatTimeSettings& settings) {
    // Straight from a Gregorian calendar in the device's zone, whatever calendar the device shows.
    const auto midnight = platform::Calendar(settings.timeZoneId).startOfDay(settings.now);
    return (date.millisecondsSince1970() - midnight.millisecondsSince1970()) / kMillisecondsPerHour;
}

bool usesTwelveHourClock(std::string_view localeId) {
    // In a date pattern the letter a is the AM/PM field, so finding it means a 12-hour clock.
    return platform::DateFormatter::patternFromTemplate("j", localeId).find('a') != std::string::npos;
}

std::string formattedTime(platform::Date date, const ChatTimeSettings& settings) {
    const auto format = dateFormatFor(hoursFromTodaysMidnight(date, settings),
                                      usesTwelveHourClock(settings.localeId), settings);
    return formatted(date, format, settings);
}

std::string formattedTimeFromTimeInterval(std::int64_t stamp, const ChatTimeSettings& settings) {
    return formattedTime(dateWithTimeIntervalInMilliSecondSince1970(static_cast<double>(stamp)),
                         settings);
}

std::string timeIntervalDescription(platform::Date date, const ChatTimeSettings& settings) {
    const double ago =
        static_cast<double>(settings.now.millisecondsSince1970() - date.millisecondsSince1970()) / 1000.0;
    // The limits must be tested in rising order, since each line relies on the earlier ones having
    // failed. A later date makes ago negative and stops here.
    if (ago < kSecondsPerMinute) return settings.localized("NSDateCategory.text1");
    if (ago < kSecondsPerHour) return filled("NSDateCategory.text2", ago / kSecondsPerMinute, settings);
    if (ago < kSecondsPerDay) return filled("NSDateCategory.text3", ago / kSecondsPerHour, settings);
    if (ago < kSecondsPer30Days) return filled("NSDateCategory.text4", ago / kSecondsPerDay, settings);
    // Unlike its neighbours, text5 is a date pattern, so it goes to the formatter and not through
    // filled.
    if (ago < kSecondsPerYear) return formatted(date, settings.localized("NSDateCategory.text5"), settings);
    return filled("NSDateCategory.text6", ago / kSecondsPerYear, settings);
}

std::string minuteDescription(platform::Date date, const ChatTimeSettings& settings) {
    const auto apart = secondsBetweenMidnights(date, settings);
    if (apart == 0) return formatted(date, "ah:mm", settings);
    if (apart == kSecondsPerDay) {
        return filled("NSDateCategory.text7", formatted(date, "ah:mm", settings), settings);
    }
    // A later day has a negative distance and so also gets the weekday form.
    return formatted(date, apart < kSecondsPerWeek ? "EEEE ah:mm" : "yyyy-MM-dd ah:mm", settings);
}

std::string formattedDateDescription(platform::Date date, const ChatTimeSettings& settings) {
    // Whole seconds, truncated toward zero.
    const std::int64_t ago = (settings.now.millisecondsSince1970() - date.millisecondsSince1970()) / 1000;
    if (ago < kSecondsPerMinute) return settings.localized("NSDateCategory.text1");
    // Integer division drops the rest: 119 seconds give 1 minute, where timeIntervalDescription
    // passes about 1.98.
    if (ago < kSecondsPerHour) return filled("NSDateCategory.text2", ago / kSecondsPerMinute, settings);
    if (ago < 6 * kSecondsPerHour) return filled("NSDateCategory.text3", ago / kSecondsPerHour, settings);
    // From six hours on the calendar day decides. With now at 15:00, 15 hours ago is still today
    // and one minute more is yesterday.
    const auto apart = secondsBetweenMidnights(date, settings);
    if (apart == 0) return filled("NSDateCategory.text14", formatted(date, "HH:mm", settings), settings);
    if (apart == kSecondsPerDay) {
        return filled("NSDateCategory.text7", formatted(date, "HH:mm", settings), settings);
    }
    return formatted(date, "yyyy-MM-dd HH:mm", settings);
}

}  // namespace chatui
