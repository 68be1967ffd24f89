// The swap board against the backend simulator: the two lists' differences, the detail's view
// record, likes, comments, pictures and deletes, and publishing with and without photos.
#include <gtest/gtest.h>

#include "App/Community/Common/DeviceFlags.h"
#include "App/Community/Common/PictureZoom.h"
#include "App/Community/Huanhuanba/SwapScreens.h"
#include "Platform/Device/ImagePickerController.h"
#include "Platform/Device/PhotoLibrary.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;
using Kind = backendsim::Fault::Kind;

namespace {

// Requests carry `hfb` as the text of a JSON array; the checks look at its first element. Text
// that does not parse is replaced by a default Json.
Json parsedHfb(const std::string& text) { return json::parse(text).value_or(Json())[0]; }

// Steps shared by the tests of the board's screens. All of them work on one navigation controller,
// `nav`, because the join button, the sheets and the zoomed picture are laid on its view and not
// on the screen that shows them.
class SwapBoardTest : public apptest::AppScreenTest {
protected:
    template <class Screen>
    std::shared_ptr<Screen> push(std::shared_ptr<Screen> screen) {
        // The first push creates the controller over a blank root screen; later pushes stack on
        // the same one, so a test can go back to an earlier screen.
        if (!nav) nav = showInNavigation(std::make_shared<ViewController>());
        nav->pushViewController(screen, false);
        settle();
        driver().wait(0.5);
        return screen;
    }
    // Looks only at the direct subviews of the navigation controller's view, where covers are
    // laid. Null means that no such cover is up.
    std::shared_ptr<View> coverWithTag(int tag) const {
        for (const auto& view : nav->view()->subviews())
            if (view->tag() == tag) return view;
        return nullptr;
    }
    // Pushes a new wall and opens the post at `item` through the wall's own selection handler, so
    // the wall lies under the detail when it is popped. Item 0 is post 601 and item 1 is 602. The
    // result is null when the top screen is not the detail.
    std::shared_ptr<xinhuanhuanbaxiangqingViewController> openDetail(std::size_t item) {
        auto wall = push(std::make_shared<xinhuanhuanbaViewController>(services));
        wall->didSelectItemAtIndexPath(*wall->grid(), {0, item});
        driver().wait(0.6);
        settle();
        driver().wait(0.5);
        return std::dynamic_pointer_cast<xinhuanhuanbaxiangqingViewController>(nav->topViewController());
    }
    std::string cardText(CollectionView& grid, std::size_t item, int tag) const {
        // The card's parts are found by tag: 5 is the time and 7 the number of views.
        auto label = std::dynamic_pointer_cast<Label>(grid.cellForItemAtIndexPath({0, item})->contentView()->viewWithTag(tag));
        return label ? label->text() : "<none>";
    }
    std::shared_ptr<NavigationController> nav;
};

TEST_F(SwapBoardTest, TheWallAndMyPostsDifferOnlyWhereTheyShould) {
    logInAs("13900000002");  // wrote 601 (120 views, two pictures)
    auto wall = push(std::make_shared<xinhuanhuanbaViewController>(services));
    auto mine = push(std::make_shared<xinhuanhuanbamyViewController>(services));
    // Both lists use the same action, so the push order tells their requests apart: 0 is the
    // wall's, without `typ`, and 1 that of my posts.
    EXPECT_EQ(sentParameter("getHuanBa", 0, "typ"), "<absent>");
    EXPECT_EQ(sentParameter("getHuanBa", 1, "typ"), "1");
    EXPECT_EQ(mine->title(), "我的换换");
    struct Case {
        CollectionView& grid;
        std::size_t item;
        const char* layout;
        const char* views;
        double lineSpacing;
    };
    // Post 601 with its 120 views stands in both lists: the wall caps the number at 99+, my posts
    // give it in full. The 8 views of 602 are below the cap and show as they are.
    const Case cases[] = {
        {*wall->grid(), 0, "huanhuanbaCell", "99+人看过", 1},
        {*wall->grid(), 1, "xihuanhuanbameitu", "8人看过", 1},
        {*mine->grid(), 0, "huanhuanbaCell", "120人看过", 0},
    };
    for (const auto& c : cases) {
        auto card = c.grid.cellForItemAtIndexPath({0, c.item});
        ASSERT_TRUE(card);
        EXPECT_EQ(card->reuseIdentifier(), c.layout);
        EXPECT_EQ(cardText(c.grid, c.item, 7), c.views);
        EXPECT_DOUBLE_EQ(c.grid.layout.minimumLineSpacing, c.lineSpacing);
    }
    EXPECT_EQ(cardText(*wall->grid(), 0, 5), "12-27 09:00");
    EXPECT_EQ(wall->grid()->cellForItemAtIndexPath({0, 0})->contentView()->backgroundColor(), Color::white());
    EXPECT_NE(wall->grid()->cellForItemAtIndexPath({0, 1})->contentView()->backgroundColor(), Color::white());
}

// The join button lies on the navigation controller's view, so a pushed screen would not cover it.
// The wall has to take it away when it disappears and lay it again when it comes back.
TEST_F(SwapBoardTest, TheJoinButtonShowsOnlyOverTheWallAndItsPopUpLeadsOn) {
    auto wall = push(std::make_shared<xinhuanhuanbaViewController>(services));
    ASSERT_TRUE(coverWithTag(SwapWall::kJoinTag));
    ASSERT_TRUE(driver().tapText("参与"));
    driver().wait(0.4);
    ASSERT_TRUE(coverWithTag(997));
    driver().tapAt({160, 100});  // the dimmed area above the panel
    EXPECT_FALSE(coverWithTag(997));
    EXPECT_FALSE(coverWithTag(998));

    // Both trips start from the same wall, so the second one also shows that the button and its
    // pop-up still work after a return.
    const std::pair<int, std::string> choices[] = {{SwapWall::kMineTag, "xinhuanhuanbamyViewController"},
                                                   {SwapWall::kPublishTag, "xinhuanhuanbafabuViewController"}};
    for (const auto& [tag, screen] : choices) {
        ASSERT_TRUE(driver().tapText("参与"));
        driver().wait(0.4);
        ASSERT_TRUE(driver().tap(coverWithTag(997)->viewWithTag(tag)));
        driver().wait(0.6);
        settle();
        EXPECT_EQ(nav->topViewController()->className(), screen);
        EXPECT_FALSE(coverWithTag(997));
        EXPECT_FALSE(coverWithTag(SwapWall::kJoinTag));  // not over another screen
        nav->popViewController(false);
        driver().wait(0.5);
        EXPECT_TRUE(coverWithTag(SwapWall::kJoinTag));
    }
}

TEST_F(SwapBoardTest, TheDetailRecordsAViewLikesOnceCommentsAndZoomsAPicture) {
    logInAs("13900000001");
    auto detail = openDetail(0);  // 601
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->title(), "换换吧详情");
    // Opening the detail sends a view as type 1. A like goes through the same action as type 2,
    // which is why it is request 1 below.
    EXPECT_EQ(parsedHfb(sentParameter("addHuanBaMu", 0, "hfb")), (Json{{"id", "601"}, {"type", "1"}}));
    EXPECT_EQ(sentParameter("getReHuanBa", 0, "aid"), "601");

    detail->likeTapped();
    settle();
    EXPECT_EQ(parsedHfb(sentParameter("addHuanBaMu", 1, "hfb")), (Json{{"id", "601"}, {"type", "2"}}));
    EXPECT_TRUE(toastShown("点赞成功"));
    EXPECT_TRUE(community::swapPostLiked.isSet("601"));
    // The second tap is answered from the flag on the device: the toast is there without settling,
    // and the count stays at 2, one view and one like.
    detail->likeTapped();
    EXPECT_TRUE(toastShown("你已经赞过啦"));
    EXPECT_EQ(sim.requests("addHuanBaMu").size(), 2u);

    detail->commentTapped();
    // The line break has to survive being packed into the JSON text of `hfb` and read back.
    ASSERT_TRUE(driver().type("换！\n我家有绘本"));
    detail->sendComment();
    settle();
    EXPECT_EQ(parsedHfb(sentParameter("addReHuanBa", 0, "hfb"))["content"], "换！\n我家有绘本");
    ASSERT_EQ(detail->comments().size(), 1u);
    EXPECT_EQ(detail->comments()[0].name, "张小明");
    EXPECT_EQ(detail->counts().likes, "2");  // the board's counts stay as loaded

    auto row = std::dynamic_pointer_cast<SwapPostCell>(detail->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(row && row->picture(0) && !row->picture(0)->isHidden());
    detail->pictureTapped(*row->picture(0));
    driver().wait(0.6);
    auto zoomed = coverWithTag(community::kZoomedPictureTag);
    ASSERT_TRUE(zoomed);
    // The picture fills the navigation controller's view, bar included, and a tap on it closes it.
    EXPECT_EQ(zoomed->frame(), nav->view()->bounds());
    driver().tap(zoomed);
    driver().wait(0.6);
    EXPECT_FALSE(coverWithTag(community::kZoomedPictureTag));
}

TEST_F(SwapBoardTest, ACommentIsSentOnceHoweverOftenItIsTappedWhileUnderWay) {
    logInAs("13900000001");
    auto detail = openDetail(0);
    ASSERT_TRUE(detail);
    sim.scriptFault("addReHuanBa", {.kind = backendsim::Fault::Kind::drop});
    detail->commentTapped();
    ASSERT_TRUE(driver().type("还有吗"));
    for (int tap = 0; tap < 3; ++tap) detail->sendComment();  // no answer can arrive in between
    settle();
    // Three taps make one request: the two that come while the first is under way are ignored.
    EXPECT_EQ(sim.requests("addReHuanBa").size(), 1u);

    // The failed transfer kept the text, and the next taps send it once more.
    for (int tap = 0; tap < 3; ++tap) detail->sendComment();
    settle();
    // Two in all, not one or four: the failure lets the comment be sent again, and the first new
    // tap blocks the other two as before.
    ASSERT_EQ(sim.requests("addReHuanBa").size(), 2u);
    EXPECT_EQ(parsedHfb(sentParameter("addReHuanBa", 1, "hfb"))["content"], "还有吗");
}

TEST_F(SwapBoardTest, OnlyTheAuthorDeletesAndARefusalKeepsTheScreen) {
    logInAs("13800000003");  // wrote 602, not 601
    auto other = openDetail(0);
    // For a post of another user the call ends before the sheet is shown.
    other->deleteTapped();
    EXPECT_FALSE(coverWithTag(997));
    nav->popViewController(false);
    driver().wait(0.5);

    auto own = openDetail(1);
    // Deletes 602 directly in the simulator, without a request from the app, so the app's own
    // delete finds nothing and is refused.
    sim.state().answer("delHuanBa", {{"un", "13800000003"}, {"up", "123456"}, {"hfb", "[602]"}});  // gone meanwhile
    own->deleteTapped();
    // Waits a little longer than the sheet's fade of 0.3 s before tapping.
    driver().wait(0.35);
    ASSERT_TRUE(driver().tapText("确定"));
    settle();
    EXPECT_TRUE(toastShown("信息未删除"));
    EXPECT_EQ(nav->topViewController(), own);
}

TEST_F(SwapBoardTest, TheAuthorsDeleteLeavesTheWallAtOnce) {
    logInAs("13900000002");
    auto detail = openDetail(0);
    detail->deleteTapped();
    driver().wait(0.35);
    ASSERT_TRUE(driver().tapText("确定"));
    settle();
    driver().wait(0.6);
    // A delete carries the bare id in its array, where likes and comments carry an object.
    EXPECT_EQ(sentParameter("delHuanBa", 0, "hfb"), "[601]");
    auto wall = std::dynamic_pointer_cast<xinhuanhuanbaViewController>(nav->topViewController());
    ASSERT_TRUE(wall);
    // The detail works on the wall's own shared rows, so taking 601 out there leaves just 602 in
    // the wall's list.
    ASSERT_EQ(wall->posts()->rows().size(), 1u);
    EXPECT_EQ(wall->posts()->rows()[0].id, "602");
}

// Each test starts logged in on the publishing screen, with the blank root below it and an empty
// photo library.
class PublishingTest : public SwapBoardTest {
protected:
    void SetUp() override {
        PhotoLibrary::shared().reset();
        logInAs("13900000001");
        screen = push(std::make_shared<xinhuanhuanbafabuViewController>(services));
    }
    void TearDown() override {
        // The picker and the library are shared by the whole process; a camera image or saved
        // photo left here would reach the next test.
        ImagePicker::shared().reset();
        PhotoLibrary::shared().reset();
    }
    // An image of 64 by 48 pixels with 4 bytes each, all set to `grey`, so photos made with
    // different values can be told apart by their data.
    static Image photo(std::uint8_t grey) { return Image::fromPixels(64, 48, std::vector<std::uint8_t>(64 * 48 * 4, grey)); }
    // The delete button of the photo cell `item` (tagged item + 1, as the cell's picture is 1).
    std::shared_ptr<Button> removeButton(std::size_t item) const {
        // Searches by type, because the tag depends on the cell's place; a cell without a button
        // gives null.
        for (const auto& view : screen->photoGrid()->cellForItemAtIndexPath({0, item})->contentView()->subviews())
            if (auto button = std::dynamic_pointer_cast<Button>(view)) return button;
        return nullptr;
    }
    // The tap puts the cursor in the text view, which then receives the typed text.
    void type(const std::string& text) {
        driver().tap(screen->contentTV());
        driver().type(text);
    }
    std::shared_ptr<xinhuanhuanbafabuViewController> screen;
};

TEST_F(PublishingTest, TwoPhotosGoUpInOneRequestAndThePostCarriesTheirAddresses) {
    EXPECT_EQ(screen->photoGrid()->numberOfItemsInSection(0), 1u);  // the add cell
    auto& picker = ImagePicker::shared();
    picker.cameraImage = photo(90);
    picker.cropRect = Rect{0, 0, 48, 48};
    screen->didSelectItemAtIndexPath(*screen->photoGrid(), {0, 0});
    ASSERT_TRUE(driver().tapText("拍照"));
    ASSERT_TRUE(picker.takePicture());
    driver().wait(0.6);
    EXPECT_EQ(PhotoLibrary::shared().savedPaths().size(), 1u);  // a camera shot also goes to the album
    screen->addPhoto(photo(180));
    // The cells are the photos plus an add cell while there are fewer than two: no photo gives 1
    // cell, one gives 2, and two give 2 again.
    EXPECT_EQ(screen->photoGrid()->numberOfItemsInSection(0), 2u);  // no add cell with two
    ASSERT_TRUE(removeButton(1));
    EXPECT_EQ(removeButton(1)->tag(), 2);
    ASSERT_TRUE(driver().tap(removeButton(0)));
    EXPECT_EQ(screen->photos().size(), 1u);
    EXPECT_EQ(screen->photoGrid()->numberOfItemsInSection(0), 2u);  // the add cell is back
    // The camera shot was removed, so the order is now 180, 30, and the last part of the upload
    // has to hold this photo.
    screen->addPhoto(photo(30));

    driver().tapText("发布");  // no text yet: nothing
    settle();
    EXPECT_TRUE(sim.requests("uploadFile").empty());
    type("换一套\"绘本\"");
    driver().tapText("发布");
    waitForRequests("addHuanHuanBa");
    const auto parts = sim.requests("uploadFile").at(0).parts;
    // The photos are parts 1 and 2, in the order of the grid; part 0 is not one of them and is
    // left out of the loop.
    ASSERT_EQ(parts.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(parts[i].name, "uploadimg");
        EXPECT_EQ(parts[i].fileName, "asdf.jpeg");
        EXPECT_EQ(parts[i].contentType, "image/jpg");
    }
    // Encoding the second photo again at the same quality, 0.5, must give the very bytes that were
    // sent.
    const auto second = screen->photos()[1].jpegData(0.5);
    EXPECT_EQ(parts[2].data, std::string(second.begin(), second.end()));
    const Json hfb = parsedHfb(sentParameter("addHuanHuanBa", 0, "hfb"));
    const std::string picUrl = hfb["pic_url"];
    // The two addresses travel in one string with a bar between them.
    ASSERT_NE(picUrl.find('|'), std::string::npos);
    EXPECT_TRUE(picUrl.starts_with("http://"));
    EXPECT_EQ(hfb["content"], "换一套\"绘本\"");
    driver().wait(0.6);
    // Success closes the publishing screen, and only the blank root is left.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(sim.state().snapshot()["swapPosts"][0]["pic_url"], picUrl);
}

TEST_F(PublishingTest, TheLibrarysScreenOffersItsPhotosAndGoesOnceOneIsChosen) {
    ASSERT_TRUE(PhotoLibrary::shared().saveImage(photo(70)));
    screen->didSelectItemAtIndexPath(*screen->photoGrid(), {0, 0});
    ASSERT_TRUE(driver().tapText("相册"));
    driver().wait(0.6);
    ASSERT_TRUE(std::dynamic_pointer_cast<ImagePickerController>(nav->presentedViewController()));
    ASSERT_TRUE(driver().tap(driver().findByAccessibilityLabel("photo 1")));
    driver().wait(0.6);
    EXPECT_FALSE(nav->presentedViewController());
    ASSERT_EQ(screen->photos().size(), 1u);
    // 64 is the full width of the photo, so it arrives uncropped.
    EXPECT_EQ(screen->photos()[0].pixelWidth(), 64);
    EXPECT_EQ(PhotoLibrary::shared().savedPaths().size(), 1u);  // a library photo is not saved again
}

TEST_F(PublishingTest, WithoutPhotosThePostGoesAloneAndFailuresKeepTheScreen) {
    type("送积木");
    struct Case {
        const char* action;
        backendsim::Fault fault;
        bool withPhoto;
    };
    // The upload failures come first and need a photo; the last two cases fail at the post itself
    // and go without one.
    const Case cases[] = {
        {"uploadFile", {Kind::status500}, true},
        {"uploadFile", {Kind::message, "Failure"}, true},
        {"addHuanHuanBa", {Kind::message, "Failure"}, false},
        {"addHuanHuanBa", {Kind::drop}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // Faults of the preceding case are cleared so that only this case's own can decide the
        // result.
        sim.clearFaults();
        sim.scriptFault(c.action, c.fault);
        // Starts from what the preceding case left. A failed upload keeps its photo, so the second
        // case adds none, and the third removes it before posting.
        if (c.withPhoto && screen->photos().empty()) screen->addPhoto(photo(50));
        while (!c.withPhoto && !screen->photos().empty()) screen->delegateBtnClick(*removeButton(0));
        // Requests add up over the cases, so each one measures against the counts before its tap:
        // the second upload case waits for request 2.
        const auto posts = sim.requests("addHuanHuanBa").size();
        const auto before = sim.requests(c.action).size();
        driver().tapText("发布");
        waitForRequests(c.action, before + 1);
        driver().wait(0.5);
        if (c.withPhoto) {
            EXPECT_EQ(sim.requests("addHuanHuanBa").size(), posts);  // never without its photos
        }
        EXPECT_EQ(nav->topViewController(), screen);
        EXPECT_TRUE(toastShown("提交失败"));
        EXPECT_EQ(screen->contentTV()->text(), "送积木");
    }
    sim.clearFaults();
    driver().tapText("发布");
    // Two failed posts and this one make three, so its parameters are at index 2. `pic_url` is
    // still sent, but empty.
    waitForRequests("addHuanHuanBa", 3);
    EXPECT_EQ(parsedHfb(sentParameter("addHuanHuanBa", 2, "hfb"))["pic_url"], "");
    // Both uploads come from the cases with a photo; a post without photos skips that step.
    EXPECT_TRUE(sim.requests("uploadFile").size() == 2u);
}

}  // namespace
