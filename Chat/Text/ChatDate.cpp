#include "Chat/Text/ChatDate.h"

#include "Platform/Core/LocalizedStrings.h"

namespace chatui {

namespace {

constexpr std::int64_t kMillisecondsPerHour = 3'600'000;

// The date format for an hour offset from today's midnight, or empty for a localised one.
std::string dateFormatFor(std::int64_t hours, bool twelveHour, const ChatTimeSettings& settings) {
    if (hours >= 0 && hours <= 24) {
        if (!twelveHour) return "HH:mm";
        if (hours <= 6) return settings.localized("NSDateCategory.text9");
        if (hours <= 11) return settings.localized("NSDateCategory.text10");
        if (hours <= 17) return settings.localized("NSDateCategory.text11");
        return settings.localized("NSDateCategory.text12");
    }
    if (hours >= -24 && hours <= -1) {
        return settings.localized(twelveHour ? "NSDateCategory.text13" : "NSDateCategory.text8");
    }
    return "yyyy-MM-dd HH:mm";
}

}  // namespace

platform::Date dateWithTimeIntervalInMilliSecondSince1970(double stamp) {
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
    return platform::DateFormatter::patternFromTemplate("j", localeId).find('a') != std::string::npos;
}

std::string formattedTime(platform::Date date, const ChatTimeSettings& settings) {
    const auto format = dateFormatFor(hoursFromTodaysMidnight(date, settings),
                                      usesTwelveHourClock(settings.localeId), settings);
    return platform::DateFormatter(format, settings.timeZoneId, settings.localeId).string(date);
}

std::string formattedTimeFromTimeInterval(std::int64_t stamp, const ChatTimeSettings& settings) {
    return formattedTime(dateWithTimeIntervalInMilliSecondSince1970(static_cast<double>(stamp)),
                         settings);
}

}  // namespace chatui
