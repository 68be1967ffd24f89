#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ChatService/Base/QKMulticastDelegate.h"
#include "Utility/IMCommon/XMPPManager/XMPPDelegate.h"
#include "Utility/IMCommon/XMPPManager/XMPPMUC.h"
#include "Utility/IMCommon/XMPPManager/XMPPStream.h"

struct XMPPHost {
    std::string host;
    std::uint16_t port = 443;
    bool directTls = false;  // TLS from the first byte; otherwise STARTTLS
};

struct XMPPManagerSettings {
    XMPPStreamSettings stream;          // host and port are filled from the host list
    double reconnectBaseDelay = 1.0;    // first retry after a loss
    double reconnectMaxDelay = 60.0;    // cap of the exponential back-off
    double reconnectJitter = 0.5;       // each delay is shortened by up to this fraction, at random

    // The defaults above with the deployment's waits (`chat.waits.xmpp*Seconds`) and trust
    // store (`chat.xmpp.trustStoreFile`).
    static XMPPManagerSettings fromDeployment();
};

// Delay before reconnect attempt `attempt` (0 = first): base * 2^attempt capped at the maximum,
// then shortened by jitter * `random` (random in [0, 1)).
double XMPPReconnectDelay(const XMPPManagerSettings& settings, int attempt, double random);

// The XMPP connection manager: sets up the stream, logs in, keeps the session up with
// reconnects (back-off, fail-over across the host list) and reports login and connection state.
// Its state belongs to the serial queue "xmpp_queue"; public operations may be called from any
// thread.
class XMPPRoom;
class XMPPMUC;

class XMPPManager : public XMPPStreamDelegate,
                    public XMPPMUCDelegate,
                    public std::enable_shared_from_this<XMPPManager> {
public:
    // XMPP login states.
    enum LoginState : int { kNotLoggedIn = 0, kFirstLogin = 1, kLoggedIn = 2, kReconnecting = 3 };

    static std::shared_ptr<XMPPManager> sharedInstance();
    static std::shared_ptr<XMPPManager> create(XMPPManagerSettings settings = {});
    ~XMPPManager() override;

    void setSettings(XMPPManagerSettings settings);  // takes effect at the next stream set-up
    void addDelegate(const std::shared_ptr<XMPPDelegate>& listener,
                     std::shared_ptr<platform::DispatchQueue> queue);
    void removeDelegate(const XMPPDelegate* listener);
    QKMulticastDelegate<XMPPDelegate>& delegates() { return delegates_; }

    // Logs in on the first usable host of `hosts` (tried in order). The outcome arrives as
    // didLoginWithInfo; afterwards the manager reconnects by itself until logoff().
    void loginWithJID(const XMPPJID& jid, const std::string& password, std::vector<XMPPHost> hosts);
    // Ends the session; no reconnect follows. Clears the login information and recent ids.
    void logoff();
    // Drops a pending back-off and reconnects now (e.g. the app came back to the foreground).
    void reconnectNow();

    bool isConnected() const;
    int loginState() const { return loginState_.load(); }
    // The current stream; replaced at each stream set-up, so ask again instead of holding it.
    std::shared_ptr<XMPPStream> xmppStream() const;
    XMPPJID myJID() const;
    std::optional<XMPPLoginInfo> loginInfo() const;
    // Seconds until the scheduled reconnect, if one is scheduled (tests and diagnostics).
    std::optional<double> pendingReconnectDelay() const;

    // Sends one stanza on the current stream; safe from any thread.
    void sendElement(XMPPElement::Ptr element);
    // Sends stanzas together, in one write, on the current stream; safe from any thread.
    void sendElements(std::vector<XMPPElement::Ptr> elements);

    // The error an error-typed stanza carries: its <error> "code" attribute (0 when absent) and
    // the text of its <text> ("" when absent). None for any other type.
    static std::optional<std::pair<int, std::string>> errorWithXMPPMessage(const XMPPElement::Ptr& stanza);
    // Whether a bare JID is the stream's own.
    bool isSentFromMyself(const std::string& senderBareJID) const;

    // Hook run on "xmpp_queue" after a reconnect authenticated, before xmppDidReconnect: sends
    // what waited for the connection (the messaging part sets it).
    void setReconnectHandler(std::function<void()> handler);
    // Handler of every message stanza of the current stream, run on "xmpp_queue" (the messaging
    // part sets it; the manager itself reads no messages).
    void setMessageHandler(std::function<void(const XMPPElement::Ptr&)> handler);
    // Message stanzas that came one after another, in one hand-over (beside the one above).
    void setMessageBatchHandler(std::function<void(const std::vector<XMPPElement::Ptr>&)> handler);

    // Hook run on "xmpp_queue" at every stream set-up with the fresh stream, before it connects:
    // the roster, privacy and room parts attach their modules there.
    void addStreamSetupHandler(std::function<void(const std::shared_ptr<XMPPStream>&)> handler);

    // Recent message ids for the duplicate filter (capacity 10), kept by the messaging part.
    bool rememberMessageId(const std::string& id);  // false when seen already

    // Room modules (XMPPManagerGroup.cpp): kept attached to the current stream, and attached
    // again to every new one, until deactivated. A room activated for an address another room
    // holds takes the address over: the other is detached without leaving, and never leaves
    // later, so a replaced room cannot undo its successor's join.
    void activateRoom(const std::shared_ptr<XMPPRoom>& room);
    void deactivateRoom(const std::shared_ptr<XMPPRoom>& room);
    // Whether a stanza comes from one of the rooms attached to the stream (or from an occupant).
    bool comesFromAttachedRoom(const XMPPElement& stanza) const;
    // Whether a JID text names the stream's own account (bare compare); false for "".
    bool roomJidIsEqualToUserJidStr(const std::string& jid) const;
    // The library's room notices, sent at once on the stream.
    void acceptApplyJoinGroup(const std::string& roomJid, const std::string& groupname, const std::string& applicantJid,
                              const std::string& reason);
    void rejectApplyJoinGroup(const std::string& roomJid, const std::string& groupname, const std::string& applicantJid,
                              const std::string& reason);
    void rejectInvitationForGroup(const std::string& roomJid, const std::string& inviterJid, const std::string& reason);
    void sendMessageForKickOccupant(const std::string& occupantJid, const std::string& roomJid, const std::string& groupname);
    // XMPPMUCDelegate (on "xmpp_queue"): notices become XMPPDelegateGroup and Chatroom events.
    void roomJIDDidReceiveInvitation(XMPPMUC&, const XMPPJID& room, const Message& message) override;
    void roomJIDDidReceiveInvitationDecline(XMPPMUC&, const XMPPJID& room, const Message& message) override;
    void didReceiveApplyJoinGroup(XMPPMUC&, const Message& message) override;
    void didReceiveRejectApplyJoinGroup(XMPPMUC&, const Message& message) override;
    void didReceiveAcceptApplyJoinGroup(XMPPMUC&, const Message& message) override;
    void didReceiveBeKickFromGroup(XMPPMUC&, const Message& message) override;
    // Room lists and the existence query (XMPPManagerRoomLists.cpp): sent to the directory
    // given here (asked for at each query); their answers become the XMPPDelegateGroup and
    // Chatroom list events.
    void setRoomDirectory(std::function<XMPPMUCDirectory()> directory);
    void fetchMyGroupsList();
    void fetchAllPublicGroups();
    void fetchAllChatrooms();
    void checkIfGroupExists(const std::string& roomJid);
    void roomJIDDidCheckRoomExistency(XMPPMUC&, const XMPPJID& room) override;
    void roomJIDDidNotCheckRoomExistency(XMPPMUC&, const XMPPJID& room) override;
    void didFetchMyRoomsList(XMPPMUC&, const std::vector<XMPPRoomRoughInfoPtr>& rooms) override;
    void didFetchAllPublicRoomList(XMPPMUC&, const std::vector<XMPPRoomRoughInfoPtr>& rooms) override;
    void didFetchAllChatroomList(XMPPMUC&, const std::vector<XMPPRoomRoughInfoPtr>& rooms) override;

    static const void* const kQueueKey;
    const std::shared_ptr<platform::DispatchQueue>& queue() const { return queue_; }

    // Stream events (on "xmpp_queue").
    void xmppStreamDidConnect(StreamPtr) override;
    void xmppStreamDidAuthenticate(StreamPtr) override;
    void xmppStreamDidDisconnect(StreamPtr, XMPPStreamError) override;
    void didReceiveMessage(StreamPtr, XMPPElement::Ptr) override;
    void didReceiveMessages(StreamPtr, const std::vector<XMPPElement::Ptr>& messages) override;

private:
    explicit XMPPManager(XMPPManagerSettings settings);
    void setupStreamWithHostName(const XMPPHost& host, bool needActivityRooms);
    void connectCurrentHost();
    void scheduleReconnect();
    void handleReconnect();
    void attachRooms(const std::shared_ptr<XMPPStream>& stream);
    // Pings the server behind the initial presence; its answer reports didReceiveAllOfflineMessages.
    void markEndOfOfflineMessages(const std::shared_ptr<XMPPStream>& stream);

    std::shared_ptr<platform::DispatchQueue> queue_;
    QKMulticastDelegate<XMPPDelegate> delegates_;
    std::atomic<int> loginState_{kNotLoggedIn};

    mutable std::mutex mutex_;  // guards the fields below, read from other threads
    XMPPManagerSettings settings_;
    std::shared_ptr<XMPPStream> stream_;
    std::optional<XMPPLoginInfo> loginInfo_;
    std::optional<double> pendingDelay_;
    std::vector<std::string> recentIds_;

    // Serialises activating and deactivating rooms, including a deactivated room's leave.
    std::mutex roomActivationLock_;
    mutable std::mutex chatroomDictLock_;
    std::map<std::string, std::shared_ptr<XMPPRoom>> chatroomDict_;  // guarded by chatroomDictLock_
    std::shared_ptr<XMPPMUC> muc_;                                   // guarded by chatroomDictLock_
    std::function<XMPPMUCDirectory()> roomDirectory_;                // guarded by chatroomDictLock_

    // Owned by "xmpp_queue".
    XMPPJID jid_;
    std::string password_;
    std::vector<XMPPHost> hosts_;
    std::size_t hostIndex_ = 0;
    std::size_t hostsTriedThisRound_ = 0;
    int attempt_ = 0;
    int reconnectGeneration_ = 0;
    std::function<void()> reconnectHandler_;
    std::function<void(const XMPPElement::Ptr&)> messageHandler_;
    std::function<void(const std::vector<XMPPElement::Ptr>&)> messageBatchHandler_;
    std::vector<std::function<void(const std::shared_ptr<XMPPStream>&)>> streamSetupHandlers_;
};
