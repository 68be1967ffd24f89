/*
 * Tests the picker and date wheels in two ways: bare objects called directly, and pickers on a
 * screen that a driver drags, taps and spins. One fake serves as data source and delegate and
 * records the rows reported to it, while the date tests count valueChanged actions; that tells a
 * user's spin, which reports, from a change by code, which doesn't. A released wheel settles over
 * time on the shared clock, so after a drag by hand a test waits past settleDuration before it
 * reads the chosen row.
 */
#include "Platform/UI/Picker.h"

#include <gtest/gtest.h>

#include "Platform/Core/Dates.h"
#include "Platform/UI/Screenshot.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/ViewController.h"

namespace platform {
namespace {

using Picks = std::vector<std::pair<std::size_t, std::size_t>>;  // row, component

// Two wheels: three years and twelve months.
class Wheel : public PickerViewDataSource, public PickerViewDelegate {
public:
    // Keeps every report in order, so comparing the whole list also catches a repeated or unwanted
    // one.
    Picks picked;
    std::size_t numberOfComponents(PickerView&) override { return 2; }
    std::size_t numberOfRowsInComponent(PickerView&, std::size_t c) override { return c == 0 ? 3 : 12; }
    std::string titleForRow(PickerView&, std::size_t row, std::size_t c) override {
        return (c == 0 ? "Y" : "M") + std::to_string(row + 1);
    }
    void didSelectRow(PickerView&, std::size_t row, std::size_t c) override { picked.push_back({row, c}); }
};

TEST(PickerTest, WheelsClampAndReportOnlyUserSpins) {
    // The picker holds its data source and delegate weakly, so this pointer has to live as long as
    // the checks.
    auto wheel = std::make_shared<Wheel>();
    PickerView picker;
    picker.dataSource = wheel;
    picker.delegate = wheel;
    // Row 7 of a three-row wheel is clamped to the last, row 2.
    picker.selectRow(7, 0);
    EXPECT_EQ(picker.selectedRowInComponent(0), 2);
    EXPECT_TRUE(wheel->picked.empty());
    // Nothing advances a clock here, so spinTo has to select and report before it returns.
    picker.spinTo(4, 1);
    EXPECT_EQ(wheel->picked, (Picks{{4, 1}}));
    EXPECT_EQ(picker.displayText(), "Y3 M5");

    DatePicker dates;
    dates.setMinimumDate(100);
    dates.setMaximumDate(200);
    int changes = 0;
    dates.addAction(ControlEvent::valueChanged, [&](Control&) { ++changes; });
    // 50 is raised to the minimum of 100 without an action; the spin to 500 below is cut to 200
    // and does send one.
    dates.setDate(50);
    EXPECT_EQ(dates.date(), 100);
    EXPECT_EQ(changes, 0);
    dates.spinTo(500);
    EXPECT_EQ(dates.date(), 200);
    EXPECT_EQ(changes, 1);
}

// A screen holding one picker at the top of the window.
class PickerScreen : public ::testing::Test {
protected:
    void SetUp() override {
        screen = std::make_shared<ViewController>();
        env.show(screen);
        screen->view()->setBackgroundColor(Color::white());
    }
    template <class P>
    std::shared_ptr<P> place(std::shared_ptr<P> picker) {
        // A height of 216 puts the band's centre at 108 in the picker; the top at 100 is the
        // offset the screenshot checks add.
        picker->setFrame({0, 100, 320, 216});
        screen->view()->addSubview(picker);
        env.driver().settle();
        return picker;
    }
    UIDriver& driver() { return env.driver(); }

    // Members are destroyed in reverse order, so the screen is let go before the environment it
    // was shown in.
    ScopedUITestEnvironment env;
    std::shared_ptr<ViewController> screen;
};

class PickerSpinTest : public PickerScreen {
protected:
    void SetUp() override {
        PickerScreen::SetUp();
        wheel = std::make_shared<Wheel>();
        picker = std::make_shared<PickerView>();
        picker->dataSource = wheel;
        picker->delegate = wheel;
        place(picker);
    }
    // A finger on the month wheel from its centre by `dy` points, over `seconds`.
    void dragMonths(double dy, double seconds) {
        // Two wheels share 320 points, so 240 is the middle of the right one. The null view asks
        // for window coordinates, the ones touches use. A negative dy pulls later rows into the
        // band.
        Point centre = picker->convertPointTo({240, 108}, nullptr);
        driver().drag(centre, {centre.x, centre.y + dy}, seconds, 12);
    }
    std::shared_ptr<Wheel> wheel;
    std::shared_ptr<PickerView> picker;
};

// The chosen row sits in the band, drawn dark; rows beside it fade; an empty picker draws only
// the band.
TEST_F(PickerSpinTest, DrawsTheChosenRowCentredAndTheOthersFading) {
    picker->selectRow(5, 1);
    Image shot = snapshot(*screen->view(), 1);
    // Counts the month wheel's opaque pixels whose red is below maxLevel. The top is given in the
    // picker's coordinates, and at scale 1 a pixel is a point.
    auto ink = [&](double top, double height, double maxLevel) {
        int count = 0;
        for (int y = int(top) + 100; y < int(top + height) + 100; ++y)
            for (int x = 160; x < 320; ++x) {
                Color c = shot.pixelAt(x, y);
                if (c.a > 0.5 && c.r < maxLevel) ++count;
            }
        return count;
    };
    // Rows are 32 points high, so the centred one spans 92 to 124. Samples of 28 points leave 2 at
    // either side, which keeps the band's edges out: the row above is read from 62 to 90.
    double band = 108 - 16;
    EXPECT_GT(ink(band + 2, 28, 0.3), 40) << "the chosen month in black in the band";
    EXPECT_EQ(ink(band - 30, 28, 0.3), 0) << "the row above is not black";
    EXPECT_GT(ink(band - 30, 28, 0.85), 20) << "but it shows, lighter";
    EXPECT_GT(ink(band - 62, 28, 0.95), 0) << "two rows up still shows, fainter";
    EXPECT_GT(ink(band + 34, 28, 0.85), 20) << "the row below shows";
    // The band's hairline runs across the whole picker.
    EXPECT_LT(shot.pixelAt(2, int(band) + 100).r, 0.95);

    picker->dataSource.reset();
    shot = snapshot(*screen->view(), 1);
    EXPECT_LT(shot.pixelAt(2, int(band) + 100).r, 0.95);
    EXPECT_EQ(ink(band + 2, 28, 0.3), 0);
}

TEST_F(PickerSpinTest, ADragSettlesOnARowAndTellsTheDelegateOnce) {
    ASSERT_TRUE(driver().spin(picker, 1, 3));
    EXPECT_EQ(picker->selectedRowInComponent(1), 3);
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    EXPECT_EQ(wheel->picked, (Picks{{3, 1}}));

    // Let go between rows: the wheel runs on to the nearest one, and only then tells.
    wheel->picked.clear();
    // From row 3, 51.2 points up at 32 a row leads to 4.6, which settles on 5.
    dragMonths(-32 * 1.6, 0.6);
    EXPECT_TRUE(picker->isSpinning());
    EXPECT_TRUE(wheel->picked.empty());
    driver().wait(PickerView::settleDuration + 0.05);
    EXPECT_FALSE(picker->isSpinning());
    EXPECT_EQ(picker->selectedRowInComponent(1), 5);
    EXPECT_EQ(wheel->picked, (Picks{{5, 1}}));

    // Back less than half a row: the same row, no news.
    wheel->picked.clear();
    // 10 points down is about 0.31 of a row: 5 becomes 4.69 and goes back to 5.
    dragMonths(10, 0.4);
    driver().wait(PickerView::settleDuration + 0.05);
    EXPECT_EQ(picker->selectedRowInComponent(1), 5);
    EXPECT_TRUE(wheel->picked.empty());
}

TEST_F(PickerSpinTest, FlicksCarryOnTapsSpinTheTappedRowAndEndsHold) {
    dragMonths(-64, 0.05);  // two rows in a twentieth of a second
    driver().wait(PickerView::settleDuration + 0.05);
    // The drag alone ends at row 2, so a later row can only come from the speed at release.
    EXPECT_GT(picker->selectedRowInComponent(1), 2);

    picker->selectRow(4, 1);
    driver().tapAt(picker->convertPointTo({240, 108 + 32}, nullptr));
    driver().wait(PickerView::settleDuration + 0.05);
    EXPECT_EQ(picker->selectedRowInComponent(1), 5) << "the row below the band came up";

    ASSERT_TRUE(driver().spin(picker, 1, 30));
    EXPECT_EQ(picker->selectedRowInComponent(1), 11);
    ASSERT_TRUE(driver().spin(picker, 0, -5));
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    EXPECT_FALSE(driver().spin(picker, 2, 1)) << "no third wheel";
}

TEST_F(PickerSpinTest, CodeStopsAWheelInMotion) {
    dragMonths(-32 * 2, 0.4);
    ASSERT_TRUE(picker->isSpinning());
    // The drag left the wheel settling near row 2. The wait below runs past that settle's end, to
    // show that it neither overwrites row 9 nor reports a row.
    picker->selectRow(9, 1);
    EXPECT_FALSE(picker->isSpinning());
    driver().wait(PickerView::settleDuration + 0.05);
    EXPECT_EQ(picker->selectedRowInComponent(1), 9);
    EXPECT_TRUE(wheel->picked.empty());
}

class DatePickerTest : public PickerScreen {
protected:
    // Sets the default zone that both at() and shown() rely on. Declared before dates, it also
    // outlives the picker.
    ScopedDateDefaults zone{"Asia/Shanghai"};
    std::shared_ptr<DatePicker> dates;
    int changes = 0;
    void SetUp() override {
        PickerScreen::SetUp();
        dates = std::make_shared<DatePicker>();
        dates->setMode(DatePicker::Mode::date);
        dates->setDate(at(2024, 1, 31));
        dates->addAction(ControlEvent::valueChanged, [this](Control&) { ++changes; });
        place(dates);
    }
    static double at(int year, int month, int day) { return Calendar().date(year, month, day, 9, 30)->secondsSince1970(); }
    std::string shown() const { return formatDate(Date::fromSecondsSince1970(dates->date()), "yyyy-MM-dd HH:mm"); }
};

TEST_F(DatePickerTest, WheelsOfYearMonthAndDayFollowTheCalendar) {
    EXPECT_EQ(dates->wheels(), (std::vector<DatePicker::Wheel>{DatePicker::Wheel::year, DatePicker::Wheel::month, DatePicker::Wheel::day}));
    EXPECT_EQ(dates->pickerView()->displayText(), "2024年 1月 31日");

    // January 31st a month on is the last of a leap February; the day wheel has 29 rows.
    ASSERT_TRUE(driver().spin(dates, 1, 1));
    EXPECT_EQ(shown(), "2024-02-29 09:30");
    EXPECT_EQ(dates->pickerView()->numberOfRowsInComponent(2), 29u);
    EXPECT_EQ(changes, 1);
    // The spin starts from the clamped 29th, not the earlier 31st; 2023 has no leap day, so the
    // date falls to the 28th.
    ASSERT_TRUE(driver().spin(dates, 0, -1));
    EXPECT_EQ(shown(), "2023-02-28 09:30");
    ASSERT_TRUE(driver().spin(dates, 2, -27));
    EXPECT_EQ(shown(), "2023-02-01 09:30");
    EXPECT_EQ(changes, 3);

    dates->setMode(DatePicker::Mode::time);
    EXPECT_EQ(dates->pickerView()->displayText(), "09 30");
    // In time mode wheel 1 holds the minutes, so five rows on turn 30 into 35 and leave the day
    // alone.
    ASSERT_TRUE(driver().spin(dates, 1, 5));
    EXPECT_EQ(shown(), "2023-02-01 09:35");
}

TEST_F(DatePickerTest, ASpinPastALimitSpringsBackToIt) {
    dates->setMaximumDate(at(2024, 3, 15));
    dates->setMinimumDate(at(2020, 6, 1));
    // The wheels still show the date, now counted from the minimum's year.
    EXPECT_EQ(dates->pickerView()->displayText(), "2024年 1月 31日");
    EXPECT_EQ(changes, 0);
    ASSERT_TRUE(driver().spin(dates, 1, 4));  // May: past the limit
    EXPECT_EQ(shown(), "2024-03-15 09:30");
    EXPECT_EQ(dates->pickerView()->displayText(), "2024年 3月 15日");
    // The year wheel runs from the minimum's year to the maximum's.
    EXPECT_EQ(dates->pickerView()->numberOfRowsInComponent(0), 5u);
    // Ten rows back stop at the first, 2020. March 15th of that year is before the minimum, so the
    // date moves up to June 1st, with one action for the whole spin.
    ASSERT_TRUE(driver().spin(dates, 0, -10));
    EXPECT_EQ(shown(), "2020-06-01 09:30");
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace platform
