/*
 * Checks what ends up in the log files, not what was passed in: the tests log through the macros
 * or through the config and HTTP managers and then read the files back as one text. The first
 * covers a password and two tokens, the second a short numeric secret and its removal at log-off.
 */
#include "Utility/utils/QKLog.h"

#include <gtest/gtest.h>

#include "Platform/Core/FileSystem.h"
#include "Testing/ChatTestKit/ChatCoreFixture.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/DNS/XDHttpManager.h"

namespace {

namespace files = platform::files;

std::string allLogText() {
    // Debug and info lines may still be buffered, so they would be missing from the files without
    // this.
    QKLog::flush();
    std::string text;
    for (const auto& name : files::listFolder(QKLog::folder()).value_or(std::vector<std::string>{})) {
        text += files::readFile(QKLog::folder() + "/" + name).value_or("");
    }
    return text;
}

TEST(QKLogTest, LinesNameClassAndOperationAndNeverCarryThePasswordOrToken) {
    chatsim::ChatCoreFixture sim;
    // The level is process-wide state. Debug is needed for the careless debug line below to reach
    // the file, and the end of the test sets info again.
    QKLog::setLevel(QKLog::Level::debug);
    const std::string password = "Pa55-word-that-must-not-leak";
    sim.loginAs("anna", password);
    ASSERT_TRUE(QKConfigManager::shareManager().fetchTokenFromServerWithError(nullptr));
    auto token = QKConfigManager::shareManager().restToken().substr(7);
    ASSERT_FALSE(token.empty());

    // A full REST round with a refresh and failures, which log what they do.
    sim.state->expireAllTokens();
    QKErrorPtr error;
    XDHttpManager::shareManager().httpWithApiAfterAppkey("users/anna", XDHttpMethodGET, {}, nullptr, -1, 1, &error);
    XDHttpManager::shareManager().httpWithApiAfterAppkey("users/nobody", XDHttpMethodGET, {}, nullptr, -1, 1, &error);
    // Read again after the requests, so that the checks cover the token from before them and the
    // current one.
    auto fresh = QKConfigManager::shareManager().restToken().substr(7);
    // Even a careless line is cleaned.
    QKLOG_INFO("QKLogTest", "careless", "login " + QKConfigManager::shareManager().loginInfo().dump());
    QKLOG_DEBUG("QKLogTest", "careless", "password=" + password + " token=" + fresh);

    auto text = allLogText();
    // Shows that the careless line was really written; on an empty log the checks for absent texts
    // would pass without proving anything.
    EXPECT_NE(text.find("QKLogTest::careless -- login"), std::string::npos);
    EXPECT_NE(text.find("******"), std::string::npos);
    EXPECT_EQ(text.find(password), std::string::npos);
    EXPECT_EQ(text.find(token), std::string::npos);
    EXPECT_EQ(text.find(fresh), std::string::npos);
    QKLog::setLevel(QKLog::Level::info);
}

// The app's chat password is the backend's numeric user id, which is also part of other ids.
TEST(QKLogTest, ASecretIsMaskedWhereItStandsAloneAndForgottenAtLogoff) {
    chatsim::ChatCoreFixture sim;
    QKConfigManager::shareManager().setLoginInfo("velto_12", "12");
    QKLOG_INFO("QKLogTest", "ids", "user velto_12 group 3124 message 12ab, password 12.");
    QKConfigManager::shareManager().clearLoginInfo();
    QKLOG_INFO("QKLogTest", "later", "order 12 shipped");

    auto text = allLogText();
    // Only the last "12" has no letter, digit or "_" on either side: a space stands before it and
    // a full stop after it.
    EXPECT_NE(text.find("user velto_12 group 3124 message 12ab, password ******."), std::string::npos) << text;
    EXPECT_NE(text.find("order 12 shipped"), std::string::npos) << "forgotten at log-off";
}

}  // namespace
