#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Platform/Core/Dates.h"

namespace chatui {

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

// Whole hours from today's local midnight to the date, truncated toward zero: half an hour before
// midnight is 0, one and a half hours before is -1.
std::int64_t hoursFromTodaysMidnight(platform::Date date, const ChatTimeSettings& settings);
// Whether the locale's preferred hour pattern (skeleton "j") shows a day period.
bool usesTwelveHourClock(std::string_view localeId);

}  // namespace chatui
