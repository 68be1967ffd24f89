#pragma once
// The attendance month calendar: a framed grid of six rows of seven day cells, Sunday first,
// for the current month (offset 1), the month before (2) or the one before that (3). Every day
// of the shown month carries a mark image whose tag is its day number; the attendance screens
// switch the arrival days to the arrived mark afterwards. Dates are read in the app's calendar
// and time zone.

#include <array>
#include <memory>
#include <string>

#include "Platform/Core/Dates.h"
#include "Platform/Graphics/Geometry.h"

namespace platform {
class View;
}

inline constexpr const char* kMarkWeekend = "lr_foot_week";
inline constexpr const char* kMarkNotArrived = "lr_foot_weidao";
inline constexpr const char* kMarkArrived = "lr_foot_yidao";

// What the calendar shows for one (today, offset): pure, so it can be checked by numbers.
struct MonthLayout {
    struct Cell {
        std::string title;  // the day number shown, empty for a trailing cell
        int day = 0;        // the day of the shown month, 0 for a leading or trailing cell
        std::string mark;   // the mark image of a day; empty for none
    };
    std::string title;  // "y-m"
    int year = 0, month = 0;
    int length = 0;         // days of the shown month
    int previousLength = 0; // days of the month before it
    int firstWeekday = 0;   // of the 1st: 0 Sunday ... 6 Saturday
    std::array<Cell, 42> cells;
};

class riliView {
public:
    // `today` in the app's calendar; `offset` 1 to 3.
    static MonthLayout layout(const platform::DateComponents& today, int offset);
    // The filled container in `frame` for the current day of the app's clock.
    static std::shared_ptr<platform::View> initWithFrameRect(const platform::Rect& frame, int offset);

    static int isleapyear(int year);
    static std::string weekdayStringFromDate(platform::Date date);
};
