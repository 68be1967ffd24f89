/*
 * Joins the chat manager to the XMPP manager: it turns the asynchronous login into a blocking call
 * and passes stream events on. login() starts the manager's login and waits on a condition
 * variable; didLoginWithInfo(), delivered on the manager's queue, stores the result under the same
 * mutex and wakes it. login() must therefore not be called on that queue, where it would block its
 * own answer. The chat manager is held weakly, and events arriving after it is gone are dropped.
 * install() wires up the shared instances, while create() works on those it is given.
 */
#include "ChatService/XMPPConnection/QKXMPPStreamConnection.h"

#include "ChatService/Groups/QKChatManagerChatroom.h"
#include "ChatService/Groups/QKChatManagerGroup.h"
#include "ChatService/Groups/internal/QKGroupsXmppEvents.h"
#include "ChatService/Robots/QKChatManagerRobot.h"
#include "ChatService/Buddies/QKChatManagerBuddy.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "ChatService/QKChatManagerChat/internal/QKChatXmppEvents.h"
#include "ChatService/Stanzas/XMPPManagerChat.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/Clock.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/DNS/QKHostManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPJID.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"
#include "Utility/utils/QKLog.h"

namespace {
constexpr const char* kClass = "QKXMPPStreamConnection";
}  // namespace

// Registration happens here and not in the constructor, because the delegate is handed over as a
// shared_ptr, which exists only once construction is finished.
std::shared_ptr<QKXMPPStreamConnection> QKXMPPStreamConnection::create(std::shared_ptr<XMPPManager> xmpp,
                                                                       std::shared_ptr<QKChatManager> chatManager,
                                                                       Settings settings) {
    std::shared_ptr<QKXMPPStreamConnection> connection(
        new QKXMPPStreamConnection(xmpp, chatManager, std::move(settings)));
    // Callbacks are asked for on the manager's own queue, so they arrive there one at a time.
    xmpp->addDelegate(connection, xmpp->queue());
    return connection;
}

// Wires the shared managers together. The chat manager gets its connection first; then messaging,
// groups and chatrooms are registered as listeners on "chat_queue", unlike the connection itself,
// which listens on the manager's queue.
std::shared_ptr<QKXMPPStreamConnection> QKXMPPStreamConnection::install() {
    auto chatManager = QKChatManager::sharedInstance();
    auto xmpp = XMPPManager::sharedInstance();
    auto connection = create(xmpp, chatManager, Settings::fromDeployment());
    chatManager->setStreamConnection(connection, qkLibraryKey());
    // Messaging: the pipelines send through the manager's chat part and take its events on
    // "chat_queue".
    auto messaging = QKChatManagerChat::sharedInstance();
    messaging->setTransport(XMPPManagerChat::sharedInstance(), qkLibraryKey());
    xmpp->addDelegate(QKChatManagerChat::XmppEvents::listenerOf(messaging), chatManager->chatQueue());
    // Groups: loaded with the account's data, dropped at log-off; room notices on "chat_queue".
    xmpp->addDelegate(QKChatManagerGroup::XmppEvents::listenerOf(QKChatManagerGroup::sharedInstance()),
                      chatManager->chatQueue());
    xmpp->addDelegate(QKChatManagerChatroom::XmppEvents::listenerOf(QKChatManagerChatroom::sharedInstance()),
                      chatManager->chatQueue());
    // A function rather than a value: the domains and the app key are read from the configuration
    // at each call, so later configuration changes are picked up.
    xmpp->setRoomDirectory([] {
        auto& config = QKConfigManager::shareManager();
        const auto sdk = config.sdkConfig();
        return XMPPMUCDirectory{sdk.groupDomain, sdk.chatDomain, config.appkey()};
    });
    // Buddies: the buddy manager takes the manager's buddy events on "chat_queue".
    QKChatManagerBuddy::sharedInstance();
    // Robots: loaded with the account's data; reached through the chat manager like the others.
    QKChatManagerRobot::sharedInstance();
    return connection;
}

QKXMPPStreamConnectionSettings QKXMPPStreamConnectionSettings::fromDeployment() {
    QKXMPPStreamConnectionSettings settings;
    // A missing, zero or negative number leaves the default wait in place.
    if (auto seconds = platform::DeploymentSettings::number("chat.waits.xmppLoginSeconds"); seconds && *seconds > 0) {
        settings.loginWaitSeconds = *seconds;
    }
    return settings;
}

QKXMPPStreamConnection::QKXMPPStreamConnection(std::shared_ptr<XMPPManager> xmpp,
                                               std::weak_ptr<QKChatManager> chatManager, Settings settings)
    : xmpp_(std::move(xmpp)), chatManager_(std::move(chatManager)), settings_(std::move(settings)) {}

// Unregisters by address, as no shared_ptr to this object can be had in its destructor.
QKXMPPStreamConnection::~QKXMPPStreamConnection() { xmpp_->removeDelegate(this); }

bool QKXMPPStreamConnection::isConnected() const { return xmpp_->isConnected(); }

void QKXMPPStreamConnection::disconnect() {
    // With no stream there is nothing to close and the call does nothing.
    if (auto stream = xmpp_->xmppStream()) stream->disconnect();
}

void QKXMPPStreamConnection::reconnect() { xmpp_->reconnectNow(); }

// Null stands for success. Kinds without a case of their own, including ones added later, are
// reported as "not reachable".
QKErrorPtr QKXMPPStreamConnection::errorForStreamError(const XMPPStreamError& error) {
    using Kind = XMPPStreamError::Kind;
    switch (error.kind) {
        case Kind::none: return nullptr;
        case Kind::authentication: return QKError::errorWithCode(QKErrorServerAuthenticationFailure);
        case Kind::timeout:
        case Kind::deadPeer: return QKError::errorWithCode(QKErrorServerTimeout);
        default: return QKError::errorWithCode(QKErrorServerNotReachable);
    }
}

// Blocks until the stream has logged in, failed or used up the wait; null means logged in. A bad
// username or an empty host list is reported at once, without touching the XMPP manager.
QKErrorPtr QKXMPPStreamConnection::login(const std::string& username, const std::string& password) {
    // The stream logs in under the same user address messages and receipts are sent to
    // ("<app key>_<user>@<chat domain>").
    auto jid = XMPPJID::parse(QKUsernameConverter().username2Key(username));
    if (jid) jid = jid->withResource(settings_.resource);
    // A name can parse and still lack the user part, so that is checked separately.
    if (!jid || jid->empty() || jid->user().empty()) return QKError::errorWithCode(QKErrorInvalidUsername);
    auto& hostManager = QKHostManager::shareManager();
    bool useIp = hostManager.isUseIp();
    std::vector<XMPPHost> hosts;
    for (const auto& host : hostManager.hosts().im) {
        auto address = QKHostManager::addressOf(host, useIp);
        // Skips hosts without an address for the chosen mode. The port range is tested before the
        // cast to 16 bits, where 65536 would turn into 0.
        if (address.empty() || host.port <= 0 || host.port > 65535) continue;
        hosts.push_back({address, static_cast<std::uint16_t>(host.port), host.protocol == "tls"});
    }
    if (hosts.empty()) return QKError::errorWithCode(QKErrorServerNotReachable);

    // The flags are reset before the login starts, so even an immediate answer is kept and the
    // result of an earlier attempt is not taken for this one.
    std::unique_lock lock(mutex_);
    waitingForLogin_ = true;
    loginDone_ = false;
    loginError_.reset();
    // Released across the call because didLoginWithInfo() needs this mutex to deliver its answer.
    lock.unlock();
    xmpp_->loginWithJID(*jid, password, std::move(hosts));
    lock.lock();
    auto& clock = platform::Clock::shared();
    // The predicate covers an answer that came before the wait began as well as spurious wake-ups.
    // The deadline is on the shared clock, so it follows that clock's time.
    bool answered = clock.waitUntil(loginAnswered_, lock, clock.now() + platform::seconds(settings_.loginWaitSeconds),
                                    [&] { return loginDone_; });
    // Cleared under the lock, so an answer arriving from here on no longer changes the login
    // result.
    waitingForLogin_ = false;
    auto error = answered ? loginError_ : QKError::errorWithCode(QKErrorServerTimeout);
    lock.unlock();
    // A failed first login must not keep retrying in the background.
    if (error) xmpp_->logoff();
    QKLOG_INFO(kClass, "login", error ? "error:" + std::to_string(error->errorCode()) : "bound");
    return error;
}

// Reports through `done` on the manager's queue, with a null error in each case.
void QKXMPPStreamConnection::logoff(std::function<void(const QKErrorPtr&)> done) {
    xmpp_->logoff();
    // The manager's queue is serial: this runs once the session has been ended.
    xmpp_->queue()->async([done = std::move(done)] { done(nullptr); });
}

// Takes the answer of a login, whether or not login() is waiting for one.
void QKXMPPStreamConnection::didLoginWithInfo(std::shared_ptr<XMPPManager>, XMPPLoginInfo info, XMPPStreamError error) {
    // The values are stored before the waiter is woken, so they are in place when login() returns
    // successfully.
    if (!error) {
        auto& config = QKConfigManager::shareManager();
        config.setLoginInfoValue("jid", info.jid);
        config.setLoginInfoValue("resource", info.resource);
        config.setLoginInfoValue("LastLoginTime", info.lastLoginTime);
    }
    std::lock_guard lock(mutex_);
    // No one is waiting, for instance when the answer comes after the timeout; the stored result
    // is then left alone.
    if (!waitingForLogin_) return;
    loginDone_ = true;
    // Null for a successful login, which login() passes on as its own success value.
    loginError_ = errorForStreamError(error);
    loginAnswered_.notify_all();
}

// Like the event methods below, locks the weak pointer for the length of the call, so the chat
// manager cannot be destroyed halfway through.
void QKXMPPStreamConnection::xmppWillReconnect() {
    if (auto chat = chatManager_.lock()) chat->xmppWillReconnect(qkLibraryKey());
}

void QKXMPPStreamConnection::xmppDidReconnect() {
    if (auto chat = chatManager_.lock()) chat->xmppDidReconnect(qkLibraryKey());
}

void QKXMPPStreamConnection::xmppDidFailToReconnect(XMPPStreamError error) {
    QKLOG_INFO(kClass, "xmppDidFailToReconnect", error.describe());
    // The log gets the full stream error, while the chat manager gets it reduced to one of its own
    // error codes.
    if (auto chat = chatManager_.lock()) chat->xmppDidFailToReconnect(errorForStreamError(error), qkLibraryKey());
}

void QKXMPPStreamConnection::didLoginFromOtherDevice() {
    if (auto chat = chatManager_.lock()) chat->xmppDidLoginFromOtherDevice(qkLibraryKey());
}

void QKXMPPStreamConnection::didRemovedFromServer() {
    if (auto chat = chatManager_.lock()) chat->xmppDidRemoveFromServer(qkLibraryKey());
}
