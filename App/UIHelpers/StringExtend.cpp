/*
 * Reads a text's leading number with strtod and makes a date of it.
 */
#include "App/UIHelpers/StringExtend.h"

#include <cmath>
#include <cstdlib>
#include <string>

platform::Date date(std::string_view secondsSince1970) {
    const std::string text(secondsSince1970);
    double seconds = std::strtod(text.c_str(), nullptr);
    // strtod also accepts "inf" and "nan" and answers an overflow with infinity; all of these
    // become 0.
    if (!std::isfinite(seconds)) seconds = 0;
    return platform::Date::fromSecondsSince1970(seconds);
}
