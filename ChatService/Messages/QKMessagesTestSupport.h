#pragma once

// Shared fixture of the message tests: a fresh app root, a test payload key, a login account,
// an empty pool and the default cryptor; optionally the account's database open.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "ChatService/Messages/QKChatCryptor.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/QKMessagePayload.h"
#include "ChatService/Messages/QKMessagePool.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/database/DXDBManager.h"

namespace qkmsgtest {

// A test key; deployments configure their own.
inline const std::string kTestKey = "test-payload-key-0123456789abcdef";
inline const std::string kAccount = "velto_me";

// The keys of a JSON object, for asserting exactly which fields a form has.
inline std::set<std::string> keysOf(const platform::Json& object) {
    std::set<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.insert(it.key());
    return keys;
}

inline std::string fixture(const std::string& name) {
    std::string file = __FILE__;
    return file.substr(0, file.rfind('/')) + "/testdata/" + name;
}

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        QKConfigManager::shareManager().resetForTesting();
        QKSDKConfigModel config;
        config.appKey = "org#app";
        config.chatDomain = "chat.test";
        config.groupDomain = "conference.chat.test";
        QKConfigManager::shareManager().setSdkConfig(config);
        QKConfigManager::shareManager().setLoginInfo(kAccount, "secret-password");
        QKMessagePool::clearPool();
        QKMessageIds::resetForTesting();
        QKChatManagerEncryption::setChatCryptor(nullptr);
        QKMessagePayload::setGroupNicknameLookup(nullptr);
    }
    void TearDown() override {
        DXDBManager::sharedInstance().closeDatabase();
        QKMessagePool::clearPool();
        QKChatManagerEncryption::setChatCryptor(nullptr);
        QKMessagePayload::setGroupNicknameLookup(nullptr);
        QKConfigManager::shareManager().resetForTesting();
    }

    void openDatabase() {
        DXDBOpenOptions options;
        options.libraryDirectory = platform::AppFolders::library();
        options.payloadKey = kTestKey;
        std::string error;
        ASSERT_TRUE(DXDBManager::sharedInstance().openDatabaseForAccount(kAccount, options, &error)) << error;
    }

    // A file with these bytes outside the app's folders.
    std::string writeOutside(const std::string& name, const std::string& bytes) {
        std::string path = root_.path() + "/" + name;
        EXPECT_FALSE(platform::files::writeFileAtomically(path, bytes));
        return path;
    }

    platform::ScopedAppRoot root_;
    platform::ScopedSetting key_{"chat.payloadKey", kTestKey};
};

}  // namespace qkmsgtest
