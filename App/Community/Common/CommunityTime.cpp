/*
 * Makes the time texts in two ways: `relativeTime` parses the string and words its distance from
 * `now`, while `shortTime` cuts characters out without checking that they form a date.
 */
#include "App/Community/Common/CommunityTime.h"

#include <cmath>
#include <cstdint>

#include "Platform/Core/Text.h"

namespace community {

namespace {
constexpr std::size_t kTimeLength = 19;  // "yyyy-MM-dd HH:mm:ss"
}

std::string relativeTime(std::string_view thistime, platform::Date now) {
    // Drops a trailing fraction such as ".123", which the pattern has no place for.
    const std::string text = platform::utf16Prefix(thistime, kTimeLength);
    const auto then = platform::parseDate(text, "yyyy-MM-dd HH:mm:ss");
    if (!then) return std::string(thistime);
    const double seconds = now.secondsSince1970() - then->secondsSince1970();
    const auto whole = [](double value) { return std::to_string(std::int64_t(std::floor(value))); };
    if (seconds < 60) return "刚刚";
    if (seconds < 3600) return whole(seconds / 60) + "分钟前";
    if (seconds < 86400) return whole(seconds / 3600) + "小时前";
    // 216000 seconds are 2.5 days and give "2天前".
    return whole(seconds / 86400) + "天前";
}

std::string shortTime(std::string_view thistime) { return platform::utf16Substring(thistime, 5, 11); }

}  // namespace community
