// The roads a person takes through the contacts, friend search, blacklist, push options and chat
// login screens, over the real chat services and library against the chat-service simulator:
// "anna" is the library; "bob" (a raw XMPP peer with a buddy part, which also sends messages)
// and "carol" (a buddy client) are the other accounts.
#include <gtest/gtest.h>

#include "Chat/Contacts/Contacts/AddFriendViewController.h"
#include "Chat/Contacts/Contacts/BlackListViewController.h"
#include "Chat/Contacts/Contacts/ContactsViewController.h"
#include "Chat/Contacts/Settings/LoginViewController.h"
#include "Chat/Contacts/Settings/PushNotificationViewController.h"
#include "Chat/Kit/Quorvix/QuorvixChatServices.h"
#include "ChatService/Buddies/QKChatManagerBuddy.h"
#include "ChatService/Buddies/internal/QKBuddyXmppEvents.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Net/Reachability.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UIDriver.h"
#include "Testing/AppScreens/AppScreenTest.h"
#include "Testing/ChatScreens/RecordingChatRoutes.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/integration/messaging/MessagingHarness.h"
#include "Testing/integration/xmpp/XmppBuddyClient.h"
#include "Utility/IMCommon/XMPPManager/XMPPManagerBuddy.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

constexpr const char* kCarol = "carol";

// Unlike a suite-wide world, the harness is a member here, so each test gets its own simulator,
// accounts and buddy lists, and has to log in itself. Screens opened in a test share one
// navigation controller and one set of recording routes.
class ContactRoads : public apptest::AppScreenTest {
protected:
    ContactRoads() {
        harness.sim.state->addUser(kCarol, msgtest::kPassword);
        // The inner call installs the buddy part on anna's XMPP connection, and the outer one ties
        // it to her chat manager, so roster events have a way up to the services and the screens.
        annaBuddies = QKChatManagerBuddy::XmppEvents::install(harness.manager,
                                                  XMPPManagerBuddy::install(harness.annaXmpp));
        bobBuddies = XMPPManagerBuddy::install(harness.bob->xmpp());
        // `bobEvents` is declared further down, but its initialiser has already run by the time
        // this body does.
        harness.bob->xmpp()->addDelegate(bobEvents, nullptr);
        // As the app starts the library: the roster is fetched at login, so roster changes reach
        // the session.
        harness.manager->setIsAutoFetchBuddyList(true);
    }
    // Undoes the constructor while the harness still exists. The manager is told to drop its buddy
    // part before the members here release theirs. Carol has a manager only if the test logged her
    // in, hence the check.
    ~ContactRoads() override {
        harness.manager->setIsAutoFetchBuddyList(false);
        if (carol.manager) carol.manager->logoff();
        harness.manager->setBuddies(nullptr, qkLibraryKey());
    }

    // Builds the address from the application key, an underscore, the user and the chat domain. It
    // has no resource, so a login adds one, such as carol's "/phone".
    std::string jidOf(const std::string& user) const {
        return harness.sim.state->appKey() + "_" + user + "@" + harness.sim.state->chatDomain();
    }
    // Bob fetches his buddy list after his login, so that his client has a roster before requests
    // arrive. A failed ASSERT here ends this helper but not the test that called it.
    void logInEveryone() {
        ASSERT_EQ(harness.loginAnna(), 0);
        ASSERT_TRUE(harness.loginBob());
        ASSERT_EQ(bobBuddies->fetchBuddyList(), nullptr);
        ASSERT_TRUE(xmppsim::loginBuddyClient(carol, jidOf(kCarol) + "/phone", msgtest::kPassword,
                                              harness.imPort, harness.server->caFile()));
    }
    // The first push puts an empty controller at the bottom, so every screen opened has one
    // beneath it and can be popped. Later screens are stacked on the same controller.
    template <class Screen>
    std::shared_ptr<Screen> push(std::shared_ptr<Screen> screen) {
        if (!nav) nav = showInNavigation(std::make_shared<ViewController>());
        nav->pushViewController(screen, false);
        settle();
        return screen;
    }
    // Every screen gets the same services and routes, so a change made on one is seen by the
    // others and `routes` records for all of them.
    template <class Screen>
    std::shared_ptr<Screen> open() {
        return push(std::make_shared<Screen>(services, ChatContext{chat_, routes}));
    }
    // Pumps the main queue until `done` or 20 s of real time. The UI's virtual clock follows the
    // real one, never ahead of it: the library's own waits run on the clock too, and a clock
    // that ran ahead would end them before the network could answer.
    bool waitFor(const std::function<bool()>& done) {
        auto last = std::chrono::steady_clock::now();
        return pumpUntil(
            [&] {
                const auto now = std::chrono::steady_clock::now();
                // Moves the interface's clock by the real time gone since the last look: if 50 ms
                // have passed, it advances 0.05 s. Over the whole wait the steps add up to the
                // real time and no more.
                driver().wait(std::chrono::duration<double>(now - last).count());
                last = now;
                return done();
            },
            20s);
    }
    // Looked up afresh on each call, and null when no alert is up, so tests check it before use.
    static std::shared_ptr<AlertView> alert() { return UIRecorder::shared().visibleAlert(); }
    static std::string lastHint() {
        const auto records = UIRecorder::shared().recordsOf(UIEventRecord::Kind::toastShown);
        return records.empty() ? "" : records.back().text;
    }
    // Looks at the accepted buddies. A request still waiting appears in `rosterList()` with
    // `isPendingApproval` instead.
    bool annaBuddiesInclude(const std::string& name) const {
        for (const auto& b : chat_->buddyList())
            if (b.username == name) return true;
        return false;
    }
    // A request from anna through the services, accepted by bob's client.
    void befriendBob() {
        // Empty means no answer yet, 0 means sent, anything else is the error's code.
        std::optional<int> sent;
        chat_->addBuddy(msgtest::kBob, "hi", [&](const bool&, const QKErrorPtr& error) {
            sent = error ? error->errorCode() : 0;
        });
        ASSERT_TRUE(waitFor([&] { return sent.has_value(); }));
        ASSERT_EQ(0, *sent);
        // Bob's client must have heard the request before it can accept it. The text is exactly
        // "hi" because this road goes past the screen, which puts the sender's name in front.
        ASSERT_TRUE(bobEvents->saw("request:" + jidOf(msgtest::kAnna) + ":hi"));
        ASSERT_TRUE(bobBuddies->acceptBuddyRequest(jidOf(msgtest::kAnna), true));
        ASSERT_TRUE(waitFor([&] { return annaBuddiesInclude(msgtest::kBob); }));
    }
    // Bob's text to anna; whether anna received it.
    bool bobsTextReachesAnna(const std::string& text) {
        harness.bob->send(msgtest::textMessage(msgtest::kAnna, msgtest::kBob, text));
        // Goes through all that anna has received so far, so each call in a test needs a text not
        // used before.
        const auto arrived = [&] {
            for (const auto& message : harness.events->received())
                for (const auto& body : message->messageBodies())
                    if (auto textBody = std::dynamic_pointer_cast<QKTextMessageBody>(body))
                        if (textBody->text() == text) return true;
            return false;
        };
        // The blacklist test also uses this to show that nothing comes, and then the full 3 s
        // pass; hence the shorter limit than in `waitFor`.
        return pumpUntil(arrived, 3s);
    }

    // Declared before the other members here, so it is destroyed after them, and the clients built
    // on its simulator go first.
    msgtest::MessagingHarness harness;
    std::shared_ptr<QKChatManagerBuddy> annaBuddies;
    std::shared_ptr<XMPPManagerBuddy> bobBuddies;
    std::shared_ptr<xmppsim::BuddyEvents> bobEvents = std::make_shared<xmppsim::BuddyEvents>();
    xmppsim::BuddyClient carol;
    std::shared_ptr<ChatServices> chat_ = makeQuorvixChatServices();
    std::shared_ptr<chatscreens::RecordingChatRoutes> routes =
        std::make_shared<chatscreens::RecordingChatRoutes>();
    std::shared_ptr<NavigationController> nav;
};

TEST_F(ContactRoads, AFriendRequestFoundSentAcceptedAndChattedWith) {
    logInEveryone();
    auto contacts = open<ContactsViewController>();
    EXPECT_EQ(1u, contacts->contactsSource().size());  // anna herself

    auto search = open<AddFriendViewController>();
    search->textField()->setText(msgtest::kBob);
    search->searchAction();
    // Checked straight after the search, without a wait, so the result must be there when
    // `searchAction` returns.
    ASSERT_EQ(std::vector<std::string>{msgtest::kBob}, search->dataSource());
    search->tableView()->tapRow({0, 0});
    ASSERT_TRUE(alert());
    alert()->textField()->setText("hello");
    alert()->clickButton(1);
    // The HUD shows that the request is under way. On success the screen closes itself, which the
    // next line waits for.
    EXPECT_TRUE(hudUp(*search));
    ASSERT_TRUE(waitFor([&] { return nav->topViewController() == contacts; }));
    EXPECT_EQ(localizedString("friend.sendApplySuccess"), lastHint());
    // The screen puts the sender's name before the words typed, so "hello" reaches bob as
    // "anna：hello".
    ASSERT_TRUE(bobEvents->saw("request:" + jidOf(msgtest::kAnna) + ":anna：hello"));

    // Asking again while the request waits is refused.
    // (once the server's roster change with the pending request has reached the library)
    ASSERT_TRUE(waitFor([&] {
        for (const auto& b : chat_->rosterList())
            if (b.username == msgtest::kBob && b.isPendingApproval) return true;
        return false;
    }));
    search = open<AddFriendViewController>();
    search->textField()->setText(msgtest::kBob);
    search->searchAction();
    search->tableView()->tapRow({0, 0});
    ASSERT_TRUE(alert());
    // The same tap as before now brings a notice in place of the prompt for words. The screen
    // stays open after it, so the test pops it itself.
    EXPECT_EQ(formatString(localizedString("friend.repeatApply"), {msgtest::kBob}), alert()->title);
    alert()->clickButton(0);
    nav->popViewController(false);
    settle();

    // Bob accepts: the contacts follow the library's buddy list.
    ASSERT_TRUE(bobBuddies->acceptBuddyRequest(jidOf(msgtest::kAnna), true));
    ASSERT_TRUE(waitFor([&] { return contacts->dataSource().groupOfTitle("B").has_value(); }));
    // The contacts table has one section before the letters, so a letter's section is its index
    // plus one. With anna under A, B has index 1 and is section 2.
    const auto b = *contacts->dataSource().groupOfTitle("B") + 1;
    contacts->tableView()->tapRow({b, 0});
    EXPECT_EQ("openConversation bob chat", routes->opened.back());

    // And they chat.
    auto sent = harness.sendAsAnna(msgtest::textMessage(msgtest::kBob, "", "hi bob"));
    ASSERT_TRUE(waitFor([&] { return sent->done; }));
    EXPECT_EQ(nullptr, sent->error);
    EXPECT_TRUE(bobsTextReachesAnna("hi anna"));
}

TEST_F(ContactRoads, AThirdAccountsRequestAcceptedJoinsTheLettersOfTheList) {
    logInEveryone();
    // Gives the list a B before carol's C arrives, so the new letter has to join an existing
    // order.
    befriendBob();
    auto contacts = open<ContactsViewController>();
    // Carol asks; what the applications screen does with it: accept.
    struct Requests : ChatEvents {
        std::vector<std::string> from;
        void didReceiveBuddyRequest(const std::string& username, const std::string&) override {
            from.push_back(username);
        }
    };
    auto requests = std::make_shared<Requests>();
    chat_->addListener(requests);
    ASSERT_TRUE(carol.buddies->addBuddy(jidOf(msgtest::kAnna), "from carol", {}));
    ASSERT_TRUE(waitFor([&] { return !requests->from.empty(); }));
    EXPECT_EQ(std::vector<std::string>{kCarol}, requests->from);
    QKErrorPtr error;
    // Takes the bare user name, unlike bob's raw client, which accepts by full address.
    ASSERT_TRUE(annaBuddies->acceptBuddyRequest(kCarol, &error));
    ASSERT_TRUE(waitFor([&] { return contacts->dataSource().groupOfTitle("C").has_value(); }));
    // Anna herself under A.
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), contacts->dataSource().indexTitles());
}

TEST_F(ContactRoads, ABlockedBuddysMessageIsNotDeliveredUntilUnblocked) {
    logInEveryone();
    befriendBob();
    auto contacts = open<ContactsViewController>();
    ASSERT_TRUE(waitFor([&] { return contacts->dataSource().groupOfTitle("B").has_value(); }));
    // One more than the letter's index, for the section in front of the letters.
    const auto b = *contacts->dataSource().groupOfTitle("B") + 1;
    contacts->cellImageViewLongPressAtIndexPath({b, 0});
    auto sheet = UIRecorder::shared().visibleActionSheet();
    ASSERT_TRUE(sheet);
    // The sheet's destructive button is the one that blocks. It is asked for by role, so the test
    // does not depend on the order of the buttons.
    sheet->clickButton(sheet->destructiveButtonIndex());
    EXPECT_TRUE(hudUp(*contacts));
    // A blocked buddy leaves the contacts, and his letter goes with him as he was the only one
    // under it.
    ASSERT_TRUE(waitFor([&] { return !contacts->dataSource().groupOfTitle("B").has_value(); }));
    EXPECT_EQ(std::vector<std::string>{msgtest::kBob}, chat_->blockedList());
    EXPECT_FALSE(bobsTextReachesAnna("while blocked"));

    auto blacklist = open<BlackListViewController>();
    ASSERT_TRUE(waitFor([&] { return blacklist->dataSource().groupOfTitle("B").has_value(); }));
    // The blacklist has no section before its letters, so the index is used as it is, without the
    // one added for the contacts.
    const auto row = *blacklist->dataSource().groupOfTitle("B");
    ASSERT_TRUE(blacklist->tableView()->swipeToDelete({row, 0}));
    ASSERT_TRUE(waitFor([&] { return !blacklist->dataSource().groupOfTitle("B").has_value(); }));
    EXPECT_TRUE(chat_->blockedList().empty());
    // A new text, so that a late delivery of the earlier one could not pass for this message.
    EXPECT_TRUE(bobsTextReachesAnna("after the unblock"));
    // Brings the contacts back on top before their list is checked for bob's return.
    nav->popViewController(false);
    settle();
    ASSERT_TRUE(waitFor([&] { return contacts->dataSource().groupOfTitle("B").has_value(); }));
}

TEST_F(ContactRoads, PushOptionsSendOnlyWhatChanged) {
    // Written before the login, so these are the values the library starts from. They turn the
    // detailed display on and set a quiet period from 22 to 7.
    harness.sim.state->updateUser(msgtest::kAnna, [](chatsim::User& user) {
        user.record["display_style"] = 1;
        user.record["nickname"] = "Anna";
        user.record["no_disturb_status"] = 1;
        user.record["no_disturb_start_hour"] = 22;
        user.record["no_disturb_end_hour"] = 7;
    });
    ASSERT_EQ(harness.loginAnna(), 0);
    // Changed on the server behind the library: a screen that sent every field would undo it.
    harness.sim.state->updateUser(msgtest::kAnna, [](chatsim::User& user) { user.record["nickname"] = "Anne"; });
    // Reads the record anew on each call; a copy taken once would not show what the service stores
    // later.
    auto record = [&] { return harness.sim.state->user(msgtest::kAnna)->record; };

    auto screen = open<PushNotificationViewController>();
    EXPECT_TRUE(screen->pushDisplaySwitch()->isOn());
    screen->pushDisplaySwitch()->setOn(false);
    // The switch's event is sent by hand after setting its value, as a user's flick would send it,
    // so that the screen hears of the change.
    screen->pushDisplaySwitch()->sendActionsForControlEvents(ControlEvent::valueChanged);
    screen->savePushOptions();
    // The default of -1 keeps a missing field from passing as the expected 0.
    ASSERT_TRUE(waitFor([&] { return record().value("display_style", -1) == 0; }));
    // Still the name set behind the library's back. Had the screen sent the nickname it knew,
    // "Anna" would be back.
    EXPECT_EQ("Anne", record().value("nickname", ""));
    EXPECT_EQ(1, record().value("no_disturb_status", -1));

    // The quiet period off: the service takes it (without -1 hours).
    screen = open<PushNotificationViewController>();
    // Chooses another quiet-period setting; after the save the stored status goes from 1 to 2.
    screen->tableView()->tapRow({1, 2});
    screen->savePushOptions();
    ASSERT_TRUE(waitFor([&] { return record().value("no_disturb_status", -1) == 2; }));
}

TEST_F(ContactRoads, TheChatLoginShowsTheTablesTextsAndRemembersTheUser) {
    auto screen = open<LoginViewController>();
    // Fills in the form, logs in or registers, and returns the text of the alert that answers. The
    // alert is closed inside the wait, so the next attempt cannot read an old one. If none comes
    // within 20 s the result is empty.
    auto attempt = [&](const std::string& name, const std::string& password, bool registering) {
        screen->usernameTextField()->setText(name);
        screen->passwordTextField()->setText(password);
        registering ? screen->doRegister() : screen->doLogin();
        std::string shown;
        waitFor([&] {
            if (auto a = alert()) {
                shown = a->message;
                a->clickButton(0);
                return true;
            }
            return false;
        });
        return shown;
    };
    // A refused password: the library's own description.
    const auto refused = attempt(msgtest::kAnna, "wrong", false);
    // Checked for being empty first, since an attempt without any alert would also differ from the
    // general failure text.
    EXPECT_NE("", refused);
    EXPECT_NE(localizedString("login.fail"), refused);
    // Bob already has an account, so registering his name is refused; "dora" below is new, and the
    // simulator must know her afterwards.
    EXPECT_EQ(localizedString("register.repeat"), attempt(msgtest::kBob, "pw", true));
    EXPECT_EQ(localizedString("register.success"), attempt("dora", "pw", true));
    EXPECT_TRUE(harness.sim.state->user("dora").has_value());

    screen->usernameTextField()->setText(msgtest::kAnna);
    screen->passwordTextField()->setText(msgtest::kPassword);
    screen->doLogin();
    // Ends on an alert as well as on the login, so a refusal fails at once with its text and does
    // not use up the 20 s. The HUD must be gone too, as the screen finishes its work after the
    // answer.
    ASSERT_TRUE(waitFor([&] { return (harness.manager->isLoggedIn() || alert()) && !hudUp(*screen); }));
    // The message is read only when the check fails, which is just when there is an alert to read.
    ASSERT_FALSE(alert()) << alert()->message;
    EXPECT_TRUE(harness.manager->isLoggedIn());
    EXPECT_TRUE(harness.manager->isAutoLoginEnabled());
    EXPECT_EQ(std::optional<std::string>(msgtest::kAnna),
              UserDefaults::standard()->stringForKey("qk_lastLogin_username"));
    // A new screen, so the name in its field comes from what was stored and not from the typing
    // above.
    auto next = open<LoginViewController>();
    EXPECT_EQ(msgtest::kAnna, next->usernameTextField()->text());

    // Without a network (last: the library learns of the network's return later).
    harness.logoffAnna();
    screen = next;
    Reachability::shared().setSimulatedStatus(ReachabilityStatus::notReachable());
    EXPECT_EQ(localizedString("error.connectNetworkFail"), attempt(msgtest::kAnna, msgtest::kPassword, false));
}

}  // namespace
