// The kids' sayings against the backend simulator: the lists (and with them the paging every
// community grid shares), the detail's likes, comments and deletes, the composer's picture and
// publishing, and the picture window's geometry.
#include <gtest/gtest.h>

#include "App/Community/Common/CommentBar.h"
#include "App/Community/Common/DeviceFlags.h"
#include "App/Community/Common/deleteActionSheet.h"
#include "App/Community/Common/shadowLbl.h"
#include "App/Community/Tongyanquyu/PictureWindow.h"
#include "App/Community/Tongyanquyu/SayingComposer.h"
#include "App/Community/Tongyanquyu/SayingScreens.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Device/PhotoLibrary.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/ImageCropper.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Window.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;
using Kind = backendsim::Fault::Kind;

namespace {

// Posts and comments travel in `hfb` as a JSON array holding one object, and this returns that
// object. Deletes send a bare list of ids instead, so they are compared as text.
Json parsedHfb(const std::string& text) { return json::parse(text).value_or(Json())[0]; }

// Keeps the rows' order, so comparing the result checks the sorting as well as the contents.
std::vector<std::string> idsOf(const community::PostRows& rows) {
    std::vector<std::string> ids;
    for (const auto& post : rows.rows()) ids.push_back(post.id);
    return ids;
}

// Opens sayings screens in a navigation stack and drives them as a user would. `nav` belongs to
// the latest open() call, so helpers that read it look at the newest stack.
class SayingsTest : public apptest::AppScreenTest {
protected:
    template <class Screen>
    std::shared_ptr<Screen> open(std::shared_ptr<Screen> screen) {
        // An empty root goes under the screen, so the screen can be popped and a test can
        // recognise the return to the root.
        nav = showInNavigation(std::make_shared<ViewController>());
        nav->pushViewController(screen, false);
        driver().settle();
        settle();
        driver().wait(0.5);  // the HUD fades out
        return screen;
    }
    std::shared_ptr<alltongyanqyyuViewController> openAll() {
        return open(std::make_shared<alltongyanqyyuViewController>(services));
    }
    // The detail of the list's post `id`, pushed as a tap on its card does.
    std::shared_ptr<tongyaquyuxiangqingViewController> openDetail(const std::string& id) {
        // Each call opens a new list in a new stack and so sends one more `getQiuShi`, which
        // matters to tests that count requests.
        auto list = openAll();
        const auto ids = idsOf(*list->posts());
        // An id that is not loaded yields ids.size(), an index past the last row, so `id` must be
        // on the list's first page.
        const auto at = std::size_t(std::find(ids.begin(), ids.end(), id) - ids.begin());
        list->didSelectItemAtIndexPath(*list->grid(), {0, at});
        driver().wait(0.6);
        settle();
        driver().wait(0.5);
        auto detail = std::dynamic_pointer_cast<tongyaquyuxiangqingViewController>(nav->topViewController());
        EXPECT_TRUE(detail);
        return detail;
    }
    // Looks at the direct subviews of the navigation's view, where the delete sheet is placed, and
    // returns null when no view there has the tag.
    std::shared_ptr<View> cover(int tag) const {
        for (const auto& view : nav->view()->subviews())
            if (view->tag() == tag) return view;
        return nullptr;
    }
    void confirmDelete(const char* button) {
        driver().wait(0.35);
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(driver().tapText(button));
        settle();
        driver().wait(0.5);
    }
    std::shared_ptr<NavigationController> nav;
};

// The grid pages as every community list does: the first page by the header, the next by the
// footer with the same keys, and nothing past the last.
TEST_F(SayingsTest, ListsPageWithTheirKeysAndSwitchBetweenNewestAndHottest) {
    // With one post per page the two seeded posts need two pages, so paging can be seen with
    // little data.
    sim.state().setPageSize(1);
    auto list = openAll();
    // The number counts the requests for that action from 0, so the steps below move from 0 to 3
    // as the lists load.
    EXPECT_EQ(sentParameter("getQiuShi", 0, "cup"), "1");
    EXPECT_EQ(sentParameter("getQiuShi", 0, "typ"), "1");
    EXPECT_EQ(idsOf(*list->posts()), (std::vector<std::string>{"501"}));
    EXPECT_TRUE(list->posts()->isMore());
    EXPECT_EQ(list->grid()->numberOfItemsInSection(0), 1u);
    list->loadMoreFooter()->beginRefreshing();
    settle();
    EXPECT_EQ(sentParameter("getQiuShi", 1, "cup"), "2");
    EXPECT_EQ(sentParameter("getQiuShi", 1, "typ"), "1");
    EXPECT_EQ(idsOf(*list->posts()), (std::vector<std::string>{"501", "502"}));
    EXPECT_FALSE(list->posts()->isMore());
    // After the last page the footer has to stop by itself: still two requests, and no spinner
    // left running.
    list->loadMoreFooter()->beginRefreshing();
    settle();
    EXPECT_EQ(sim.requests("getQiuShi").size(), 2u);
    EXPECT_FALSE(list->loadMoreFooter()->isRefreshing());

    ASSERT_TRUE(driver().tapText("最热"));
    settle();
    // The switch starts again at page 1 with the new key, and its rows replace the old ones
    // instead of following them.
    EXPECT_EQ(sentParameter("getQiuShi", 2, "cup"), "1");
    EXPECT_EQ(sentParameter("getQiuShi", 2, "typ"), "2");
    EXPECT_EQ(idsOf(*list->posts()), (std::vector<std::string>{"502"}));  // five likes before three

    // Index 3 is the fourth `getQiuShi` overall, because the simulator goes on counting across the
    // two screens.
    auto mine = open(std::make_shared<mytongyuanquyuViewController>(services));
    EXPECT_EQ(sentParameter("getQiuShi", 3, "typ"), "3");
}

TEST_F(SayingsTest, AuthorsDeleteFromTheirCardAfterConfirmingAndTheCardGoesAtOnce) {
    logInAs("13900000002");  // wrote 501
    auto list = openAll();
    // Looks the cell up again on every call, because the grid's contents change between taps. Tag
    // 123 marks the card's delete button.
    auto deleteButtonOf = [&](std::size_t item) {
        return list->grid()->cellForItemAtIndexPath({0, item})->contentView()->viewWithTag(123);
    };
    ASSERT_EQ(idsOf(*list->posts()), (std::vector<std::string>{"501", "502"}));
    EXPECT_FALSE(deleteButtonOf(1)->isUserInteractionEnabled());  // the teacher's
    // Tapping the disabled button must not bring up the confirmation sheet.
    driver().tap(deleteButtonOf(1));
    EXPECT_FALSE(cover(deleteActionSheet::kSheetTag));

    // The refusal shows that the card is removed without waiting for success: 501 is gone although
    // the toast says it was not deleted.
    sim.scriptFault("deleteQiuShi", {Kind::message, "Failure"});
    driver().tap(deleteButtonOf(0));
    confirmDelete("确定");
    EXPECT_EQ(sentParameter("deleteQiuShi", 0, "hfb"), "[501]");
    EXPECT_EQ(idsOf(*list->posts()), (std::vector<std::string>{"502"}));  // gone before the answer
    EXPECT_TRUE(toastShown("信息未删除"));
    sim.clearFaults();  // (a scripted answer stands in for the backend's; the post went all the same)
    list->refresh();
    settle();
    driver().wait(0.5);
    ASSERT_EQ(idsOf(*list->posts()), (std::vector<std::string>{"502"}));

    logInAs("13800000002");  // wrote 502
    // The refresh loads the list for the new user, whose own post 502 is now item 0, so its button
    // can be used.
    list->refresh();
    settle();
    driver().wait(0.5);
    driver().tap(deleteButtonOf(0));
    confirmDelete("取消");
    // The one request is the earlier delete of 501; cancelling adds none.
    EXPECT_EQ(sim.requests("deleteQiuShi").size(), 1u);
    EXPECT_EQ(idsOf(*list->posts()), (std::vector<std::string>{"502"}));
    driver().tap(deleteButtonOf(0));
    confirmDelete("确定");
    EXPECT_TRUE(toastShown("信息已删除"));
    EXPECT_TRUE(idsOf(*list->posts()).empty());
}

TEST_F(SayingsTest, LikesOncePerDeviceAndCommentsComeBackWithTheirText) {
    logInAs("13900000001");
    auto detail = openDetail("502");
    ASSERT_TRUE(detail);
    // Comments are asked for with the post's id under `aid`, a different key from the `pid` of the
    // like.
    EXPECT_EQ(sentParameter("getReQiuShi", 0, "aid"), "502");
    EXPECT_EQ(detail->comments().size(), 1u);
    EXPECT_EQ(detail->counts().likes, "5");

    detail->likeTapped();
    settle();
    EXPECT_EQ(sentParameter("updateQiuShiPraise", 0, "pid"), "502");
    EXPECT_TRUE(toastShown("点赞成功"));
    // The flag belongs to the success path: it is set along with the toast, and the count goes
    // from 5 to 6.
    EXPECT_TRUE(community::sayingLiked.isSet("502"));
    EXPECT_EQ(detail->counts().likes, "6");
    detail->likeTapped();
    settle();
    EXPECT_TRUE(toastShown("你已经赞过啦"));
    // The second tap ends at the device flag, so the backend still has a single like request.
    EXPECT_EQ(sim.requests("updateQiuShiPraise").size(), 1u);

    // One bar, however often the comment button is tapped.
    detail->commentTapped();
    detail->commentTapped();
    auto bars = driver().findAll([](const View& v) { return v.className() == "CommentBar"; });
    EXPECT_EQ(bars.size(), 1u);
    detail->sendComment();  // nothing typed: nothing sent
    // The quotes and the backslash would break the JSON if they were joined in unescaped, so
    // getting the same text back proves the escaping.
    const std::string typed = "他说\"月亮\\饿了\"";
    ASSERT_TRUE(driver().type(typed));
    ASSERT_TRUE(driver().tap(detail->commentBar()->sendButton()));
    settle();
    EXPECT_EQ(parsedHfb(sentParameter("addReQiuShi", 0, "hfb"))["q_id"], "502");
    EXPECT_EQ(parsedHfb(sentParameter("addReQiuShi", 0, "hfb"))["content"], typed);
    EXPECT_TRUE(toastShown("成功发表"));
    EXPECT_FALSE(detail->commentBar()->isOpen());
    EXPECT_EQ(detail->counts().comments, "2");
    ASSERT_EQ(detail->comments().size(), 2u);
    // The new comment comes first, ahead of the one that was loaded with the post.
    EXPECT_EQ(detail->comments()[0].content, typed);
    EXPECT_EQ(detail->comments()[0].name, "张小明");

    // The list's card shows the like when the user goes back.
    nav->popViewController(false);
    driver().settle();
    auto list = std::dynamic_pointer_cast<alltongyanqyyuViewController>(nav->topViewController());
    // In newest order 502 is the second card, item 1, and tag 111 is its like mark.
    auto mark = std::dynamic_pointer_cast<ImageView>(list->grid()->cellForItemAtIndexPath({0, 1})->contentView()->viewWithTag(111));
    EXPECT_EQ(mark->image().identity(), Image::named("children_dynamic_like").identity());
}

TEST_F(SayingsTest, TheCommentBarHidesBelowTheScreenWhenTheTableScrolls) {
    logInAs("13900000001");
    auto detail = openDetail("502");
    detail->commentTapped();
    EXPECT_TRUE(detail->commentBar()->isOpen());
    driver().scroll(detail->tableView(), {0, 40});
    EXPECT_FALSE(detail->commentBar()->isOpen());
    // A closed bar must lie wholly below the screen, so its top edge is compared with the screen's
    // height.
    EXPECT_GE(detail->commentBar()->frame().minY(), Screen::main().bounds().height());
}

TEST_F(SayingsTest, OwnersDeleteFromTheDetailAndARefusalKeepsTheScreen) {
    logInAs("13800000002");  // wrote 502
    auto detail = openDetail("502");
    detail->deleteTapped();
    confirmDelete("确定");
    EXPECT_TRUE(toastShown("信息已删除"));
    // Gives the detail time to pop after the successful delete; only then is the list the top
    // controller.
    driver().wait(0.6);
    auto list = std::dynamic_pointer_cast<alltongyanqyyuViewController>(nav->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(idsOf(*list->posts()), (std::vector<std::string>{"501"}));  // redrawn from the shared posts
    EXPECT_EQ(list->grid()->numberOfItemsInSection(0), 1u);
    // One request in total means the list did not load again to lose the row.
    EXPECT_EQ(sim.requests("getQiuShi").size(), 1u);

    auto other = openDetail("501");
    other->deleteTapped();  // not the teacher's post
    EXPECT_FALSE(cover(deleteActionSheet::kSheetTag));

    // The author's post, gone from the backend meanwhile: the refusal keeps the screen.
    logInAs("13900000002");
    auto own = openDetail("501");
    // Deletes the post straight in the simulator, without the app knowing. The open detail still
    // shows it, so the app's own delete is the one that gets refused.
    sim.state().answer("deleteQiuShi", {{"un", "13900000002"}, {"up", "123456"}, {"hfb", "[501]"}});
    own->deleteTapped();
    confirmDelete("确定");
    EXPECT_TRUE(toastShown("信息未删除"));
    EXPECT_EQ(nav->topViewController(), own);
}

// A like refused because the session was taken over presents the session screen once and leaves
// the flag unset, so the device does not count the post as liked.
TEST_F(SayingsTest, AWriteOfASessionTakenOverElsewhereTakesTheRoad) {
    logInAs("13900000001");
    auto detail = openDetail("502");
    sim.state().takeOverSession("13900000001");
    detail->likeTapped();
    settle();
    EXPECT_EQ(presenter->presented, 1);
    EXPECT_FALSE(community::sayingLiked.isSet("502"));
}

// Adds the way through the composer's two steps: the text first, then the picture.
class ComposerTest : public SayingsTest {
protected:
    std::shared_ptr<addtongyanquyunestViewController> compose(const std::string& text) {
        logInAs("13900000001");
        auto first = open(std::make_shared<addTongyanquyuViewController>(services));
        auto field = std::dynamic_pointer_cast<TextView>(first->view()->viewWithTag(addTongyanquyuViewController::kTextViewTag));
        driver().tap(field);
        // Starting to edit takes the placeholder out of the view tree, so the check is for a
        // missing superview and not for a hidden view.
        EXPECT_FALSE(first->placeholder()->superview());
        driver().type(text);
        driver().tapText("下一步");
        driver().wait(0.6);
        auto second = std::dynamic_pointer_cast<addtongyanquyunestViewController>(nav->topViewController());
        EXPECT_TRUE(second);
        return second;
    }
    // The publishing HUD sits on the navigation's view, not on the composer's own, so it has to be
    // looked for there.
    std::vector<std::shared_ptr<ProgressHUD>> navigationHuds() const { return ProgressHUD::hudsForView(*nav->view()); }
};

TEST_F(ComposerTest, DrawsTwentyDistinctBuiltInPicturesPerComposer) {
    auto second = compose("x");
    auto numbers = second->pictureNumbers();
    ASSERT_EQ(numbers.size(), 20u);
    // std::unique drops only neighbouring duplicates, so the numbers are sorted first; it then
    // returns end() exactly when all twenty differ. Sorting also puts the smallest and largest at
    // the ends for the range check.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(std::unique(numbers.begin(), numbers.end()), numbers.end());
    EXPECT_GE(numbers.front(), 13);
    EXPECT_LE(numbers.back(), 112);
    EXPECT_FALSE(second->originalImage().isEmpty());
    EXPECT_EQ(second->contentLabel()->text(), "x");
}

TEST_F(ComposerTest, PublishesTheSquareUnderTheWindowAsAJpegThenTheSaying) {
    auto second = compose("我想当\"宇航员\"");
    // Taken before publishing, while the picture is in the window, to compare with what is
    // uploaded.
    const Image square = second->getSubImage();
    ASSERT_FALSE(square.isEmpty());
    EXPECT_EQ(square.pixelWidth(), square.pixelHeight());
    driver().tapText("发布");
    // Checked right after the tap, before waiting for requests, since the HUD is gone again once
    // publishing is done.
    EXPECT_FALSE(navigationHuds().empty());
    // The upload comes before `addQiuShi`, so once the second has arrived the first can be read
    // with at(0).
    waitForRequests("addQiuShi");
    const auto upload = sim.requests("uploadFile").at(0);
    ASSERT_EQ(upload.parts.size(), 2u);
    EXPECT_EQ(upload.parts[0].data, "13900000001");
    EXPECT_EQ(upload.parts[1].name, "uploadimg");
    EXPECT_EQ(upload.parts[1].fileName, "asdf.jpg");
    EXPECT_EQ(upload.parts[1].contentType, "image/jpg");
    const auto& bytes = upload.parts[1].data;
    // The part's body is held as chars while the decoder takes unsigned bytes, hence the cast.
    const Image sent = Image::decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(sent.pixelWidth(), square.pixelWidth());
    EXPECT_EQ(sent.pixelHeight(), square.pixelHeight());
    // Encoding the same square at the same quality gives the same bytes, so equality rules out
    // both scaling and another quality.
    const auto expected = square.jpegData(0.5);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);  // quality 0.5, unscaled
    EXPECT_EQ(sim.requests("addQiuShi")[0].method, "POST");
    const Json hfb = parsedHfb(sentParameter("addQiuShi", 0, "hfb"));
    EXPECT_EQ(hfb["content"], "我想当\"宇航员\"");
    EXPECT_EQ(hfb["area"], "石家庄");
    driver().wait(0.6);
    // Both composer steps have been popped, not just the second one.
    EXPECT_EQ(nav->viewControllers().size(), 1u);  // back at the root
    EXPECT_TRUE(navigationHuds().empty());

    // The saying is the newest post now, with the very picture.
    auto list = open(std::make_shared<alltongyanqyyuViewController>(services));
    ASSERT_FALSE(list->posts()->rows().empty());
    EXPECT_EQ(list->posts()->rows()[0].content, "我想当\"宇航员\"");
    // The row's file equals the one named in the request, which ties the listed post to this
    // upload.
    EXPECT_EQ(list->posts()->rows()[0].file, hfb["file"]);
}

TEST_F(ComposerTest, AFailedUploadOrARefusalKeepsTheComposerAndSaysSo) {
    struct Case {
        const char* action;
        backendsim::Fault fault;
    };
    // Two cases fail at the upload and two at the publishing call after it. All run on one
    // composer, so each also shows that publishing can be tried again after the failure before it.
    const Case cases[] = {
        {"uploadFile", {Kind::status500}},
        {"uploadFile", {Kind::jsonList}},
        {"addQiuShi", {Kind::message, "Failure"}},
        {"addQiuShi", {Kind::drop}},
    };
    auto second = compose("你好");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // Without this the scripted upload fault would remain and the `addQiuShi` cases would
        // never get past the upload.
        sim.clearFaults();
        sim.scriptFault(c.action, c.fault);
        // Actions repeat among the cases, so the wait is relative: the second `uploadFile` case
        // starts at one request and waits for two.
        const auto before = sim.requests(c.action).size();
        driver().tapText("发布");
        waitForRequests(c.action, before + 1);
        settle();
        driver().wait(0.5);
        EXPECT_EQ(nav->topViewController(), second);
        EXPECT_TRUE(navigationHuds().empty());
        EXPECT_TRUE(toastShown("提交失败"));
        // Were this still true after a failure, the composer would count as busy although nothing
        // is being sent.
        EXPECT_FALSE(second->isPublishing());
    }
    EXPECT_EQ(second->contentLabel()->text(), "你好");
}

TEST_F(ComposerTest, ABuiltInPictureIsChosenFromTheCoverFlow) {
    auto second = compose("x");
    driver().tap(second->view()->viewWithTag(702));
    ASSERT_TRUE(second->isFlowViewShown());
    EXPECT_EQ(second->flowView()->numberOfPages(), 20u);
    // The caption moves down to 150 while the cover flow is open and returns to 110 when it
    // closes.
    EXPECT_DOUBLE_EQ(second->contentLabel()->frame().minY(), 150);
    driver().swipe(second->flowView(), UIDriver::Direction::left);
    driver().wait(0.5);
    EXPECT_EQ(second->flowView()->currentPageIndex(), 1u);
    driver().tap(second->flowView()->pageAtIndex(1));
    EXPECT_FALSE(second->isFlowViewShown());
    EXPECT_FALSE(second->flowView()->superview());
    EXPECT_DOUBLE_EQ(second->contentLabel()->frame().minY(), 110);
    // The page index is also the index into pictureNumbers(), so page 1 must give the picture
    // named by the second number.
    EXPECT_EQ(second->originalImage().identity(),
              Image::named(std::to_string(second->pictureNumbers()[1]) + ".jpg").identity());
}

// After changes of picture, a pinch scales the picture now in the window by the fingers' spread
// and lets it rest within its bounds.
TEST_F(ComposerTest, APinchScalesByTheFingersSpreadAndSpringsBackWithinItsBounds) {
    auto second = compose("x");
    // Chooses two pictures in turn, so the pinch below acts after the window's picture has been
    // replaced twice.
    for (std::size_t page : {0u, 1u}) {
        driver().tap(second->view()->viewWithTag(702));
        driver().tap(second->flowView()->pageAtIndex(page));
        driver().wait(0.5);
    }
    const double fitted = second->pictureView()->frame().width();
    driver().pinch(second->pictureView(), 2.0);
    driver().wait(0.5);
    // The gesture gets a tolerance of five percent; the resting size after the spring back is
    // compared as an exact double.
    EXPECT_NEAR(second->pictureView()->frame().width(), 2 * fitted, 2 * fitted * 0.05);
    EXPECT_EQ(second->latestFrame(), second->pictureView()->frame());
    // From twice the fitted size this would shrink to 0.4 of it, below the lower bound, so the
    // picture must return to the fitted width.
    driver().pinch(second->pictureView(), 0.2);
    driver().wait(0.5);
    EXPECT_DOUBLE_EQ(second->pictureView()->frame().width(), fitted);  // back to the fitted size
}

// The user's own photo goes through the cropper, and the cropped square is the window's picture;
// with no picture there is nothing to publish.
TEST_F(ComposerTest, TheCroppedPhotoBecomesThePictureAndWithoutOneNothingIsPublished) {
    auto second = compose("x");
    auto& picker = ImagePicker::shared();
    // A uniform picture of 400 by 300 pixels with four bytes each; being wider than high, it shows
    // that the result was really cropped to a square.
    picker.cameraImage = Image::fromPixels(400, 300, std::vector<std::uint8_t>(400 * 300 * 4, 200));
    picker.cropRect = Rect{0, 0, 300, 300};  // the camera's own editing, answered at once
    // The picker is shared by the whole process. A destructor resets it even when a failed ASSERT
    // returns early, so the fake camera does not reach other tests.
    struct Reset {
        ~Reset() { ImagePicker::shared().reset(); }
    } reset;
    driver().tap(second->view()->viewWithTag(703));
    ASSERT_TRUE(driver().tapText("拍照"));
    ASSERT_TRUE(picker.takePicture());
    driver().wait(0.6);
    auto cropper = std::dynamic_pointer_cast<ImageCropperViewController>(nav->presentedViewController());
    ASSERT_TRUE(cropper);
    EXPECT_FALSE(second->publishButton()->isEnabled());  // the window is empty meanwhile
    cropper->choose();
    driver().wait(0.6);
    ASSERT_FALSE(second->originalImage().isEmpty());
    EXPECT_EQ(second->originalImage().pixelWidth(), second->originalImage().pixelHeight());
    EXPECT_TRUE(second->publishButton()->isEnabled());

    driver().tap(second->view()->viewWithTag(703));
    ASSERT_TRUE(driver().tapText("拍照"));
    ASSERT_TRUE(picker.takePicture());
    driver().wait(0.6);
    // Cancelling does not bring back the photo chosen before: the window stays empty and the
    // button disabled.
    std::dynamic_pointer_cast<ImageCropperViewController>(nav->presentedViewController())->cancel();
    driver().wait(0.6);
    EXPECT_TRUE(second->originalImage().isEmpty());
    EXPECT_FALSE(second->publishButton()->isEnabled());
    // Called directly, because a tap on the disabled button would not show that the method itself
    // refuses to publish without a picture.
    second->publishtap();
    settle();
    EXPECT_TRUE(sim.requests("uploadFile").empty());
    EXPECT_TRUE(sim.requests("addQiuShi").empty());
}

// Pure geometry, with no screen or backend. The window is a 320-point square from y 100 to 420, so
// its centre is at y 260.
TEST(PictureWindowTest, FitsCutsAndKeepsTheWindowCovered) {
    const picturewindow::Window window{.cropFrame = {0, 100, 320, 320}, .limitRatio = 3, .screenWidth = 320};
    struct Case {
        Size image;
        Rect fitted;
        Rect cut;
    };
    // The first picture shrinks to 320 by 480 and, centred on 260, starts at y 20. The window's
    // top is then 80 points into it, which is 160 pixels at two pixels per point. The second is
    // only 213.3 points high, less than the window, so the cut is the middle square of its full
    // height: x = (960 - 640) / 2 = 160.
    const Case cases[] = {
        {{640, 960}, {0, 20, 320, 480}, {0, 160, 640, 640}},
        {{960, 640}, {0, 100 + (320 - 640.0 / 3) / 2, 320, 640.0 / 3}, {160, 0, 640, 640}},
        {{320, 320}, {0, 100, 320, 320}, {0, 0, 320, 320}},
    };
    for (const auto& c : cases) {
        const Rect fitted = picturewindow::fittedFrame(window, c.image);
        // The wide case contains thirds, so positions are compared with a tolerance.
        EXPECT_NEAR(fitted.y(), c.fitted.y(), 1e-9);
        EXPECT_EQ(fitted.size, c.fitted.size);
        const Rect cut = picturewindow::subImageRect(fitted, window.cropFrame, c.image);
        EXPECT_NEAR(cut.x(), c.cut.x(), 1e-9);
        EXPECT_NEAR(cut.y(), c.cut.y(), 1e-9);
        EXPECT_NEAR(cut.width(), c.cut.width(), 1e-9);
        EXPECT_NEAR(cut.height(), c.cut.height(), 1e-9);
    }
    const Rect fitted = picturewindow::fittedFrame(window, {640, 960});
    // The ratio of 3 applies to the fitted frame, not to the image: 320 by 480 becomes 960 by
    // 1440.
    const Rect largest = picturewindow::largestFrame(window, {640, 960});
    EXPECT_EQ(largest.size, (Size{960, 1440}));
    // Pinched below the fitted size or above three times: back to the bound, about the centre.
    EXPECT_EQ(picturewindow::handleScaleOverflow({80, 140, 160, 240}, fitted, largest), (Rect{0, 20, 320, 480}));
    // The centre is (160, 640), and the largest size is laid around it: 160 - 480 = -320 and 640 -
    // 720 = -80.
    EXPECT_EQ(picturewindow::handleScaleOverflow({-640, -560, 1600, 2400}, fitted, largest), (Rect{-320, -80, 960, 1440}));
    // A gap at the window's left edge snaps back; a short wide picture is centred vertically.
    EXPECT_EQ(picturewindow::handleBorderOverflow({30, 20, 320, 480}, window.cropFrame, false), (Rect{0, 20, 320, 480}));
    // Horizontally the picture already covers the window, so x stays 0. Its height of 200 is
    // centred on 260, which gives y = 160.
    EXPECT_EQ(picturewindow::handleBorderOverflow({0, 0, 640, 200}, window.cropFrame, true), (Rect{0, 160, 640, 200}));
    // A picture that exactly fills the window moves with the finger at full rate on both axes.
    EXPECT_EQ(picturewindow::panFactor({0, 100, 320, 320}, window.cropFrame), (Point{1, 1}));
}

TEST_F(SayingsTest, TheTabsSwitchTheirCaptionsAndTheRoundButtonOpensTheComposer) {
    auto tabs = std::make_shared<tongyanquyunViewController>(services);
    nav = showInNavigation(tabs);
    settle();
    auto caption = [&](int tag) { return std::dynamic_pointer_cast<Label>(tabs->view()->viewWithTag(tag)); };
    // "全部" is green from the start, before a tab has been tapped.
    EXPECT_EQ(caption(201)->textColor(), CustomUI::hexStringToColor("#2dc80e"));
    // tapTab() counts from 0, so this is the second tab, whose item has tag 2 and whose caption
    // has tag 202.
    tabs->tapTab(1);
    settle();
    EXPECT_EQ(caption(201)->textColor(), CustomUI::hexStringToColor("#999999"));
    EXPECT_EQ(caption(202)->textColor(), CustomUI::hexStringToColor("#2dc80e"));
    EXPECT_EQ(sentParameter("getQiuShi", 1, "typ"), "3");  // the second tab loads when first shown
    driver().tap(tabs->addButton());
    driver().wait(0.6);
    EXPECT_TRUE(std::dynamic_pointer_cast<addTongyanquyuViewController>(nav->topViewController()));
}

}  // namespace
