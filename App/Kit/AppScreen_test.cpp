/*
 * Checks how a screen's bound methods, control actions, observers and backend answers reach it,
 * and that they stop once it is gone. A small screen records each call in its fields, and the
 * tests compare those records. The first two tests drive the callables directly and then drop the
 * only strong pointer to the screen; the last one sends real requests through the fixture's
 * services.
 */
#include "App/Kit/AppScreen.h"

#include <gtest/gtest.h>

#include "App/Backend/Answers.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Gesture.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

class CountingScreen : public AppScreen<CountingScreen> {
public:
    static constexpr const char* kClassName = "CountingScreen";
    using AppScreen::AppScreen;
    int taps = 0;
    std::vector<std::string> notes;
    std::vector<std::string> slides;
    void tapped() { ++taps; }
    void openRow(std::size_t section, const std::string& row) { notes.push_back(std::to_string(section) + ":" + row); }
    // A note without the key "k" is recorded as an empty string.
    void noted(const Notification& n) { notes.push_back(n.info().value("k", "")); }
    void pressed(Button& button) { notes.push_back(button.currentTitle()); }
    // Appends to the earlier titles, so a second answer makes the list longer instead of replacing
    // it.
    void showSlides(const std::vector<answers::Slide>& list) {
        for (const auto& s : list) slides.push_back(s.title);
    }
};

TEST(AppScreenTest, BoundMethodsRunWhileTheScreenLivesAndNeverAfter) {
    ScopedUITestEnvironment env;
    auto screen = std::make_shared<CountingScreen>();
    EXPECT_EQ(screen->className(), "CountingScreen");
    EXPECT_NE(screen->services(), nullptr);
    auto tap = screen->bind(&CountingScreen::tapped);
    // The bound callable takes any arguments, so the same method also fits a gesture's signature.
    std::function<void(GestureRecognizer&)> gesture = screen->bind(&CountingScreen::tapped);
    TapGestureRecognizer recognizer;
    tap();
    gesture(recognizer);  // the argument is dropped
    EXPECT_EQ(screen->taps, 2);
    // A control's action reaches a method that takes the button.
    auto button = std::make_shared<Button>(Rect{0, 0, 10, 10});
    button->setTitle("ok");
    screen->onTap(*button, &CountingScreen::pressed);
    button->sendActionsForControlEvents(ControlEvent::touchUpInside);
    screen->observe("kit.test", &CountingScreen::noted);
    NotificationCenter::defaultCenter().post("kit.test", {}, Json{{"k", "v"}});
    EXPECT_EQ(screen->notes, (std::vector<std::string>{"ok", "v"}));

    std::weak_ptr<CountingScreen> gone = screen;
    // Bindings hold the screen weakly, so this drops its last owner. If the button, the observer
    // or a callable kept a strong pointer, the assert below would fail.
    screen.reset();
    ASSERT_TRUE(gone.expired());
    // From here each callable fails to lock its weak pointer and returns before it touches the
    // screen; the button outlives the screen and still fires its action.
    tap();
    gesture(recognizer);
    button->sendActionsForControlEvents(ControlEvent::touchUpInside);
    NotificationCenter::defaultCenter().post("kit.test", {}, Json{{"k", "late"}});
}

TEST(AppScreenTest, BoundArgumentsReachTheMethodWhateverTheCallerPasses) {
    ScopedUITestEnvironment env;
    auto screen = std::make_shared<CountingScreen>();
    std::string row = "velto_2";
    // Both parameters must be given here, since binding only some of them doesn't compile. The row
    // is copied into the callable.
    auto open = screen->bind(&CountingScreen::openRow, std::size_t{1}, row);
    row = "changed";  // bound when made
    auto button = std::make_shared<Button>(Rect{0, 0, 10, 10});
    button->addAction(ControlEvent::touchUpInside, open, button.get());
    button->sendActionsForControlEvents(ControlEvent::touchUpInside);  // the button is dropped
    open();
    // One entry comes from the button and one from the direct call, both with the row as it was
    // when bound.
    EXPECT_EQ(screen->notes, (std::vector<std::string>{"1:velto_2", "1:velto_2"}));

    std::weak_ptr<CountingScreen> gone = screen;
    screen.reset();
    ASSERT_TRUE(gone.expired());
    open();
    button->sendActionsForControlEvents(ControlEvent::touchUpInside);
}

class AppScreenRequestTest : public apptest::AppScreenTest {};

TEST_F(AppScreenRequestTest, TypedAnswersReachTheScreenWithTheHudAsTheCallSays) {
    auto screen = std::make_shared<CountingScreen>(services);
    showInNavigation(screen);
    // The parser turns the answer's result into slides before the screen's method gets them, so
    // the method never sees the raw answer.
    screen->request({.action = "getHomeSlides"}, answers::slides, &CountingScreen::showSlides);
    // Checked before waiting for the answer, as the HUD shows when the request is sent.
    EXPECT_TRUE(hudUp(*screen));
    waitForRequests("getHomeSlides");
    EXPECT_EQ(screen->slides, (std::vector<std::string>{"欢迎来到阳光幼儿园", "快乐成长每一天"}));
    screen->hideHud();  // the answer's handler decides when the HUD goes
    // Gives the first HUD time to go, so that the check below tells only about the second request.
    driver().wait(0.5);
    screen->request({.action = "getHomeSlides", .showHud = false}, answers::slides, &CountingScreen::showSlides);
    driver().wait(0.5);
    EXPECT_FALSE(hudUp(*screen));
    waitForRequests("getHomeSlides", 2);
    // Two slides from each of the two answers.
    EXPECT_EQ(screen->slides.size(), 4u);
}

}  // namespace
