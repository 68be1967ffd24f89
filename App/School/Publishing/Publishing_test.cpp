/*
 * Drives the notice and homework screens through typing, picking and "发布" against a simulated
 * backend, then checks what was sent, what the screen shows and what the simulator stored. The
 * fixture logs a user in, pushes the screen over an empty root and supplies one library picture
 * and one camera picture. Requests are answered asynchronously, so a test waits for the expected
 * action before it reads the recorded request. Fault scripts make one chosen action go wrong,
 * which shows that a failed publication leaves the form usable.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "App/Backend/Hfb.h"
#include "App/School/Publishing/AddzuoyeViewController.h"
#include "App/School/Publishing/tongzhiViewController.h"
#include "Platform/Core/Base64.h"
#include "Platform/Core/Dates.h"
#include "Platform/Device/PhotoLibrary.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Window.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

// Both dereferences presume that the parameter is there and parses, so pass only requests that
// carry a publishing record. The result is a list, which is why callers take element 0.
Json hfbOf(const backendsim::SimRequest& request) {
    return *json::parse(*backendsim::find(request.parameters, "hfb"));
}

// The shared setup for both screens; `nav` stays null until open() has run, so a test opens its
// screen before it looks at the navigation stack.
class PublishingTest : public apptest::AppScreenTest {
protected:
    template <class Screen>
    std::shared_ptr<Screen> open(const char* user) {
        // The login comes before the screen is made, because the recipients are chosen from the
        // address books that the login stores.
        logInAs(user);
        auto screen = std::make_shared<Screen>(services);
        // The empty root gives the screen something to pop to: a test recognises a closed screen
        // by the root being on top again.
        nav = showInNavigation(std::make_shared<ViewController>());
        nav->pushViewController(screen, false);
        driver().settle();
        return screen;
    }
    // Through the add cell, the sheet's "相册" and the library's first picture.
    template <class Screen>
    void pickPhoto(Screen& screen) {
        auto strip = screen.photoStrip();
        // The add cell follows the photos, so its index equals their number: item 0 in an empty
        // strip, item 1 after one photo. A strip of three has no add cell, so call this at most
        // three times without removing a photo.
        strip->zhaopianCollectView()->tapItem({0, strip->infoArr().size()});
        // A failed ASSERT leaves only this helper, and the calling test runs on.
        ASSERT_TRUE(strip->sourceSheet());
        strip->sourceSheet()->clickButton(1);
        driver().settle();
        ASSERT_TRUE(ImagePicker::shared().isPresented());
        ImagePicker::shared().chooseAsset(0);
        driver().wait(1);
    }
    void chooseFirstStudent(tongzhiViewController& screen) {
        auto chooser = screen.form().chooser;
        // The recipient field refuses editing and shows the chooser instead, so the false answer
        // and the open panel belong together.
        ASSERT_FALSE(chooser->shouldBeginEditing(*screen.form().fasongdaoTF)) << "no keyboard";
        ASSERT_TRUE(chooser->isShown());
        chooser->SingleTap(0);
        // Section 0, row 0 is 张小明 of 小一班 for the teacher used here; the field text in the notice
        // test depends on that.
        chooser->TableView()->tapRow({0, 0});
        chooser->duixiangxuanzewancheng();
        driver().wait(0.5);
    }
    // Gives each test a picture to pick from both sources, with no real library or camera
    // involved.
    void SetUp() override {
        const std::string folder = testing::TempDir() + "/publishing-photos";
        std::filesystem::create_directories(folder);
        const auto jpeg = Image::filled({30, 20}, Color::blue()).jpegData(0.9);
        // The stream is a temporary: it closes at the end of this statement, so the file is
        // complete before the library is pointed at the folder.
        std::ofstream(folder + "/a.jpg", std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        PhotoLibrary::shared().setFolder(folder);
        // The picker is shared by the whole process; resetting it here and in TearDown keeps one
        // test's picker state out of the next.
        ImagePicker::shared().reset();
        ImagePicker::shared().cameraImage = Image::filled({40, 30}, Color::green());
    }
    void TearDown() override { ImagePicker::shared().reset(); }
    std::shared_ptr<NavigationController> nav;
};

// A teacher's notice with a picture: uploaded first, then the five-field form with plain
// Base64 `data`; the text survives as typed and the screen closes on "Success".
TEST_F(PublishingTest, ANoticeGoesOutAsTheFormWithItsPhotoAndRecipients) {
    auto screen = open<tongzhiViewController>("13800000002");
    EXPECT_EQ(screen->title(), "发布通知");
    // The spaces are typed on purpose: the record below must carry "春游通知" without them, while the
    // content keeps its own space.
    screen->form().titleTF->setText("春 游 通知");
    // Quotes, a line break, an ampersand and an emoji each need care in JSON or in a form body, so
    // a missing escape at either level would change this text.
    screen->contentTV()->setText("带\"水壶\"\n& 帽子 🎒");
    // Presents the camera directly, without the strip's sheet, and hands the result to the strip
    // as a picked photo.
    ImagePicker::shared().present({.sourceType = ImagePicker::SourceType::camera}, [&](const auto& r) {
        screen->photoStrip()->didFinishPickingMedia(r);
    });
    ImagePicker::shared().takePicture();
    driver().settle();
    ASSERT_EQ(screen->photoStrip()->infoArr().size(), 1u);
    chooseFirstStudent(*screen);
    // Only one student of the class is chosen, so the name stands in brackets; a fully chosen
    // class would read "小一班。".
    EXPECT_EQ(screen->form().fasongdaoTF->text(), "小一班(张小明)。");
    screen->publish();
    waitForRequests("addTongZhi");
    driver().wait(1);

    ASSERT_EQ(sim.requests("uploadFile").size(), 1u);
    const auto upload = sim.requests("uploadFile")[0];
    // One part for the user's id and one for the single photo.
    ASSERT_EQ(upload.parts.size(), 2u);
    EXPECT_EQ(upload.parts[0].name, "username");
    EXPECT_EQ(upload.parts[0].data, "13800000002");
    EXPECT_EQ(upload.parts[1].name, "参数1");
    EXPECT_EQ(upload.parts[1].fileName, "test.jpg");
    EXPECT_EQ(upload.parts[1].contentType, "image/jpg");

    const auto post = sim.requests("addTongZhi")[0];
    EXPECT_EQ(post.signatureError, "");
    std::vector<std::string> names;
    for (const auto& [name, value] : post.formFields) names.push_back(name);
    // The whole list is compared, so an extra field fails as well as a missing one. `hfb` is not a
    // form field of its own; hfbOf reads it from the request's parameters.
    EXPECT_EQ(names, (std::vector<std::string>{"action", "data", "format", "pv", "secret"}));
    const auto data = *backendsim::find(post.formFields, "data");
    EXPECT_TRUE(base64DecodeToString(data).has_value()) << "plain Base64: " << data;
    const auto record = hfbOf(post)[0];
    EXPECT_EQ(record["title"], "春游通知");
    EXPECT_EQ(record["content"], "带\"水壶\"\n& 帽子 🎒");
    EXPECT_EQ(record["sendto"], Json::array({"13900000001"}));
    // The address comes from the upload's answer, so the record can only have been built after the
    // upload finished.
    EXPECT_TRUE(record["files"].get<std::string>().starts_with("http://"));
    EXPECT_EQ(nav->topViewController(), nav->viewControllers().front()) << "closed";
    EXPECT_EQ(sim.state().snapshot()["notices"][0]["title"], "春游通知");
}

// Whatever goes wrong, the form stays as typed and picked, says "发布失败" and can go again.
TEST_F(PublishingTest, FailuresKeepTheFormAndSaySo) {
    using Kind = backendsim::Fault::Kind;
    // `action` names both the request that is made to fail and the one the loop waits for.
    struct Case {
        const char* what;
        const char* action;
        backendsim::Fault fault;
        bool withPhoto;
    };
    // Each row reaches the screen's fail() by another way. The first two give uploaded() no
    // address list; then come a message other than "Success", the non-object callback and the
    // failure callback. The upload rows need a photo, since without one no upload is made.
    const Case cases[] = {
        {"upload transfer fails", "uploadFile", {Kind::drop}, true},
        {"upload answer is not a list", "uploadFile", {Kind::message, "Failure"}, true},
        {"the backend refuses", "addTongZhi", {Kind::message, "Failure"}, false},
        {"the answer is not an object", "addTongZhi", {Kind::jsonList}, false},
        {"the transfer fails", "addTongZhi", {Kind::status500}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one simulator: old requests would satisfy the wait too early and spoil
        // the check that no notice went out.
        sim.clearRequests();
        sim.scriptFault(c.action, c.fault);
        auto screen = open<tongzhiViewController>("13800000002");
        screen->form().titleTF->setText("开会");
        screen->contentTV()->setText("下午三点");
        if (c.withPhoto) pickPhoto(*screen);
        chooseFirstStudent(*screen);
        screen->publish();
        waitForRequests(c.action);
        driver().wait(0.5);
        EXPECT_TRUE(errorToastShown("发布失败"));
        EXPECT_EQ(nav->topViewController(), screen);
        // The button is disabled while a request runs, so it must be enabled again for a second
        // try.
        EXPECT_TRUE(screen->saveBtn()->isEnabled());
        EXPECT_FALSE(hudUp(*screen));
        EXPECT_EQ(screen->contentTV()->text(), "下午三点");
        EXPECT_EQ(screen->photoStrip()->infoArr().size(), c.withPhoto ? 1u : 0u);
        if (c.withPhoto) {
            EXPECT_TRUE(sim.requests("addTongZhi").empty()) << "no notice without its photos";
        }
        // A fault left in place could hit the next row, which scripts its own.
        sim.clearFaults();
    }
}

// Removing the photo after a failed upload must let the text go alone. The second publish() looks
// at the strip again, finds it empty and goes straight to the record.
TEST_F(PublishingTest, AfterAFailedUploadTheTextCanGoWithoutItsPhoto) {
    sim.scriptFault("uploadFile", {backendsim::Fault::Kind::drop});
    auto screen = open<AddzuoyeViewController>("13800000002");
    screen->contentTV()->setText("画一幅画");
    pickPhoto(*screen);
    screen->publish();
    waitForRequests("uploadFile");
    driver().wait(1);  // the HUD fades out
    // The flag is still set because only a successful upload or the next publish() changes it.
    EXPECT_TRUE(screen->isUpPic());
    auto cell = screen->photoStrip()->zhaopianCollectView()->cellForItemAtIndexPath({0, 0});
    ASSERT_TRUE(cell);
    // The remove button is found by its type: the loop keeps the last Button among the cell's
    // views.
    std::shared_ptr<Button> remove;
    for (const auto& view : cell->contentView()->subviews())
        if (auto button = std::dynamic_pointer_cast<Button>(view)) remove = button;
    ASSERT_TRUE(remove);
    driver().tap(remove);
    EXPECT_TRUE(screen->photoStrip()->infoArr().empty());
    screen->publish();
    waitForRequests("addZuoYe");
    // Still one, from the failed try: the second publish() made no upload.
    EXPECT_EQ(sim.requests("uploadFile").size(), 1u);
    EXPECT_EQ(hfbOf(sim.requests("addZuoYe")[0])[0]["files"], "");
}

// Walks through the checks in their order, mending one thing at a time: title and content first,
// then recipients, then the title's length.
TEST_F(PublishingTest, ChecksBeforeSending) {
    auto screen = open<tongzhiViewController>("13800000001");  // the head
    screen->publish();
    EXPECT_TRUE(errorToastShown("请输入标题，内容"));
    screen->form().titleTF->setText("开会");
    screen->contentTV()->setText("内容");
    screen->publish();
    EXPECT_TRUE(errorToastShown("请选择通知对象")) << "the head's empty choice is refused too";

    auto chooser = screen->form().chooser;
    chooser->open();
    chooser->xuanzebanji(1);  // every class
    chooser->duixiangxuanzewancheng();
    // 21 characters once the spaces are gone: refused, and "发布" works again.
    screen->form().titleTF->setText("一二三四五六七八九十 一二三四五六七八九十一");
    screen->publish();
    settle();
    // This refusal comes with the kind's record rather than before it, so it is shown with the
    // logo and not in the error style.
    EXPECT_TRUE(toastShown("标题过长"));
    // The field itself now holds the title without its spaces.
    EXPECT_EQ(screen->form().titleTF->text(), "一二三四五六七八九十一二三四五六七八九十一");
    EXPECT_TRUE(screen->saveBtn()->isEnabled());
    EXPECT_TRUE(sim.requests("addTongZhi").empty());
    // One character fewer, 20 in all, is accepted, which fixes the limit between 20 and 21.
    screen->form().titleTF->setText("一二三四五六七八九十一二三四五六七八九十");
    screen->publish();
    waitForRequests("addTongZhi");
    const auto record = hfbOf(sim.requests("addTongZhi")[0])[0];
    EXPECT_EQ(record["files"], "");
    EXPECT_TRUE(sim.requests("uploadFile").empty());
    // Both classes' students, then nobody else: one text of ids.
    EXPECT_EQ(record["sendto"], Json::array({"13900000001,13900000002,13900000003"}));
}

TEST_F(PublishingTest, HomeworkIsTitledByClassAndDay) {
    // A fixed moment keeps the expected title independent of today's date; the time of day does
    // not appear in it.
    EXPECT_EQ(HomeworkPublishing::titleFor("大一班", *parseDate("2015-03-12 10:00", "yyyy-MM-dd HH:mm")),
              "大一班2015年03月12日作业");
    auto screen = open<AddzuoyeViewController>("13800000002");
    EXPECT_EQ(screen->title(), "发布作业");
    pickPhoto(*screen);
    pickPhoto(*screen);
    // An empty text is refused before the photos go up.
    screen->publish();
    settle();
    EXPECT_TRUE(toastShown("请输入作业内容"));
    // The same kind of refusal uses the error style on the notice screen, so both styles are
    // checked here.
    EXPECT_FALSE(errorToastShown("请输入作业内容")) << "said with the logo";
    EXPECT_TRUE(sim.requests("uploadFile").empty());
    screen->contentTV()->setText("读一本绘本");
    screen->publish();
    waitForRequests("addZuoYe");
    driver().wait(0.5);
    const auto upload = sim.requests("uploadFile")[0];
    // The user's id takes index 0, so the two photos sit at 1 and 2, and index 2 is "参数2".
    ASSERT_EQ(upload.parts.size(), 3u);
    EXPECT_EQ(upload.parts[2].name, "参数2");
    const auto record = hfbOf(sim.requests("addZuoYe")[0])[0];
    EXPECT_EQ(record["title"], screen->form().titleLbl->text());
    EXPECT_TRUE(record["title"].get<std::string>().starts_with("小一班"));
    const std::string files = record["files"];
    // Two addresses are joined by one "|", with none at either end.
    EXPECT_EQ(std::count(files.begin(), files.end(), '|'), 1);
    EXPECT_EQ(nav->topViewController(), nav->viewControllers().front());
    EXPECT_EQ(sim.state().snapshot()["homework"][0]["content"], "读一本绘本");
}

TEST_F(PublishingTest, TheStripHoldsThreePhotosAndRefusesFilms) {
    auto screen = open<AddzuoyeViewController>("13800000002");
    auto strip = screen->photoStrip();
    for (int i = 0; i < 3; ++i) pickPhoto(*screen);
    // The three items are the three photos.
    EXPECT_EQ(strip->zhaopianCollectView()->numberOfItemsInSection(0), 3u) << "no add cell";
    strip->zhaopianCollectView()->layoutIfNeeded();
    auto cell = strip->zhaopianCollectView()->cellForItemAtIndexPath({0, 1});
    ASSERT_TRUE(cell);
    auto remove = cell->contentView()->viewWithTag(2);
    ASSERT_TRUE(remove);
    driver().tap(remove);
    EXPECT_EQ(strip->infoArr().size(), 2u);
    // Two photos and the add cell also make three items, so the count alone would not show the
    // removal; infoArr() is checked as well.
    EXPECT_EQ(strip->zhaopianCollectView()->numberOfItemsInSection(0), 3u) << "the add cell is back";
    // The strip has room for one more here, so the refusal is due to the film and not to the
    // limit.
    strip->didFinishPickingMedia({.isVideo = true});
    EXPECT_TRUE(toastShown("暂不支持视频上传"));
    EXPECT_EQ(strip->infoArr().size(), 2u);
}

}  // namespace
