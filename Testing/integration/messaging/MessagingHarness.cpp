/*
 * Runs two chat clients in one process for the messaging tests: anna through the whole chat
 * library, bob through a thin XMPP peer that records what it sees. The harness constructor
 * prepares accounts and a server (its own simulator or one passed in the options), then wires the
 * library's shared manager to a fresh connection; tests then log in, send and poll the recorded
 * state while pumping the run loop. Peer callbacks and test reads share one mutex, and the
 * library's events go into recorders that are read as snapshots. The destructor undoes the wiring
 * step by step, because the manager, the database and the reachability state are singletons that
 * outlive the harness.
 */
#include "Testing/integration/messaging/MessagingHarness.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/QKMessagePayload.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "ChatService/QKChatManagerChat/internal/QKChatXmppEvents.h"
#include "ChatService/QKChatManagerChat/Receive/QKChatManagerAttachments.h"
#include "ChatService/QKChatManagerChat/Receive/QKChatManagerReceive.h"
#include "ChatService/QKPushManager/QKPushManager.h"
#include "ChatService/Stanzas/XMPPManagerChat.h"
#include "ChatService/XMPPConnection/QKXMPPStreamConnection.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Net/Reachability.h"
#include "Testing/ChatServiceSim/ChatServiceXmppAccounts.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Utility/database/DXDBManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPJID.h"

namespace msgtest {

// ---- RawPeer ----

std::shared_ptr<RawPeer> RawPeer::create(XMPPManagerSettings settings) {
    // Creation takes two steps because the delegate registration needs a shared pointer to the
    // peer, which does not exist yet while the constructor runs. Callbacks arrive on the XMPP
    // manager's own queue, hence the mutex around the recorded state.
    std::shared_ptr<RawPeer> peer(new RawPeer(std::move(settings)));
    peer->xmpp_->addDelegate(peer, peer->xmpp_->queue());
    return peer;
}

// The initializer of chat_ reads xmpp_, and members are initialized in declaration order, so xmpp_
// has to stay declared before chat_.
RawPeer::RawPeer(XMPPManagerSettings settings)
    : xmpp_(XMPPManager::create(std::move(settings))), chat_(XMPPManagerChat::install(xmpp_)) {}

RawPeer::~RawPeer() { xmpp_->logoff(); }

void RawPeer::login(const std::string& user, const std::string& domain, std::uint16_t port) {
    {
        // The flag is cleared before the login starts, so waitLoggedIn cannot succeed on the flag
        // of an earlier login. The domain is kept for the addresses sendAckStanza builds.
        std::lock_guard lock(mutex_);
        loggedIn_ = false;
        domain_ = domain;
    }
    xmpp_->loginWithJID(*XMPPJID::make(user, domain, "peer"), kPassword, {{"127.0.0.1", port}});
}

bool RawPeer::waitLoggedIn(std::chrono::milliseconds timeout) {
    // Pumping keeps this thread's run loop going during the wait. The flag is set by
    // didLoginWithInfo; a failed login never sets it, so the wait then lasts for the whole
    // timeout.
    return platform::pumpUntil(
        [&] {
            std::lock_guard lock(mutex_);
            return loggedIn_;
        },
        timeout);
}

void RawPeer::logoff() { xmpp_->logoff(); }
bool RawPeer::isConnected() const { return chat_->isConnected(); }

std::string RawPeer::send(const std::shared_ptr<QKMessage>& message) {
    auto record = QKMessagePayload::serializeChat(message);
    {
        // The record is stored before it goes out. Otherwise a quick acknowledgement would find
        // nothing to erase, and the late entry would count as unacknowledged and be resent at a
        // reconnect.
        std::lock_guard lock(mutex_);
        sent_[record->chatId] = *record;
    }
    // Sent with the mutex released, since the delegate callbacks take the same one. The returned
    // id is the client's own; serverIdFor translates it once the server has answered.
    chat_->sendMessage(*record);
    return record->chatId;
}

void RawPeer::resendUnacknowledged() {
    std::vector<XMPPChatdata> again;
    {
        // Only copies are made under the lock; the sending happens after it is released. The
        // records keep their ids, so the answer to a resent message settles the same entry in
        // sent_.
        std::lock_guard lock(mutex_);
        for (const auto& [id, record] : sent_) again.push_back(record);
    }
    // sent_ is keyed by id, which says nothing about the order of sending, so the timestamps
    // restore it. Records with equal timestamps may go out in either order.
    std::sort(again.begin(), again.end(), [](const auto& a, const auto& b) { return a.timestamp < b.timestamp; });
    for (const auto& record : again) chat_->sendMessage(record);
}

void RawPeer::sendAckStanza(const std::string& to, const std::string& messageId, bool delivered) {
    XMPPReceiptResp receipt;
    std::string domain;
    {
        std::lock_guard lock(mutex_);
        domain = domain_;
    }
    receipt.toJid = to + "@" + domain;  // `to` as the library addresses it
    receipt.chatId = messageId;
    if (delivered) chat_->sendDelivered(receipt);
    else chat_->sendAck(receipt);
}

void RawPeer::sendReadAck(const std::string& to, const std::string& messageId) { sendAckStanza(to, messageId, false); }
void RawPeer::sendDeliveredAck(const std::string& to, const std::string& messageId) {
    sendAckStanza(to, messageId, true);
}

std::optional<std::string> RawPeer::serverIdFor(const std::string& clientId) const {
    std::lock_guard lock(mutex_);
    auto it = serverIds_.find(clientId);
    // Empty until an acknowledgement for this client id has come in.
    if (it == serverIds_.end()) return std::nullopt;
    return it->second;
}

std::size_t RawPeer::acknowledgedCount() const {
    std::lock_guard lock(mutex_);
    // Counts distinct client ids, so a repeated acknowledgement does not raise it.
    return serverIds_.size();
}

std::size_t RawPeer::unacknowledgedCount() const {
    std::lock_guard lock(mutex_);
    // An entry leaves sent_ only through didMessageSendSuccess. A message answered with an error
    // stanza therefore still counts here.
    return sent_.size();
}

std::vector<XMPPChatdata> RawPeer::received() const {
    std::lock_guard lock(mutex_);
    // A copy, so the caller can walk it while the peer's queue appends more.
    return received_;
}

std::optional<XMPPChatdata> RawPeer::receivedWithId(const std::string& id) const {
    std::lock_guard lock(mutex_);
    for (const auto& record : received_) {
        if (record.chatId == id) return record;
    }
    return std::nullopt;
}

std::vector<XMPPReceiptResp> RawPeer::readAcks() const {
    std::lock_guard lock(mutex_);
    return readAcks_;
}

std::vector<XMPPReceiptResp> RawPeer::deliveredAcks() const {
    std::lock_guard lock(mutex_);
    return deliveredAcks_;
}

std::vector<XMPPElement::Ptr> RawPeer::errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
}

int RawPeer::reconnects() const {
    std::lock_guard lock(mutex_);
    return reconnects_;
}

void RawPeer::didLoginWithInfo(std::shared_ptr<XMPPManager>, XMPPLoginInfo, XMPPStreamError error) {
    // loggedIn_ stays false after an error, which waitLoggedIn reports as a timeout.
    if (error) return;
    // Presence goes out before the flag is raised, so a test that sees the login as done can rely
    // on the presence having been handed to the connection first.
    xmpp_->sendElement(XMPPElement::make("presence", "jabber:client"));
    std::lock_guard lock(mutex_);
    loggedIn_ = true;
}

void RawPeer::xmppDidReconnect() {
    // A reconnected stream needs its presence again before the server hands it messages.
    xmpp_->sendElement(XMPPElement::make("presence", "jabber:client"));
    {
        std::lock_guard lock(mutex_);
        ++reconnects_;
    }
    // Runs after the presence and outside the lock scope above, because resendUnacknowledged locks
    // mutex_ itself. A message the server did get, but whose answer was lost in the cut, goes out
    // a second time here.
    if (resendOnReconnect_) resendUnacknowledged();
}

void RawPeer::didReceiveMessages(std::shared_ptr<XMPPManager>, const std::vector<XMPPChatdata>& records) {
    std::lock_guard lock(mutex_);
    // Repeats are kept on purpose: textCountsAt and surplusCopies find duplicates by counting
    // these records.
    received_.insert(received_.end(), records.begin(), records.end());
}

void RawPeer::didMessageSendSuccess(std::shared_ptr<XMPPManager>, const XMPPReceiptResp& response) {
    std::lock_guard lock(mutex_);
    // The first answer for a message wins. If "c1" was answered with "s1" and a second answer says
    // "s2", erase returns 0 and "c1" is already known, so "s1" stays. An answer for an id that is
    // not in sent_ is still recorded if the id is new.
    if (sent_.erase(response.chatId) > 0 || !serverIds_.count(response.chatId)) {
        serverIds_[response.chatId] = response.mid;
    }
}

void RawPeer::didMessageSendFailure(std::shared_ptr<XMPPManager>, const XMPPElement::Ptr& stanza) {
    std::lock_guard lock(mutex_);
    // The message stays in sent_, so the next resend includes it again.
    errors_.push_back(stanza);
}

void RawPeer::didReceiveHasReadResponse(std::shared_ptr<XMPPManager>, const XMPPReceiptResp& response) {
    std::lock_guard lock(mutex_);
    readAcks_.push_back(response);
}

void RawPeer::didReceiveHasDeliveredResponse(std::shared_ptr<XMPPManager>, const XMPPReceiptResp& response) {
    std::lock_guard lock(mutex_);
    deliveredAcks_.push_back(response);
}

// ---- ChatEvents ----

void ChatEvents::didSendMessage(const MessagePtr& message, const QKErrorPtr& error) {
    sent_.add(message);
    // Kept apart from sent_, which also holds failed sends; announcedDelivered looks only at this
    // list.
    if (!error) sentWithoutError_.add(message);
}
void ChatEvents::didReceiveMessage(const MessagePtr& message) { received_.add(message); }
void ChatEvents::didReceiveCmdMessage(const MessagePtr& message) { received_.add(message); }

void ChatEvents::didReceiveOfflineMessages(const std::vector<MessagePtr>& messages) {
    // Messages are added before their batch, so a test that waits for the batch count finds them
    // all in received(). Live, command and offline messages share that one list.
    for (const auto& message : messages) received_.add(message);
    offlineBatches_.add(messages);
}

void ChatEvents::didFinishedReceiveOfflineMessages() { offlineFinished_.add(true); }
void ChatEvents::didReceiveHasReadResponse(const QKReceipt& receipt) { readResponses_.add(receipt); }
void ChatEvents::didReceiveHasDeliveredResponse(const QKReceipt& receipt) { deliveredResponses_.add(receipt); }

void ChatEvents::didMessageAttachmentsStatusChanged(const MessagePtr& message, const QKErrorPtr& error) {
    attachments_.add({message->messageId(), error});
}

void ChatEvents::didAutoReconnectFinishedWithError(const QKErrorPtr&) {}

void ChatEvents::didReceiveMessageId(const std::string& messageId, const std::string&, const QKErrorPtr& error) {
    // Code 0 stands for a send without an error.
    sendErrors_.add({messageId, error ? error->errorCode() : 0});
}

std::map<std::string, int> ChatEvents::sendErrors() const {
    std::map<std::string, int> errors;
    // One code per id: a later entry in the snapshot replaces an earlier one for the same message.
    for (const auto& [id, code] : sendErrors_.snapshot()) errors[id] = code;
    return errors;
}

std::size_t ChatEvents::sentCount() const { return sent_.count(); }

bool ChatEvents::announcedDelivered(const MessagePtr& message) const {
    const auto sent = sentWithoutError_.snapshot();
    // Compares the message objects, not their ids, so a message is still found after its id has
    // changed. Another object with the same id does not match.
    return std::find(sent.begin(), sent.end(), message) != sent.end();
}
std::vector<ChatEvents::MessagePtr> ChatEvents::received() const { return received_.snapshot(); }

ChatEvents::MessagePtr ChatEvents::receivedWithId(const std::string& id) const {
    for (const auto& message : received_.snapshot()) {
        // The id is read at the time of the search, so a message is found under the id it has now.
        // With repeats, the first one is returned.
        if (message->messageId() == id) return message;
    }
    return nullptr;
}

std::size_t ChatEvents::offlineCount() const {
    std::size_t count = 0;
    for (const auto& batch : offlineBatches_.snapshot()) count += batch.size();
    return count;
}

int ChatEvents::offlineBatches() const { return static_cast<int>(offlineBatches_.count()); }
int ChatEvents::offlinePeriodsFinished() const { return static_cast<int>(offlineFinished_.count()); }
std::vector<QKReceipt> ChatEvents::readResponses() const { return readResponses_.snapshot(); }
std::vector<QKReceipt> ChatEvents::deliveredResponses() const { return deliveredResponses_.snapshot(); }

std::map<std::string, std::vector<QKErrorPtr>> ChatEvents::attachmentStatusChanges() const {
    std::map<std::string, std::vector<QKErrorPtr>> changes;
    // Keeps each change per message, in snapshot order, with a null error for a change that
    // reported none.
    for (const auto& [id, error] : attachments_.snapshot()) changes[id].push_back(error);
    return changes;
}

std::shared_ptr<QKMessage> textMessage(const std::string& to, const std::string& from, const std::string& text) {
    auto body = QKTextMessageBody::initWithChatObject(QKChatText::initWithText(text));
    // An empty sender selects the initializer that takes none.
    return from.empty() ? QKMessage::initWithReceiver(to, {body}) : QKMessage::initWithReceiver(to, from, {body});
}

std::map<std::string, int> textCountsAt(const RawPeer& peer, const std::string& prefix) {
    std::map<std::string, int> counts;
    for (const auto& record : peer.received()) {
        const auto at = record.rawMessage.find(prefix);
        if (at == std::string::npos) continue;
        // Extends the match over the digits after the prefix, so numbered texts are counted apart:
        // with "from anna #", a record holding "from anna #12" counts under "from anna #12" and
        // not under "from anna #1". Only the first match in a record counts. The cast is needed
        // because isdigit is undefined for negative char values.
        auto end = at + prefix.size();
        while (end < record.rawMessage.size() && std::isdigit(static_cast<unsigned char>(record.rawMessage[end]))) ++end;
        ++counts[record.rawMessage.substr(at, end - at)];
    }
    return counts;
}

int surplusCopies(const std::map<std::string, int>& counts) {
    int extra = 0;
    // Counts of 1, 3 and 2 give 0 + 2 + 1 = 3 surplus copies. Each count must be at least 1, as
    // textCountsAt delivers them; a zero entry would lower the sum.
    for (const auto& [text, count] : counts) extra += count - 1;
    return extra;
}

// ---- MessagingHarness ----

MessagingHarness::MessagingHarness(Options options)
    : manager(QKChatManager::sharedInstance()),
      options_(options),
      offlineTick_("chat.waits.offlineMessageSeconds", options.offlineTickSeconds),
      offlineChatroomTick_("chat.waits.offlineChatroomMessageSeconds", options.offlineTickSeconds) {
    // Fixes the reported network state for the test, whatever the machine's own is; the destructor
    // clears it.
    platform::Reachability::shared().setSimulatedStatus(platform::ReachabilityStatus::wifi());
    sim.state->addUser(kAnna, kPassword);
    sim.state->addUser(kBob, kPassword);
    // With a server from the options, `server` stays null, so tests that steer or inspect the
    // simulator need the other branch.
    if (options.imServer) {
        imPort = options.imServer->port;
        xmppSettings.stream.trustStoreFile = options.imServer->caFile;
    } else {
        XmppSimServer::Options serverOptions;
        serverOptions.domain = sim.state->chatDomain();
        serverOptions.messaging = true;
        // The same prefix loginBob puts before the user name, so accounts on the stream match the
        // users of the simulated service.
        serverOptions.accountPrefix = sim.state->appKey() + "_";
        serverOptions.roomDomain = sim.state->groupDomain();
        serverOptions.rooms = sim.state->sharedRooms();
        server = std::make_unique<XmppSimServer>(std::make_shared<chatsim::ChatServiceXmppAccounts>(sim.state),
                                                 serverOptions);
        if (std::getenv("MESSAGING_TRACE")) {
            server->setStanzaObserver([](const std::string& user, const XMPPElement::Ptr& stanza) {
                std::fprintf(stderr, "[sim] %s: %s\n", user.c_str(), stanza->toXml("jabber:client").c_str());
            });
        }
        imPort = server->port();
        xmppSettings.stream.trustStoreFile = server->caFile();
    }
    // Anna learns the address from the simulated service, while bob connects to imPort. A test
    // that puts a proxy in between has to change both before the logins.
    sim.rest->setImHost("127.0.0.1", imPort);

    xmppSettings.stream.connectTimeout = 5.0;
    // Short delays without jitter, so a cut connection comes back quickly and the waits do not
    // vary by chance.
    xmppSettings.reconnectBaseDelay = 0.02;
    xmppSettings.reconnectMaxDelay = 0.2;
    xmppSettings.reconnectJitter = 0;

    // Anna: the library, wired as the production start-up wires it.
    annaXmpp = XMPPManager::create(xmppSettings);
    annaXmppChat = XMPPManagerChat::install(annaXmpp);
    connection = QKXMPPStreamConnection::create(annaXmpp, manager);
    // The manager is shared by all tests in the process, so its login state, connection and hooks
    // are set anew before the chat part installs its own hooks below.
    manager->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
    manager->setStreamConnection(connection, qkLibraryKey());
    manager->setLoginHooks({}, qkLibraryKey());
    QKChatManagerChat::Settings chatSettings;
    chatSettings.parkingTimeout = options.parkingTimeout;
    chatSettings.ackTimeout = options.ackTimeout;
    chat = QKChatManagerChat::create(manager, chatSettings);
    chat->setTransport(annaXmppChat, qkLibraryKey());
    chat->installLoginHooks(qkLibraryKey());
    annaXmpp->addDelegate(QKChatManagerChat::XmppEvents::listenerOf(chat), manager->chatQueue());
    // A serial queue: the events are recorded in the order the library sent them (on a
    // concurrent one an offline batch and the end of its period, sent one after the other,
    // could be recorded the other way round).
    manager->addDelegate(events, platform::DispatchQueue::create("chat events"));

    // Bob takes the same settings, so this has to come after the trust store and the reconnect
    // delays are filled in.
    bob = RawPeer::create(xmppSettings);
}

MessagingHarness::~MessagingHarness() {
    // Automatic downloads run on background threads: let them end before the library's
    // singletons are reset for the next test.
    auto& attachments = chat->receive(qkLibraryKey()).attachments();
    platform::pumpUntil([&] { return attachments.downloadingCount() == 0 && attachments.waitingCount() == 0; });
    // Sends still waiting for an acknowledgement (a test that failed half way) end by their
    // time-out, at most two waits: here, not inside the next test's login and database.
    platform::pumpUntil([&] { return chat->waitingSendCount() == 0; }, 2 * options_.ackTimeout + std::chrono::seconds(1));
    bob->logoff();
    // The manager outlives this harness, so the listeners are taken off it, and before the logoff,
    // so that they do not record it.
    manager->removeDelegate(events.get());
    annaXmpp->removeDelegate(&QKChatManagerChat::XmppEvents::of(*chat));
    if (manager->isLoggedIn()) {
        QKErrorPtr ignored;
        manager->logoffWithUnbindDeviceToken(false, &ignored);
    }
    annaXmpp->logoff();
    // Only after the logoff, which may still need the connection.
    manager->setStreamConnection(nullptr, qkLibraryKey());
    manager->setLoginHooks({}, qkLibraryKey());
    manager->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
    DXDBManager::sharedInstance().closeDatabase();
    QKPushManager::sharedInstance().clear();
    platform::Reachability::shared().clearSimulatedStatus();
}

int MessagingHarness::loginAnna() {
    QKErrorPtr error;
    manager->loginWithUsername(kAnna, kPassword, &error);
    // 0 means success; otherwise the library's error code, which lets a test retry and report the
    // last failure.
    return error ? static_cast<int>(error->errorCode()) : 0;
}

void MessagingHarness::logoffAnna() {
    QKErrorPtr ignored;
    // The error is dropped: a logoff on a connection that was just cut may fail, and callers get
    // no sign of it.
    manager->logoffWithUnbindDeviceToken(false, &ignored);
}

std::shared_ptr<SendOutcome> MessagingHarness::sendAsAnna(const std::shared_ptr<QKMessage>& message) {
    // Shared with the completion, which may run after the caller has let go of the outcome.
    auto outcome = std::make_shared<SendOutcome>();
    chat->asyncSendMessage(message, nullptr, nullptr, nullptr,
                           [outcome](const QKMessagePtr&, const QKErrorPtr& error) {
                               // The error is set before done, so whoever waits for done finds the
                               // final error.
                               outcome->error = error;
                               outcome->done = true;
                           },
                           nullptr);
    return outcome;
}

bool MessagingHarness::loginBob() {
    // Under the address the library gives a user ("<app key>_<user>").
    bob->login(sim.state->appKey() + "_" + kBob, sim.state->chatDomain(), imPort);
    return bob->waitLoggedIn();
}

}  // namespace msgtest
