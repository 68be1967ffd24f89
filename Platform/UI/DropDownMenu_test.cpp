/*
 * Drives the menu by taps in a navigation bar and checks what a user would see: the shown texts,
 * the list's place, the caret's pixels and the reported indices. Each test starts from SetUp(),
 * which shows a screen with three items, none picked and the list closed; picks made through
 * onItemSelected collect in picked. The caret test calls settle() after each change, so that
 * layout has caught up before it measures.
 */
#include "Platform/UI/DropDownMenu.h"

#include <gtest/gtest.h>

#include "Platform/UI/NavigationController.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/Screenshot.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

using namespace platform;

namespace {

// A screen in a navigation controller whose title view is the menu, opening in the screen's view.
class DropDownMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen = std::make_shared<ViewController>();
        auto nav = NavigationController::withRoot(screen);
        env.show(nav);
        menu = std::make_shared<DropDownMenu>(Rect{0, 0, 150, NavigationBar::height}, "选择班级");
        menu->setItems({"小一班", "中一班", "大一班"});
        menu->setHostView(screen->view());
        menu->onItemSelected = [this](std::size_t index) { picked.push_back(index); };
        screen->navigationItem().setTitleView(menu);
        driver().settle();
    }
    UIDriver& driver() { return env.driver(); }
    // Null when no row has that text, which includes a closed list, since itemButtons() is empty
    // then.
    std::shared_ptr<Button> shownRow(const std::string& name) const {
        for (const auto& row : menu->itemButtons())
            if (row->currentTitle() == name) return row;
        return nullptr;
    }
    // Pixels of `colour` in the caret's box, the way a person would see the mark.
    int inkOfCaret(const Color& colour) {
        // The menu adds the caret to the button last, so it is the back of the subviews.
        auto caret = menu->titleButton()->subviews().back();
        const Rect box = caret->convertRectTo(caret->bounds(), nullptr);
        // At scale 1 a pixel of the shot matches a point of the window, so the box in window
        // coordinates can index it directly.
        Image shot = snapshot(*driver().window(), 1);
        int ink = 0;
        for (int y = int(box.minY()); y <= int(box.maxY()); ++y)
            for (int x = int(box.minX()); x <= int(box.maxX()); ++x) {
                const Color p = shot.pixelAt(x, y);
                if (std::abs(p.r - colour.r) < 0.2 && std::abs(p.g - colour.g) < 0.2 && std::abs(p.b - colour.b) < 0.2) ++ink;
            }
        return ink;
    }

    ScopedUITestEnvironment env;
    std::shared_ptr<ViewController> screen;
    std::shared_ptr<DropDownMenu> menu;
    std::vector<std::size_t> picked;
};

TEST_F(DropDownMenuTest, TheTitleOpensTheItemsBelowTheBarAndATapReportsItsIndex) {
    auto title = std::dynamic_pointer_cast<Button>(menu->viewWithTag(DropDownMenu::kTitleButtonTag));
    ASSERT_EQ(title, menu->titleButton());
    EXPECT_TRUE(driver().isTextShown("选择班级"));
    EXPECT_FALSE(driver().isTextShown("中一班"));

    ASSERT_TRUE(driver().tapText("选择班级"));
    ASSERT_TRUE(menu->isOpen());
    std::vector<std::string> shown;
    for (const auto& row : menu->itemButtons()) shown.push_back(row->currentTitle());
    EXPECT_EQ(shown, (std::vector<std::string>{"小一班", "中一班", "大一班"}));
    // The list starts where the bar ends, across the whole screen.
    const Rect first = menu->itemButtons().front()->convertRectTo(menu->itemButtons().front()->bounds(), nullptr);
    EXPECT_DOUBLE_EQ(first.minY(), 64);
    EXPECT_DOUBLE_EQ(first.width(), screen->view()->bounds().width());

    ASSERT_TRUE(driver().tapText("中一班"));
    EXPECT_EQ(picked, (std::vector<std::size_t>{1}));
    EXPECT_FALSE(menu->isOpen());
    EXPECT_FALSE(driver().isTextShown("中一班"));
    EXPECT_EQ(menu->selectedIndex(), 1u);
    // The owner names the pick; the menu marks it the next time it opens.
    title->setTitle("中一班");
    // Opening again builds new rows, and only then does the picked index decide their colours.
    ASSERT_TRUE(driver().tap(title));
    EXPECT_EQ(shownRow("中一班")->currentTitleColor(), menu->tintColor());
    EXPECT_NE(shownRow("小一班")->currentTitleColor(), menu->tintColor());
}

TEST_F(DropDownMenuTest, TheTitleAgainOrTheDimmedScreenClosesWithoutAPick) {
    ASSERT_TRUE(driver().tap(menu->titleButton()));
    ASSERT_TRUE(menu->isOpen());
    ASSERT_TRUE(driver().tap(menu->titleButton()));
    EXPECT_FALSE(menu->isOpen());

    ASSERT_TRUE(driver().tap(menu->titleButton()));
    auto backdrop = driver().findByAccessibilityLabel("drop-down backdrop");
    ASSERT_TRUE(backdrop);
    // The rows take 3 * 44 = 132 from the top of the backdrop, so a point 40 above the bottom of
    // the screen's view hits the backdrop itself.
    driver().tapAt({160, screen->view()->bounds().height() - 40});  // below the three rows
    EXPECT_FALSE(menu->isOpen());
    EXPECT_FALSE(driver().findByAccessibilityLabel("drop-down backdrop"));
    EXPECT_TRUE(picked.empty());
}

TEST_F(DropDownMenuTest, TheCaretIsDrawnInTheTitlesColourAndFollowsTheText) {
    const Color green = Color::fromRGBHex(0x2dc80e);
    menu->titleButton()->setTitleColor(green);
    driver().settle();
    // The caret takes its colour from the button while drawing; more than 8 matching pixels show
    // that the green has reached it.
    EXPECT_GT(inkOfCaret(green), 8);
    auto caret = menu->titleButton()->subviews().back();
    const double beforeX = caret->frame().minX();
    menu->titleButton()->setTitle("小");
    // The caret is placed by the menu's own layout, so the menu is marked after its button's text
    // changes.
    menu->setNeedsLayout();
    driver().settle();
    EXPECT_LT(caret->frame().minX(), beforeX);  // a shorter title brings the caret in
    // Half the text and a gap lie between the centre and the caret, so it stays in the right half.
    EXPECT_GT(caret->frame().minX(), menu->bounds().width() / 2);
}

TEST_F(DropDownMenuTest, ALongListScrollsAndNewItemsReplaceAnOpenList) {
    std::vector<std::string> many;
    for (int i = 1; i <= 10; ++i) many.push_back("班级" + std::to_string(i));
    menu->setItems(many);
    ASSERT_TRUE(driver().tap(menu->titleButton()));
    auto list = std::dynamic_pointer_cast<ScrollView>(menu->itemButtons().front()->superview());
    ASSERT_TRUE(list);
    EXPECT_DOUBLE_EQ(list->bounds().height(), DropDownMenu::kMaxVisibleRows * DropDownMenu::kRowHeight);
    EXPECT_DOUBLE_EQ(list->contentSize().height, 10 * DropDownMenu::kRowHeight);
    // The list is open here, so setItems() closes and reopens it: the one row shown next comes
    // from the new items, and its tap reports 0.
    menu->setItems({"大一班"});
    ASSERT_EQ(menu->itemButtons().size(), 1u);
    ASSERT_TRUE(driver().tapText("大一班"));
    EXPECT_EQ(picked, (std::vector<std::size_t>{0}));
}

// A menu that goes while open takes its list with it.
TEST_F(DropDownMenuTest, AMenuGoneWhileOpenLeavesNoListBehind) {
    ASSERT_TRUE(driver().tap(menu->titleButton()));
    // The bar's reference goes first, then the fixture's, so the menu is destroyed with its list
    // open and the destructor has to remove the backdrop.
    screen->navigationItem().setTitleView(nullptr);
    menu.reset();
    driver().settle();
    EXPECT_FALSE(driver().findByAccessibilityLabel("drop-down backdrop"));
    EXPECT_FALSE(driver().isTextShown("小一班"));
}

}  // namespace
