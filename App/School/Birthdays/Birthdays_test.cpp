/*
 * Drives the birthday screens through logins, taps and a simulated backend, then checks both the
 * requests that were sent and what the screens hold. The fixture's helpers walk the path from the
 * board to a child's detail, on to the gift choice and the sender, each relying on the navigation
 * stack left by the one before. Scripted faults and small page sizes bring about the refusals,
 * empty answers and paging. The last test needs no screens and checks texts against a clock set to
 * a known time.
 */
#include <gtest/gtest.h>

#include "App/School/Birthdays/Gifts.h"
#include "App/School/Birthdays/shengribangViewController.h"
#include "App/School/Birthdays/shengrixiangqingViewController.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TextInput.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

using Kind = backendsim::Fault::Kind;

class BirthdayTest : public apptest::AppScreenTest {
protected:
    // Leaves the board on top of a new navigation stack. The extra half second lets the answer
    // arrive and the grid be built before a test looks at it.
    void openBoard() {
        logInAs("13900000001");
        board = std::make_shared<shengribangViewController>(services);
        nav = showInNavigation(board);
        waitForRequests("getShengRiInfo");
        driver().wait(0.5);
    }
    // Gives null when the top screen is of another type, so a caller can assert that the
    // navigation ended where it should.
    template <class Screen>
    std::shared_ptr<Screen> top() {
        driver().wait(0.5);  // the push or pop
        return std::dynamic_pointer_cast<Screen>(nav->topViewController());
    }
    // `coming` is the zero-based place in section 2, the coming birthdays, so the board must have
    // that section. The cell is scrolled into view first so that the tap has something to hit.
    std::shared_ptr<shengrixiangqingViewController> openDetail(std::size_t coming) {
        auto grid = board->shengriCollectView();
        grid->scrollRectToVisible(grid->frameForItem({2, coming}), false);
        driver().settle();
        // Counted before the tap, so that the wait below is for this detail's own request and not
        // met by an earlier one.
        const auto before = sim.requests("getBlessing").size();
        grid->tapItem({2, coming});
        auto detail = top<shengrixiangqingViewController>();
        if (detail) waitForRequests("getBlessing", before + 1);
        driver().wait(0.5);
        return detail;
    }
    // Goes from the detail's title row, whose view with tag 6 opens the choice, to the sender.
    // `gift` is a zero-based index into kGifts: 4 picks the picture "5". The result is null if
    // either screen did not open.
    std::shared_ptr<fasongliwuViewController> chooseGift(shengrixiangqingViewController& detail, std::size_t gift) {
        auto title = detail.pinglunTabelView()->cellForRowAtIndexPath({0, 0});
        driver().tap(title->viewWithTag(6));
        auto choice = top<xuanquliwuViewController>();
        if (!choice) return nullptr;
        EXPECT_EQ(choice->str, detail.last_Dict.student_id);
        choice->shengriliwuCollectView()->tapItem({0, gift});
        return top<fasongliwuViewController>();
    }
    std::shared_ptr<shengribangViewController> board;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(BirthdayTest, TheBoardShowsTodayAndTheComingBirthdays) {
    openBoard();  // 1 January: nobody's birthday; 501 (12 March) and 502 (8 July) come next
    EXPECT_FALSE(hudUp(*board));
    ASSERT_NE(board->shengriCollectView(), nullptr);
    // Without slides the board has only its built-in picture, which is shown as a plain image view
    // and not in a carousel.
    EXPECT_EQ(board->ImageArray(), std::vector<std::string>{"ludrashengribangtoday"});
    EXPECT_NE(board->IV(), nullptr);
    EXPECT_EQ(board->scroller(), nullptr);
    auto grid = board->shengriCollectView();
    EXPECT_EQ(grid->numberOfSections(), 3u);
    EXPECT_EQ(grid->numberOfItemsInSection(1), 1u);  // the empty-board picture
    EXPECT_EQ(grid->numberOfItemsInSection(2), 2u);
    // The picture shown when nobody has a birthday is an item of the grid, but tapping it must not
    // open a detail.
    grid->tapItem({1, 0});
    EXPECT_EQ(top<shengribangViewController>(), board);
    grid->scrollRectToVisible(grid->frameForItem({2, 0}), false);
    driver().settle();
    EXPECT_TRUE(driver().isTextShown("即将过生日的小朋友"));
    EXPECT_TRUE(driver().isTextShown("2021-03-12"));
    saveScreenshot("school-birthday-board.png");
    // Item 1 is the second coming birthday, child 502; its id has to reach both the detail and the
    // request.
    auto detail = openDetail(1);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->last_Dict.student_id, "502");
    EXPECT_EQ(sentParameter("getBlessing", 0, "aid"), "502");
    EXPECT_EQ(sentParameter("getBlessing", 0, "cup"), "1");
    EXPECT_EQ(detail->pinglunTabelView()->numberOfRowsInSection(0), 2u);  // the title row and one blessing
    saveScreenshot("school-birthday-detail.png");
}

TEST_F(BirthdayTest, SlidesMakeACarouselAndAShortAnswerShowsNothing) {
    sim.scriptFault("getShengRiInfo",
                    {.kind = Kind::body,
                     .text = R"({"msg":"Success","result":[{"slides":[{"pic_url":"http://a.invalid/1.png","student_name":"甲"},
                                {"student_name":"乙"},{"pic_url":"http://a.invalid/2.png","student_name":"丙"}]},
                                {"today":[{"student_name":"甲","student_id":"7","student_birthday":"06-01"}]}]})"});
    openBoard();
    // The built-in picture plus the two slides that have a picture. The slide of 乙 has none and is
    // dropped together with its title, which keeps pictures and titles in step.
    EXPECT_EQ(board->ImageArray().size(), 3u);
    EXPECT_EQ(board->TitleArray(), (std::vector<std::string>{"", "甲", "丙"}));
    ASSERT_NE(board->scroller(), nullptr);
    EXPECT_EQ(board->scroller()->viewWithTag(999)->alpha(), 1);
    saveScreenshot("school-birthday-carousel.png");
    EXPECT_EQ(board->shengriCollectView()->numberOfSections(), 2u);  // no coming birthdays
    EXPECT_EQ(board->shengriCollectView()->numberOfItemsInSection(1), 1u);

    // An answer with an empty result must still take the HUD down, and it leaves the screen
    // without a grid. The second board is pushed on the same stack, so its request is the second
    // in the count.
    sim.scriptFault("getShengRiInfo", {.kind = Kind::emptyResult});
    auto empty = std::make_shared<shengribangViewController>(services);
    nav->pushViewController(empty, false);
    waitForRequests("getShengRiInfo", 2);
    driver().wait(0.5);
    EXPECT_FALSE(hudUp(*empty));
    EXPECT_EQ(empty->shengriCollectView(), nullptr);
}

TEST_F(BirthdayTest, ASentBlessingShowsWhenTheDetailReturns) {
    // Child 502 already has one blessing. With the one sent here there are two, which just fill a
    // page of two, so isMore must be false at the end.
    sim.state().setPageSize(2);
    openBoard();
    auto detail = openDetail(1);
    ASSERT_NE(detail, nullptr);
    auto sender = chooseGift(*detail, 4);
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->picUrl, "5");
    EXPECT_EQ(sender->miaoshuStr, "小红帽");
    EXPECT_EQ(sender->zhufuTV()->text(), "送给你小红帽,生日快乐呀！");
    saveScreenshot("school-birthday-sender.png");
    // The line break and the quotes check that the text is escaped properly inside the JSON of the
    // `hfb` parameter.
    sender->zhufuTV()->setText("生日快乐\n\"小欣怡\"");
    sender->fasongBtnClick();
    waitForRequests("updateBlessing");
    EXPECT_EQ(sentParameter("updateBlessing", 0, "hfb"),
              R"([{"nick_name":"张小明","student_id":"502","content":"生日快乐\n\"小欣怡\"","img":"5"}])");
    // The gift choice lies between the sender and the detail and must be skipped, and the detail
    // must be the same object as before.
    EXPECT_EQ(top<shengrixiangqingViewController>(), detail);  // back to the second screen
    // On its return the detail loads again from page 1, and the new blessing comes first.
    waitForRequests("getBlessing", 2);
    EXPECT_EQ(sentParameter("getBlessing", 1, "cup"), "1");
    ASSERT_EQ(detail->blessings().size(), 2u);
    EXPECT_EQ(detail->blessings()[0].content, "生日快乐\n\"小欣怡\"");
    EXPECT_EQ(detail->blessings()[0].img, "5");
    EXPECT_FALSE(detail->isMore());

    // The viewer of a blessing.
    detail->didSelectRowAtIndexPath(*detail->pinglunTabelView(), {0, 1});
    auto viewer = top<chakanliwuViewController>();
    ASSERT_NE(viewer, nullptr);
    // Row 0 is the title, so row 1 is the newest blessing, and the name is the one that was sent
    // with it.
    EXPECT_EQ(viewer->nameLbl()->text(), "张小明");
    EXPECT_FALSE(viewer->liwuIV()->image().isEmpty());
    saveScreenshot("school-birthday-viewer.png");
}

// A refusal by the backend and a server error must look alike to the user: the sender stays on
// top, the HUD goes, the toast appears and the text is kept for another try.
TEST_F(BirthdayTest, ARefusedOrFailedBlessingStaysWithItsText) {
    openBoard();
    auto detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    auto sender = chooseGift(*detail, 0);
    ASSERT_NE(sender, nullptr);
    // Counts the sends over both rounds, because the wait takes the total number of requests so
    // far.
    std::size_t sent = 0;
    for (auto kind : {Kind::message, Kind::status500}) {
        sim.scriptFault("updateBlessing", {.kind = kind, .text = "Failure"});
        sender->fasongBtnClick();
        waitForRequests("updateBlessing", ++sent);
        driver().wait(0.5);
        EXPECT_EQ(nav->topViewController(), sender);
        EXPECT_FALSE(hudUp(*sender));
        EXPECT_TRUE(toastShown("发送失败"));
        EXPECT_EQ(sender->zhufuTV()->text(), "送给你草莓蛋糕,生日快乐呀！");
    }
    // Still only the request from opening the detail, as it never came back on top.
    EXPECT_EQ(sim.requests("getBlessing").size(), 1u);
}

TEST_F(BirthdayTest, BlessingsPageWhileATrailerFollows) {
    sim.state().setPageSize(1);
    logInAs("13900000001");
    // Two more blessings for 502, so three pages of one.
    for (const char* text : {"一", "二"}) {
        auto sender = std::make_shared<fasongliwuViewController>(services);
        sender->sut_ID = "502";
        sender->picUrl = "2";
        sender->miaoshuStr = text;
        // The sender is the only screen of its stack here, so after a successful send back() finds
        // nothing to return to and does nothing.
        showInNavigation(sender);
        sender->fasongBtnClick();
        // One side is a std::string, so the texts are compared and not the pointers. The first
        // send waits for one request, the second for two.
        waitForRequests("updateBlessing", text == std::string("一") ? 1 : 2);
    }
    auto detail = std::make_shared<shengrixiangqingViewController>(services);
    detail->last_Dict.student_id = "502";
    showInNavigation(detail);
    waitForRequests("getBlessing");
    // The title row and the one blessing of the first page.
    EXPECT_EQ(detail->pinglunTabelView()->numberOfRowsInSection(0), 2u);
    EXPECT_TRUE(detail->isMore());
    detail->loadMoreFooter()->beginRefreshing();
    waitForRequests("getBlessing", 2);
    EXPECT_EQ(sentParameter("getBlessing", 1, "cup"), "2");
    EXPECT_EQ(sentParameter("getBlessing", 1, "aid"), "502");
    detail->loadMoreFooter()->beginRefreshing();
    waitForRequests("getBlessing", 3);
    // The title row and three blessings: further pages are added to the rows already shown.
    EXPECT_EQ(detail->pinglunTabelView()->numberOfRowsInSection(0), 4u);
    EXPECT_FALSE(detail->isMore());
    // With the last page loaded, another pull must not send a request, so the count stays at
    // three.
    detail->loadMoreFooter()->beginRefreshing();
    settle();
    EXPECT_EQ(sim.requests("getBlessing").size(), 3u);
}

TEST(BirthdayTextsTest, TodaysHeaderAndTheGifts) {
    ScopedUITestEnvironment env;
    env.clock().setWallTime(VirtualClock::WallTime(std::chrono::seconds(1433160000)));  // 1 June 2015, 12:00 UTC
    EXPECT_EQ(shengribangViewController::todayHeader(), "今日小寿星(2015-6-1)");
    // Gifts 1 and 6 share a name, so only the picture tells them apart.
    EXPECT_STREQ(kGifts[0].name, kGifts[5].name);
    EXPECT_STRNE(kGifts[0].picture, kGifts[5].picture);
    EXPECT_STREQ(kGifts[4].name, "小红帽");
    const auto now = Date::now();
    // Formats the moment that many seconds before now as a date text and has it read back. A
    // negative number gives a moment in the future.
    auto ago = [&](double seconds) {
        return shengrixiangqingViewController::intervalSinceNow(formatDate(now.addingSeconds(-seconds), "yyyy-MM-dd HH:mm:ss"));
    };
    EXPECT_EQ(ago(30), "刚刚");
    EXPECT_EQ(ago(90), "1分钟前");
    EXPECT_EQ(ago(3600), "1小时前");  // an hour exactly is an hour, not nothing
    // Parts of a unit are dropped: 26 hours count as one day, just as 90 seconds count as one
    // minute.
    EXPECT_EQ(ago(26 * 3600), "1天前");
    EXPECT_EQ(ago(86400), "1天前");
    EXPECT_EQ(ago(-300), "刚刚");  // a clock ahead of ours
}

}  // namespace
