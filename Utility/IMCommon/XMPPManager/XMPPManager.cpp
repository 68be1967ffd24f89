/*
 * Keeps one chat login alive over a succession of streams. A login picks a host and connects a
 * fresh stream, whose connect, authenticate and disconnect events drive loginState_; that state
 * decides whether a lost connection leads to the next host, a delayed retry or the end of the
 * login. These steps run on queue_, while mutex_ guards the stream, login information and pending
 * delay for readers on other threads. Events from a stream that is no longer current are dropped,
 * and a generation counter voids outdated retry timers.
 */
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"

#include "ChatService/Base/QKQueueCheck.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "Platform/Core/Bundle.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/Crypto.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"

namespace {

constexpr std::size_t kRecentIdCapacity = 10;
// Only the address of this constant matters: it gives the queue-specific entry a key that is
// unique in the process.
const char kQueueTag = 0;

double randomFraction() {
    auto bytes = platform::randomBytes(4);
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    // Dividing by 2^32 maps the 32-bit value into [0, 1); the largest, 4294967295, still stays
    // below 1.
    return value / 4294967296.0;
}

// Errors that another host would not cure. Everything else, such as a failed connect, counts as a
// host problem and allows fail-over during the first login.
bool endsTheLogin(const XMPPStreamError& error) {
    using Kind = XMPPStreamError::Kind;
    return error.kind == Kind::authentication || error.kind == Kind::tls || error.kind == Kind::local ||
           (error.kind == Kind::streamError &&
            (error.condition == "conflict" || error.application == xmppns::kAccountRemoved));
}

}  // namespace

const void* const XMPPManager::kQueueKey = &kQueueTag;

double XMPPReconnectDelay(const XMPPManagerSettings& settings, int attempt, double random) {
    // The exponent stops at 30 so the power stays bounded however long the retries go on. With the
    // defaults, attempt 3 gives 8 s and attempt 6 gives 64 s, cut to 60.
    double delay = settings.reconnectBaseDelay * std::pow(2.0, std::min(attempt, 30));
    delay = std::min(delay, settings.reconnectMaxDelay);
    // Jitter only shortens the wait, so the cap still holds: 8 s with jitter 0.5 and random 0.5
    // becomes 8 * 0.75 = 6 s. It spreads out clients that lost the server at the same moment.
    return delay * (1.0 - settings.reconnectJitter * std::clamp(random, 0.0, 1.0));
}

XMPPManagerSettings XMPPManagerSettings::fromDeployment() {
    XMPPManagerSettings settings;
    const std::pair<const char*, double*> waits[] = {
        {"chat.waits.xmppConnectSeconds", &settings.stream.connectTimeout},
        {"chat.waits.xmppKeepAliveSeconds", &settings.stream.keepAliveInterval},
        {"chat.waits.xmppPingSeconds", &settings.stream.pingTimeout},
        {"chat.waits.xmppRequestSeconds", &settings.stream.requestTimeout},
        {"chat.waits.xmppReconnectBaseSeconds", &settings.reconnectBaseDelay},
        {"chat.waits.xmppReconnectMaxSeconds", &settings.reconnectMaxDelay},
    };
    for (const auto& [name, field] : waits) {
        // A missing or negative setting leaves the default in place; zero is accepted as given.
        if (auto seconds = platform::DeploymentSettings::number(name); seconds && *seconds >= 0) *field = *seconds;
    }
    // The stream trusts the authorities of this setting (a PEM file; unset: the system's store).
    // The server's certificate is verified either way.
    if (auto trust = platform::DeploymentSettings::string("chat.xmpp.trustStoreFile")) {
        settings.stream.trustStoreFile = *trust;
    }
    return settings;
}

std::shared_ptr<XMPPManager> XMPPManager::sharedInstance() {
    // The deployment settings are read once, at the first call; the static initialisation is
    // thread-safe.
    static std::shared_ptr<XMPPManager> instance = create(XMPPManagerSettings::fromDeployment());
    return instance;
}

std::shared_ptr<XMPPManager> XMPPManager::create(XMPPManagerSettings settings) {
    // The constructor is private, so make_shared cannot be used. The object must be owned by a
    // shared_ptr because login, log-off and stream set-up call shared_from_this().
    return std::shared_ptr<XMPPManager>(new XMPPManager(std::move(settings)));
}

XMPPManager::XMPPManager(XMPPManagerSettings settings)
    : queue_(platform::DispatchQueue::create("xmpp_queue")), settings_(std::move(settings)) {
    queue_->setSpecific(kQueueKey, this);
    recentIds_.reserve(kRecentIdCapacity);
}

XMPPManager::~XMPPManager() {
    std::shared_ptr<XMPPStream> stream;
    {
        std::lock_guard lock(mutex_);
        // The stream is moved out under the lock but closed after it is released, so no stream
        // code runs while mutex_ is held.
        stream = std::move(stream_);
    }
    if (stream) {
        stream->removeDelegate(this);
        stream->disconnect();
    }
}

void XMPPManager::setSettings(XMPPManagerSettings settings) {
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
}

void XMPPManager::addDelegate(const std::shared_ptr<XMPPDelegate>& listener,
                              std::shared_ptr<platform::DispatchQueue> queue) {
    delegates_.addDelegate(listener, std::move(queue));
}

void XMPPManager::removeDelegate(const XMPPDelegate* listener) { delegates_.removeDelegate(listener); }

bool XMPPManager::isConnected() const {
    auto stream = xmppStream();
    // The login state counts too: once logoff() has reset it, this is false even if the stream has
    // not closed yet.
    return stream && stream->isConnected() && loginState_ != kNotLoggedIn;
}

std::shared_ptr<XMPPStream> XMPPManager::xmppStream() const {
    std::lock_guard lock(mutex_);
    return stream_;
}

XMPPJID XMPPManager::myJID() const {
    auto stream = xmppStream();
    return stream ? stream->myJID() : XMPPJID();
}

std::optional<XMPPLoginInfo> XMPPManager::loginInfo() const {
    std::lock_guard lock(mutex_);
    return loginInfo_;
}

std::optional<double> XMPPManager::pendingReconnectDelay() const {
    std::lock_guard lock(mutex_);
    return pendingDelay_;
}

void XMPPManager::sendElement(XMPPElement::Ptr element) {
    // Without a stream the stanza is dropped silently; nothing is queued here for a later
    // connection.
    if (auto stream = xmppStream()) stream->sendElement(std::move(element));
}

void XMPPManager::sendElements(std::vector<XMPPElement::Ptr> elements) {
    if (auto stream = xmppStream()) stream->sendElements(std::move(elements));
}

void XMPPManager::setReconnectHandler(std::function<void()> handler) {
    // The handler is read only on this queue, so it is also replaced there; with sync it is in
    // place when the call returns.
    queue_->sync([&] { reconnectHandler_ = std::move(handler); });
}

void XMPPManager::setMessageHandler(std::function<void(const XMPPElement::Ptr&)> handler) {
    queue_->sync([&] { messageHandler_ = std::move(handler); });
}

void XMPPManager::setMessageBatchHandler(std::function<void(const std::vector<XMPPElement::Ptr>&)> handler) {
    queue_->sync([&] { messageBatchHandler_ = std::move(handler); });
}

void XMPPManager::addStreamSetupHandler(std::function<void(const std::shared_ptr<XMPPStream>&)> handler) {
    // The handler sees only streams set up later; it is not run for a stream that already exists.
    queue_->sync([&] { streamSetupHandlers_.push_back(std::move(handler)); });
}

bool XMPPManager::rememberMessageId(const std::string& id) {
    std::lock_guard lock(mutex_);
    if (std::find(recentIds_.begin(), recentIds_.end(), id) != recentIds_.end()) return false;
    // The oldest id makes room for the eleventh. A repeated id returns earlier without moving to
    // the back, so ids leave in the order they were first seen.
    if (recentIds_.size() == kRecentIdCapacity) recentIds_.erase(recentIds_.begin());
    recentIds_.push_back(id);
    return true;
}

std::optional<std::pair<int, std::string>> XMPPManager::errorWithXMPPMessage(const XMPPElement::Ptr& stanza) {
    if (!stanza || stanza->attributeOr("type") != "error") return std::nullopt;
    int code = 0;
    std::string text;
    if (auto error = stanza->child("error")) {
        auto value = error->attributeOr("code");
        // A missing or non-numeric code leaves 0, because from_chars does not touch its output on
        // failure; "404" gives 404.
        std::from_chars(value.data(), value.data() + value.size(), code);
        text = error->childText("text");
    }
    return std::make_pair(code, text);
}

bool XMPPManager::isSentFromMyself(const std::string& senderBareJID) const {
    auto own = myJID();
    auto sender = XMPPJID::parse(senderBareJID);
    // Before the first stream exists the own JID is empty, and the check then answers false
    // instead of matching an empty sender.
    return !own.empty() && sender && own.isBareEqual(*sender);
}

void XMPPManager::loginWithJID(const XMPPJID& jid, const std::string& password, std::vector<XMPPHost> hosts) {
    auto self = shared_from_this();
    queue_->async([self, jid, password, hosts = std::move(hosts)]() mutable {
        // A login is accepted only from the logged-out state; a second call during a login, a
        // session or a reconnect is ignored without an event.
        if (self->loginState_ != kNotLoggedIn) return;
        self->jid_ = jid;
        self->password_ = password;
        self->hosts_ = std::move(hosts);
        self->hostIndex_ = 0;
        self->hostsTriedThisRound_ = 0;
        self->attempt_ = 0;
        self->loginState_ = kFirstLogin;
        {
            std::lock_guard lock(self->mutex_);
            self->loginInfo_ = XMPPLoginInfo{jid.bare(), jid.resource(), platform::Clock::shared().millisecondsSince1970()};
        }
        // An empty list is refused here because connectCurrentHost() takes the index modulo the
        // list size and needs at least one host.
        if (self->hosts_.empty()) {
            self->loginState_ = kNotLoggedIn;
            self->delegates_.invoke(&XMPPDelegateConnection::didLoginWithInfo, self, XMPPLoginInfo{},
                                    XMPPStreamError{XMPPStreamError::Kind::connectFailed, "no-host", {}, "no host to connect to"});
            return;
        }
        self->connectCurrentHost();
    });
}

void XMPPManager::connectCurrentHost() {
    QK_ASSERT_ON_QUEUE(queue_);
    // hostIndex_ only grows within a login and wraps here: with 3 hosts, index 4 means the host at
    // position 1.
    const auto& host = hosts_[hostIndex_ % hosts_.size()];
    setupStreamWithHostName(host, true);
    xmppStream()->connect(jid_, password_);
}

void XMPPManager::setupStreamWithHostName(const XMPPHost& host, bool) {
    // A fresh stream per set-up: nothing of the old connection leaks into the new one. The room,
    // roster and privacy modules attach through the set-up handlers.
    std::shared_ptr<XMPPStream> old;
    std::shared_ptr<XMPPStream> fresh;
    {
        std::lock_guard lock(mutex_);
        // A copy is filled in, so the host of this connection does not end up in the stored
        // settings.
        auto settings = settings_.stream;
        settings.hostName = host.host;
        settings.hostPort = host.port;
        settings.directTls = host.directTls;
        fresh = XMPPStream::create(std::move(settings));
        old = std::exchange(stream_, fresh);
    }
    if (old) {
        // The manager stops listening before it disconnects the old stream, so this deliberate
        // close is not taken for a lost connection that needs a retry.
        old->removeDelegate(this);
        old->disconnect();
    }
    fresh->addDelegate(shared_from_this(), queue_);
    // Rooms and set-up handlers attach before the caller connects the stream, so their modules are
    // in place when the first stanzas arrive.
    attachRooms(fresh);
    for (const auto& handler : streamSetupHandlers_) handler(fresh);
}

void XMPPManager::logoff() {
    auto self = shared_from_this();
    queue_->async([self] {
        // The state changes before the disconnect below, so the resulting event still reports
        // xmppDidDisconnect but schedules no retry.
        self->loginState_ = kNotLoggedIn;
        // Voids a retry timer that is already running, which would otherwise survive into a later
        // login.
        ++self->reconnectGeneration_;
        self->password_.clear();
        self->jid_ = {};
        {
            std::lock_guard lock(self->mutex_);
            self->loginInfo_.reset();
            self->recentIds_.clear();
            self->pendingDelay_.reset();
        }
        if (auto stream = self->xmppStream()) stream->disconnect();
    });
}

void XMPPManager::reconnectNow() {
    auto self = shared_from_this();
    queue_->async([self] {
        int state = self->loginState_;
        // A first login is left alone, since it does its own fail-over; a logged-out manager has
        // nothing to restore.
        if (state != kLoggedIn && state != kReconnecting) return;
        if (self->xmppStream() && self->xmppStream()->isConnected()) return;
        // The waiting timer now finds a different generation and does nothing, so the two attempts
        // cannot both replace the stream.
        ++self->reconnectGeneration_;
        {
            std::lock_guard lock(self->mutex_);
            self->pendingDelay_.reset();
        }
        self->connectCurrentHost();
    });
}

void XMPPManager::xmppStreamDidConnect(StreamPtr stream) {
    QK_ASSERT_ON_QUEUE(queue_);
    if (stream != xmppStream()) return;
    // kLoggedIn is possible here when reconnectNow() replaced a dead stream before its loss was
    // reported. Moving to kReconnecting makes the authentication that follows take the reconnect
    // path.
    if (loginState_ == kLoggedIn || loginState_ == kReconnecting) {
        loginState_ = kReconnecting;
        delegates_.invoke(&XMPPDelegateConnection::xmppWillReconnect);
    }
}

void XMPPManager::xmppStreamDidAuthenticate(StreamPtr stream) {
    QK_ASSERT_ON_QUEUE(queue_);
    if (stream != xmppStream()) return;
    // Success resets the back-off, so the next loss starts again at the base delay.
    attempt_ = 0;
    hostsTriedThisRound_ = 0;
    // Kept in a local because loginState_ changes below, while the last line still needs to know
    // which state led here.
    int state = loginState_;
    if (state == kReconnecting) {
        loginState_ = kLoggedIn;
        // Runs before the listeners hear of the reconnect, so what waited for the connection is
        // handed over ahead of anything they send in response.
        handleReconnect();
        delegates_.invoke(&XMPPDelegateConnection::xmppDidReconnect);
    } else if (state == kFirstLogin) {
        loginState_ = kLoggedIn;
        auto info = loginInfo().value_or(XMPPLoginInfo{});
        // The server may bind another resource than the one requested, so the stream's JID is the
        // source for the stored and the reported information.
        info.resource = stream->myJID().resource();
        {
            std::lock_guard lock(mutex_);
            if (loginInfo_) loginInfo_->resource = info.resource;
        }
        delegates_.invoke(&XMPPDelegateConnection::didLoginWithInfo, shared_from_this(), info, XMPPStreamError{});
    }
    if (state == kReconnecting || state == kFirstLogin) markEndOfOfflineMessages(stream);
}

void XMPPManager::markEndOfOfflineMessages(const std::shared_ptr<XMPPStream>& stream) {
    // What waited offline comes at the initial presence, which went out before this event.
    if (!stream->settings().sendInitialPresence) return;
    auto ping = XMPPElement::make("iq", "jabber:client");
    ping->setAttribute("type", "get");
    ping->addChild("ping", xmppns::kPing);
    std::weak_ptr<XMPPManager> weak = weak_from_this();
    std::weak_ptr<XMPPStream> pinged = stream;
    // The answer is handled on the I/O thread after every message read before it was handed to
    // the listeners' queues; the event goes the same way behind them.
    stream->sendIQ(std::move(ping), [weak, pinged](const XMPPElement::Ptr& answer) {
        auto self = weak.lock();
        if (!self || !answer) return;  // no answer: the batches end by their tick
        self->queue_->async([self, pinged] {
            auto stream = pinged.lock();
            // The stream may have been replaced while this block waited in the queue; an old ping
            // says nothing about the new connection's offline messages.
            if (!stream || stream != self->xmppStream()) return;
            self->delegates_.invoke(&XMPPDelegateChat::didReceiveAllOfflineMessages, self);
        });
    });
}

void XMPPManager::handleReconnect() {
    QK_ASSERT_ON_QUEUE(queue_);
    if (reconnectHandler_) reconnectHandler_();
}

void XMPPManager::didReceiveMessage(StreamPtr stream, XMPPElement::Ptr message) {
    QK_ASSERT_ON_QUEUE(queue_);
    // A replaced stream's last stanzas belong to a connection that is gone.
    if (stream != xmppStream() || !message) return;
    if (messageHandler_) messageHandler_(message);
    // A single message is also passed on as a batch of one, so a part that sets only the batch
    // handler misses nothing.
    if (messageBatchHandler_) messageBatchHandler_({message});
}

void XMPPManager::didReceiveMessages(StreamPtr stream, const std::vector<XMPPElement::Ptr>& messages) {
    QK_ASSERT_ON_QUEUE(queue_);
    if (stream != xmppStream() || messages.empty()) return;
    if (messageHandler_) {
        for (const auto& message : messages) {
            if (message) messageHandler_(message);
        }
    }
    if (messageBatchHandler_) messageBatchHandler_(messages);
}

void XMPPManager::xmppStreamDidDisconnect(StreamPtr stream, XMPPStreamError error) {
    QK_ASSERT_ON_QUEUE(queue_);
    if (stream != xmppStream()) return;
    int state = loginState_;
    // Listeners hear of the loss first, whatever follows: a fail-over, a retry or a final event.
    delegates_.invoke(&XMPPDelegateConnection::xmppDidDisconnect);
    if (state == kNotLoggedIn) return;

    // Another session took over this login. Reconnecting would push that one out in turn, so the
    // manager stops here.
    if (error.kind == XMPPStreamError::Kind::streamError && error.condition == "conflict") {
        loginState_ = kNotLoggedIn;
        delegates_.invoke(&XMPPDelegateConnection::didLoginFromOtherDevice);
        return;
    }
    if (error.kind == XMPPStreamError::Kind::streamError && error.application == xmppns::kAccountRemoved) {
        loginState_ = kNotLoggedIn;
        delegates_.invoke(&XMPPDelegateConnection::didRemovedFromServer);
        return;
    }
    if (state == kFirstLogin) {
        // Fail over to the next host while one is left; otherwise the login fails.
        bool hostProblem = !endsTheLogin(error);
        // The count goes up before the comparison, so each host gets one try: with 2 hosts the
        // first failure gives 1 < 2 and moves on, the second gives 2 and fails the login.
        if (hostProblem && ++hostsTriedThisRound_ < hosts_.size()) {
            ++hostIndex_;
            connectCurrentHost();
            return;
        }
        loginState_ = kNotLoggedIn;
        delegates_.invoke(&XMPPDelegateConnection::didLoginWithInfo, shared_from_this(), loginInfo().value_or(XMPPLoginInfo{}),
                          std::move(error));
        return;
    }
    // TLS errors are exempt: they end a first login, but an established session keeps retrying,
    // possibly on another host.
    if (endsTheLogin(error) && error.kind != XMPPStreamError::Kind::tls) {
        // The server refuses this login now (password changed): stop trying and say so. A local
        // disconnect() is the caller's own doing and is not a failure.
        loginState_ = kNotLoggedIn;
        if (error.kind != XMPPStreamError::Kind::local) {
            delegates_.invoke(&XMPPDelegateConnection::xmppDidFailToReconnect, std::move(error));
        }
        return;
    }
    if (state == kLoggedIn) loginState_ = kReconnecting;
    // Next attempt on the next host, so a dead host is left behind.
    if (hosts_.size() > 1) ++hostIndex_;
    scheduleReconnect();
}

void XMPPManager::scheduleReconnect() {
    QK_ASSERT_ON_QUEUE(queue_);
    const double delay = XMPPReconnectDelay(settings_, attempt_, randomFraction());
    // Raised after the delay is computed, so the first retry uses attempt 0: with the defaults,
    // more than 0.5 s and at most 1 s.
    ++attempt_;
    // Each schedule takes a new number, so only the latest timer can still connect.
    int generation = ++reconnectGeneration_;
    std::weak_ptr<XMPPManager> weak = weak_from_this();
    queue_->after(platform::seconds(delay), [weak, generation] {
        auto self = weak.lock();
        // The timer holds the manager weakly and cannot be cancelled here, so it checks on firing
        // whether it is still wanted: a log-off, reconnectNow() or a newer schedule has changed
        // the number.
        if (!self || generation != self->reconnectGeneration_) return;
        if (self->loginState_ != kReconnecting) return;
        {
            std::lock_guard lock(self->mutex_);
            self->pendingDelay_.reset();
        }
        self->connectCurrentHost();
    });
    // Published only once the deadline is set, so whoever sees it can move the clock past it.
    // The attempt itself runs on this queue, after this block.
    std::lock_guard lock(mutex_);
    pendingDelay_ = delay;
}
