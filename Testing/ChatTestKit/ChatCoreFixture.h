#pragma once

// Test support for the chat library's tests: a simulated chat service on loopback and the
// library's singletons pointed at it, in a fresh app root (the offline set-up of
// ChatLibrarySetup with the simulator's domains and host list, and nobody logged in).

#include <memory>
#include <string>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"
#include "Testing/ChatServiceSim/ChatServiceRest.h"
#include "Testing/ChatTestKit/ChatLibrarySetup.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/DNS/XDHttpManager.h"

namespace chatsim {

inline constexpr const char* kTestAppKey = "velto#kindergarten";
using chattest::kTestPayloadKey;

class ChatCoreFixture {
public:
    ChatCoreFixture()
        : state(std::make_shared<ChatServiceState>(kTestAppKey)),
          rest(std::make_unique<ChatServiceRest>(state)),
          library_(libraryOptions(*state, *rest)) {
        XDHttpManager::Settings settings;
        settings.defaultTimeoutSeconds = 10;
        settings.transferInactivitySeconds = 5;
        settings.connectTimeoutSeconds = 5;
        XDHttpManager::shareManager().setSettings(settings);
    }

    // An account on the service, and the library's login information for it.
    void loginAs(const std::string& username, const std::string& password) {
        state->addUser(username, password);
        QKConfigManager::shareManager().setLoginInfo(username, password);
    }

    // A file in the service's file store, uploaded as the logged-in account through the
    // library's REST client: its address and share secret, both empty when the upload failed.
    struct StoredFile {
        std::string url;
        std::string secret;
    };
    static StoredFile storeFile(const std::string& name, const std::string& bytes) {
        const std::string path = platform::AppFolders::temporary() + "/up-" + name;
        if (platform::files::writeFileAtomically(path, bytes)) return {};
        auto answer = XDHttpManager::shareManager().uploadWithApiAfterServerAddress(
            QKConfigManager::shareManager().urlAppkey() + "/chatfiles", path, {}, nullptr, -1, nullptr, nullptr,
            nullptr);
        if (!answer || !(*answer)["entities"].is_array() || (*answer)["entities"].empty()) return {};
        const auto& entity = (*answer)["entities"].back();
        return {platform::json::string(*answer, "uri").value_or("") + "/" +
                    platform::json::string(entity, "uuid").value_or(""),
                platform::json::string(entity, "share-secret").value_or("")};
    }

    std::shared_ptr<ChatServiceState> state;
    std::unique_ptr<ChatServiceRest> rest;

private:
    static chattest::ChatLibrarySetup::Options libraryOptions(const ChatServiceState& state,
                                                              const ChatServiceRest& rest) {
        chattest::ChatLibrarySetup::Options options;
        options.appKey = kTestAppKey;
        options.chatDomain = state.chatDomain();
        options.groupDomain = state.groupDomain();
        options.dnsUrl = rest.baseUrl() + "/config/hosts";
        options.account.clear();
        return options;
    }

    chattest::ChatLibrarySetup library_;
};

}  // namespace chatsim
