#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "ChatService/QKChatManager/internal/QKStreamConnection.h"
#include "Utility/IMCommon/XMPPManager/XMPPDelegate.h"

class QKChatManager;
class XMPPManager;

struct QKXMPPStreamConnectionSettings {
    // Upper bound of a blocking login, beyond the stream's own time-outs.
    double loginWaitSeconds = 60.0;
    std::string resource = "mobile";

    // The defaults with the deployment's `chat.waits.xmppLoginSeconds`.
    static QKXMPPStreamConnectionSettings fromDeployment();
};

// The chat manager's stream connection over the XMPP connection manager: the blocking login
// waits for the manager's first-login outcome, and the manager's connection events become the
// chat manager's. Events are taken on the XMPP manager's own queue. Thread-safe.
class QKXMPPStreamConnection : public QKStreamConnection,
                               public XMPPDelegate,
                               public std::enable_shared_from_this<QKXMPPStreamConnection> {
public:
    using Settings = QKXMPPStreamConnectionSettings;

    static std::shared_ptr<QKXMPPStreamConnection> create(std::shared_ptr<XMPPManager> xmpp,
                                                          std::shared_ptr<QKChatManager> chatManager,
                                                          Settings settings = {});
    // Connects the shared XMPP manager to the shared chat manager and its messaging part.
    static std::shared_ptr<QKXMPPStreamConnection> install();
    ~QKXMPPStreamConnection() override;

    bool isConnected() const override;
    void disconnect() override;
    void reconnect() override;
    void clearSendState() override {}
    QKErrorPtr login(const std::string& username, const std::string& password) override;
    void logoff(std::function<void(const QKErrorPtr&)> done) override;

    // The library error for why a stream login ended.
    static QKErrorPtr errorForStreamError(const XMPPStreamError& error);

    // XMPPDelegate (on the XMPP manager's queue).
    void didLoginWithInfo(std::shared_ptr<XMPPManager>, XMPPLoginInfo info, XMPPStreamError error) override;
    void xmppWillReconnect() override;
    void xmppDidReconnect() override;
    void xmppDidFailToReconnect(XMPPStreamError error) override;
    void didLoginFromOtherDevice() override;
    void didRemovedFromServer() override;

private:
    QKXMPPStreamConnection(std::shared_ptr<XMPPManager> xmpp, std::weak_ptr<QKChatManager> chatManager,
                           Settings settings);

    std::shared_ptr<XMPPManager> xmpp_;
    std::weak_ptr<QKChatManager> chatManager_;
    const Settings settings_;

    std::mutex mutex_;
    std::condition_variable loginAnswered_;
    bool waitingForLogin_ = false;  // guarded by mutex_
    bool loginDone_ = false;        // guarded by mutex_
    QKErrorPtr loginError_;         // guarded by mutex_
};
