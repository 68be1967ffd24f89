/*
 * Checks the password change at two levels: the rules alone, through a table of inputs, and the
 * real screen against a simulated backend. The screen tests fill the fields, call the save
 * handler, then look at the toast, the requests received, the stored password and the navigation
 * stack. The fixture signs in with "123456" first, since the rules compare the typed old password
 * with the stored one.
 */
#include "App/Settings/updatepassworkViewController.h"

#include <gtest/gtest.h>

#include "App/Backend/parameter_Dict.h"
#include "App/Settings/PasswordRules.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/SecureStore.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TextInput.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

TEST(PasswordRules, ChecksRunInOrderAndCountUtf16Units) {
    const std::optional<std::string> stored = "123456";
    struct Case {
        const char* old;
        std::optional<std::string> stored;
        std::string fresh, again;
        const char* refusal;  // nullptr: passes
    };
    const std::string emoji = "\xF0\x9F\x98\x80";  // outside the basic plane: two units
    // The lengths sit on both sides of each limit: 5 units fail and 6 pass, 16 pass and 17 fail.
    const Case cases[] = {
        {"12345", stored, "abc_1", "x", passwordrules::kWrongOldPassword},  // the first failure wins
        {"123456", std::nullopt, "abcdef", "abcdef", passwordrules::kWrongOldPassword},
        {"123456", stored, "abcde", "abcde", passwordrules::kBadLength},
        {"123456", stored, "abcdef", "abcdef", nullptr},
        {"123456", stored, "abcdefghijklmnop", "abcdefghijklmnop", nullptr},
        {"123456", stored, "abcdefghijklmnopq", "abcdefghijklmnopq", passwordrules::kBadLength},
        {"123456", stored, "abcd" + emoji, "abcd" + emoji, nullptr},           // 6 units
        {"123456", stored, "abcdefghijklmno" + emoji, "x", passwordrules::kBadLength},  // 17 units
        {"123456", stored, "abcdef", "abcdeg", passwordrules::kMismatch},
        {"123456", stored, "abc def", "abc def", nullptr},  // a space is allowed
        {"123456", stored, "abc_def", "abc_def", passwordrules::kSpecialCharacter},
        {"123456", stored, "abc。def", "abc。def", passwordrules::kSpecialCharacter},
        {"123456", stored, "abc【def", "abc【def", passwordrules::kSpecialCharacter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fresh);
        const auto refusal = passwordrules::refusal(c.old, c.stored, c.fresh, c.again);
        // The expected text is compared by content, not by pointer, because the other side holds a
        // std::string.
        if (c.refusal) EXPECT_EQ(refusal, c.refusal);
        else EXPECT_FALSE(refusal.has_value()) << *refusal;
    }
}

class PasswordScreenTest : public apptest::AppScreenTest {
protected:
    void SetUp() override {
        signIn("13900000001", "123456");
        // A plain screen lies beneath the password screen, so a successful change has something to
        // go back to.
        auto settings = std::make_shared<ViewController>();
        nav = showInNavigation(settings);
        screen = std::make_shared<updatepassworkViewController>(services);
        nav->pushViewController(screen, false);
        driver().settle();
    }
    void submit(const std::string& old, const std::string& fresh, const std::string& again) {
        screen->oldpassword_TF->setText(old);
        screen->newpassword_TF->setText(fresh);
        screen->again_TF->setText(again);
        screen->saveButtonClick();
    }
    bool fieldsEmpty() const {
        return screen->oldpassword_TF->text().empty() && screen->newpassword_TF->text().empty() &&
               screen->again_TF->text().empty();
    }

    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<updatepassworkViewController> screen;
};

TEST_F(PasswordScreenTest, ALocalRefusalSendsNothingAndKeepsTheFields) {
    submit("123456", "abc", "abc");
    EXPECT_TRUE(toastShown("请输入6-16位有效密码"));
    // Settling before the look gives a request sent by mistake the time to appear in the list.
    settle();
    EXPECT_TRUE(sim.requests("updatePassword").empty());
    EXPECT_EQ(screen->newpassword_TF->text(), "abc");
}

TEST_F(PasswordScreenTest, AnAcceptedChangeGoesBackAndLaterRequestsSignInWithTheNewPassword) {
    EXPECT_EQ(screen->title(), "修改密码");
    submit("123456", "newpass7", "newpass7");
    EXPECT_TRUE(hudUp(*screen));
    waitForRequests("updatePassword");
    // The screen itself puts only the new password in "rep"; "up" is added outside it and must
    // still hold the old one here.
    EXPECT_EQ(sentParameter("updatePassword", 0, "rep"), "newpass7");
    EXPECT_EQ(sentParameter("updatePassword", 0, "up"), "123456");
    EXPECT_TRUE(toastShown("新密码已生效"));
    // The screen is popped with animation, so the stack is counted only after a wait; the one
    // controller left is the plain screen from SetUp.
    driver().wait(0.6);
    EXPECT_FALSE(hudUp(*screen));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_FALSE(UserDefaults::standard()->stringForKey("password").has_value());

    // The backend now knows only the new password, and so do the requests that follow; it
    // stays out of the defaults file.
    EXPECT_EQ(parameter_Dict::stored()["up"], "newpass7");
    // Writing the defaults out first makes the file on disk current, so the search below would
    // find a password left in it.
    UserDefaults::standard()->synchronize();
    EXPECT_EQ(files::readFile(UserDefaults::standard()->path()).value_or("").find("newpass7"), std::string::npos);
    // A missing secure store file reads as empty text and fails this check, while a missing
    // defaults file passes the one above.
    EXPECT_NE(files::readFile(SecureStore::standard()->path()).value_or("").find("newpass7"), std::string::npos);

    // Without a stored password a second change is refused here.
    screen = std::make_shared<updatepassworkViewController>(services);
    nav->pushViewController(screen, false);
    driver().settle();
    submit("newpass7", "another8", "another8");
    EXPECT_TRUE(toastShown("请输入正确的原密码"));
}

// The three kinds of failure take different paths through the screen, yet must end the same way:
// toast, empty fields, the screen still on top and the old password still in force.
TEST_F(PasswordScreenTest, ARefusalAFailedTransferOrAnAnswerThatIsNoObjectEmptiesTheFields) {
    using Kind = backendsim::Fault::Kind;
    std::size_t sent = 0;
    for (Kind kind : {Kind::message, Kind::status500, Kind::jsonList}) {
        SCOPED_TRACE(int(kind));
        // All three kinds show the same toast text, so a record from the previous round would
        // satisfy the check below.
        UIRecorder::shared().reset();
        sim.scriptFault("updatePassword", {kind, "Failure"});
        submit("123456", "newpass7", "newpass7");
        // The list of requests grows over the rounds, so the wait is for 1, then 2, then 3 of
        // them.
        waitForRequests("updatePassword", ++sent);
        EXPECT_TRUE(toastShown("修改失败"));
        EXPECT_TRUE(fieldsEmpty());
        driver().wait(0.5);
        EXPECT_FALSE(hudUp(*screen));
        EXPECT_EQ(nav->topViewController(), screen);
        EXPECT_EQ(UserDefaults::standard()->stringForKey("password"), "123456");
        EXPECT_EQ(parameter_Dict::stored()["up"], "123456");
    }
}

}  // namespace
