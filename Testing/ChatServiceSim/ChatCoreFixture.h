#pragma once

// Test support for the chat library's tests: a simulated chat service on loopback and the
// library's singletons pointed at it, in a fresh app root. Header-only so that the simulator
// itself does not depend on the library.

#include <memory>
#include <string>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"
#include "Testing/ChatServiceSim/ChatServiceRest.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/DNS/QKHostManager.h"
#include "Utility/DNS/XDHttpManager.h"

namespace chatsim {

inline constexpr const char* kTestAppKey = "velto#kindergarten";
inline constexpr const char* kTestPayloadKey = "test-payload-key-0123456789abcdef";

class ChatCoreFixture {
public:
    ChatCoreFixture()
        : payloadKey_("chat.payloadKey", kTestPayloadKey),
          state(std::make_shared<ChatServiceState>(kTestAppKey)),
          rest(std::make_unique<ChatServiceRest>(state)) {
        resetLibrary();
        QKSDKConfigModel config;
        config.appKey = kTestAppKey;
        config.chatDomain = state->chatDomain();
        config.groupDomain = state->groupDomain();
        config.dnsUrl = rest->baseUrl() + "/config/hosts";
        QKConfigManager::shareManager().setSdkConfig(config);
        XDHttpManager::Settings settings;
        settings.defaultTimeoutSeconds = 10;
        settings.transferInactivitySeconds = 5;
        settings.connectTimeoutSeconds = 5;
        XDHttpManager::shareManager().setSettings(settings);
    }
    ~ChatCoreFixture() { resetLibrary(); }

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

    static void resetLibrary() {
        QKConfigManager::shareManager().resetForTesting();
        QKHostManager::shareManager().reset();
        QKHostManager::shareManager().setIsUseIp(false);
    }

private:
    platform::ScopedAppRoot root_;
    platform::ScopedSetting payloadKey_;

public:
    std::shared_ptr<ChatServiceState> state;
    std::unique_ptr<ChatServiceRest> rest;
};

}  // namespace chatsim
