/*
 * Exercises the detail screen of one notice or homework item with real frames, taps and a
 * presented browser. Each test builds an item from JSON, has infolist::makeDetail turn it into a
 * screen, and pushes that onto a navigation stack, so the address splitting in front of the screen
 * is tested along with its layout. Pictures are found by tag, 1000 for the first, and the button
 * inside each by its position counted from 1.
 */
#include "App/School/InfoItems/tongzhizuoyexiangqingViewController.h"

#include <gtest/gtest.h>

#include "App/School/InfoItems/InfoListScreen.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/PhotoBrowser.h"
#include "Platform/UI/ScrollView.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

class DetailTest : public apptest::AppScreenTest {
protected:
    std::shared_ptr<tongzhizuoyexiangqingViewController> open(const char* files, std::string content = "请带水壶。") {
        // The files go in as one string with "|" between addresses, the form the item is parsed
        // from.
        auto item = answers::notice(Json{{"id", "1"}, {"title", "春游 🌸"}, {"content", content}, {"files", files}});
        auto detail = std::dynamic_pointer_cast<tongzhizuoyexiangqingViewController>(infolist::makeDetail(item));
        showInNavigation(std::make_shared<ViewController>())->pushViewController(detail, false);
        driver().settle();
        return detail;
    }
};

TEST_F(DetailTest, PicturesStandBelowTheTextAndOpenTheBrowserThere) {
    auto detail = open("http://pics.invalid/1.jpg|http://pics.invalid/2.jpg|http://pics.invalid/3.jpg");
    EXPECT_EQ(detail->titleLbl()->text(), "春游 🌸");
    ASSERT_EQ(detail->pictureAddresses().size(), 3u);
    auto text = detail->scrollerview()->subviews()[1];
    // Each picture is 240 high and the step is 260, so 20 points stay free between two, the same
    // gap as between text and first picture.
    const double top = text->frame().maxY() + 20;
    for (int i = 0; i < 3; ++i) {
        auto picture = detail->scrollerview()->viewWithTag(1000 + i);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->frame(), (Rect{20, top + i * 260, 280, 240}));
    }
    // The last picture starts at top + 520 and ends at top + 760; another 64 points are left under
    // it.
    EXPECT_EQ(detail->scrollerview()->contentSize().height, top + 2 * 260 + 240 + 64);
    // The button with tag 2 sits in the picture with tag 1001, and tag less 1 gives the browser's
    // index 1.
    auto second = detail->scrollerview()->viewWithTag(1001)->viewWithTag(2);
    detail->scrollerview()->setContentOffset({0, 200});
    driver().settle();
    ASSERT_TRUE(driver().tap(second));
    driver().wait(1);
    // Either the detail or its navigation controller may hold the presented browser, so both are
    // asked.
    auto presented = detail->presentedViewController() ? detail->presentedViewController()
                                                       : detail->navigationController()->presentedViewController();
    auto browser = std::dynamic_pointer_cast<PhotoBrowser>(presented);
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->currentIndex(), 1u);
    EXPECT_EQ(browser->photos()[2].url, "http://pics.invalid/3.jpg");
    // Photo 0 too has the tapped picture, 1001, as its source view, and not the picture 1000.
    EXPECT_EQ(browser->photos()[0].sourceView.lock(), detail->scrollerview()->viewWithTag(1001));
}

TEST_F(DetailTest, TextOnlyAndLongTexts) {
    // Not "http://": no pictures, and the scroll view keeps its own content size.
    const std::string longText(2000, 'x');
    auto detail = open("https://pics.invalid/1.jpg", "第一行\n第二行 😀 " + longText);
    EXPECT_TRUE(detail->pictureAddresses().empty());
    EXPECT_EQ(detail->scrollerview()->viewWithTag(1000), nullptr);
    auto text = std::dynamic_pointer_cast<Label>(detail->scrollerview()->subviews()[1]);
    ASSERT_TRUE(text);
    // A height of 0 leaves the measurement unbounded, so this is the height the whole text needs
    // at the label's width.
    EXPECT_GE(text->frame().height(), text->sizeThatFits({text->frame().width(), 0}).height) << "never clipped";
}

}  // namespace
