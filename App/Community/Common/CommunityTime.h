#pragma once
// The time texts of the community's posts and comments, from the backend's
// "yyyy-MM-dd HH:mm:ss" (device time zone).

#include <string>
#include <string_view>

#include "Platform/Core/Dates.h"

namespace community {

// How long ago, from the first 19 characters of `thistime`: "刚刚" under a minute (and for a
// time ahead of `now`, a clock skew), "%@分钟前" under an hour, "%@小时前" under a day, else
// "%@天前", each with the whole number. A text that is no such time is shown as it came.
std::string relativeTime(std::string_view thistime, platform::Date now = platform::Date::now());

// The month, day, hours and minutes ("06-12 10:23") of a post's `thistime`: its characters 5
// to 15. A shorter text gives what it has of them.
std::string shortTime(std::string_view thistime);

}  // namespace community
