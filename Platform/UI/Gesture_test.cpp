/*
 * Drives gesture recognizers through simulated touches and checks the states they report, how
 * often their actions run and which callbacks the touched view still gets. The fixture tests share
 * a screen with one logging view, attach recognizers to it or to its parent, and play taps, drags
 * and pinches through the driver. Waits between gestures keep one from running into the next. The
 * last test sets up its own environment and checks the route of router events instead.
 */
#include "Platform/UI/Gesture.h"

#include <gtest/gtest.h>

#include "Platform/UI/Controls.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

namespace platform {
namespace {

// Keeps the names of the touch callbacks in the order they arrive. No override calls the base
// class, so a touch on this view does nothing but add to the log.
class TouchLog : public View {
public:
    using View::View;
    std::vector<std::string> events;
    void touchesBegan(const TouchSet&, const Event*) override { events.push_back("began"); }
    void touchesMoved(const TouchSet&, const Event*) override { events.push_back("moved"); }
    void touchesEnded(const TouchSet&, const Event*) override { events.push_back("ended"); }
    void touchesCancelled(const TouchSet&, const Event*) override { events.push_back("cancelled"); }
};

// Puts a 200 by 200 logging view at (20, 100) of the screen's view. Tests that use raw window
// points rely on that place: it covers x from 20 to 220 and y from 100 to 300.
class GestureFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::make_shared<ViewController>();
        env.show(root);
        target = std::make_shared<TouchLog>(Rect{20, 100, 200, 200});
        root->view()->addSubview(target);
        env.driver().settle();
    }
    // Declared first, so it is built before the controller and the view and destroyed after both.
    ScopedUITestEnvironment env;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<TouchLog> target;
};

// A long press fires "began" once after its minimum duration on the virtual clock, then "ended".
TEST_F(GestureFixture, LongPressFiresOnceAfterMinimumDuration) {
    auto press = std::make_shared<LongPressGestureRecognizer>();
    press->minimumPressDuration = 0.7;
    std::vector<GestureRecognizer::State> states;
    press->addTarget([&](GestureRecognizer& g) { states.push_back(g.state()); });
    target->addGestureRecognizer(press);
    auto& w = *env.driver().window();
    w.touchDown({100, 200});
    // Still 0.1 s short of the 0.7 s minimum; the next wait brings the press to 0.8 s and past it.
    env.driver().wait(0.6);
    EXPECT_TRUE(states.empty());
    env.driver().wait(0.2);
    // An assertion that stops the test, since the next line reads the first element.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0], GestureRecognizer::State::began);
    env.driver().wait(2.0);  // holding longer fires nothing more
    EXPECT_EQ(states.size(), 1u);
    w.touchUp({100, 200});
    EXPECT_EQ(states, (std::vector<GestureRecognizer::State>{GestureRecognizer::State::began, GestureRecognizer::State::ended}));
    // The view's own touches were cancelled once the press was recognised.
    EXPECT_EQ(target->events, (std::vector<std::string>{"began", "cancelled"}));

    // A short press is no long press.
    states.clear();
    env.driver().tap(target);
    EXPECT_TRUE(states.empty());
}

TEST_F(GestureFixture, TapCountAndCancelsTouchesInView) {
    auto doubleTap = std::make_shared<TapGestureRecognizer>();
    doubleTap->numberOfTapsRequired = 2;
    // Left at its default of true, the recognised double tap would turn the view's touches into
    // cancelled ones and change both counts at the end.
    doubleTap->cancelsTouchesInView = false;
    int doubles = 0;
    doubleTap->addTarget([&](GestureRecognizer&) { ++doubles; });
    target->addGestureRecognizer(doubleTap);
    env.driver().tap(target);
    EXPECT_EQ(doubles, 0);
    // One second is longer than the 0.35 s allowed between taps, so the next tap starts a new
    // count instead of completing a pair.
    env.driver().wait(1);  // too slow for a double tap
    env.driver().tap(target);
    EXPECT_EQ(doubles, 0);
    env.driver().wait(1);
    // Brings the ended touches to four: two from the single taps and two from this pair.
    env.driver().tap(target, 2);
    EXPECT_EQ(doubles, 1);
    // The view still saw every touch end, since the tap does not cancel them.
    EXPECT_EQ(std::count(target->events.begin(), target->events.end(), "ended"), 4);
    EXPECT_EQ(std::count(target->events.begin(), target->events.end(), "cancelled"), 0);
}

TEST_F(GestureFixture, SingleTapLeavesButtonsInsideAlone) {
    auto tap = std::make_shared<TapGestureRecognizer>();
    int taps = 0;
    tap->addTarget([&](GestureRecognizer&) { ++taps; });
    // The recognizer sits on the parent of both the button and the logging view, so it takes part
    // in touches on either of them. The button must win its own touch, while a tap on the plain
    // view still counts.
    root->view()->addGestureRecognizer(tap);
    auto button = std::make_shared<Button>(Rect{20, 400, 100, 40});
    int pressed = 0;
    button->addAction(ControlEvent::touchUpInside, [&](Control&) { ++pressed; });
    root->view()->addSubview(button);
    env.driver().tap(button);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(taps, 0);
    env.driver().wait(1);
    env.driver().tap(target);
    EXPECT_EQ(taps, 1);
}

TEST_F(GestureFixture, SwipeRecognisesOnlyItsDirection) {
    auto swipe = std::make_shared<SwipeGestureRecognizer>();
    swipe->direction = SwipeGestureRecognizer::left;
    int swipes = 0;
    swipe->addTarget([&](GestureRecognizer&) { ++swipes; });
    target->addGestureRecognizer(swipe);
    // The wrong direction goes first, so the left swipe that follows also shows that the
    // recognizer is ready again after a sequence it did not recognise.
    env.driver().swipe(target, UIDriver::Direction::right);
    EXPECT_EQ(swipes, 0);
    env.driver().swipe(target, UIDriver::Direction::left);
    EXPECT_EQ(swipes, 1);
    env.driver().swipe(target, UIDriver::Direction::up);
    EXPECT_EQ(swipes, 1);
}

TEST_F(GestureFixture, PanReportsStatesTranslationAndLocation) {
    auto pan = std::make_shared<PanGestureRecognizer>();
    std::vector<GestureRecognizer::State> states;
    // Overwritten by every action, so after the drag they hold what the pan reported in its last
    // state, ended.
    Point lastTranslation, lastLocation;
    pan->addTarget([&](GestureRecognizer& g) {
        auto& p = static_cast<PanGestureRecognizer&>(g);
        states.push_back(p.state());
        lastTranslation = p.translationInView(target.get());
        lastLocation = p.locationInView(target.get());
    });
    target->addGestureRecognizer(pan);
    // Moves by (100, 20). The translation expected below is that whole distance, so the 10 points
    // of hysteresis are not taken off it.
    env.driver().drag({50, 150}, {150, 170}, 0.3, 10);
    // Began, changed and ended make three at the least; stopping here keeps the index below in
    // range.
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), GestureRecognizer::State::began);
    EXPECT_EQ(states[1], GestureRecognizer::State::changed);
    EXPECT_EQ(states.back(), GestureRecognizer::State::ended);
    EXPECT_DOUBLE_EQ(lastTranslation.x, 100);
    EXPECT_DOUBLE_EQ(lastTranslation.y, 20);
    EXPECT_DOUBLE_EQ(lastLocation.x, 130);  // 150 in the window, the view starts at 20
    // The drag ends at 170 in the window and the view starts at 100.
    EXPECT_DOUBLE_EQ(lastLocation.y, 70);
}

class RefuseTouches : public GestureRecognizerDelegate {
public:
    bool shouldReceiveTouch(GestureRecognizer&, const Touch& touch) override {
        // A touch whose view is gone locks to null, the cast gives null again, and the touch is
        // accepted.
        return !std::dynamic_pointer_cast<Button>(touch.view.lock());
    }
};

TEST_F(GestureFixture, DelegateShouldReceiveTouchAndPinch) {
    auto tap = std::make_shared<TapGestureRecognizer>();
    // The recognizer holds its delegate weakly, so this local pointer is what keeps it alive
    // through the test.
    auto refuse = std::make_shared<RefuseTouches>();
    tap->delegate = refuse;
    int taps = 0;
    tap->addTarget([&](GestureRecognizer&) { ++taps; });
    tap->numberOfTapsRequired = 1;
    target->addGestureRecognizer(tap);
    // The touched view is no button, so the delegate lets the tap through.
    env.driver().tap(target);
    EXPECT_EQ(taps, 1);

    auto pinch = std::make_shared<PinchGestureRecognizer>();
    // Starts at 0, which no correct result matches, so a pinch whose action did not run fails the
    // check.
    double scale = 0;
    pinch->addTarget([&](GestureRecognizer& g) { scale = static_cast<PinchGestureRecognizer&>(g).scale; });
    target->addGestureRecognizer(pinch);
    env.driver().wait(1);
    env.driver().pinch(target, 2);
    EXPECT_NEAR(scale, 2, 1e-9);
}

// Router events climb the responder chain from a view to whoever handles them.
class RouterScreen : public ViewController {
public:
    std::vector<std::string> received;
    void routerEvent(const std::string& name, const std::map<std::string, std::string>& info) override {
        // Writes the name and the id with a colon between; an event without an id leaves nothing
        // after the colon. The map is const, hence the check before reading it.
        received.push_back(name + ":" + (info.count("id") ? info.at("id") : ""));
    }
};

TEST(ResponderChain, RouterEventsReachTheController) {
    ScopedUITestEnvironment env;
    auto screen = std::make_shared<RouterScreen>();
    env.show(screen);
    auto outer = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto inner = std::make_shared<View>(Rect{0, 0, 10, 10});
    screen->view()->addSubview(outer);
    outer->addSubview(inner);
    // Sent from the innermost view, two levels below the controller's own view. Neither plain view
    // handles it, so it has to climb past both to reach the screen.
    inner->routerEvent("cellTapped", {{"id", "7"}});
    EXPECT_EQ(screen->received, (std::vector<std::string>{"cellTapped:7"}));
    EXPECT_EQ(inner->enclosingViewController(), screen);
}

}  // namespace
}  // namespace platform
