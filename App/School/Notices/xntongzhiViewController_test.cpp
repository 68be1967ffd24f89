/*
 * Covers the notices list from single cell to whole screen. The cell tests turn JSON into rows
 * through NoticeList::parseRow and check titles, times, unread dots and reuse without a backend.
 * The screen tests push the list over a plain controller and follow its requests in the simulated
 * backend: paging, the pictures of the details, the read mark, and what is left on the screen when
 * the first page fails. Stored user defaults link several of them, since the newest id and the
 * read marks are kept there.
 */
#include "App/School/Notices/xntongzhiViewController.h"

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "App/Kit/AppKeys.h"
#include "App/School/InfoItems/tongzhizuoyexiangqingViewController.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screenshot.h"
#include "Platform/UI/Window.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

// The parse result is dereferenced unchecked, so the text passed in must be valid JSON.
InfoRow noticeOf(const char* json) { return NoticeList::parseRow(*json::parse(json)); }
using Cell = ZuoyetongzhixinxiangcellTableViewCell;

TEST(NoticeCellTest, TitlePrefixesTimesAndUnreadDots) {
    ScopedAppRoot root;
    const std::pair<const char*, const char*> titles[] = {
        {R"({"power":"1","title":"开会"})", "班级通知：开会"},
        {R"({"power":"2","title":"开会"})", "校园通知：开会"},
        {R"({"power":"0","title":"开会"})", "开会"},
        {R"({"power":2,"title":"开会"})", "校园通知：开会"},
    };
    // The last case has power as the number 2 and still gets the school prefix, so the parser
    // accepts both forms.
    for (const auto& [json, title] : titles) EXPECT_EQ(noticeOf(json).title, title) << json;
    const std::pair<const char*, const char*> times[] = {
        {"2015-03-12 08:05:09", "03-12 08:05"}, {"2015-03-12", "03-12"}, {"2015", ""}, {"", ""},
    };
    // Year and seconds are dropped: "2015-03-12 08:05:09" shows "03-12 08:05". A date without a
    // time shows the day alone, and a text too short for a day shows nothing.
    for (const auto& [thistime, shown] : times) EXPECT_EQ(Cell::timeText(thistime), shown) << thistime;

    // This is the user's own name: a notice published under it counts as read even without a
    // stored mark.
    UserDefaults::standard()->setString("王老师", userDefault::student_name);
    EXPECT_TRUE(Cell::isUnread(noticeOf(R"({"id":"7","student_name":"李园长"})")));
    EXPECT_FALSE(Cell::isUnread(noticeOf(R"({"id":"7","student_name":"王老师"})")));
    // The mark belongs to the id, so the notice that was unread above is now read with the same
    // publisher.
    UserDefaults::standard()->setBool(true, NoticeList::readKey("7"));
    EXPECT_FALSE(Cell::isUnread(noticeOf(R"({"id":"7","student_name":"李园长"})")));
}

// A reused row shows nothing of the notice it showed before, even where the new one has no text.
TEST(NoticeCellTest, AReusedRowKeepsNothingOfItsPreviousNotice) {
    ScopedAppRoot root;
    ScopedUITestEnvironment env;
    Cell cell(TableViewCell::Style::defaultStyle, Cell::kReuseIdentifier);
    cell.configure(noticeOf(R"({"id":"1","title":"开会","student_name":"王老师","thistime":"2015-03-12 08:05:09",
                               "files":"http://example.invalid/a.jpg|http://example.invalid/b.jpg"})"));
    auto text = [&](int tag) { return std::dynamic_pointer_cast<Label>(cell.contentView()->viewWithTag(tag))->text(); };
    EXPECT_EQ(text(3), "发布人:王老师");
    EXPECT_EQ(text(4), "03-12 08:05");
    // The first notice has files, so its picture is visible; the second has none, and both picture
    // views must end at alpha 0.
    EXPECT_EQ(cell.contentView()->viewWithTag(5)->alpha(), 1);
    // A null name and a number for the time must clear their labels, and must not leave the texts
    // of the first notice.
    cell.configure(noticeOf(R"({"id":"2","title":"放假","student_name":null,"thistime":5,"files":""})"));
    EXPECT_EQ(text(2), "放假");
    EXPECT_EQ(text(3), "");
    EXPECT_EQ(text(4), "");
    EXPECT_EQ(cell.contentView()->viewWithTag(5)->alpha(), 0);
    EXPECT_EQ(cell.contentView()->viewWithTag(6)->alpha(), 0);
}

class NoticeListTest : public apptest::AppScreenTest {
protected:
    // The list is pushed over an empty controller, so it appears as it would from another screen
    // and can push details itself.
    void open() {
        list = std::make_shared<xntongzhiViewController>(services);
        nav = showInNavigation(std::make_shared<ViewController>());
        nav->pushViewController(list, false);
        driver().settle();
    }
    // Starts the footer directly instead of dragging; callers wait for the request themselves,
    // since the last page sends none.
    void pullUp() {
        list->loadMoreFooter()->beginRefreshing();
        driver().settle();
    }
    std::vector<std::string> shownIds() const {
        std::vector<std::string> ids;
        for (const auto& row : list->rows()) ids.push_back(row.item.id);
        return ids;
    }
    std::shared_ptr<xntongzhiViewController> list;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(NoticeListTest, PagesFollowTheTrailerUntilTheLastPage) {
    // Must be set before open(), because showing the list sends the first request.
    sim.state().setPageSize(6);  // the seed's fifteen notices of the school: pages of 6, 6 and 3
    open();
    EXPECT_TRUE(hudUp(*list));
    waitForRequests("getTongZhi");
    driver().wait(0.5);  // the HUD fades out
    EXPECT_FALSE(hudUp(*list));
    EXPECT_FALSE(list->refreshHeader()->isRefreshing());
    EXPECT_EQ(list->title(), "通知");
    EXPECT_EQ(sentParameter("getTongZhi", 0, "cup"), "1");
    EXPECT_EQ(sentParameter("getTongZhi", 0, "tzi"), "");  // the first load after installation
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 6u);
    EXPECT_TRUE(list->isMore());
    const std::string newest = list->rows().front().item.id;
    // Stored by the first page; the later requests send this id as "tzi".
    EXPECT_EQ(UserDefaults::standard()->stringForKey(userDefault::tongzhiID), newest);
    EXPECT_TRUE(driver().isTextShown("校园通知：元旦放假通知"));
    EXPECT_TRUE(driver().isTextShown("12-28 09:30"));

    pullUp();
    waitForRequests("getTongZhi", 2);
    EXPECT_EQ(sentParameter("getTongZhi", 1, "cup"), "2");
    EXPECT_EQ(sentParameter("getTongZhi", 1, "tzi"), newest);
    // The user stays the same from page to page; only "cup" counts up.
    EXPECT_EQ(sentParameter("getTongZhi", 1, "un"), sentParameter("getTongZhi", 0, "un"));
    EXPECT_EQ(list->rows().size(), 12u);
    EXPECT_TRUE(list->isMore());
    pullUp();
    waitForRequests("getTongZhi", 3);
    EXPECT_EQ(sentParameter("getTongZhi", 2, "cup"), "3");
    EXPECT_EQ(list->rows().size(), 15u);
    // 6 + 6 + 3 rows make 15, and the third answer ends the paging.
    EXPECT_FALSE(list->isMore());
    EXPECT_FALSE(list->loadMoreFooter()->isRefreshing());

    // Without a trailer the footer ends at once and nothing is sent.
    pullUp();
    // Gives an unwanted fourth request time to arrive before the count is checked.
    settle();
    EXPECT_EQ(sim.requests("getTongZhi").size(), 3u);
    EXPECT_FALSE(list->loadMoreFooter()->isRefreshing());

    // A pull of the header starts again from the first page.
    list->refreshHeader()->beginRefreshing();
    waitForRequests("getTongZhi", 4);
    EXPECT_EQ(sentParameter("getTongZhi", 3, "cup"), "1");
    EXPECT_EQ(sentParameter("getTongZhi", 3, "tzi"), newest);
    // The first page replaces the 15 loaded rows instead of adding to them, and paging is possible
    // again.
    EXPECT_EQ(list->rows().size(), 6u);
    EXPECT_TRUE(list->isMore());
}

// The demonstration notices' photos are what the backend stores (.jpg uploads): each one the
// list shows beside a notice is a picture of its detail too.
TEST_F(NoticeListTest, TheSeedsNoticePhotosShowInTheirDetails) {
    open();
    waitForRequests("getTongZhi");
    // Counted so that the test can't pass on a seed without pictures, where the loop would skip
    // every row.
    int withPhotos = 0;
    for (std::size_t row = 0; row < list->rows().size(); ++row) {
        const auto files = list->rows()[row].item.files.value_or("");
        if (files.empty()) continue;
        SCOPED_TRACE(files);
        ++withPhotos;
        list->tableView()->tapRow({0, row});
        // Waits for the push to finish, as the detail is then read from the top of the navigation
        // stack.
        driver().wait(0.6);
        auto detail = std::dynamic_pointer_cast<tongzhizuoyexiangqingViewController>(nav->topViewController());
        ASSERT_NE(detail, nullptr);
        ASSERT_TRUE(detail->picDic.has_value());
        const auto* pictures = json::array(*detail->picDic, "jpg");
        ASSERT_NE(pictures, nullptr);
        // Addresses are joined by "|", so one bar means two pictures; each must come out under
        // "jpg", the only list the detail reads.
        EXPECT_EQ(pictures->size(), std::size_t(std::count(files.begin(), files.end(), '|') + 1));
        // The list has to be on top again before the next row is tapped.
        nav->popViewController(false);
        driver().settle();
    }
    EXPECT_EQ(withPhotos, 3);
}

TEST_F(NoticeListTest, OpeningARowClearsItsDotForGood) {
    // A name that is no publisher's, so the first notice counts as unread and has its dot.
    UserDefaults::standard()->setString("someone else", userDefault::student_name);
    open();
    waitForRequests("getTongZhi");
    // Looks the cell up anew at each call, because reloadData may put another cell in the row. A
    // row without a cell gives null.
    auto dot = [&] {
        auto cell = list->tableView()->cellForRowAtIndexPath({0, 0});
        return cell ? cell->contentView()->viewWithTag(1) : nullptr;
    };
    ASSERT_NE(dot(), nullptr);
    EXPECT_EQ(dot()->backgroundColor(), Color::red());
    driver().wait(0.5);
    // A picture is written only if the environment names a directory for it; the checks don't
    // depend on it.
    if (const char* dir = std::getenv("APP_SCREENSHOT_DIR"))
        screenshot(*driver().window(), std::string(dir) + "/notices.png", 2);
    list->tableView()->tapRow({0, 0});
    EXPECT_EQ(dot()->backgroundColor(), Color::clear());
    EXPECT_TRUE(UserDefaults::standard()->boolForKey(NoticeList::readKey(list->rows().front().item.id)));
    // The reload configures the row again from its data, so a dot that stays clear now rests on
    // the stored mark and not on the colour set by the tap.
    list->tableView()->reloadData();
    list->tableView()->layoutIfNeeded();
    EXPECT_EQ(dot()->backgroundColor(), Color::clear());
}

TEST_F(NoticeListTest, AFailedFirstPageLeavesTheHudAndTheHeader) {
    // A dropped request brings no answer at all, so neither the HUD nor the header is ended.
    sim.scriptFault("getTongZhi", {backendsim::Fault::Kind::drop});
    open();
    waitForRequests("getTongZhi");
    EXPECT_TRUE(list->rows().empty());
    EXPECT_TRUE(hudUp(*list));
    EXPECT_TRUE(list->refreshHeader()->isRefreshing());
}

TEST_F(NoticeListTest, SessionLostTakesTheRoadAndHidesTheHud) {
    sim.scriptFault("getTongZhi", {backendsim::Fault::Kind::sessionLost});
    open();
    waitForRequests("getTongZhi");
    driver().wait(0.5);
    // The lost session is reported exactly once through the presenter, and unlike after a dropped
    // request the HUD goes away.
    EXPECT_EQ(presenter->presented, 1);
    EXPECT_FALSE(hudUp(*list));
    EXPECT_TRUE(list->rows().empty());
}

}  // namespace
