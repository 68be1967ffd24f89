/*
 * Converts between instants, texts and calendar fields. DateFormatter and Calendar wrap ICU
 * objects that change while in use, so each guards its own with a mutex. Both resolve their zone
 * on construction, so later changes to the process-wide defaults reach only objects built
 * afterwards. The XMPP functions at the end use neither ICU nor the defaults: they work in UTC
 * with integer arithmetic. Instants are whole milliseconds since 1970 throughout.
 */
#include "Platform/Core/Dates.h"

#include "Platform/Core/Clock.h"
#include "Platform/Core/IcuText.h"

#include <fmt/format.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace platform {
namespace {

using icu_text::fromIcu;
using icu_text::toIcu;

// Process-wide fallbacks, read and written under the mutex. An empty timeZoneId means the host's
// zone is used.
struct Defaults {
    std::mutex mutex;
    std::string timeZoneId;
    std::string localeId = "zh_CN";
};

Defaults& defaults() {
    // Built on first use, which C++ makes thread-safe, so the defaults also work when called
    // during static initialisation elsewhere.
    static Defaults instance;
    return instance;
}

// Picks the first that is set: the given ID, the process default, then the host's zone. It does
// not check that ICU knows the ID; makeZone() does.
std::string resolvedZoneId(std::string_view id) {
    if (!id.empty()) return std::string(id);
    std::string fallback = defaultTimeZoneId();
    if (!fallback.empty()) return fallback;
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::createDefault());
    icu::UnicodeString hostId;
    host->getID(hostId);
    return fromIcu(hostId);
}

std::string resolvedLocaleId(std::string_view id) {
    return id.empty() ? defaultLocaleId() : std::string(id);
}

// The zone of `id`, or null when ICU does not know it.
std::unique_ptr<icu::TimeZone> knownZone(std::string_view id) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(toIcu(id)));
    // For an ID it does not know, ICU returns a special unknown zone instead of null. Without this
    // comparison a mistyped ID would silently behave like GMT.
    if (!zone || *zone == icu::TimeZone::getUnknown()) return nullptr;
    return zone;
}

// The throwing form of knownZone(). Through makeCalendar() it makes the constructors of
// DateFormatter and Calendar throw std::invalid_argument for an unknown zone.
std::unique_ptr<icu::TimeZone> makeZone(const std::string& id) {
    auto zone = knownZone(id);
    if (!zone) throw std::invalid_argument("unknown time zone: " + id);
    return zone;
}

std::unique_ptr<icu::GregorianCalendar> makeCalendar(const std::string& zoneId,
                                                     const std::string& localeId) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone, hence the release().
    auto calendar = std::make_unique<icu::GregorianCalendar>(makeZone(zoneId).release(),
                                                             icu::Locale(localeId.c_str()), status);
    if (U_FAILURE(status)) throw std::runtime_error("calendar unavailable");
    return calendar;
}

// ICU's UDate is a double counting milliseconds since 1970, so no scaling is needed.
UDate toUDate(Date date) {
    return static_cast<UDate>(date.millisecondsSince1970());
}
Date fromUDate(UDate value) {
    // floor() goes to the earlier millisecond on both sides of 1970: -0.5 becomes -1, where a
    // plain cast would give 0.
    return Date::fromMillisecondsSince1970(static_cast<std::int64_t>(std::floor(value)));
}

}  // namespace

// ---- Date ----

Date Date::fromSecondsSince1970(double seconds) {
    // Rounds to the nearest millisecond instead of cutting: 0.0006 s becomes 1 ms.
    return Date(static_cast<std::int64_t>(std::llround(seconds * 1000.0)));
}

Date Date::now() {
    // Reads the shared clock, so an installed VirtualClock controls this value too.
    return Date(Clock::shared().millisecondsSince1970());
}

Date Date::addingSeconds(double seconds) const {
    // Only the offset goes through floating point; the stored count stays an exact integer.
    return Date(milliseconds_ + static_cast<std::int64_t>(std::llround(seconds * 1000.0)));
}

// ---- defaults ----

std::string defaultTimeZoneId() {
    // The getters return a copy made while the lock is held, so a later set cannot change a string
    // the caller is reading.
    std::lock_guard lock(defaults().mutex);
    return defaults().timeZoneId;
}

void setDefaultTimeZoneId(std::string id) {
    std::lock_guard lock(defaults().mutex);
    defaults().timeZoneId = std::move(id);
}

std::string defaultLocaleId() {
    std::lock_guard lock(defaults().mutex);
    return defaults().localeId;
}

void setDefaultLocaleId(std::string id) {
    std::lock_guard lock(defaults().mutex);
    defaults().localeId = std::move(id);
}

bool isKnownTimeZone(std::string_view id) {
    // The empty ID is rejected here, although elsewhere it stands for the default zone.
    return !id.empty() && knownZone(id) != nullptr;
}

// The old values are read in the initialiser list, before the body overwrites them. Nested scopes
// must end in reverse order, or an inner one would bring back values the outer one had already
// replaced.
ScopedDateDefaults::ScopedDateDefaults(std::string timeZoneId, std::string localeId)
    : previousZone_(defaultTimeZoneId()), previousLocale_(defaultLocaleId()) {
    setDefaultTimeZoneId(std::move(timeZoneId));
    setDefaultLocaleId(std::move(localeId));
}

ScopedDateDefaults::~ScopedDateDefaults() {
    setDefaultTimeZoneId(previousZone_);
    setDefaultLocaleId(previousLocale_);
}

// ---- DateFormatter ----

struct DateFormatter::Impl {
    std::string pattern;
    std::string zoneId;
    mutable std::mutex mutex;  // ICU formatters keep parse state
    // Null when ICU rejected the pattern. It is set up in the constructor, and users must test it
    // first.
    std::unique_ptr<icu::SimpleDateFormat> format;
};

DateFormatter::DateFormatter(std::string_view pattern, std::string_view timeZoneId,
                             std::string_view localeId)
    : impl_(std::make_unique<Impl>()) {
    impl_->pattern = std::string(pattern);
    impl_->zoneId = resolvedZoneId(timeZoneId);
    const std::string locale = resolvedLocaleId(localeId);
    UErrorCode status = U_ZERO_ERROR;
    impl_->format = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern),
                                                            icu::Locale(locale.c_str()), status);
    // Runs before the status check, so an unknown zone throws even if the pattern is bad as well.
    // It is a Gregorian calendar whatever the locale prefers, so years are not counted in another
    // era system.
    auto calendar = makeCalendar(impl_->zoneId, locale);
    if (U_FAILURE(status)) {
        // Patterns come from string tables too: a bad one formats as "" and parses nothing.
        impl_->format.reset();
        return;
    }
    // Hands the calendar, and with it the time zone, to the formatter, which then owns it.
    impl_->format->adoptCalendar(calendar.release());
    // Must follow adoptCalendar(), because leniency is also stored in the calendar. When strict,
    // 30 February is rejected instead of being read as a day in March.
    impl_->format->setLenient(false);
}

// These are defined here because Impl is complete only in this file. A moved-from formatter has no
// Impl, so it may only be destroyed or assigned to.
DateFormatter::~DateFormatter() = default;
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;

bool DateFormatter::isValid() const { return impl_->format != nullptr; }

std::string DateFormatter::string(Date date) const {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->format) return {};
    icu::UnicodeString out;
    impl_->format->format(toUDate(date), out);
    return fromIcu(out);
}

std::optional<Date> DateFormatter::date(std::string_view text) const {
    const icu::UnicodeString input = toIcu(text);
    std::lock_guard lock(impl_->mutex);
    if (!impl_->format) return std::nullopt;
    icu::ParsePosition position(0);
    const UDate value = impl_->format->parse(input, position);
    // ICU stops quietly at the first character the pattern does not cover, so the position must
    // also have reached the end. With "yyyy-MM-dd", "2024-01-01x" stops at 10 of 11 characters and
    // is refused.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length() || input.isEmpty()) {
        return std::nullopt;
    }
    return fromUDate(value);
}

const std::string& DateFormatter::pattern() const {
    return impl_->pattern;
}
const std::string& DateFormatter::timeZoneId() const {
    return impl_->zoneId;
}

// Asks ICU for the locale's own order and separators for the wanted fields: "MMMd" gives "MMM d"
// in English. If ICU fails, the skeleton itself is returned and serves as a pattern.
std::string DateFormatter::patternFromTemplate(std::string_view skeleton,
                                               std::string_view localeId) {
    const std::string locale = resolvedLocaleId(localeId);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale(locale.c_str()), status));
    if (U_FAILURE(status)) return std::string(skeleton);
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
    if (U_FAILURE(status)) return std::string(skeleton);
    return fromIcu(pattern);
}

// ---- Calendar ----

struct Calendar::Impl {
    mutable std::mutex mutex;  // ICU calendars are stateful
    std::unique_ptr<icu::GregorianCalendar> calendar;

    // Sets the calendar to `date`; the caller holds the mutex.
    void at(Date date) const {
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(toUDate(date), status);
    }
    // The caller must hold the mutex here and in time(): neither locks, and ICU may recompute
    // fields during a read. A failed read gives 0.
    int get(UCalendarDateFields field) const {
        UErrorCode status = U_ZERO_ERROR;
        const int value = calendar->get(field, status);
        return U_FAILURE(status) ? 0 : value;
    }
    Date time() const {
        UErrorCode status = U_ZERO_ERROR;
        const UDate value = calendar->getTime(status);
        return fromUDate(value);
    }
};

Calendar::Calendar(std::string_view timeZoneId) : impl_(std::make_unique<Impl>()) {
    // The locale is fixed, so the default locale has no influence on calendar arithmetic.
    impl_->calendar = makeCalendar(resolvedZoneId(timeZoneId), "en_US_POSIX");
    // Lenient, so that date() carries out-of-range fields over instead of failing.
    impl_->calendar->setLenient(true);
}

Calendar::~Calendar() = default;
Calendar::Calendar(Calendar&&) noexcept = default;
Calendar& Calendar::operator=(Calendar&&) noexcept = default;

DateComponents Calendar::components(Date date) const {
    std::lock_guard lock(impl_->mutex);
    impl_->at(date);
    DateComponents parts;
    // The extended year runs on through zero and below, so no separate era field is needed.
    parts.year = impl_->get(UCAL_EXTENDED_YEAR);
    // ICU counts months from 0, DateComponents from 1. The setters below subtract the 1 again.
    parts.month = impl_->get(UCAL_MONTH) + 1;
    parts.day = impl_->get(UCAL_DATE);
    parts.hour = impl_->get(UCAL_HOUR_OF_DAY);
    parts.minute = impl_->get(UCAL_MINUTE);
    parts.second = impl_->get(UCAL_SECOND);
    parts.millisecond = impl_->get(UCAL_MILLISECOND);
    // ICU numbers weekdays from 1 for Sunday to 7 for Saturday.
    parts.weekday = impl_->get(UCAL_DAY_OF_WEEK);
    return parts;
}

int Calendar::weekday(Date date) const {
    return components(date).weekday;
}

std::optional<Date> Calendar::date(const DateComponents& parts) const {
    std::lock_guard lock(impl_->mutex);
    auto& calendar = *impl_->calendar;
    // Drops what the last call left behind; otherwise old fields could take part in the new date.
    calendar.clear();
    calendar.set(UCAL_EXTENDED_YEAR, parts.year);
    calendar.set(UCAL_MONTH, parts.month - 1);
    // Out-of-range values roll over: 31 February 2023 becomes 3 March, and month 13 becomes
    // January of the next year. parts.weekday is not used.
    calendar.set(UCAL_DATE, parts.day);
    calendar.set(UCAL_HOUR_OF_DAY, parts.hour);
    calendar.set(UCAL_MINUTE, parts.minute);
    calendar.set(UCAL_SECOND, parts.second);
    calendar.set(UCAL_MILLISECOND, parts.millisecond);
    UErrorCode status = U_ZERO_ERROR;
    const UDate value = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(value);
}

std::optional<Date> Calendar::date(int year, int month, int day, int hour, int minute,
                                   int second) const {
    DateComponents parts;
    parts.year = year;
    parts.month = month;
    parts.day = day;
    parts.hour = hour;
    parts.minute = minute;
    parts.second = second;
    return date(parts);
}

Date Calendar::addingMonths(Date date, int months) const {
    std::lock_guard lock(impl_->mutex);
    impl_->at(date);
    UErrorCode status = U_ZERO_ERROR;
    // ICU keeps the local time of day and pins the day to the length of the target month: 31
    // January plus one month is the last day of February.
    impl_->calendar->add(UCAL_MONTH, months, status);
    return impl_->time();
}

Date Calendar::addingDays(Date date, int days) const {
    std::lock_guard lock(impl_->mutex);
    impl_->at(date);
    UErrorCode status = U_ZERO_ERROR;
    // Adds calendar days, not blocks of 24 hours, so the local time stays the same across a
    // daylight saving change.
    impl_->calendar->add(UCAL_DATE, days, status);
    return impl_->time();
}

Date Calendar::startOfDay(Date date) const {
    // components() and date() each take the mutex, which is not recursive, so this method must not
    // hold it around them.
    const DateComponents parts = components(date);
    return this->date(parts.year, parts.month, parts.day).value_or(date);
}

int Calendar::daysInMonth(int year, int month) const {
    std::lock_guard lock(impl_->mutex);
    auto& calendar = *impl_->calendar;
    calendar.clear();
    calendar.set(UCAL_EXTENDED_YEAR, year);
    calendar.set(UCAL_MONTH, month - 1);
    // Day 1 exists in each month, so the lenient calendar cannot slide into the next one before
    // the maximum is read. February 2024 gives 29.
    calendar.set(UCAL_DATE, 1);
    UErrorCode status = U_ZERO_ERROR;
    const int days = calendar.getActualMaximum(UCAL_DATE, status);
    return U_FAILURE(status) ? 0 : days;
}

int Calendar::firstWeekdayOfMonth(int year, int month) const {
    const auto first = date(year, month, 1);
    // 0 lies outside the weekday range 1 to 7 and marks a month that could not be computed.
    return first ? weekday(*first) : 0;
}

bool Calendar::isLeapYear(int year) {
    // 2024 and 2000 are leap years, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// ---- XEP-0082 ----

namespace {

// Days from 1970-01-01 to the given proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // January and February count towards the year before, so years start in March and a leap day
    // falls at the very end.
    year -= month <= 2;
    // Rounds down for negative years too: year -1 gives era -1, which keeps yearOfEra within 0 to
    // 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // Gives the day counted from 1 March as 0, without a month table: 1 January is (153 * 10 + 2)
    // / 5 = 306.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 is the count at 1970-01-01. That date has
    // era 4 and dayOfEra 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// A read position over the text. It moves only when a read succeeds and never passes the end, so
// the subtraction in digits() cannot wrap around. After a failed digits() the value may be half
// filled and must not be used.
struct Cursor {
    std::string_view text;
    std::size_t at = 0;

    bool digits(std::size_t count, int& value) {
        if (text.size() - at < count) return false;
        value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text[at + i];
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        at += count;
        return true;
    }
    bool literal(char c) {
        if (at >= text.size() || text[at] != c) return false;
        ++at;
        return true;
    }
};

// The month must be 1 to 12, since it indexes the table; parseXmppDateTime() tests that before it
// calls this.
int daysIn(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && Calendar::isLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

// Reads the fixed part from left to right, then an optional fraction, then a required zone. Wrong
// shape, out-of-range fields or leftover text give an empty result.
std::optional<std::int64_t> parseXmppDateTime(std::string_view text) {
    Cursor in{text};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!(in.digits(4, year) && in.literal('-') && in.digits(2, month) && in.literal('-') &&
          in.digits(2, day) && in.literal('T') && in.digits(2, hour) && in.literal(':') &&
          in.digits(2, minute) && in.literal(':') && in.digits(2, second))) {
        return std::nullopt;
    }
    // The order matters: the month is checked before daysIn() uses it. A second of 60 is refused,
    // so leap seconds are not accepted.
    if (month < 1 || month > 12 || day < 1 || day > daysIn(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        return std::nullopt;
    }
    int milliseconds = 0;
    if (in.literal('.')) {
        int digitsRead = 0;
        while (in.at < text.size() && text[in.at] >= '0' && text[in.at] <= '9') {
            // Digits after the third are read but dropped without rounding: ".1239" gives 123.
            if (digitsRead < 3) milliseconds = milliseconds * 10 + (text[in.at] - '0');
            ++digitsRead;
            ++in.at;
        }
        if (digitsRead == 0) return std::nullopt;
        // Short fractions are scaled up: ".5" becomes 500 and ".05" becomes 50.
        for (int i = digitsRead; i < 3; ++i) milliseconds *= 10;
    }
    int offsetMinutes = 0;
    if (!in.literal('Z')) {
        int sign = 0;
        if (in.literal('+'))
            sign = 1;
        else if (in.literal('-'))
            sign = -1;
        else
            return std::nullopt;
        int offsetHours = 0, offsetMinutePart = 0;
        if (!(in.digits(2, offsetHours) && in.literal(':') && in.digits(2, offsetMinutePart)) ||
            offsetHours > 23 || offsetMinutePart > 59) {
            return std::nullopt;
        }
        // Signed minutes ahead of UTC: "+08:00" is 480 and "-03:30" is -210.
        offsetMinutes = sign * (offsetHours * 60 + offsetMinutePart);
    }
    if (in.at != text.size()) return std::nullopt;
    const std::int64_t days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // The offset is subtracted to get UTC, so 08:00 at +08:00 is 00:00Z. This may cross into the
    // previous or next day, which the plain seconds count takes in its stride.
    const std::int64_t seconds =
        days * 86400 + hour * 3600 + minute * 60 + second - offsetMinutes * 60;
    return seconds * 1000 + milliseconds;
}

std::string formatXmppDateTime(Date date) {
    const std::int64_t ms = date.millisecondsSince1970();
    // Rounds down before 1970 as well, so dayMs stays within one day: -1 ms gives day -1 and dayMs
    // 86399999, printed as 1969-12-31T23:59:59.999Z.
    std::int64_t days = ms >= 0 ? ms / 86'400'000 : -((-ms + 86'399'999) / 86'400'000);
    const std::int64_t dayMs = ms - days * 86'400'000;
    // Civil date from days since 1970 (inverse of daysFromCivil).
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days gathered so far, so that dividing by 365 gives the right year even
    // on the last day of a leap year.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months counted from March as 0, so 9 is December, and 10 and 11 are the January and February
    // moved to the next year below.
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    const auto hour = dayMs / 3'600'000;
    const auto minute = dayMs / 60'000 % 60;
    const auto second = dayMs / 1000 % 60;
    const auto millisecond = dayMs % 1000;
    std::string text =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, month, day, hour, minute, second);
    // The fraction is written only when it is not zero, padded to three digits: 5 ms gives ".005".
    // parseXmppDateTime() reads both forms.
    if (millisecond != 0) text += fmt::format(".{:03}", millisecond);
    text += 'Z';
    return text;
}

}  // namespace platform
