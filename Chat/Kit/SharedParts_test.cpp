/*
 * Puts four shared widgets through what a user does to them and reads their state afterwards.
 * Apart from the alert test, which presses its button by index, the tests add a view to a
 * ViewController shown through env and then act on it with driver(). The alert and cell tests loop
 * over tables of cases; the alert is made anew for a case, while the one cell and its recorder are
 * set again at the top of the loop.
 */
#include <gtest/gtest.h>

#include <optional>

#include "App/Kit/AppScreen.h"
#include "Chat/Kit/BaseTableViewCell.h"
#include "Chat/Kit/DismissKeyboard.h"
#include "Chat/Kit/QKAlertView.h"
#include "Chat/Kit/QKTextView.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/TextInput.h"
#include "Platform/UI/Window.h"
#include "Testing/ChatScreens/ChatScreenTest.h"

using namespace platform;

namespace {

class SharedPartsTest : public chatscreens::ChatScreenTest {};

TEST_F(SharedPartsTest, AnAlertNumbersItsButtonsCancelFirstAndReportsThePressedOne) {
    struct Case {
        const char* cancel;
        std::vector<std::string> others;
        std::vector<std::string> buttons;  // by index; empty: no alert
    };
    const Case cases[] = {
        {"", {}, {}},
        {"", {"", "Later"}, {}},
        {"取消", {"确定", "删除"}, {"取消", "确定", "删除"}},
        {"", {"确定", "删除"}, {"确定", "删除"}},
        {"取消", {}, {"取消"}},
        // The list ends at its first empty title.
        {"取消", {"确定", "", "删除"}, {"取消", "确定"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cancel) + " / " + std::to_string(c.others.size()));
        std::vector<int> pressed;
        // An empty cancel title takes up no index: "确定" is button 0 in the fourth case and button
        // 1 in the third.
        auto alert = QKAlertView::showAlertWithTitle(
            "提示", "清空聊天记录?",
            [&pressed](int index, QKAlertView&) { pressed.push_back(index); }, c.cancel, c.others);
        // With no cancel title and an empty first title, "Later" is not reached, so there is no
        // button and a null alert is expected.
        if (c.buttons.empty()) {
            EXPECT_EQ(alert, nullptr);
            continue;
        }
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->isVisible());
        // Must stop here on a mismatch, because the loop below asks for titles by index up to the
        // expected count.
        ASSERT_EQ(alert->numberOfButtons(), c.buttons.size());
        for (std::size_t i = 0; i < c.buttons.size(); ++i)
            EXPECT_EQ(alert->buttonTitleAtIndex(int(i)), c.buttons[i]);
        // Three buttons give index 2; comparing the whole vector also proves that the callback ran
        // just once.
        const int last = int(c.buttons.size()) - 1;
        alert->clickButton(last);
        EXPECT_EQ(pressed, std::vector<int>{last});
        EXPECT_FALSE(alert->isVisible());
    }
}

TEST_F(SharedPartsTest, ATextViewShowsItsPlaceholderOnlyWhileEmptyAndNotEdited) {
    auto text = QKTextView::create({0, 0, 200, 80});
    auto screen = std::make_shared<ViewController>();
    env.show(screen);
    screen->view()->addSubview(text);
    text->setPlaceholder("群组简介");
    // The qualified call goes past QKTextView's own text() to what the base view holds. The
    // placeholder sits there as ordinary text, while text() reports the view as empty.
    EXPECT_EQ(text->TextView::text(), "群组简介");
    EXPECT_EQ(text->textColor, Color::lightGray());
    EXPECT_EQ(text->text(), "");
    text->setText("");  // ignored: the placeholder stays
    EXPECT_EQ(text->TextView::text(), "群组简介");

    ASSERT_TRUE(driver().tap(text));
    EXPECT_TRUE(text->editing());
    // The placeholder must be gone before typing starts, or "abc" would be mixed with it.
    EXPECT_EQ(text->TextView::text(), "");
    ASSERT_TRUE(driver().type("abc"));
    text->resignFirstResponder();
    EXPECT_FALSE(text->editing());
    EXPECT_EQ(text->text(), "abc");
    EXPECT_EQ(text->textColor, Color::black());

    ASSERT_TRUE(driver().tap(text));
    // Clearing is done while the view is being edited; the placeholder is expected back once
    // editing has ended.
    ASSERT_TRUE(driver().clearText());
    text->resignFirstResponder();
    EXPECT_EQ(text->TextView::text(), "群组简介");
    EXPECT_EQ(text->text(), "");

    // The placeholder's words typed as real text are real text.
    text->setText("群组简介");
    // A text() that only compared the shown words with the placeholder would return an empty
    // string here.
    EXPECT_EQ(text->text(), "群组简介");
}

// Keeps the reported paths in call order, so the vector's size tells how often the cell called.
struct PressRecorder : BaseTableCellDelegate {
    void cellImageViewLongPressAtIndexPath(const IndexPath& indexPath) override {
        pressed.push_back(indexPath);
    }
    std::vector<IndexPath> pressed;
};

TEST_F(SharedPartsTest, ACellsLongPressReachesItsDelegateOncePerPressOnlyWithARow) {
    auto screen = std::make_shared<ViewController>();
    env.show(screen);
    auto cell = std::make_shared<BaseTableViewCell>("cell");
    cell->setFrame({0, 0, 320, 50});
    screen->view()->addSubview(cell);
    auto recorder = std::make_shared<PressRecorder>();

    struct Case {
        bool delegate;
        std::optional<IndexPath> row;
        std::size_t presses;
    };
    // The first case lacks the delegate and the second the row; only the third has both.
    const Case cases[] = {
        {false, IndexPath{0, 3}, 0}, {true, std::nullopt, 0}, {true, IndexPath{1, 2}, 1}};
    for (const auto& c : cases) {
        recorder->pressed.clear();
        // The delegate is passed as a weak pointer, so the local recorder must stay alive for the
        // whole loop.
        cell->delegate = c.delegate ? std::weak_ptr<BaseTableCellDelegate>(recorder)
                                    : std::weak_ptr<BaseTableCellDelegate>();
        cell->indexPath = c.row;
        ASSERT_TRUE(driver().longPress(cell, 2.0));
        EXPECT_EQ(recorder->pressed.size(), c.presses);
        // Neither front() nor *c.row may be used when no press is expected: the vector is then
        // empty, and the row may be too.
        if (c.presses) {
            EXPECT_EQ(recorder->pressed.front(), *c.row);
        }
    }

    cell->setUsername("velto_7");
    cell->layoutSubviews();
    EXPECT_EQ(cell->textLabel()->text(), "velto_7");
    // The picture leaves 8 points above and below in the 50-point cell (8 + 34 + 8), and the label
    // starts 10 points after it: 10 + 34 + 10 = 54.
    EXPECT_EQ(cell->imageView()->frame(), (Rect{10, 8, 34, 34}));
    EXPECT_EQ(cell->textLabel()->frame().origin.x, 54);
    EXPECT_EQ(cell->bottomLineView()->frame(), (Rect{0, 49, 320, 1}));
}

TEST_F(SharedPartsTest, ATapClosesTheKeyboardAndIsOnlyWatchedWhileTheKeyboardIsUp) {
    auto screen = std::make_shared<ViewController>();
    env.show(screen);
    setupForDismissKeyboard(screen);
    auto field = std::make_shared<TextField>(Rect{20, 100, 200, 30});
    screen->view()->addSubview(field);
    // Searches the screen's own view only, so a tap recognizer on the field would not count.
    auto onView = [&] {
        for (const auto& g : screen->view()->gestureRecognizers())
            if (std::dynamic_pointer_cast<TapGestureRecognizer>(g)) return true;
        return false;
    };
    EXPECT_FALSE(onView());
    ASSERT_TRUE(driver().tap(field));
    driver().settle();
    EXPECT_TRUE(Keyboard::shared().isVisible());
    EXPECT_TRUE(onView());
    // The field ends at y = 130, so this tap lands on the bare view below it.
    driver().tapAt({160, 400});
    driver().settle();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_FALSE(onView());
}

}  // namespace
