#pragma once

// The chat manager logging in against the chat-service simulator over a stream connection of
// the test's choice (by default one that is always up), in a fresh app root; everything is
// logged off and reset at the end.
#include <atomic>
#include <memory>

#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "ChatService/QKChatManager/internal/QKStreamConnection.h"
#include "ChatService/QKPushManager/QKPushManager.h"
#include "Platform/Net/Reachability.h"
#include "Testing/ChatTestKit/ChatCoreFixture.h"
#include "Utility/database/DXDBManager.h"

namespace chatsim {

// A chat stream that is up unless told otherwise.
class ConnectedStream : public QKStreamConnection {
public:
    bool isConnected() const override { return connected; }
    void disconnect() override {}
    void reconnect() override {}
    void clearSendState() override {}
    QKErrorPtr login(const std::string&, const std::string&) override { return nullptr; }
    std::atomic<bool> connected{true};
};

class ChatLoginFixture {
public:
    static constexpr const char* kUser = "anna";
    static constexpr const char* kPassword = "secret-pw";

    // Over `connection`, or over `stream` when none is given.
    explicit ChatLoginFixture(std::shared_ptr<QKStreamConnection> connection = nullptr) {
        platform::Reachability::shared().setSimulatedStatus(platform::ReachabilityStatus::wifi());
        sim.state->addUser(kUser, kPassword);
        manager->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
        manager->setLoginHooks({}, qkLibraryKey());
        manager->setStreamConnection(connection ? std::move(connection) : stream, qkLibraryKey());
    }
    ~ChatLoginFixture() {
        if (manager->isLoggedIn()) manager->logoffWithUnbindDeviceToken(false, nullptr);
        manager->setBuddies(nullptr, qkLibraryKey());
        manager->setStreamConnection(nullptr, qkLibraryKey());
        manager->setLoginHooks({}, qkLibraryKey());
        manager->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
        DXDBManager::sharedInstance().closeDatabase();
        QKPushManager::sharedInstance().clear();
        platform::Reachability::shared().clearSimulatedStatus();
    }

    // Null once logged in.
    QKErrorPtr loginUser() {
        QKErrorPtr error;
        manager->loginWithUsername(kUser, kPassword, &error);
        return error;
    }

    ChatCoreFixture sim;
    std::shared_ptr<QKChatManager> manager = QKChatManager::sharedInstance();
    std::shared_ptr<ConnectedStream> stream = std::make_shared<ConnectedStream>();
};

}  // namespace chatsim
