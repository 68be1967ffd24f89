/*
 * Checks the attendance feature from its calendar arithmetic up to whole screens. The first tests
 * call the month layout and the answer readers directly with fixed dates and rows. The screen
 * tests share a fixture that sets a virtual clock, then log in or set a role, show a screen, wait
 * for its requests to the simulated backend and compare the parameters sent with the views that
 * result. Faults are scripted before the request they should hit. Since the expected marks and
 * counts depend on the clock's date, moving it means working them out again.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "App/Backend/SchoolAnswers.h"
#include "App/School/AddressBook/SchoolRecordCells.h"
#include "App/School/AddressBook/TongxunluViewController.h"
#include "App/School/Attendance/KaoqinYuanxunViewController.h"
#include "App/School/Attendance/LaoshicheckAndNoticeViewController.h"
#include "App/School/Attendance/jiazhangkaoqinViewController.h"
#include "App/School/Attendance/meibanchuqinViewController.h"
#include "App/School/Attendance/riliView.h"
#include "App/UIHelpers/CustomUI.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

// The date is today's, and `offset` counts from 1 for the current month. `firstWeekday` runs from
// 0 for Sunday to 6 for Saturday, and is also the number of leading cells before day 1.
struct MonthCase {
    int year, month, day, offset;
    const char* title;
    int length, previousLength, firstWeekday;
};

TEST(MonthLayoutTest, ShownMonthLengthsAndFirstWeekdayByTodayAndOffset) {
    // Tracing the third row: from January 2015, offset 3 goes back two months to November 2014. It
    // has 30 days, October before it has 31, and the 1st is a Saturday, so six cells lead and the
    // days fill cells 6 to 35.
    const MonthCase cases[] = {
        {2015, 3, 9, 1, "2015-3", 31, 28, 0},    // the 1st on a Sunday: no leading cells
        {2015, 1, 20, 2, "2014-12", 31, 30, 1},  // January steps back into the previous year
        {2015, 1, 20, 3, "2014-11", 30, 31, 6},
        {2015, 2, 10, 3, "2014-12", 31, 30, 1},
        {2016, 3, 5, 2, "2016-2", 29, 31, 1},    // a leap February
        {2015, 3, 5, 2, "2015-2", 28, 31, 0},
        {2016, 3, 5, 1, "2016-3", 31, 29, 2},    // March after a leap February
        {2015, 8, 31, 1, "2015-8", 31, 31, 6},   // 31 days from a Saturday reach the sixth row
        {2015, 8, 31, 4, "", 31, 31, 6},         // an unknown offset keeps the month, untitled
    };
    for (const auto& c : cases) {
        // The trace names the row in a failure message, as the checks below are shared by all
        // rows.
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + " offset " + std::to_string(c.offset));
        const auto m = riliView::layout({.year = c.year, .month = c.month, .day = c.day}, c.offset);
        EXPECT_EQ(m.title, c.title);
        EXPECT_EQ(m.length, c.length);
        EXPECT_EQ(m.previousLength, c.previousLength);
        EXPECT_EQ(m.firstWeekday, c.firstWeekday);
        // Leading cells end with the previous month's last day; day 1 follows; trailing cells are empty.
        if (c.firstWeekday > 0) {
            // For December 2014 the single leading cell, index 0, must read "30", the last day of
            // November.
            EXPECT_EQ(m.cells[std::size_t(c.firstWeekday - 1)].title, std::to_string(c.previousLength));
        }
        EXPECT_EQ(m.cells[std::size_t(c.firstWeekday)].day, 1);
        EXPECT_EQ(m.cells[std::size_t(c.firstWeekday + c.length - 1)].day, c.length);
        // The grid is six weeks of seven cells. August 2015 uses 6 + 31 = 37 of them, so cells 37
        // to 41 must be blank.
        for (std::size_t i = std::size_t(c.firstWeekday + c.length); i < 42; ++i) EXPECT_EQ(m.cells[i].title, "");
    }
}

TEST(MonthLayoutTest, MarksWeekendsAndSchoolDaysUpToTodayOnly) {
    // Monday 9 March 2015: the 8th is a Sunday, the 14th a Saturday after today.
    const auto now = riliView::layout({.year = 2015, .month = 3, .day = 9}, 1);
    // Turns a day into its cell index: with `firstWeekday` 0, day 9 is cell 8.
    auto mark = [](const MonthLayout& m, int day) { return m.cells[std::size_t(m.firstWeekday + day - 1)].mark; };
    EXPECT_EQ(mark(now, 8), kMarkWeekend);
    // Today counts as a day to be marked. A weekday starts as not arrived, and arrival data
    // replaces that mark later.
    EXPECT_EQ(mark(now, 9), kMarkNotArrived);
    EXPECT_EQ(mark(now, 10), "");
    EXPECT_EQ(mark(now, 14), "");
    const auto before = riliView::layout({.year = 2015, .month = 3, .day = 9}, 2);  // February, every day marked
    // The whole of February lies before today, so no day may be left without a mark.
    for (int day = 1; day <= before.length; ++day) EXPECT_FALSE(mark(before, day).empty()) << day;
    EXPECT_EQ(mark(before, 7), kMarkWeekend);  // Saturday 7 February
}

TEST(MonthLayoutTest, LeapYearsAndWeekdayNames) {
    EXPECT_EQ(riliView::isleapyear(2016), 1);
    // 1900 divides by 100 but not by 400 and is no leap year; 2000 divides by 400 and is one.
    EXPECT_EQ(riliView::isleapyear(1900), 0);
    EXPECT_EQ(riliView::isleapyear(2000), 1);
    EXPECT_EQ(riliView::isleapyear(2015), 0);
    // 1 March 2015 00:00 in Shanghai was a Sunday; the 2nd a Monday.
    EXPECT_EQ(riliView::weekdayStringFromDate(Date::fromSecondsSince1970(1425139200 + 60)), "Sunday");
    // In UTC this instant is still Sunday, 16:00, so a Monday result shows that the weekday is
    // taken in Shanghai time.
    EXPECT_EQ(riliView::weekdayStringFromDate(Date::fromSecondsSince1970(1425225600)), "周一");
}

TEST(AttendanceAnswersTest, ArrivalDaysTotalsAndRate) {
    const std::pair<const char*, const char*> days[] = {
        {"2015-03-09 08:01:00", "9"}, {"2015-03-19", "19"}, {"2015-03-10 07:59", "10"},
        {"2015-03", ""}, {"2015/03/09", ""}, {"2015-03-xx", ""}, {"", ""}, {"2015-03-00", ""},
    };
    // The day loses its leading zero, and a time after the date is ignored. Text with other
    // separators, no day, a day that is not a number or day 00 gives an empty string.
    for (const auto& [atime, day] : days) EXPECT_EQ(answers::arrivalDay(atime), day) << atime;
    auto totals = [](const char* rows) { return answers::attendanceTotals(answers::classAttendance(*json::parse(rows))); };
    // 2 of 3 children is 66.67 per cent, which must come out as 66.
    EXPECT_EQ(totals(R"([{"co":3,"yidao":2,"weidao":1}])").rate, 66);  // truncated, not rounded
    // With no children in the sum the rate is 0, which avoids a division by zero.
    EXPECT_EQ(totals(R"([{"co":"0","yidao":"0"},{"co":0}])").rate, 0);
    // Numbers may come as JSON numbers or as strings, and "x" adds nothing. The sums are 20 + 10 =
    // 30 children and 18 + 9 = 27 arrived, so the rate is 27 × 100 ÷ 30 = 90.
    const auto sums = totals(R"([{"co":"20","yidao":18,"weidao":"2"},{"co":10,"yidao":"9","weidao":1},{"co":"x"}])");
    EXPECT_EQ(sums.children, 30);
    EXPECT_EQ(sums.arrived, 27);
    EXPECT_EQ(sums.missing, 3);
    EXPECT_EQ(sums.rate, 90);
    EXPECT_EQ(answers::attendanceTotals({}).rate, 0);
}

class AttendanceScreenTest : public apptest::AppScreenTest {
protected:
    // The clock is set in the constructor so that it already holds when a test body creates its
    // first screen, because the calendars mark days up to today.
    AttendanceScreenTest() {
        // Wednesday 16 December 2026, noon in the app's zone.
        env.clock().setWallTime(VirtualClock::WallTime(std::chrono::seconds(1797422400)));
    }
    // The calendar tags each day's image view with the day number. The result is null when there
    // is no such tag or the view is not an image view.
    std::shared_ptr<ImageView> mark(View& calendar, int day) {
        return std::dynamic_pointer_cast<ImageView>(calendar.viewWithTag(day));
    }
    // Images are compared by identity with the named one. A missing view also gives false, so
    // expecting false here would not prove that the day exists.
    bool marked(View& calendar, int day, const char* image) {
        auto view = mark(calendar, day);
        return view && view->image().identity() == Image::named(image).identity();
    }
};

TEST_F(AttendanceScreenTest, ChildCalendarMarksArrivalsAndStepsThroughThreeMonths) {
    logInAs("13800000002");
    auto child = std::make_shared<jiazhangkaoqinViewController>(services);
    child->baobeiname = "刘欣怡";
    child->baobeiid = "13900000002";
    showInNavigation(child);
    EXPECT_TRUE(hudUp(*child));
    waitForRequests("getAttendance");
    EXPECT_EQ(child->title(), "刘欣怡");
    EXPECT_EQ(sentParameter("getAttendance", 0, "hfb"), R"([{"user_id":"13900000002","type":"3","month":"now"}])");
    auto page = child->page();
    // From Tuesday 1 to Wednesday 16 December there are 4 + 5 + 3 = 12 weekdays; less two days
    // away, 10 remain.
    EXPECT_EQ(page->chuqintianshunum()->text(), "10天");  // twelve school days, away on the 3rd and 10th
    // Keeping this pointer holds the first calendar alive, so the later comparison with its
    // replacement cannot be fooled by a reused address.
    auto calendar = page->riliview();
    EXPECT_TRUE(marked(*calendar, 2, kMarkArrived));
    EXPECT_TRUE(marked(*calendar, 3, kMarkNotArrived));
    EXPECT_TRUE(marked(*calendar, 5, kMarkWeekend));
    // The 17th is tomorrow: its view exists but has no image yet. Day 32 has no view at all.
    EXPECT_TRUE(mark(*calendar, 17)->image().isEmpty());
    EXPECT_EQ(mark(*calendar, 32), nullptr);
    saveScreenshot("school-child-attendance.png");

    // Newer than now does nothing; older steps twice, then only newer works.
    driver().wait(0.5);  // the HUD has gone
    // The newer button is not disabled before the first step, so the tap gets through and the
    // early return in `xuanzeyuefen` is what keeps the request count at 1.
    EXPECT_TRUE(driver().tap(page->rightBtn()));
    settle();
    EXPECT_EQ(sim.requests("getAttendance").size(), 1u);
    EXPECT_EQ(page->moth(), 1);
    driver().tap(page->leftBtn());
    waitForRequests("getAttendance", 2);
    EXPECT_EQ(sentParameter("getAttendance", 1, "hfb"), R"([{"user_id":"13900000002","type":"3","month":"month"}])");
    EXPECT_NE(page->riliview(), calendar);
    EXPECT_EQ(page->riliview()->superview(), child->view());
    // The first subview is the one furthest back, which is where `insertSubviewAt` with index 0
    // puts the new calendar.
    EXPECT_EQ(child->view()->subviews().front(), page->riliview());  // behind the month buttons
    // The arrows are image views found by tag, so `marked` serves for them too, with the screen's
    // view in place of a calendar and the tag in place of a day.
    auto arrow = [&](int tag, const char* image) { return marked(*child->view(), tag, image); };
    EXPECT_TRUE(arrow(AttendanceCalendarPage::kOlderArrowTag, "kexuanl"));
    EXPECT_TRUE(arrow(AttendanceCalendarPage::kNewerArrowTag, "kexuanr"));
    EXPECT_TRUE(marked(*page->riliview(), 30, kMarkArrived));  // November: every school day
    EXPECT_TRUE(page->rightBtn()->isUserInteractionEnabled());
    driver().wait(0.5);
    driver().tap(page->leftBtn());
    waitForRequests("getAttendance", 3);
    EXPECT_EQ(page->moth(), 3);
    EXPECT_FALSE(page->leftBtn()->isUserInteractionEnabled());
    EXPECT_TRUE(arrow(AttendanceCalendarPage::kOlderArrowTag, "feixuanl"));
    driver().wait(0.5);
    // At offset 3 the older button takes no touches, so neither the offset nor the request count
    // may move.
    driver().tap(page->leftBtn());
    settle();
    EXPECT_EQ(page->moth(), 3);
    EXPECT_EQ(sim.requests("getAttendance").size(), 3u);
    // Going back from 3 to 2 sends a request again: a month already seen is fetched anew.
    driver().tap(page->rightBtn());
    waitForRequests("getAttendance", 4);
    EXPECT_EQ(page->moth(), 2);
}

TEST_F(AttendanceScreenTest, ChildCalendarFailuresHideTheHudAndKeepTheCalendarsOwnMarks) {
    logInAs("13800000002");
    // The two faults take different paths: status 500 is a failed transfer, while a JSON list
    // arrives properly but is not the object the call expects. Both must take the HUD down.
    for (auto kind : {backendsim::Fault::Kind::status500, backendsim::Fault::Kind::jsonList}) {
        // The fault has to be in place before the screen is shown, because showing it sends the
        // request.
        sim.scriptFault("getAttendance", {.kind = kind});
        auto child = std::make_shared<jiazhangkaoqinViewController>(services);
        child->baobeiid = "13900000002";
        // The simulator's request log carries over from the first round, so the wait is for one
        // more than the count so far.
        const auto before = sim.requests("getAttendance").size();
        showInNavigation(child);
        waitForRequests("getAttendance", before + 1);
        driver().wait(0.5);
        EXPECT_FALSE(hudUp(*child));
        EXPECT_EQ(child->title(), "");
        // 2 December is a past weekday, so the calendar's own mark is "not arrived". It stays
        // because no answer replaced it, and the count label was never filled.
        EXPECT_TRUE(marked(*child->page()->riliview(), 2, kMarkNotArrived));
        EXPECT_EQ(child->page()->chuqintianshunum()->text(), "");
    }
}

TEST_F(AttendanceScreenTest, StaffSeeTotalsClassRowsAndOpenAClassThenAChild) {
    logInAs("13800000001");  // the head: every class of the school
    auto screen = std::make_shared<LaoshicheckAndNoticeViewController>(services);
    auto nav = showInNavigation(screen);
    waitForRequests("getAttendCount");
    waitForRequests("getQuanQin");
    EXPECT_EQ(screen->wodekaoqinBtn()->currentTitle(), "班级考勤");
    EXPECT_EQ(screen->CollectionView1()->numberOfItemsInSection(0), 2u);
    // Three children, none away on this Wednesday.
    EXPECT_EQ(screen->totalLabel(0)->text(), "3");
    EXPECT_EQ(screen->totalLabel(1)->text(), "3");
    EXPECT_EQ(screen->totalLabel(2)->text(), "0");
    EXPECT_EQ(screen->totalLabel(3)->text(), "100");
    saveScreenshot("school-class-attendance.png");
    // Staff get the class grid in place of an own calendar, so neither the personal request nor
    // the page may exist.
    EXPECT_EQ(sim.requests("getAttendance").size(), 0u);
    EXPECT_EQ(screen->ownPage(), nullptr);

    screen->CollectionView1()->tapItem({0, 0});
    driver().settle();
    auto month = std::dynamic_pointer_cast<meibanchuqinViewController>(nav->topViewController());
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->title(), "小一班");
    waitForRequests("getAttendCountByClassMonth");
    // The class tapped must be the one asked for: its id travels as `cid`, and its name became the
    // title.
    EXPECT_EQ(sentParameter("getAttendCountByClassMonth", 0, "cid"), "11");
    ASSERT_EQ(month->infoMArr().size(), 2u);
    // Item 1 is the second child of the class. Column 0 holds the name and column 2 the days
    // attended, the same 10 that the child's own calendar shows.
    auto row = std::dynamic_pointer_cast<StripedFiguresCell>(month->CollectionView()->cellForItemAtIndexPath({0, 1}));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->column(0)->text(), "刘欣怡");
    EXPECT_EQ(row->column(2)->text(), "10");
    month->CollectionView()->tapItem({0, 1});
    driver().settle();
    auto child = std::dynamic_pointer_cast<jiazhangkaoqinViewController>(nav->topViewController());
    ASSERT_NE(child, nullptr);
    // The tapped row must hand on both values: the name becomes the next screen's title and the id
    // goes into its request.
    EXPECT_EQ(child->baobeiname, "刘欣怡");
    EXPECT_EQ(child->baobeiid, "13900000002");
}

TEST_F(AttendanceScreenTest, AParentSeesTheOwnCalendarAndNeverTheClassTotals) {
    logInAs("13900000002");
    auto screen = std::make_shared<LaoshicheckAndNoticeViewController>(services);
    showInNavigation(screen);
    waitForRequests("getAttendance");
    waitForRequests("getQuanQin");
    EXPECT_EQ(screen->wodekaoqinBtn()->currentTitle(), "我的考勤");
    EXPECT_EQ(screen->allvie()->alpha(), 0);
    // The class grid is not even created for a parent, so it is null here and not merely hidden.
    EXPECT_EQ(screen->CollectionView1(), nullptr);
    EXPECT_TRUE(sim.requests("getAttendCount").empty());
    // The own calendar sends type "1", where the child screen sends "3" for the same account and
    // month.
    EXPECT_EQ(sentParameter("getAttendance", 0, "hfb"), R"([{"user_id":"13900000002","type":"1","month":"now"}])");
    auto page = screen->ownPage();
    ASSERT_NE(page, nullptr);
    // On this screen the page's host is the pager, not the screen's view.
    EXPECT_EQ(page->riliview()->superview(), screen->basiSC());
    EXPECT_EQ(page->chuqintianshunum()->text(), "10天");
    driver().wait(0.5);
    // The delay holds the answer back for 400 ms, long enough to see the emptied label before the
    // new count replaces it.
    sim.scriptFault("getAttendance", {.kind = backendsim::Fault::Kind::delay, .delay = std::chrono::milliseconds(400)});
    page->xuanzeyuefen(AttendanceCalendarPage::kOlderTag);
    EXPECT_EQ(page->chuqintianshunum()->text(), "");  // emptied until the month's answer
    waitForRequests("getAttendance", 2);
    EXPECT_EQ(sentParameter("getAttendance", 1, "hfb"), R"([{"user_id":"13900000002","type":"1","month":"month"}])");
    // The new month's calendar lies under the month buttons.
    const auto& pages = screen->basiSC()->subviews();
    // Gives a view's position among the pager's subviews; a higher index is drawn further in
    // front.
    auto at = [&](const std::shared_ptr<View>& v) { return std::find(pages.begin(), pages.end(), v) - pages.begin(); };
    EXPECT_LT(at(page->riliview()), at(page->leftBtn()));
    EXPECT_NE(page->chuqintianshunum()->text(), "");
}

TEST_F(AttendanceScreenTest, FullAttendanceGroupsByClassAndAMissingResultSaysSo) {
    // Three children in two classes, with the classes interleaved, so that grouping has to gather
    // rows which are not neighbours.
    sim.scriptFault("getQuanQin", {.kind = backendsim::Fault::Kind::body,
                                   .text = R"({"msg":"Success","result":[{"student_name":"甲","class_name":"中一班"},
                                              {"student_name":"乙","class_name":"小一班"},
                                              {"student_name":"丙","class_name":"中一班"}]})"});
    logInAs("13800000001");
    auto screen = std::make_shared<LaoshicheckAndNoticeViewController>(services);
    showInNavigation(screen);
    waitForRequests("getQuanQin");
    ASSERT_EQ(screen->quanqinarr().size(), 2u);
    const auto& middle = screen->quanqindic().at("中一班");
    ASSERT_EQ(middle.size(), 2u);
    // Within a class the children keep the order of the answer, although 乙 of the other class
    // stood between them.
    EXPECT_EQ(middle[0].student_name, "甲");
    EXPECT_EQ(middle[1].student_name, "丙");
    EXPECT_FALSE(toastShown("暂无全勤宝宝数据"));

    // This body is a valid object reporting success but has no `result`, which must lead to the
    // notice and leave the groups from the first answer in place.
    sim.scriptFault("getQuanQin", {.kind = backendsim::Fault::Kind::body, .text = R"({"msg":"Success"})"});
    screen->GetDataquanqin();
    waitForRequests("getQuanQin", 2);
    EXPECT_TRUE(toastShown("暂无全勤宝宝数据"));
    EXPECT_EQ(screen->quanqinarr().size(), 2u);  // the grid keeps what it showed
}

TEST_F(AttendanceScreenTest, SegmentsFollowTheButtonsAndSettledSwipes) {
    logInAs("13800000002");
    auto screen = std::make_shared<LaoshicheckAndNoticeViewController>(services);
    showInNavigation(screen);
    waitForRequests("getQuanQin");
    const Color green = CustomUI::hexStringToColor("#2dc80e");
    // Before the first switch the unselected caption is grey. After a switch the unselected one is
    // green and the selected one white, which is what the checks below tell apart.
    EXPECT_EQ(screen->quanqinbaobaoBtn()->currentTitleColor(), CustomUI::hexStringToColor("#666666"));
    driver().wait(0.5);
    driver().tap(screen->quanqinbaobaoBtn());
    auto pager = screen->basiSC();
    // An offset of one page width means the second page is showing.
    EXPECT_EQ(pager->contentOffset().x, pager->bounds().width());
    EXPECT_EQ(screen->wodekaoqinBtn()->currentTitleColor(), green);
    // A drag back that settles on the first page selects the first segment; a lift that
    // does not lie between start and end changes nothing.
    auto drag = [&](double start, double lift, double end) {
        pager->setContentOffset({start, 0});
        screen->willBeginDragging(*pager);
        pager->setContentOffset({lift, 0});
        Point target{end, 0};
        screen->willEndDragging(*pager, {}, target);
        pager->setContentOffset({end, 0});
        screen->didEndDecelerating(*pager);
    };
    // Start and end are both 320 and the lift at 250 is not between them, so the second segment
    // stays selected.
    drag(320, 250, 320);
    EXPECT_EQ(screen->quanqinbaobaoBtn()->currentTitleColor(), Color::white());
    // 200 lies between 320 and 0, so the first segment is selected. The last drag mirrors it: 100
    // lies between 0 and 320 and selects the second.
    drag(320, 200, 0);
    EXPECT_EQ(screen->wodekaoqinBtn()->currentTitleColor(), Color::white());
    EXPECT_EQ(screen->quanqinbaobaoBtn()->currentTitleColor(), green);
    drag(0, 100, 320);
    EXPECT_EQ(screen->quanqinbaobaoBtn()->currentTitleColor(), Color::white());
}

TEST_F(AttendanceScreenTest, TheTabsFitTheRoleAndRecolourTheirCaptions) {
    // Just "0" gives the parent's grid; "1", "2" and an empty role all lead to the staff list.
    const std::pair<const char*, const char*> roles[] = {
        {"0", "TongxunluViewController"}, {"1", "TongxunlubanjiliebiaoViewController"},
        {"2", "TongxunlubanjiliebiaoViewController"}, {"", "TongxunlubanjiliebiaoViewController"}};
    for (const auto& [power, book] : roles) {
        // The role is read from the user defaults, so writing it there replaces a login. It has to
        // be stored before the tabs are created.
        UserDefaults::standard()->setString(power, "power");
        auto tabs = std::make_shared<KaoqinYuanxunViewController>(services);
        showInNavigation(tabs);
        driver().settle();
        ASSERT_EQ(tabs->viewControllers().size(), 2u);
        EXPECT_EQ(tabs->viewControllers()[0]->className(), "LaoshicheckAndNoticeViewController");
        EXPECT_EQ(tabs->viewControllers()[1]->className(), book) << power;
        for (const auto& tab : tabs->viewControllers()) EXPECT_EQ(tab->tabBarItem().title, "");  // the captions say it
        // The captions are labels in the tab screen's own view, found by tag: 2001 for the first
        // tab and 2002 for the second.
        auto caption = [&](int tag) { return std::dynamic_pointer_cast<Label>(tabs->view()->viewWithTag(tag)); };
        EXPECT_EQ(caption(2001)->textColor(), CustomUI::hexStringToColor("#2dc80e"));
        EXPECT_EQ(caption(2002)->textColor(), CustomUI::hexStringToColor("#999999"));
        EXPECT_EQ(caption(2002)->frame().x(), 180);
        // Selecting the other tab must swap the two colours, green for the selected caption and
        // grey for the other.
        tabs->tapTab(1);
        driver().settle();
        EXPECT_EQ(caption(2001)->textColor(), CustomUI::hexStringToColor("#999999"));
        EXPECT_EQ(caption(2002)->textColor(), CustomUI::hexStringToColor("#2dc80e"));
        settle();
    }
}

}  // namespace
