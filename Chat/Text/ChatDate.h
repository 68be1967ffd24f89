#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Platform/Core/Dates.h"

namespace chatui {

// New formatters in a zone and locale (empty: the process defaults).
// A plain formatter: no pattern, so it formats every date as "".
platform::DateFormatter dateFormatter(std::string_view timeZoneId = {}, std::string_view localeId = {});
platform::DateFormatter dateFormatterWithFormat(std::string_view format, std::string_view timeZoneId = {},
                                                std::string_view localeId = {});
// "yyyy-MM-dd HH:mm:ss".
platform::DateFormatter defaultDateFormatter(std::string_view timeZoneId = {},
                                             std::string_view localeId = {});

// Chat time stamps above this are milliseconds since 1970; the limit itself and below, seconds.
inline constexpr double kMillisecondStampLimit = 140'000'000'000.0;

platform::Date dateWithTimeIntervalInMilliSecondSince1970(double stamp);
double timeIntervalSince1970InMilliSecond(platform::Date date);

// What the relative time texts depend on besides the date: the present, the device's zone and
// locale, and the string table whose values are the day-period and yesterday date formats.
struct ChatTimeSettings {
    platform::Date now;
    std::string timeZoneId;  // empty: the process default
    std::string localeId;    // empty: the process default
    std::function<std::string(std::string_view key)> localized;

    // The shared clock's now, the process defaults and the app's string table.
    static ChatTimeSettings device();
};

// The time row text: "HH:mm" (24-hour) or a day-period format (12-hour) within today's hours,
// a yesterday format within the day before, the full date and time otherwise.
std::string formattedTime(platform::Date date,
                          const ChatTimeSettings& settings = ChatTimeSettings::device());
// formattedTime of a chat time stamp (milliseconds, or seconds at or below the limit).
std::string formattedTimeFromTimeInterval(std::int64_t stamp,
                                          const ChatTimeSettings& settings = ChatTimeSettings::device());

// How long ago, by the size of the interval: "NSDateCategory.text1" under a minute (and for any
// later date), then text2 / text3 / text4 filled with the minutes, hours or days as a double,
// the date in the date format of text5 within 365 days, text6 with the years beyond.
std::string timeIntervalDescription(platform::Date date,
                                    const ChatTimeSettings& settings = ChatTimeSettings::device());
// By calendar day: "ah:mm" today, text7 with that time when the day's midnight is exactly one
// day of seconds before today's, "EEEE ah:mm" when less than seven days of seconds before (or
// any later day), "yyyy-MM-dd ah:mm" otherwise.
std::string minuteDescription(platform::Date date,
                              const ChatTimeSettings& settings = ChatTimeSettings::device());
// text1 under a minute ago (and for any later date), text2 / text3 with the whole minutes or hours
// under six hours, then text14 ("HH:mm") today, text7 ("HH:mm") yesterday as minuteDescription
// sees it, "yyyy-MM-dd HH:mm" otherwise.
std::string formattedDateDescription(platform::Date date,
                                     const ChatTimeSettings& settings = ChatTimeSettings::device());

// Whole hours from today's local midnight to the date, truncated toward zero: half an hour before
// midnight is 0, one and a half hours before is -1.
std::int64_t hoursFromTodaysMidnight(platform::Date date, const ChatTimeSettings& settings);
// Whether the locale's preferred hour pattern (skeleton "j") shows a day period.
bool usesTwelveHourClock(std::string_view localeId);

}  // namespace chatui
