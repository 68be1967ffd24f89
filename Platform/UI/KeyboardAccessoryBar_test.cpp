/*
 * Taps through text inputs on a shown screen and checks where their keyboard accessory bar goes.
 * Each test adds its inputs to the fixture's screen, hands a bar to one or more of them as
 * inputAccessoryView, and taps with the UI driver. It then reads the result back from the inputs,
 * the bar's window and the shared Keyboard.
 */
#include "Platform/UI/KeyboardAccessoryBar.h"

#include <gtest/gtest.h>

#include "Platform/UI/TextInput.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

using namespace platform;

namespace {

// Logs callbacks in the order they arrive, so comparing the whole list also catches an extra or
// missing one.
class BarDelegate : public KeyboardAccessoryBarDelegate {
public:
    std::vector<std::string> heard;
    void keyboardAccessoryBarDidPressDone(KeyboardAccessoryBar&) override { heard.push_back("done"); }
    void keyboardAccessoryBarDidMove(KeyboardAccessoryBar&, Responder&) override { heard.push_back("moved"); }
};

class KeyboardAccessoryBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen = std::make_shared<ViewController>();
        env.show(screen);
    }
    template <class T>
    std::shared_ptr<T> add(std::shared_ptr<T> v) {
        // The fixture has already shown the screen, so an input joins a live view tree and can be
        // tapped once settle returns.
        screen->view()->addSubview(v);
        env.driver().settle();
        return v;
    }
    // Where the bar is on the screen now, or an empty rect when it is in no window.
    static Rect onScreen(const KeyboardAccessoryBar& bar) {
        return bar.window() ? bar.convertRectTo(bar.bounds(), nullptr) : Rect{};
    }
    ScopedUITestEnvironment env;
    std::shared_ptr<ViewController> screen;
    std::shared_ptr<BarDelegate> delegate = std::make_shared<BarDelegate>();
};

// The bar stands on the keys, over the screen, for as long as its input has the keyboard, and
// its buttons are tapped like any other.
TEST_F(KeyboardAccessoryBarTest, StandsOnTheKeysWhileItsInputEditsAndDoneEndsTheEditing) {
    auto text = add(std::make_shared<TextView>(Rect{20, 80, 280, 110}));
    auto bar = KeyboardAccessoryBar::create();
    bar->setResponders({text});
    bar->delegate = delegate;
    text->inputAccessoryView = bar;
    // Handing the bar to an input does not show it; it joins a window when that input starts
    // editing.
    EXPECT_EQ(bar->window(), nullptr);

    env.driver().tap(text);
    ASSERT_TRUE(text->isFirstResponder());
    const Rect keyboard = Keyboard::shared().frame();
    // The expected top is the keyboard frame's own y, not y minus kHeight, so frame() counts the
    // bar's strip as part of the keyboard.
    EXPECT_EQ(onScreen(*bar), (Rect{0, keyboard.y(), keyboard.width(), KeyboardAccessoryBar::kHeight}));
    EXPECT_EQ(bar->window(), text->window());
    // A single input has nowhere to move to.
    EXPECT_FALSE(bar->previousButton()->isEnabled());
    EXPECT_FALSE(bar->nextButton()->isEnabled());
    EXPECT_TRUE(env.driver().isTextShown("完成"));

    env.driver().tap(bar->doneButton());
    EXPECT_FALSE(text->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_EQ(bar->window(), nullptr);
    // Exactly one entry: ending the editing must not be reported as a move as well.
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"done"}));
}

TEST_F(KeyboardAccessoryBarTest, PreviousAndNextMoveAlongTheRespondersAndTheBarFollows) {
    auto first = add(std::make_shared<TextField>(Rect{10, 40, 200, 30}));
    auto second = add(std::make_shared<TextField>(Rect{10, 80, 200, 30}));
    auto bar = KeyboardAccessoryBar::create();
    bar->setResponders({first, second});
    bar->delegate = delegate;
    first->inputAccessoryView = bar;
    second->inputAccessoryView = bar;

    env.driver().tap(first);
    env.driver().settle();
    EXPECT_FALSE(bar->previousButton()->isEnabled());
    EXPECT_TRUE(bar->nextButton()->isEnabled());

    // With two responders, one step reaches the last, so the enabled buttons swap: previous turns
    // on and next turns off.
    env.driver().tap(bar->nextButton());
    env.driver().settle();
    EXPECT_TRUE(second->isFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    EXPECT_NE(bar->window(), nullptr);
    EXPECT_TRUE(bar->previousButton()->isEnabled());
    EXPECT_FALSE(bar->nextButton()->isEnabled());

    env.driver().tap(bar->previousButton());
    EXPECT_TRUE(first->isFirstResponder());
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"moved", "moved"}));
}

// An input without a bar after one with it: the bar leaves the screen.
TEST_F(KeyboardAccessoryBarTest, TheNextInputWithoutABarTakesItAway) {
    auto withBar = add(std::make_shared<TextField>(Rect{10, 40, 200, 30}));
    auto plain = add(std::make_shared<TextField>(Rect{10, 80, 200, 30}));
    auto bar = KeyboardAccessoryBar::create();
    // No responders are set here: inputAccessoryView alone is enough to bring the bar up.
    withBar->inputAccessoryView = bar;
    env.driver().tap(withBar);
    // Without this check the null window below could also mean that the bar never appeared.
    ASSERT_NE(bar->window(), nullptr);
    env.driver().tap(plain);
    EXPECT_TRUE(Keyboard::shared().isVisible());
    EXPECT_EQ(bar->window(), nullptr);
    EXPECT_EQ(Keyboard::shared().accessoryHeight(), 0);
}

}  // namespace
