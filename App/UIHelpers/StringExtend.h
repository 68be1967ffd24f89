#pragma once

#include <string_view>

#include "Platform/Core/Dates.h"

// The date the text's leading number of seconds after 1970-01-01 00:00 UTC (0 when the text
// starts with none). Read in double precision: a single-precision read would move today's
// time stamps by up to two minutes.
platform::Date date(std::string_view secondsSince1970);
