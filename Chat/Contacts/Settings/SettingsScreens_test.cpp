// The chat settings screens and the chat login over the scripted chat services.
#include <gtest/gtest.h>

#include "Chat/Contacts/Contacts/BlackListViewController.h"
#include "Chat/Contacts/Settings/DebugViewController.h"
#include "Chat/Contacts/Settings/EditNicknameViewController.h"
#include "Chat/Contacts/Settings/LoginViewController.h"
#include "Chat/Contacts/Settings/PushNotificationViewController.h"
#include "Chat/Contacts/Settings/SettingsViewController.h"
#include "Chat/Kit/ChatKeys.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/Text.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UIDriver.h"
#include "Testing/ChatScreens/ChatScreenTest.h"

using namespace platform;

namespace {

// Runs a settings screen inside a navigation controller over scripted services and records the
// login states that are posted. Tests act through the driver, the table or the controls, then look
// at the calls the services received, the hints and alerts shown, and the screen on top.
class SettingsScreensTest : public chatscreens::ChatScreenTest {
protected:
    SettingsScreensTest() {
        // A notification without "loginState" would be recorded as false, just like a logout.
        observer = NotificationCenter::defaultCenter().addObserverForName(
            SettingsViewController::kLoginStateChange, {}, nullptr,
            [this](const Notification& note) { loginStates.push_back(note.info().value("loginState", false)); });
    }
    // Builds the screen from the services and the context, followed by extra constructor arguments
    // such as a ContactsDirectory. A plain controller lies below it, so a screen that closes
    // itself leaves something else on top, which the tests check through topViewController. Each
    // call replaces nav.
    template <class Screen, class... Extra>
    std::shared_ptr<Screen> open(Extra... extra) {
        auto screen = std::make_shared<Screen>(services, chatContext(), std::move(extra)...);
        nav = showInNavigation(std::make_shared<ViewController>());
        nav->pushViewController(screen, false);
        deliver();
        return screen;
    }
    static std::shared_ptr<AlertView> alert() { return UIRecorder::shared().visibleAlert(); }
    // The text of the latest toast, or "" when none was shown. Earlier toasts stay in the records,
    // so the result may stem from an earlier step.
    static std::string lastHint() {
        const auto records = UIRecorder::shared().recordsOf(UIEventRecord::Kind::toastShown);
        return records.empty() ? "" : records.back().text;
    }
    // rfind with position 0 matches only at the start of a call, so "setApnsNickname" counts
    // "setApnsNickname Anna" whatever its argument.
    std::size_t callsOf(const std::string& prefix) const {
        return static_cast<std::size_t>(std::count_if(
            chatServices->calls.begin(), chatServices->calls.end(),
            [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
    }
    // The state is flipped before the event is sent because the handlers read the new value from
    // the switch itself.
    void toggle(Switch& control) {
        control.setOn(!control.isOn());
        control.sendActionsForControlEvents(ControlEvent::valueChanged);
    }

    // The navigation controller of the latest open(); screens opened earlier belong to previous
    // ones.
    std::shared_ptr<NavigationController> nav;
    // The posted states in order. They add up over a test, so a loop has to clear them between
    // cases.
    std::vector<bool> loginStates;
    std::shared_ptr<NotificationObserverToken> observer;
};

// ---- The settings list ----

TEST_F(SettingsScreensTest, TheSwitchesShowTheirSettingsAndChangeThem) {
    // The two settings get opposite values, so switches wired to each other's setting would show
    // up.
    chatServices->autoLogin = true;
    chatServices->useIp = false;
    auto screen = open<SettingsViewController>();
    auto& table = *screen->tableView();
    ASSERT_EQ(9u, table.numberOfRowsInSection(0));
    EXPECT_EQ(localizedString("setting.autoLogin"), screen->cellForRowAtIndexPath(table, {0, 0})->textLabel()->text());
    EXPECT_TRUE(screen->autoLoginSwitch()->isOn());
    EXPECT_FALSE(screen->ipSwitch()->isOn());
    EXPECT_TRUE(screen->delConversationSwitch()->isOn());
    EXPECT_FALSE(screen->showCallInfoSwitch()->isOn());  // nothing stored yet
    // A switch row carries its switch, 10 points from the right edge; the other rows do not.
    auto ipCell = screen->cellForRowAtIndexPath(table, {0, SettingsViewController::useIpRow});
    EXPECT_EQ(ipCell->contentView().get(), screen->ipSwitch()->superview().get());
    EXPECT_EQ(table.bounds().width() - 10, screen->ipSwitch()->frame().maxX());
    auto profileCell = screen->cellForRowAtIndexPath(table, {0, SettingsViewController::personalInfoRow});
    EXPECT_EQ(TableViewCell::AccessoryType::disclosureIndicator, profileCell->accessoryType);

    // Flipping reverses each state checked above: automatic login goes from on to off, IP access
    // from off to on. The handlers write at once, so no save step follows.
    toggle(*screen->autoLoginSwitch());
    toggle(*screen->ipSwitch());
    toggle(*screen->delConversationSwitch());
    toggle(*screen->showCallInfoSwitch());
    EXPECT_FALSE(chatServices->autoLogin);
    EXPECT_TRUE(chatServices->useIp);
    EXPECT_FALSE(chatServices->autoDeleteConversation);
    auto defaults = UserDefaults::standard();
    // IP access is checked in two places, since its handler tells the library and also stores the
    // value in the user defaults.
    EXPECT_TRUE(defaults->boolForKey(chatKey::identifierUseIp));
    EXPECT_TRUE(defaults->boolForKey(chatKey::showCallInfo));
    // The call-information switch keeps its state for the next settings screen.
    auto again = open<SettingsViewController>();
    EXPECT_TRUE(again->showCallInfoSwitch()->isOn());
}

TEST_F(SettingsScreensTest, RowsOpenTheirScreens) {
    auto screen = open<SettingsViewController>();
    auto& table = *screen->tableView();
    // Taps a row and returns the screen that is then on top, going back to the list for the next
    // tap. When the row opened nothing, the settings screen is on top itself and must not be
    // popped, or the later taps would act on a list that has left the navigation.
    auto opened = [&](std::size_t row) {
        table.tapRow({0, row});
        deliver();
        auto top = nav->topViewController();
        if (top != screen) nav->popViewController(false);
        deliver();
        return top;
    };
    EXPECT_TRUE(std::dynamic_pointer_cast<PushNotificationViewController>(opened(SettingsViewController::apnsRow)));
    EXPECT_TRUE(std::dynamic_pointer_cast<BlackListViewController>(opened(SettingsViewController::blacklistRow)));
    EXPECT_TRUE(std::dynamic_pointer_cast<DebugViewController>(opened(SettingsViewController::debugRow)));
    EXPECT_TRUE(std::dynamic_pointer_cast<EditNicknameViewController>(opened(SettingsViewController::pushNameRow)));
    // A tap on a switch row outside its switch opens nothing, so the settings screen itself comes
    // back.
    EXPECT_EQ(screen, opened(SettingsViewController::useIpRow));
    // This row pushes no screen of its own. It asks the routes for the profile editor, which the
    // scripted routes only record.
    opened(SettingsViewController::personalInfoRow);
    EXPECT_EQ((std::vector<std::string>{"openOwnProfileEditor"}), chatRoutes->opened);
}

// The outcome hangs on the error: none, or 1002 for nobody logged in, clears the applications and
// posts false once. Another error such as 1004 leaves everything in place and shows its
// description.
TEST_F(SettingsScreensTest, LogoutClearsTheApplicationsUnlessTheLogoffFailed) {
    struct Case {
        const char* name;
        int failure;
        bool loggedOff;
    } const cases[] = {
        {"logged off", 0, true},
        {"nobody was logged in", 1002, true},
        {"the service did not answer", 1004, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int cleared = 0;
        // States from the previous case would otherwise spoil the exact comparison below.
        loginStates.clear();
        contacts::ContactsDirectory directory;
        directory.clearApplications = [&] { ++cleared; };
        auto screen = open<SettingsViewController>(directory);
        EXPECT_EQ(formatString(localizedString("setting.loginUser"), {"velto_me"}),
                  screen->logoutButton()->currentTitle());
        // The failure has to be set up before the tap, because the tap is what starts the logoff.
        if (c.failure) chatServices->failNext("logoff", c.failure);
        // With the answers held back, the logoff stays pending and the progress display can be
        // observed. Once they are released, deliver() and the wait let the answer arrive and the
        // display go away.
        chatServices->holdAnswers = true;
        driver().tap(screen->logoutButton());
        EXPECT_TRUE(hudUp(*screen));
        chatServices->holdAnswers = false;
        chatServices->releaseAll();
        deliver();
        driver().wait(0.5);
        EXPECT_FALSE(hudUp(*screen));
        EXPECT_EQ(c.loggedOff ? 1 : 0, cleared);
        // The whole list is compared, so a second notification for one logout would fail as well.
        EXPECT_EQ(c.loggedOff ? std::vector<bool>{false} : std::vector<bool>{}, loginStates);
        if (!c.loggedOff) {
            EXPECT_EQ(QKError::errorWithCode(c.failure)->description(), lastHint());
        }
        // The next case expects this name in the button's title again, so it is put back after a
        // logoff.
        chatServices->username = "velto_me";
        driver().wait(3);
    }
}

// ---- Push options ----

TEST_F(SettingsScreensTest, PushOptionsSendOnlyWhatChangedAndClose) {
    // No hours are stored, as the period is off. Choosing night or all day therefore differs in
    // both hours, while saving untouched options sends nothing.
    QKPushNotificationOptions stored;
    stored.displayStyle = 1;
    stored.noDisturbStatus = 2;
    stored.nickname = "anna";
    struct Case {
        const char* name;
        std::function<void(PushNotificationViewController&)> edit;
        std::string sent;  // empty: nothing sent
    } const cases[] = {
        {"nothing", [](PushNotificationViewController&) {}, ""},
        {"night", [](PushNotificationViewController& s) { s.tableView()->tapRow({1, 1}); },
         R"({"no_disturb_status":1,"no_disturb_start_hour":22,"no_disturb_end_hour":7})"},
        {"the detail off",
         [this](PushNotificationViewController& s) { toggle(*s.pushDisplaySwitch()); },
         R"({"display_style":0})"},
        {"all day, confirmed",
         [](PushNotificationViewController& s) {
             // Row 0 of section 1 is the all-day choice, which takes effect only after an alert is
             // confirmed. Button 1 confirms and button 0 declines.
             s.tableView()->tapRow({1, 0});
             ASSERT_TRUE(alert());
             EXPECT_EQ(localizedString("setting.sureNotDisturb"), alert()->message);
             alert()->clickButton(1);
         },
         R"({"no_disturb_status":0,"no_disturb_start_hour":0,"no_disturb_end_hour":24})"},
        {"all day, declined",
         [](PushNotificationViewController& s) {
             // Declining leaves the edit as it was read, so the save that follows finds no
             // difference.
             s.tableView()->tapRow({1, 0});
             alert()->clickButton(0);
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back for each case, since an update sent by the case before may have changed the
        // options of the scripted service.
        chatServices->push = stored;
        auto screen = open<PushNotificationViewController>();
        EXPECT_TRUE(screen->pushDisplaySwitch()->isOn());
        EXPECT_EQ(-1, screen->edit().noDisturbingStart);
        auto& table = *screen->tableView();
        // Status 2 is the third quiet-period choice, so the checkmark starts on row 2.
        EXPECT_EQ(TableViewCell::AccessoryType::checkmark,
                  screen->cellForRowAtIndexPath(table, {1, 2})->accessoryType);
        c.edit(*screen);
        // The calls of earlier cases stay in the list, so "nothing sent" is judged by an unchanged
        // count and not by zero.
        const auto before = callsOf("updatePushOptions");
        screen->savePushOptions();
        deliver();
        if (c.sent.empty()) {
            EXPECT_EQ(before, callsOf("updatePushOptions"));
        } else {
            EXPECT_EQ("updatePushOptions " + c.sent, chatServices->calls.back());
        }
        // Saving closes the screen in both situations, with an update sent or with nothing to
        // send.
        EXPECT_NE(screen, nav->topViewController());
    }
}

TEST_F(SettingsScreensTest, ACheckmarkFollowsTheChosenQuietPeriod) {
    auto screen = open<PushNotificationViewController>();
    auto& table = *screen->tableView();
    // Night is taken over by the tap alone; unlike all day it needs no confirmation.
    table.tapRow({1, 1});
    EXPECT_EQ(TableViewCell::AccessoryType::checkmark, screen->cellForRowAtIndexPath(table, {1, 1})->accessoryType);
    // The chosen row has an accessory view besides its checkmark type, and the row that lost the
    // choice must give up both.
    EXPECT_TRUE(screen->cellForRowAtIndexPath(table, {1, 1})->accessoryView);
    EXPECT_FALSE(screen->cellForRowAtIndexPath(table, {1, 2})->accessoryView);
    EXPECT_EQ(TableViewCell::AccessoryType::none, screen->cellForRowAtIndexPath(table, {1, 2})->accessoryType);
    EXPECT_EQ(localizedString("setting.notDisturb"), screen->titleForHeaderInSection(table, 1));
}

// ---- Push nickname and debug ----

TEST_F(SettingsScreensTest, TheNicknameIsRefusedEmptyAndSentOtherwise) {
    auto screen = open<EditNicknameViewController>();
    // The tip is light gray while the field is empty and red once a name has been typed, which is
    // checked again below.
    EXPECT_EQ(Color::lightGray(), screen->tipLabel()->textColor());
    driver().tap(screen->saveButton());
    ASSERT_TRUE(alert());
    EXPECT_EQ(localizedString("setting.namenotempty"), alert()->message);
    alert()->clickButton(0);
    // Counted after the alert is dismissed, so closing it must not send the empty name either.
    EXPECT_EQ(0u, callsOf("setApnsNickname"));

    driver().tap(screen->nickTextField());
    // Entered through the driver and not set on the field, so the tip's colour is checked after
    // real editing.
    driver().type("Anna");
    EXPECT_EQ(Color::red(), screen->tipLabel()->textColor());
    driver().tap(screen->saveButton());
    deliver();
    driver().wait(0.5);
    EXPECT_EQ("setApnsNickname Anna", chatServices->calls.back());
    EXPECT_NE(screen, nav->topViewController());
}

TEST_F(SettingsScreensTest, TheDebugScreenShowsTheLibraryVersionAndWhereTheLogStays) {
    auto screen = open<DebugViewController>();
    auto cell = screen->cellForRowAtIndexPath(*screen->tableView(), {0, 0});
    EXPECT_EQ(localizedString("setting.sdkVersion"), cell->textLabel()->text());
    EXPECT_EQ("3.1.0", cell->detailTextLabel()->text());
    ASSERT_TRUE(screen->uploadLogButton());
    // No service takes the logs: the button says so instead of doing nothing.
    driver().tap(screen->uploadLogButton());
    EXPECT_EQ(localizedString("setting.uploadLogUnavailable"), lastHint());
    // If the string were missing and the lookup gave back its key, the check above would still
    // pass with the raw key on display. This one would not.
    EXPECT_NE("setting.uploadLogUnavailable", lastHint());
}

// ---- The chat login ----

class ChatLoginTest : public SettingsScreensTest {
protected:
    // The login tests begin with nobody logged in, whereas the settings tests find the user
    // "velto_me".
    ChatLoginTest() { chatServices->username.clear(); }
    // Sets the texts directly, without starting to edit. Editing the user name clears the
    // password, so a tap into that field after filling would undo part of this.
    void fill(LoginViewController& screen, const std::string& name, const std::string& password) {
        screen.usernameTextField()->setText(name);
        screen.passwordTextField()->setText(password);
    }
    // Waits for the answer and the alert, dismisses the alert and returns its message, or its
    // title when the message is empty. The result is "" when no alert came up, which is how a
    // successful login reads.
    std::string shownMessage() {
        deliver();
        driver().wait(0.5);
        auto shown = alert();
        if (!shown) return "";
        auto message = shown->message.empty() ? shown->title : shown->message;
        shown->clickButton(0);
        return message;
    }
};

TEST_F(ChatLoginTest, EmptyFieldsAndChineseNamesAreRefusedBeforeAnythingIsSent) {
    auto screen = open<LoginViewController>();
    struct Case {
        const char* name;
        const char* password;
        std::string refusal;  // empty: sent
    } const cases[] = {
        {"", "pw", localizedString("login.inputNameAndPswd")},
        {"anna", "", localizedString("login.inputNameAndPswd")},
        {"张三", "pw", localizedString("login.nameNotSupportZh")},
        {"anna张", "pw", ""},
    };
    // "anna张" passes because a name is refused only when all its characters are Chinese; a single
    // letter is enough to let it through.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Login and registration share the same checks, so each input goes through both, with the
        // fields filled anew.
        for (auto action : {&LoginViewController::doLogin, &LoginViewController::doRegister}) {
            // Taken before the action, so a refusal can be shown to have sent no call of any kind.
            const auto sent = chatServices->calls.size();
            fill(*screen, c.name, c.password);
            ((*screen).*action)();
            const auto message = shownMessage();
            if (c.refusal.empty()) {
                EXPECT_GT(chatServices->calls.size(), sent);
            } else {
                EXPECT_EQ(c.refusal, message);
                EXPECT_EQ(sent, chatServices->calls.size());
            }
        }
    }
}

// Each code is tried as a registration failure and then as a login failure, as the two have
// different texts: 1007 reads as a repeated name for the first and as a general failure for the
// second.
TEST_F(ChatLoginTest, FailuresShowTheTextsOfTheTable) {
    auto screen = open<LoginViewController>();
    struct Case {
        int code;
        std::string login;
        std::string registration;
    } const cases[] = {
        {1005, QKError::errorWithCode(1005)->description(), localizedString("register.fail")},
        {404, QKError::errorWithCode(404)->description(), localizedString("register.fail")},
        {1003, localizedString("error.connectServerFail"), localizedString("error.connectServerFail")},
        {1004, localizedString("error.connectServerTimeout"), localizedString("error.connectServerTimeout")},
        {1007, localizedString("login.fail"), localizedString("register.repeat")},
        {1036, localizedString("error.connectNetworkFail"), localizedString("error.connectNetworkFail")},
        {0, "", localizedString("register.success")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        fill(*screen, "anna", "pw");
        // Code 0 sets up no failure, so the registration succeeds and shows its success text.
        if (c.code) chatServices->failNext("registerAccount", c.code);
        screen->doRegister();
        EXPECT_EQ(c.registration, shownMessage());
        EXPECT_TRUE(chatServices->username.empty());  // a registration does not log in
        // The table describes only failed logins. A successful one here would post a login state
        // and load the account, against the checks after the loop.
        if (!c.code) continue;
        chatServices->failNext("login", c.code);
        screen->doLogin();
        EXPECT_EQ(c.login, shownMessage());
        // A failed login keeps both fields, so the user can try again without typing them anew.
        EXPECT_EQ("anna", screen->usernameTextField()->text());
        EXPECT_EQ("pw", screen->passwordTextField()->text());
    }
    // Neither the failed logins nor the one successful registration may announce a login or load
    // account data.
    EXPECT_TRUE(loginStates.empty());
    EXPECT_EQ(0u, callsOf("loadAccountData"));
}

TEST_F(ChatLoginTest, ALoginLoadsTheAccountAndTheUserIsRememberedForNextTime) {
    // Nobody has logged in yet, so there is no name to offer and the field below starts empty.
    EXPECT_EQ(std::nullopt, LoginViewController::lastLoginUsername());
    auto screen = open<LoginViewController>();
    EXPECT_EQ("", screen->usernameTextField()->text());
    fill(*screen, "Anna", "secret");
    // Holding the answers keeps the login pending long enough to see the progress display.
    chatServices->holdAnswers = true;
    screen->doLogin();
    EXPECT_TRUE(hudUp(*screen));
    chatServices->holdAnswers = false;
    chatServices->releaseAll();
    deliver();
    driver().wait(0.5);
    EXPECT_FALSE(hudUp(*screen));
    // The login is third from the end because two more calls follow it. A further call after a
    // login would shift this index.
    EXPECT_EQ("login Anna", chatServices->calls[chatServices->calls.size() - 3]);  // as typed
    EXPECT_TRUE(chatServices->autoLogin);
    EXPECT_EQ(1u, callsOf("loadAccountData"));
    EXPECT_EQ(std::vector<bool>{true}, loginStates);
    // The key is spelled out, so renaming it in the code fails here; a name stored under the old
    // key would no longer be found.
    EXPECT_EQ(std::optional<std::string>("Anna"),
              UserDefaults::standard()->stringForKey("qk_lastLogin_username"));

    auto next = open<LoginViewController>();
    // The next login screen offers the remembered name, but the password stays empty.
    EXPECT_EQ("Anna", next->usernameTextField()->text());
    EXPECT_EQ("", next->passwordTextField()->text());
    // Starting to edit the user name clears the password.
    next->passwordTextField()->setText("typed");
    driver().tap(next->usernameTextField());
    EXPECT_EQ("", next->passwordTextField()->text());
}

TEST_F(ChatLoginTest, TheSwitchShowsAndSetsTheIpAccess) {
    // Turned on before the screen opens, because the switch takes its first state from the
    // service.
    chatServices->useIp = true;
    auto screen = open<LoginViewController>();
    EXPECT_TRUE(screen->useIpSwitch()->isOn());
    toggle(*screen->useIpSwitch());
    EXPECT_FALSE(chatServices->useIp);
}

}  // namespace
