/*
 * Exercises the pieces a chat screen is built from: listening to library events, making a library
 * call with its HUD and hint, turning an error into text, and laying out below the navigation bar.
 * A small screen records the events and answers it gets, and the fixture's chat services stand in
 * for the library, so a test can hold an answer, make a call fail or raise an event. Events and
 * answers come back on the main queue, so the tests call deliver() before they look at the result.
 */
#include <gtest/gtest.h>

#include "App/Kit/AppScreen.h"
#include "Chat/Kit/BaseViewController.h"
#include "Chat/Kit/ChatListener.h"
#include "Chat/Kit/LibraryCall.h"
#include "Chat/Kit/QKNavigationController.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Window.h"
#include "Testing/ChatScreens/ChatScreenTest.h"

using namespace platform;

namespace {

// A chat screen in a few lines: it listens to the blocked list and loads the robots.
class RobotsScreen : public AppScreen<RobotsScreen>, public ChatListener<RobotsScreen> {
public:
    static constexpr const char* kClassName = "RobotsScreen";
    explicit RobotsScreen(ChatServicesPtr chat) : chat_(std::move(chat)) {}
    void viewDidLoad() override {
        AppScreen::viewDidLoad();
        // Registering here rather than in the constructor matters: listenToChat hands the services
        // a shared pointer to the screen, so one must already own it.
        listenToChat(chat_);
    }
    void blockedListDidChange(const std::vector<std::string>& blocked) override {
        blockedSeen.push_back(blocked);
    }
    void load(LibraryCallTexts texts) {
        // The call captures its own copy of the services pointer, so starting the fetch does not
        // read the screen.
        libraryCall(
            *this, std::move(texts),
            [chat = chat_](auto answer) { chat->fetchRobots(std::move(answer)); },
            &RobotsScreen::onRobots);
    }
    void onRobots(const ChatServices::Robots& robots, const QKErrorPtr& error) {
        // A null error is recorded as 0, the same value a Case uses for "no failure", so the two
        // compare directly.
        answers.push_back({robots, error ? error->errorCode() : 0});
    }

    std::vector<std::vector<std::string>> blockedSeen;
    std::vector<std::pair<ChatServices::Robots, int>> answers;

private:
    ChatServicesPtr chat_;
};

class ChatKitTest : public chatscreens::ChatScreenTest {
protected:
    // The texts of the hints shown so far.
    static std::vector<std::string> hints() {
        std::vector<std::string> texts;
        for (const auto& record : UIRecorder::shared().recordsOf(UIEventRecord::Kind::toastShown))
            texts.push_back(record.text);
        return texts;
    }
    // The navigation kept in `nav` also holds the screen, so dropping the returned pointer alone
    // does not end it.
    std::shared_ptr<RobotsScreen> open() {
        auto screen = std::make_shared<RobotsScreen>(chatServices);
        nav = showInNavigation(screen);
        deliver();
        return screen;
    }
    std::shared_ptr<NavigationController> nav;
};

TEST_F(ChatKitTest, AScreenListensFromItsLoadUntilItIsGone) {
    auto screen = open();
    // The library's pattern: remove, then add.
    EXPECT_EQ(chatServices->calls, (std::vector<std::string>{"removeListener", "addListener"}));
    EXPECT_EQ(chatServices->listenerCount(), 1u);
    chatServices->raise([](ChatEvents& listener) { listener.blockedListDidChange({"velto_2"}); });
    deliver();
    EXPECT_EQ(screen->blockedSeen, (std::vector<std::vector<std::string>>{{"velto_2"}}));

    // The navigation, the window and the local pointer each have to let go before the screen's
    // destructor can run.
    nav.reset();
    env.show(std::make_shared<ViewController>());  // the screen leaves the window
    screen.reset();
    deliver();
    EXPECT_EQ(chatServices->listenerCount(), 0u);
    // The last removal comes from ~ChatListener, which still finds the services through its weak
    // pointer.
    EXPECT_EQ(chatServices->calls.back(), "removeListener");
    // An event after the screen went reaches nobody.
    chatServices->raise([](ChatEvents& listener) { listener.blockedListDidChange({"velto_3"}); });
    deliver();
}

TEST_F(ChatKitTest, ALibraryCallShowsTheHudThenTheAnswersTextAndHandsTheAnswerOn) {
    const QKRobot helper{true, "helper", "Helper"};
    struct Case {
        const char* name;
        int failure;  // 0: none
        LibraryCallTexts texts;
        std::string hint;  // empty: no hint
    };
    // Code 1003 finds its row in a table of 1002 and 1003; code 1004 misses a table holding only
    // 1003, so it takes otherErrorKey if set, else the error's description.
    const Case cases[] = {
        {"success without a hint", 0, {}, ""},
        {"success with a hint",
         0,
         {.successHint = "robot.loaded"},
         localizedString("robot.loaded")},
        {"a code of the table",
         1003,
         {.errorKeys = {{1002, "chat.notLoggedIn"}, {1003, "chat.unreachable"}}},
         localizedString("chat.unreachable")},
        {"a code outside the table with a fixed key",
         1004,
         {.errorKeys = {{1003, "chat.unreachable"}}, .otherErrorKey = "chat.failed"},
         localizedString("chat.failed")},
        {"a code outside the table without one",
         1004,
         {.errorKeys = {{1003, "chat.unreachable"}}},
         QKError::errorWithCode(1004)->description()},
    };
    chatServices->robots = {helper};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = open();
        if (c.failure) chatServices->failNext("fetchRobots", c.failure);
        // Holding the answer keeps the call pending, which makes the HUD observable before the
        // release below.
        chatServices->holdAnswers = true;
        screen->load(c.texts);
        EXPECT_TRUE(hudUp(*screen));
        chatServices->holdAnswers = false;
        chatServices->releaseAll();
        // Hints add up across the cases, so the count taken before delivery marks where this
        // case's own begin: with one earlier hint, the comparison starts at index 1.
        const auto hintsBefore = hints().size();
        deliver();
        env.driver().wait(0.5);  // the HUD hides animated
        EXPECT_FALSE(hudUp(*screen));
        ASSERT_EQ(screen->answers.size(), 1u);
        EXPECT_EQ(screen->answers[0].second, c.failure);
        EXPECT_EQ(screen->answers[0].first,
                  c.failure ? ChatServices::Robots{} : ChatServices::Robots{helper});
        const auto shown = hints();
        EXPECT_EQ(std::vector<std::string>(shown.begin() + static_cast<std::ptrdiff_t>(hintsBefore),
                                           shown.end()),
                  c.hint.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.hint});
        // Without this wait, the hint could still be up when the next case opens its screen.
        env.driver().wait(3);  // the hint goes
    }
}

// A failure is never shown as an empty hint: the call's table, its fixed key, the error's own
// text, else the text of its code.
TEST(LibraryErrorText, AFailureAlwaysSaysSomething) {
    const LibraryCallTexts table{.errorKeys = {{1002, "group.notLoggedIn"}}};
    const LibraryCallTexts fixed{.otherErrorKey = "group.notLoggedIn"};
    const auto codeText = QKError::errorWithCode(QKErrorGroupInvalidIDNULL)->description();
    // Guards the last case below, which would otherwise pass by comparing one empty text with
    // another.
    ASSERT_FALSE(codeText.empty());
    struct Case {
        const char* name;
        LibraryCallTexts texts;
        QKError error;
        std::string shown;
    };
    // The first two errors carry the text "x" to show that a table row and a fixed key both win
    // over the error's own text.
    const Case cases[] = {
        {"from the table", table, QKError(1002, "x"), platform::localizedString("group.notLoggedIn")},
        {"the fixed key", fixed, QKError(1015, "x"), platform::localizedString("group.notLoggedIn")},
        {"its own text", {}, QKError(1015, "its own"), "its own"},
        {"without a text", {}, QKError(QKErrorGroupInvalidIDNULL, ""), codeText},
    };
    for (const auto& c : cases) EXPECT_EQ(libraryErrorText(c.texts, c.error), c.shown) << c.name;
}

TEST_F(ChatKitTest, AnAnswerAfterTheScreenWentDoesNothing) {
    auto screen = open();
    chatServices->holdAnswers = true;
    // 1003 is in the table passed to load, so a screen still alive would show a hint; the empty
    // list at the end therefore means something.
    chatServices->failNext("fetchRobots", 1003);
    screen->load({.errorKeys = {{1003, "chat.unreachable"}}});
    std::weak_ptr<RobotsScreen> weak = screen;
    nav.reset();
    env.show(std::make_shared<ViewController>());  // the screen leaves the window
    screen.reset();
    deliver();
    // Proves that the pending call does not keep the screen alive; otherwise the release below
    // would test a living screen.
    ASSERT_TRUE(weak.expired());
    chatServices->releaseAll();
    deliver();
    EXPECT_TRUE(hints().empty());
}

TEST_F(ChatKitTest, ServicesThatAreNotReadyAnswerEveryCallWithAnError) {
    // A robot is set as well, so the empty list in the answer comes from the services not being
    // ready, not from having nothing to return.
    chatServices->ready = false;
    chatServices->robots = {{true, "helper", "Helper"}};
    auto screen = open();
    screen->load({.hintOnError = false});
    deliver();
    ASSERT_EQ(screen->answers.size(), 1u);
    EXPECT_EQ(screen->answers[0].second, QKErrorNotLogin);
    EXPECT_TRUE(screen->answers[0].first.empty());
    EXPECT_TRUE(hints().empty());
}

}  // namespace

namespace {

class PlainChatScreen : public BaseViewController<PlainChatScreen> {
public:
    static constexpr const char* kClassName = "PlainChatScreen";
    using BaseViewController::BaseViewController;
};

TEST_F(ChatKitTest, ABaseScreenUnderATranslucentBarStartsBelowIt) {
    auto screen = std::make_shared<PlainChatScreen>();
    auto navigation = QKNavigationController::withRoot(screen);
    // Content could only slide under a translucent bar here, so the layout check needs this to
    // hold first.
    ASSERT_TRUE(navigation->navigationBar()->translucent);
    env.show(navigation);
    deliver();
    const auto bar = navigation->navigationBar()->frame();
    // A null target converts to window coordinates. With a bar at y 20 and 44 high, the content
    // would have to start at 64 or lower.
    const auto content = screen->view()->convertRectTo(screen->view()->bounds(), nullptr);
    EXPECT_GE(content.origin.y, bar.origin.y + bar.size.height);
    EXPECT_EQ(navigation->className(), "QKNavigationController");
}

}  // namespace
