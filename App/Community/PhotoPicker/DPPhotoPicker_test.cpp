/*
 * Runs the photo picker on a temporary folder of generated pictures and checks counts, limits,
 * ticking order, image size and closing. The fixture points the shared photo library at that
 * folder; present() then shows the picker modally over a host, openAlbum() enters an album and
 * tick() toggles photos through the grid's delegate method. What the listener receives is
 * collected in a list, and alerts are read from the view tree. Alerts stay up until a test closes
 * them, so each check of messages is followed by closing.
 */
#include "App/Community/PhotoPicker/DPPhotoPicker.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/Core/FileSystem.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screenshot.h"
#include "Platform/UI/Window.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

// A library of three albums: the folder's own (two pictures and a film), "Class" with thirty
// pictures, and "Films" with a film only.
class PhotoPickerTest : public apptest::AppScreenTest {
protected:
    PhotoPickerTest() {
        const auto folder = root.path() + "/photos";
        files::createDirectories(folder + "/Class");
        files::createDirectories(folder + "/Films");
        Image::filled({40, 20}, Color{1, 0, 0, 1}).writePng(folder + "/a.png");
        // Larger than any thumbnail the picker asks for, so a test can tell the original from a
        // reduced copy.
        Image::filled({2000, 1000}, Color{0, 0, 1, 1}).writeJpeg(folder + "/b.jpg", 0.9);
        files::writeFileAtomically(folder + "/c.mp4", "film");
        for (int i = 0; i < 30; ++i) {
            // The zero keeps name order equal to number order, with p02 ahead of p10. Each width
            // is 20 plus the number, so a picture handed over can be recognized by its size: p02
            // is 22 wide.
            const auto name = folder + "/Class/p" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png";
            Image::filled({20.0 + i, 20}, Color{0, 1, 0, 1}).writePng(name);
        }
        files::writeFileAtomically(folder + "/Films/f.mp4", "film");
        // The library object is shared by the whole process, so it is cleared before use here and
        // again in the destructor, to keep one test's albums out of the next.
        PhotoLibrary::shared().reset();
        PhotoLibrary::shared().setFolder(folder);
    }
    ~PhotoPickerTest() override { PhotoLibrary::shared().reset(); }

    // The limit and listener are set before presenting. Passing false for listening leaves the
    // listener empty, which is a case of its own.
    void present(std::int64_t limit, bool listening = true) {
        picker = std::make_shared<DPPhotoGroupViewController>(services);
        picker->maxSelectionCount = limit;
        if (listening) picker->didSelectPhotos = [this](const std::vector<Image>& photos) { chosen.push_back(photos); };
        host = showInNavigation(std::make_shared<ViewController>());
        host->presentViewController(NavigationController::withRoot(picker), false);
        driver().wait(0.5);
    }
    std::shared_ptr<DPPhotoListViewController> openAlbum(std::size_t row) {
        picker->didSelectRowAtIndexPath(*picker->tableView(), {0, row});
        driver().wait(0.6);
        // When the album was refused, the album list is still on top and the cast gives null, so a
        // null result means that no grid opened.
        return std::dynamic_pointer_cast<DPPhotoListViewController>(picker->navigationController()->topViewController());
    }
    // Each item is toggled, not set, so naming a ticked one unticks it. The wait is longer than
    // the bar's 0.25 s slide.
    void tick(DPPhotoListViewController& grid, std::initializer_list<std::size_t> items) {
        for (auto item : items) grid.didSelectItemAtIndexPath(*grid.collectionView(), {0, item});
        driver().wait(0.3);
    }
    std::vector<std::shared_ptr<AlertView>> shownAlerts() {
        std::vector<std::shared_ptr<AlertView>> shown;
        for (const auto& view : driver().findAll([](const View& v) { return v.className() == "AlertView"; }))
            if (auto alert = std::dynamic_pointer_cast<AlertView>(view); alert && alert->isVisible()) shown.push_back(alert);
        return shown;
    }
    // Besides returning the messages, checks that each alert has no title and the expected cancel
    // button. It closes nothing, so without closeAlerts() the next call would report the same
    // alerts again.
    std::vector<std::string> alerts() {
        std::vector<std::string> messages;
        for (const auto& alert : shownAlerts()) {
            messages.push_back(alert->message);
            EXPECT_EQ(alert->title, "");
            EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "确定");
        }
        return messages;
    }
    void closeAlerts() {
        for (const auto& alert : shownAlerts()) alert->clickButton(alert->cancelButtonIndex());
        driver().wait(0.5);
    }

    std::shared_ptr<DPPhotoGroupViewController> picker;
    std::shared_ptr<NavigationController> host;
    // One entry for each call of the listener, so its size also shows that the photos were handed
    // over exactly once.
    std::vector<std::vector<Image>> chosen;
};

// The first album holds three files but counts two, since the film is left out; the third has only
// a film and must refuse to open.
TEST_F(PhotoPickerTest, AlbumsShowTheirPhotoCountsAndOnlyAlbumsWithPhotosOpen) {
    present(9);
    EXPECT_EQ(picker->title(), "相薄");
    ASSERT_EQ(picker->groupList().size(), 3u);
    EXPECT_EQ(DPPhotoGroupViewController::rowText(picker->groupList()[0]), "photos(2张)");
    EXPECT_EQ(DPPhotoGroupViewController::rowText(picker->groupList()[1]), "Class(30张)");
    EXPECT_EQ(DPPhotoGroupViewController::rowText(picker->groupList()[2]), "Films(0张)");
    EXPECT_EQ(picker->heightForRowAtIndexPath(*picker->tableView(), {0, 0}), 80);
    if (const char* dir = std::getenv("APP_SCREENSHOT_DIR")) screenshot(*driver().window(), std::string(dir) + "/photo-albums.png", 2);
    EXPECT_EQ(openAlbum(2), nullptr);
    EXPECT_EQ(alerts(), std::vector<std::string>{"此相薄没有照片"});
    closeAlerts();
    auto grid = openAlbum(1);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->title(), "Class");
    EXPECT_EQ(grid->assetList().size(), 30u);
    EXPECT_GT(grid->collectionView()->contentOffset().y, 0) << "the grid opens on the album's last photos";
}

TEST_F(PhotoPickerTest, TicksStopAtTheLimitAndHandOverInTheOrderTicked) {
    present(9);
    auto grid = openAlbum(1);
    ASSERT_NE(grid, nullptr);
    tick(*grid, {2, 0, 1});
    EXPECT_EQ(grid->selectedAssets(), (std::vector<std::size_t>{2, 0, 1}));
    EXPECT_EQ(grid->finishButton()->currentTitle(), "已选3张");
    if (const char* dir = std::getenv("APP_SCREENSHOT_DIR")) screenshot(*driver().window(), std::string(dir) + "/photo-picker.png", 2);
    tick(*grid, {0});  // unticked, then ticked again: now last
    tick(*grid, {0});
    EXPECT_EQ(grid->selectedAssets(), (std::vector<std::size_t>{2, 1, 0}));
    // Three ticks are already set, so these six reach the limit of nine exactly.
    tick(*grid, {3, 4, 5, 6, 7, 8});
    EXPECT_EQ(grid->selectedCount(), 9);
    tick(*grid, {9});  // the tenth
    EXPECT_EQ(alerts(), std::vector<std::string>{"最多选择9张图片"});
    closeAlerts();
    EXPECT_FALSE(grid->selectedFlags()[9]);
    EXPECT_EQ(grid->finishButton()->currentTitle(), "已选9张");
    // Unticking 8 brings the count down to eight, which leaves room for 9. In the other order the
    // second tick would be refused again.
    tick(*grid, {8, 9});  // unticking one lets another in
    EXPECT_TRUE(grid->selectedFlags()[9]);

    grid->clickFinish();
    driver().wait(0.6);
    ASSERT_EQ(chosen.size(), 1u);
    ASSERT_EQ(chosen[0].size(), 9u);
    EXPECT_EQ(chosen[0][0].size().width, 22);  // p02 first, as ticked
    // The host has nothing presented any more, so both the grid and the album list below it are
    // gone.
    EXPECT_EQ(host->presentedViewController(), nullptr) << "the picker closes itself";
}

// The bar does not exist until the first tick, so the pointer is checked before its state. After
// the last untick it is kept and merely hidden, and a new tick brings it back.
TEST_F(PhotoPickerTest, TheBarFollowsTheTicksAndPhotosGoAtFullResolution) {
    present(9);
    auto grid = openAlbum(0);
    ASSERT_NE(grid, nullptr);
    tick(*grid, {1});  // b.jpg, 2000 × 1000
    ASSERT_NE(grid->finishButton(), nullptr);
    EXPECT_FALSE(grid->finishButton()->isHidden());
    EXPECT_EQ(grid->finishButton()->currentTitle(), "已选1张");
    tick(*grid, {1});
    // The bar is hidden only when its slide out has ended, so the check needs time after the
    // untick.
    driver().wait(0.3);
    EXPECT_TRUE(grid->finishButton()->isHidden());
    tick(*grid, {1});
    grid->clickFinish();
    driver().wait(0.6);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0][0].size(), Size(2000, 1000)) << "the photo itself, never a screen-sized copy";
}

// Covers a limit of zero, an empty listener and a library that denies access, each of which must
// end in an alert or a plain close.
TEST_F(PhotoPickerTest, WithoutALimitOrAListenerOrAccess) {
    present(0, false);
    auto grid = openAlbum(1);
    ASSERT_NE(grid, nullptr);
    tick(*grid, {0});
    EXPECT_EQ(alerts(), std::vector<std::string>{"最多选择0张图片"});
    closeAlerts();
    EXPECT_EQ(grid->selectedCount(), 0);
    grid->clickBack();  // back to the albums and in again: nothing stays ticked
    driver().wait(0.6);
    auto again = openAlbum(1);
    ASSERT_NE(again, nullptr);
    // The old grid is still held by this test, so a different pointer proves that a new one was
    // made.
    EXPECT_NE(again, grid);
    EXPECT_EQ(again->selectedCount(), 0);
    again->clickFinish();  // no listener: the bar only closes
    driver().wait(0.6);
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(host->presentedViewController(), nullptr);

    // The picker reads the library when its view loads, so access is denied before the second one
    // is presented.
    PhotoLibrary::shared().authorization = PhotoAuthorization::denied;
    present(9);
    EXPECT_TRUE(picker->groupList().empty());
    EXPECT_EQ(alerts(), std::vector<std::string>{"没有权限访问相册"});
    closeAlerts();
}

}  // namespace
