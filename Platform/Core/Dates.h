#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A point in time: whole milliseconds since 1970-01-01 00:00:00 UTC (the chat library's time
// stamps, and finer than any pattern the app shows).
class Date {
public:
    constexpr Date() = default;
    static constexpr Date fromMillisecondsSince1970(std::int64_t milliseconds) {
        return Date(milliseconds);
    }
    // Rounds to the nearest millisecond.
    static Date fromSecondsSince1970(double seconds);
    // The wall time of the shared Clock (Platform/Core/Clock.h), so tests control it.
    static Date now();

    constexpr std::int64_t millisecondsSince1970() const { return milliseconds_; }
    constexpr double secondsSince1970() const {
        return static_cast<double>(milliseconds_) / 1000.0;
    }
    constexpr Date addingMilliseconds(std::int64_t milliseconds) const {
        return Date(milliseconds_ + milliseconds);
    }
    Date addingSeconds(double seconds) const;

    constexpr auto operator<=>(const Date&) const = default;

private:
    constexpr explicit Date(std::int64_t milliseconds) : milliseconds_(milliseconds) {}
    std::int64_t milliseconds_ = 0;
};

// Process defaults for formatters and calendars made without an explicit zone or locale.
// The time zone id is an IANA name ("Asia/Shanghai"); empty means the host's zone. The locale
// id is an ICU one ("zh_CN", "en_US"); it starts as "zh_CN".
std::string defaultTimeZoneId();
void setDefaultTimeZoneId(std::string id);
std::string defaultLocaleId();
void setDefaultLocaleId(std::string id);
bool isKnownTimeZone(std::string_view id);

// Sets the default time zone (and optionally locale) for a scope, restoring the previous ones.
class ScopedDateDefaults {
public:
    explicit ScopedDateDefaults(std::string timeZoneId, std::string localeId = "zh_CN");
    ~ScopedDateDefaults();
    ScopedDateDefaults(const ScopedDateDefaults&) = delete;
    ScopedDateDefaults& operator=(const ScopedDateDefaults&) = delete;

private:
    std::string previousZone_;
    std::string previousLocale_;
};

// Formats and parses with a Unicode date pattern ("yyyy-MM-dd HH:mm:ss", "yyyy年MM月dd日",
// "MMMM", "EEEE", "yyyyMMddHHmmssSSS"...) in the Gregorian calendar. An empty zone or locale
// takes the process default at construction. Throws std::invalid_argument for an unknown
// time zone id (a configuration mistake, never outside input). Patterns never throw (some
// come from string tables): ICU keeps what it does not know as text, and a pattern it refuses
// makes an invalid formatter that formats "" and parses nothing. Safe to share between threads.
class DateFormatter {
public:
    explicit DateFormatter(std::string_view pattern, std::string_view timeZoneId = {},
                           std::string_view localeId = {});
    ~DateFormatter();
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;

    bool isValid() const;
    std::string string(Date date) const;
    // The whole text must match the pattern (strict, no trailing characters); otherwise empty.
    std::optional<Date> date(std::string_view text) const;

    const std::string& pattern() const;
    const std::string& timeZoneId() const;

    // The locale's preferred pattern for a skeleton ("j" gives "HH" or "h a"...).
    static std::string patternFromTemplate(std::string_view skeleton,
                                           std::string_view localeId = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

inline std::string formatDate(Date date, std::string_view pattern, std::string_view timeZoneId = {},
                              std::string_view localeId = {}) {
    return DateFormatter(pattern, timeZoneId, localeId).string(date);
}
inline std::optional<Date> parseDate(std::string_view text, std::string_view pattern,
                                     std::string_view timeZoneId = {},
                                     std::string_view localeId = {}) {
    return DateFormatter(pattern, timeZoneId, localeId).date(text);
}

struct DateComponents {
    int year = 1970;
    int month = 1;  // 1 January ... 12 December
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 0;  // 1 Sunday ... 7 Saturday; ignored when making a date
    bool operator==(const DateComponents&) const = default;
};

// Gregorian calendar in one time zone (empty: the process default at construction).
// Safe to share between threads.
class Calendar {
public:
    explicit Calendar(std::string_view timeZoneId = {});
    ~Calendar();
    Calendar(Calendar&&) noexcept;
    Calendar& operator=(Calendar&&) noexcept;

    DateComponents components(Date date) const;
    int weekday(Date date) const;  // 1 Sunday ... 7 Saturday

    // Out-of-range fields carry over as the platform's calendar does (month 13 is January of
    // the next year, day 0 the last day of the month before). Empty only when ICU refuses.
    std::optional<Date> date(const DateComponents& components) const;
    std::optional<Date> date(int year, int month, int day, int hour = 0, int minute = 0,
                             int second = 0) const;

    // Month steps keep the day where it exists and otherwise take the month's last day
    // (31 January + 1 month = 28 or 29 February); both keep the wall-clock time.
    Date addingMonths(Date date, int months) const;
    Date addingDays(Date date, int days) const;
    Date startOfDay(Date date) const;

    int daysInMonth(int year, int month) const;
    // Weekday (1 Sunday ... 7 Saturday) of the month's first day.
    int firstWeekdayOfMonth(int year, int month) const;

    static bool isLeapYear(int year);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Date-time texts of XMPP (XEP-0082): "CCYY-MM-DDThh:mm:ss[.sss...](Z|+hh:mm|-hh:mm)", in
// milliseconds since 1970 (extra fraction digits are truncated). Empty on anything else.
std::optional<std::int64_t> parseXmppDateTime(std::string_view text);
// The UTC form, with ".sss" only when the milliseconds are not zero.
std::string formatXmppDateTime(Date date);

}  // namespace platform
