/*
 * Builds the month calendar in two steps. The layout step turns a date and an offset into 42 cell
 * descriptions by arithmetic alone; the view step reads today's date, asks for that layout and
 * makes one button per cell. Both steps share the index rule row times 7 plus column, with Sunday
 * in column 0, so a change to the grid's shape has to be made in both.
 */
#include "App/School/Attendance/riliView.h"

#include "App/UIHelpers/CustomUI.h"
#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Controls.h"

using namespace platform;

namespace {

int monthLength(int year, int month) {
    switch (month) {
        case 4: case 6: case 9: case 11: return 30;
        case 2: return riliView::isleapyear(year) ? 29 : 28;
        default: return 31;
    }
}

}  // namespace

// Century years are leap years only when divisible by 400: 2000 and 2020 give 1, 1900 and 2021
// give 0.
int riliView::isleapyear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 1 : 0; }

std::string riliView::weekdayStringFromDate(Date date) {
    // Indexed by the weekday number with Sunday as 1 and Saturday as 7; the empty entry only fills
    // index 0.
    static const char* const names[] = {"", "Sunday", "周一", "周二", "周三", "周四", "周五", "周六"};
    return names[Calendar("Asia/Shanghai").weekday(date)];
}

MonthLayout riliView::layout(const DateComponents& today, int offset) {
    MonthLayout m;
    m.year = today.year;
    m.month = today.month;
    if (offset == 2 || offset == 3) {
        // Offset 2 goes back one month and offset 3 goes back two. January 2021 with offset 3
        // gives month -1, which the next line turns into November 2020.
        m.month -= offset - 1;
        if (m.month < 1) m.month += 12, --m.year;
    }
    if (offset >= 1 && offset <= 3) m.title = std::to_string(m.year) + "-" + std::to_string(m.month);
    m.length = monthLength(m.year, m.month);
    // The month before January is December with 31 days. Any other predecessor lies in the same
    // year, so m.year also decides the length of February correctly.
    m.previousLength = m.month == 1 ? 31 : monthLength(m.year, m.month - 1);
    m.firstWeekday = Calendar().firstWeekdayOfMonth(m.year, m.month) - 1;
    // At most 6 leading cells and 31 days are needed, 37 in all, so 42 cells hold any month.
    for (int i = 1; i <= 42; ++i) {
        auto& cell = m.cells[std::size_t(i - 1)];
        if (i <= m.firstWeekday) {
            // With firstWeekday 3 and a previous month of 31 days, cells 1 to 3 show 29, 30 and
            // 31, and cell 4 becomes day 1.
            cell.title = std::to_string(m.previousLength - m.firstWeekday + i);
        } else if (i <= m.firstWeekday + m.length) {
            cell.day = i - m.firstWeekday;
            cell.title = std::to_string(cell.day);
            const int column = (i - 1) % 7;
            // In the current month the days after today stay unmarked; today itself already gets a
            // mark.
            if (offset == 1 && cell.day > today.day) cell.mark.clear();
            else cell.mark = column == 0 || column == 6 ? kMarkWeekend : kMarkNotArrived;
        }
    }
    return m;
}

std::shared_ptr<View> riliView::initWithFrameRect(const Rect& frame, int offset) {
    const MonthLayout month = layout(Calendar().components(Date::now()), offset);
    auto container = std::make_shared<View>(frame);
    container->layer().borderWidth = 1;
    container->layer().borderColor = Color::lightGray();
    const double width = frame.size.width;

    auto title = std::make_shared<Label>(Rect{0, 0, width, 40});
    title->setTextAlignment(TextAlignment::center);
    title->setTextColor(Color::lightGray());
    title->setText(month.title);
    container->addSubview(title);
    auto head = std::make_shared<ImageView>(Image::named("lr_xxd_kqhead"));
    head->setFrame({3, 35, width - 6, 30});
    // The weekday names over the columns, Sunday first.
    const char* weekdays[] = {"日", "一", "二", "三", "四", "五", "六"};
    for (int c = 0; c < 7; ++c) {
        // The header starts at x 3 and the names at 2 inside it, which puts them at 5 + 43 * c,
        // the same x as the day buttons below.
        auto name = std::make_shared<Label>(Rect{2.0 + 43 * c, 0, 40, 30});
        name->setTextAlignment(TextAlignment::center);
        name->setFont(Font::systemFont(13));
        name->setTextColor(CustomUI::hexStringToColor(c == 0 || c == 6 ? "#ff8505" : "#2dc80e"));
        name->setText(weekdays[c]);
        head->addSubview(name);
    }
    container->addSubview(head);

    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 7; ++c) {
            const auto& cell = month.cells[std::size_t(r * 7 + c)];
            auto button = Button::withType(Button::Type::custom);
            // The positions are fixed and do not follow the frame: the last button ends at x 303
            // and y 265.
            button->setFrame({5.0 + 43 * c, 70.0 + 33 * r, 40, 30});
            button->titleLabel()->setFont(Font::systemFont(12));
            button->setTitleColor(CustomUI::hexStringToColor("#999999"));
            button->contentEdgeInsets = {12, 20, 0, 0};
            button->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
            button->layer().cornerRadius = 5;
            button->setClipsToBounds(true);
            button->setTitle(cell.title);
            if (cell.day > 0) {
                auto mark = std::make_shared<ImageView>(Rect{5, 0, 25, 30});
                mark->setTag(cell.day);
                // The image view is added even without a picture, so each day of the month can be
                // found by its tag and given a mark later.
                if (!cell.mark.empty()) mark->setImage(Image::named(cell.mark));
                button->addSubview(mark);
            }
            container->addSubview(button);
        }
    }
    return container;
}
