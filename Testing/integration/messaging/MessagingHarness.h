#pragma once

// Two chat accounts over the chat-service simulator on loopback, for the messaging end-to-end
// tests, the loss test and the benchmarks.
//
// "anna" is the chat library itself: the chat manager with its messaging part, over the XMPP
// connection manager and its chat part. The chat manager is one per process, so the other
// account, "bob", is a raw XMPP client: a connection manager of its own with its own chat part,
// reading and writing payloads with the library's payload codec. Bob answers and acknowledges
// by hand, which lets the tests see every stanza the library sends.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ChatService/Messages/XMPPChatdata.h"
#include "ChatService/QKChatManager/QKChatManagerDelegate.h"
#include "ChatService/Stanzas/QKMessageStanzas.h"
#include "ChatService/Stanzas/QKReceipt.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"
#include "Testing/ChatTestKit/ChatCoreFixture.h"
#include "Testing/testkit/EventRecorder.h"
#include "Utility/IMCommon/XMPPManager/XMPPDelegate.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"

class QKChatManager;
class QKChatManagerChat;
class QKXMPPStreamConnection;
class XMPPManagerChat;
class XmppSimServer;

namespace msgtest {

inline constexpr const char* kAnna = "anna";
inline constexpr const char* kBob = "bob";
inline constexpr const char* kPassword = "secret-pw";

// The raw peer. Events arrive on its connection manager's queue; every accessor is thread-safe.
class RawPeer : public XMPPDelegate, public std::enable_shared_from_this<RawPeer> {
public:
    static std::shared_ptr<RawPeer> create(XMPPManagerSettings settings);
    ~RawPeer() override;

    // Starts the login; `waitLoggedIn` waits for it.
    void login(const std::string& user, const std::string& domain, std::uint16_t port);
    bool waitLoggedIn(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void logoff();
    bool isConnected() const;

    // Sends the message's chat stanza (the payload as the library writes it); its client id.
    // While the stream is down the record waits for the next reconnect.
    std::string send(const std::shared_ptr<class QKMessage>& message);
    // Sends every message sent and not yet acknowledged again, under its client id (after a
    // reconnect: a lost stanza or a lost acknowledgement looks the same to a sender).
    void resendUnacknowledged();
    // Resends on its own after every reconnect.
    void setResendOnReconnect(bool resend) { resendOnReconnect_ = resend; }

    void sendReadAck(const std::string& to, const std::string& messageId);
    void sendDeliveredAck(const std::string& to, const std::string& messageId);

    // The server id of an acknowledged client id.
    std::optional<std::string> serverIdFor(const std::string& clientId) const;
    std::size_t acknowledgedCount() const;
    std::size_t unacknowledgedCount() const;
    std::vector<XMPPChatdata> received() const;
    std::optional<XMPPChatdata> receivedWithId(const std::string& id) const;
    std::vector<XMPPReceiptResp> readAcks() const;
    std::vector<XMPPReceiptResp> deliveredAcks() const;
    std::vector<XMPPElement::Ptr> errors() const;
    int reconnects() const;

    const std::shared_ptr<XMPPManager>& xmpp() const { return xmpp_; }

    // XMPPDelegate.
    void didLoginWithInfo(std::shared_ptr<XMPPManager>, XMPPLoginInfo, XMPPStreamError error) override;
    void xmppDidReconnect() override;
    void didReceiveMessages(std::shared_ptr<XMPPManager>, const std::vector<XMPPChatdata>& records) override;
    void didMessageSendSuccess(std::shared_ptr<XMPPManager>, const XMPPReceiptResp& response) override;
    void didMessageSendFailure(std::shared_ptr<XMPPManager>, const XMPPElement::Ptr& stanza) override;
    void didReceiveHasReadResponse(std::shared_ptr<XMPPManager>, const XMPPReceiptResp& response) override;
    void didReceiveHasDeliveredResponse(std::shared_ptr<XMPPManager>, const XMPPReceiptResp& response) override;

private:
    explicit RawPeer(XMPPManagerSettings settings);
    void sendAckStanza(const std::string& to, const std::string& messageId, bool delivered);

    std::shared_ptr<XMPPManager> xmpp_;
    std::shared_ptr<XMPPManagerChat> chat_;
    std::atomic<bool> resendOnReconnect_{false};

    mutable std::mutex mutex_;
    bool loggedIn_ = false;
    std::string domain_;
    std::map<std::string, XMPPChatdata> sent_;           // client id -> record, until acknowledged
    std::map<std::string, std::string> serverIds_;       // client id -> server id
    std::vector<XMPPChatdata> received_;
    std::vector<XMPPReceiptResp> readAcks_;
    std::vector<XMPPReceiptResp> deliveredAcks_;
    std::vector<XMPPElement::Ptr> errors_;
    int reconnects_ = 0;
};

// What the chat manager told its listeners, in order.
class ChatEvents : public QKChatManagerDelegate {
public:
    void didSendMessage(const MessagePtr& message, const QKErrorPtr& error) override;
    void didReceiveMessage(const MessagePtr& message) override;
    void didReceiveCmdMessage(const MessagePtr& message) override;
    void didReceiveOfflineMessages(const std::vector<MessagePtr>& messages) override;
    void didFinishedReceiveOfflineMessages() override;
    void didReceiveHasReadResponse(const QKReceipt& receipt) override;
    void didReceiveHasDeliveredResponse(const QKReceipt& receipt) override;
    void didMessageAttachmentsStatusChanged(const MessagePtr& message, const QKErrorPtr& error) override;
    void didAutoReconnectFinishedWithError(const QKErrorPtr& error) override;
    void didReceiveMessageId(const std::string& messageId, const std::string& chatter, const QKErrorPtr& error) override;

    std::size_t sentCount() const;
    // Whether the message was announced sent without an error (a late acknowledgement tells so
    // after the send itself had given up).
    bool announcedDelivered(const MessagePtr& message) const;
    // Error codes of error stanzas per message id.
    std::map<std::string, int> sendErrors() const;
    std::vector<MessagePtr> received() const;  // online, offline and command messages
    MessagePtr receivedWithId(const std::string& id) const;
    std::size_t offlineCount() const;
    int offlineBatches() const;
    int offlinePeriodsFinished() const;
    std::vector<QKReceipt> readResponses() const;
    std::vector<QKReceipt> deliveredResponses() const;
    // Attachment status changes per message: the start of its download (null), then its end
    // (its error, or null).
    std::map<std::string, std::vector<QKErrorPtr>> attachmentStatusChanges() const;

private:
    platform::EventRecorder<MessagePtr> sent_;
    platform::EventRecorder<MessagePtr> sentWithoutError_;
    platform::EventRecorder<MessagePtr> received_;  // online, offline and command messages
    platform::EventRecorder<std::vector<MessagePtr>> offlineBatches_;
    platform::EventRecorder<bool> offlineFinished_;
    platform::EventRecorder<QKReceipt> readResponses_;
    platform::EventRecorder<QKReceipt> deliveredResponses_;
    platform::EventRecorder<std::pair<std::string, QKErrorPtr>> attachments_;  // message id, error
    platform::EventRecorder<std::pair<std::string, int>> sendErrors_;          // message id, code
};

// A text message to `to`; from the logged-in account when `from` is empty.
std::shared_ptr<class QKMessage> textMessage(const std::string& to, const std::string& from, const std::string& text);

// How often each text "<prefix><digits>" reached the peer (read from the payloads it received).
std::map<std::string, int> textCountsAt(const RawPeer& peer, const std::string& prefix);
// The copies beyond the first, over all texts.
int surplusCopies(const std::map<std::string, int>& counts);

// The outcome of one of anna's sends. Its completion shares it, so a completion that comes
// after the test stopped waiting (a failed assertion, a wait that ran out) still writes into
// live memory, not into the test's gone stack frame.
struct SendOutcome {
    bool done = false;
    QKErrorPtr error;
};

// The simulator, anna's chat library and bob. No gtest in here: the benchmarks use it too.
class MessagingHarness {
public:
    struct Options {
        // The send's waits (real time: the network is real).
        std::chrono::milliseconds parkingTimeout{5000};
        std::chrono::milliseconds ackTimeout{5000};
        double offlineTickSeconds = 0.2;
        // A standard server on loopback to talk through instead of the simulator's stream (which
        // is then not started); REST stays the simulator's.
        struct ImServer {
            std::uint16_t port = 0;
            std::string caFile;
        };
        std::optional<ImServer> imServer;

        // Shorter waits for the loss tests, whose cuts leave many sends waiting at once.
        static Options underCuts() {
            Options options;
            options.parkingTimeout = std::chrono::seconds(3);
            options.ackTimeout = std::chrono::seconds(3);
            options.offlineTickSeconds = 0.1;
            return options;
        }
    };

    explicit MessagingHarness(Options options);
    MessagingHarness() : MessagingHarness(Options{}) {}
    ~MessagingHarness();

    // Anna's login through the chat manager; the error code, 0 on success.
    int loginAnna();
    void logoffAnna();
    // Bob's login, waiting for it.
    bool loginBob();
    // Anna's send through the chat manager; the outcome fills in on the main queue.
    std::shared_ptr<SendOutcome> sendAsAnna(const std::shared_ptr<class QKMessage>& message);

    chatsim::ChatCoreFixture sim;
    std::unique_ptr<XmppSimServer> server;  // null with Options::imServer
    std::uint16_t imPort = 0;               // where the clients' stream goes
    XMPPManagerSettings xmppSettings;
    std::shared_ptr<QKChatManager> manager;
    std::shared_ptr<XMPPManager> annaXmpp;
    std::shared_ptr<XMPPManagerChat> annaXmppChat;
    std::shared_ptr<QKXMPPStreamConnection> connection;
    std::shared_ptr<QKChatManagerChat> chat;
    std::shared_ptr<ChatEvents> events = std::make_shared<ChatEvents>();
    std::shared_ptr<RawPeer> bob;

private:
    Options options_;
    platform::ScopedSetting offlineTick_;
    platform::ScopedSetting offlineChatroomTick_;
};

}  // namespace msgtest
