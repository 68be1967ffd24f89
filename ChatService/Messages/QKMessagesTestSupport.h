#pragma once

// Shared fixture of the message tests: the chat library set up offline (a fresh app root, the
// test payload key, a login account, an empty pool and the default cryptor); optionally the
// account's database open.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "ChatService/Messages/QKChatCryptor.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/QKMessagePayload.h"
#include "ChatService/Messages/QKMessagePool.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"
#include "Testing/ChatTestKit/ChatLibrarySetup.h"
#include "Testing/testkit/SourceTree.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/database/DXDBManager.h"

namespace qkmsgtest {

inline const std::string kTestKey = chattest::kTestPayloadKey;
inline const std::string kAccount = chattest::ChatLibrarySetup::Options{}.account;

// The keys of a JSON object, for asserting exactly which fields a form has.
inline std::set<std::string> keysOf(const platform::Json& object) {
    std::set<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.insert(it.key());
    return keys;
}

inline std::string fixture(const std::string& name) {
    return testkit::sourceTreePath("ChatService/Messages/testdata/" + name).string();
}

class MessagesTest : public ::testing::Test {
protected:
    void TearDown() override { DXDBManager::sharedInstance().closeDatabase(); }

    void openDatabase() {
        DXDBOpenOptions options;
        options.libraryDirectory = platform::AppFolders::library();
        options.payloadKey = kTestKey;
        std::string error;
        ASSERT_TRUE(DXDBManager::sharedInstance().openDatabaseForAccount(kAccount, options, &error)) << error;
    }

    // A file with these bytes outside the app's folders.
    std::string writeOutside(const std::string& name, const std::string& bytes) {
        std::string path = library_.appRoot() + "/" + name;
        EXPECT_FALSE(platform::files::writeFileAtomically(path, bytes));
        return path;
    }

    // The app root, the configuration, the login account "velto_me" and the messages' state.
    chattest::ChatLibrarySetup library_;
};

}  // namespace qkmsgtest
