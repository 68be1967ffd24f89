/*
 * Checks that settings outlive the object that wrote them, that the file cannot be read without
 * its key, and that chat manager options and the roster version reach the same file. A restart is
 * imitated by opening a second QKSDKSettingsFile on the path, because an instance reads the file
 * only once.
 */
#include "Utility/DNS/QKSDKSettingsFile.h"

#include <gtest/gtest.h>

#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "Platform/Core/FileSystem.h"
#include "Testing/ChatTestKit/ChatCoreFixture.h"
#include "Utility/DNS/QKConfigManager.h"

namespace {

namespace files = platform::files;
constexpr const char* kKey = "test-payload-key-0123456789abcdef";

TEST(QKSDKSettingsFileTest, SurvivesARestartAndIsNotReadableWithoutTheKey) {
    platform::ScopedAppRoot root;
    auto path = QKSDKSettingsFile::defaultPath();
    {
        // The inner scope ends this instance before the file is examined, so nothing below can
        // come from its memory.
        QKSDKSettingsFile settings(path, kKey);
        settings.setValue("AutoFetchBuddyList", true);
        settings.setValue("RosterVersion_anna", "v7");
        settings.setValue("gone", 1);
        settings.removeValue("gone");
    }
    auto bytes = files::readFile(path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->find("RosterVersion"), std::string::npos);  // enciphered
    EXPECT_EQ(bytes->find("v7"), std::string::npos);

    QKSDKSettingsFile reopened(path, kKey);
    EXPECT_EQ(reopened.boolValue("AutoFetchBuddyList"), true);
    EXPECT_EQ(reopened.stringValue("RosterVersion_anna"), "v7");
    EXPECT_TRUE(reopened.value("gone").is_null());

    // Another key cannot read it: the file is kept aside and the settings start empty.
    QKSDKSettingsFile other(path, "another-key-of-thirty-two-bytes!!");
    // Loading is lazy: this first read is what finds the file unreadable and moves it, so the
    // check for the moved file has to come after it.
    EXPECT_FALSE(other.boolValue("AutoFetchBuddyList").has_value());
    EXPECT_TRUE(files::exists(path + ".unreadable"));
}

TEST(QKSDKSettingsFileTest, ChatManagerOptionsAndRosterVersionPersist) {
    chatsim::ChatCoreFixture sim;
    auto manager = QKChatManager::sharedInstance();
    manager->loadSDKOptionsFromDatabase();
    EXPECT_FALSE(manager->isAutoFetchBuddyList());  // absent: NO
    manager->setIsAutoFetchBuddyList(true);
    manager->setIsAutoDeleteConversationWhenLeaveGroup(false);

    auto& config = QKConfigManager::shareManager();
    config.setRosterVersion("r1");  // no account: nothing stored
    // Without an account there is no key to store the version under, so it reads back as empty.
    EXPECT_EQ(config.rosterVersion(), "");
    config.setLoginInfo("anna", "pw");
    config.setRosterVersion("r2");
    config.setRosterVersion(std::nullopt);
    // Passing nullopt stores an empty string under the account's key; the key is not removed.
    EXPECT_EQ(config.settings()->stringValue("RosterVersion_anna"), "");
    config.setRosterVersion("r3");

    // A new process reads the same file.
    QKSDKSettingsFile restarted(QKSDKSettingsFile::defaultPath(), chatsim::kTestPayloadKey);
    EXPECT_EQ(restarted.boolValue("AutoFetchBuddyList"), true);
    EXPECT_EQ(restarted.stringValue("RosterVersion_anna"), "r3");
    // This option is stored and keeps the new value through the load, while the group option set
    // to false earlier is not stored and returns to its default.
    manager->setIsAutoFetchBuddyList(false);
    manager->loadSDKOptionsFromDatabase();
    EXPECT_FALSE(manager->isAutoFetchBuddyList());
    EXPECT_TRUE(manager->isAutoDeleteConversationWhenLeaveGroup());  // YES again after a load

    // Automatic login changes only while logged in.
    manager->setIsAutoLoginEnabled(true);
    // Setting the option while logged out is ignored without an error.
    EXPECT_FALSE(manager->isAutoLoginEnabled());
    manager->setLoginState(QKLoginStateLoggedIn, qkLibraryKey());
    manager->setIsAutoLoginEnabled(true);
    EXPECT_TRUE(manager->isAutoLoginEnabled());
    // The manager is a shared instance, so the login state is put back for whatever runs next.
    manager->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
}

}  // namespace
