/*
 * Keeps an in-memory copy of one account's XMPP roster and turns roster and presence stanzas into
 * store changes and listener events. Requests such as addUser or removeUser only send stanzas; the
 * store follows when the server pushes the change back through handlePush and storeItem. A full
 * roster comes from fetchRoster and handleRosterAnswer, and presences that arrive meanwhile wait
 * in earlyPresences_ unless rosterless operation is on. The shared state belongs to the module
 * queue: public reads go through onQueue, while the stream callbacks touch it directly and so must
 * run on that queue.
 */
#include "Utility/IMCommon/XMPPManager/XMPPRoster.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "Platform/Core/Clock.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"

namespace {

// Namespace of the "x" child that marks a presence as coming from a chat room occupant;
// handlePresence uses it to keep occupants out of the roster.
constexpr const char* kMucUser = "http://jabber.org/protocol/muc#user";

std::string bareOf(const std::string& text) {
    auto jid = XMPPJID::parse(text);
    return jid ? jid->bare() : std::string();
}

XMPPElement::Ptr presence(const std::string& type, const std::string& to) {
    auto stanza = XMPPElement::make("presence", xmppns::kClient);
    stanza->setAttribute("type", type);
    stanza->setAttribute("to", to);
    return stanza;
}

XMPPElement::Ptr rosterSet(XMPPElement::Ptr item) {
    // The standard requires an id on every iq; the server's answer is not waited for.
    auto iq = XMPPElement::make("iq", xmppns::kClient);
    iq->setAttribute("type", "set");
    iq->setAttribute("id", XMPPStream::generateUUID());
    iq->addChild("query", xmppns::kRoster)->addChild(std::move(item));
    return iq;
}

// from_chars leaves the value untouched when it finds no number or one too large for an int, so a
// missing or malformed priority counts as 0, the protocol's default. A negative priority is read
// as such.
int priorityOf(const XMPPElement& presence) {
    auto text = presence.childText("priority");
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

// Groups are read here and not in updateWithItem, so a later item for a known user leaves the
// record's groups as they were.
XMPPRosterUser XMPPRosterUser::fromItem(const XMPPElement& item) {
    XMPPRosterUser user;
    user.jid = bareOf(item.attributeOr("jid"));
    user.updateWithItem(item);
    for (const auto& group : item.childrenNamed("group")) user.groups.push_back(group->text());
    return user;
}

// The clear matters: an attribute the server no longer sends must vanish. If "ask" lingered after
// an approval, the user would still look like one with an open request.
void XMPPRosterUser::updateWithItem(const XMPPElement& item) {
    itemAttributes.clear();
    for (const auto& [name, value] : item.attributes()) itemAttributes[name] = value;
}

// Gives nullopt only when the item had no name attribute; a name that is present but empty comes
// back as an empty string.
std::optional<std::string> XMPPRosterUser::nickname() const {
    auto it = itemAttributes.find("name");
    if (it == itemAttributes.end()) return std::nullopt;
    return it->second;
}

// True while our request is unanswered: ask is "subscribe" and the subscription does not yet
// include "to". With subscription "from" and ask "subscribe" it holds; once the server sends
// "both" it no longer does.
bool XMPPRosterUser::isPendingApproval() const {
    auto subscription = itemAttributes.find("subscription");
    auto ask = itemAttributes.find("ask");
    return subscription != itemAttributes.end() && ask != itemAttributes.end() &&
           ask->second == "subscribe" &&
           (subscription->second == "none" || subscription->second == "from");
}

// Encodes the direction as two bits: 1 means we receive their presence, 2 means they receive ours,
// and 3 is both. A missing or unknown value counts as 0, like "none".
std::int64_t XMPPRosterUser::subscriptionState() const {
    auto it = itemAttributes.find("subscription");
    if (it == itemAttributes.end()) return 0;
    if (it->second == "to") return 1;
    if (it->second == "from") return 2;
    if (it->second == "both") return 3;
    return 0;
}

// Guards the automatic acceptance in handlePresence. States 1 and 3 are the ones in which the
// user's presence already comes to us.
bool XMPPRosterUser::hasOutgoingSubscription() const {
    auto ask = itemAttributes.find("ask");
    return (ask != itemAttributes.end() && ask->second == "subscribe") ||
           subscriptionState() == 1 || subscriptionState() == 3;
}

// The starting version decides what the first fetch sends: nullopt leaves the "ver" attribute out,
// while any string goes out as it is.
XMPPRoster::XMPPRoster(std::shared_ptr<platform::DispatchQueue> queue,
                       std::weak_ptr<XMPPRosterListener> listener,
                       std::optional<std::string> rosterVersion, XMPPRosterOptions options)
    : XMPPModule(std::move(queue)),
      listener_(std::move(listener)),
      rosterVersion_(std::move(rosterVersion)),
      options_(options) {}

// Runs the work in place when already on the module queue, since waiting there for the same queue
// would block forever; otherwise it waits for the result. The result is default-constructed first,
// so the work must return a default-constructible value and not void, which is why some callers
// return a dummy 0.
template <class Work>
auto XMPPRoster::onQueue(Work work) const {
    if (moduleQueue()->isCurrent()) return work();
    decltype(work()) result{};
    moduleQueue()->sync([&] { result = work(); });
    return result;
}

bool XMPPRoster::hasRequestedRoster() const {
    return onQueue([this] { return requestedRoster_; });
}
bool XMPPRoster::hasRoster() const {
    return onQueue([this] { return hasRoster_; });
}
bool XMPPRoster::isPopulating() const {
    return onQueue([this] { return populating_; });
}

bool XMPPRoster::option(bool XMPPRosterOptions::*field) const {
    return onQueue([this, field] { return options_.*field; });
}
// The change is posted, not waited for. A setter called on the module queue therefore takes effect
// after the current block, and a getter right behind it still reads the old value. The weak
// pointer lets the module go away before the block runs; shared_from_this needs the module to be
// held by a shared_ptr.
void XMPPRoster::setOption(bool XMPPRosterOptions::*field, bool on) {
    std::weak_ptr<XMPPRoster> weak = std::static_pointer_cast<XMPPRoster>(shared_from_this());
    moduleQueue()->async([weak, field, on] {
        if (auto self = weak.lock()) self->options_.*field = on;
    });
}
bool XMPPRoster::autoFetchRoster() const { return option(&XMPPRosterOptions::autoFetchRoster); }
void XMPPRoster::setAutoFetchRoster(bool on) { setOption(&XMPPRosterOptions::autoFetchRoster, on); }
bool XMPPRoster::autoAcceptKnownPresenceSubscriptionRequests() const {
    return option(&XMPPRosterOptions::autoAcceptKnownPresenceSubscriptionRequests);
}
void XMPPRoster::setAutoAcceptKnownPresenceSubscriptionRequests(bool on) {
    setOption(&XMPPRosterOptions::autoAcceptKnownPresenceSubscriptionRequests, on);
}
bool XMPPRoster::allowRosterlessOperation() const { return option(&XMPPRosterOptions::allowRosterlessOperation); }
void XMPPRoster::setAllowRosterlessOperation(bool on) { setOption(&XMPPRosterOptions::allowRosterlessOperation, on); }
bool XMPPRoster::autoClearAllUsersAndResources() const {
    return option(&XMPPRosterOptions::autoClearAllUsersAndResources);
}
void XMPPRoster::setAutoClearAllUsersAndResources(bool on) {
    setOption(&XMPPRosterOptions::autoClearAllUsersAndResources, on);
}

std::optional<std::string> XMPPRoster::rosterVersion() const {
    return onQueue([this] { return rosterVersion_; });
}
void XMPPRoster::setRosterVersion(std::optional<std::string> version) {
    onQueue([this, &version] {
        rosterVersion_ = std::move(version);
        return 0;
    });
}
// Returns a copy, so the caller may keep it off the queue, but it does not follow later changes.
// The key is compared as given: a JID with a resource finds nothing.
std::optional<XMPPRosterUser> XMPPRoster::userForJID(const std::string& bareJID) const {
    return onQueue([this, bareJID]() -> std::optional<XMPPRosterUser> {
        auto it = users_.find(bareJID);
        if (it == users_.end()) return std::nullopt;
        return it->second;
    });
}

// An address that cannot be parsed counts as empty, so the request methods that check this do
// nothing for it or for our own account.
bool XMPPRoster::isOwnOrEmpty(const std::string& jid) const {
    auto parsed = XMPPJID::parse(jid);
    if (!parsed) return true;
    auto stream = xmppStream();
    return stream && stream->myJID().isBareEqual(*parsed);
}

// Without a stream the element is dropped silently; nothing is queued for a later connection.
void XMPPRoster::send(XMPPElement::Ptr element) {
    if (auto stream = xmppStream()) stream->sendElement(std::move(element));
}

// The roster item goes out before the subscribe, so the contact and its groups are on the server
// when the subscription starts. The store is not touched here; the new user appears with the
// server's push.
void XMPPRoster::addUser(const std::string& jid, const std::vector<std::string>& groups,
                         const std::string& reason, bool isAccept, bool subscribeToPresence) {
    if (isOwnOrEmpty(jid)) return;
    auto item = XMPPElement::make("item", xmppns::kRoster);
    item->setAttribute("jid", bareOf(jid));
    for (const auto& group : groups) item->addChild("group")->setText(group);
    send(rosterSet(item));
    if (subscribeToPresence) subscribePresenceToUser(jid, reason, isAccept);
}

// When isAccept is set the reason is ignored and the acceptance mark takes its place. The status
// child is added even for an empty reason; handlePresence on the receiving side reports that as no
// message.
void XMPPRoster::subscribePresenceToUser(const std::string& jid, const std::string& reason,
                                         bool isAccept) {
    if (isOwnOrEmpty(jid)) return;
    auto stanza = presence("subscribe", bareOf(jid));
    stanza->addChild("status")->setText(isAccept ? kAcceptanceStatus : reason);
    send(stanza);
}

// With andAddToRoster this completes a mutual subscription: "subscribed" grants our presence, then
// addUser asks for theirs with the acceptance mark. If the other side runs this module with
// automatic acceptance on and has our request on record, it answers that subscribe by itself and
// reports rosterDidAcceptedByBuddy.
void XMPPRoster::acceptPresenceSubscriptionRequestFrom(const std::string& jid,
                                                       bool andAddToRoster) {
    send(presence("subscribed", bareOf(jid)));
    if (andAddToRoster) addUser(jid, {}, {}, true);
}

void XMPPRoster::rejectPresenceSubscriptionRequestFrom(const std::string& jid) {
    send(presence("unsubscribed", bareOf(jid)));
}

// Ends only our subscription to the user's presence; the roster item stays. Use removeUser to
// delete it.
void XMPPRoster::unsubscribePresenceFromUser(const std::string& jid) {
    if (isOwnOrEmpty(jid)) return;
    send(presence("unsubscribe", bareOf(jid)));
}

// Asks the server to delete the item. The local record remains until the push with subscription
// "remove" reaches storeItem.
void XMPPRoster::removeUser(const std::string& jid) {
    if (isOwnOrEmpty(jid)) return;
    auto item = XMPPElement::make("item", xmppns::kRoster);
    item->setAttribute("jid", bareOf(jid));
    item->setAttribute("subscription", "remove");
    send(rosterSet(item));
}

// Erases the local record only: no stanza is sent and the listener is not told.
void XMPPRoster::removeUserForJID(const std::string& bareJID) {
    onQueue([this, bareJID] { return users_.erase(bareJID); });
}

void XMPPRoster::fetchRoster() {
    std::weak_ptr<XMPPRoster> weak = std::static_pointer_cast<XMPPRoster>(shared_from_this());
    onQueue([this, weak] {
        auto stream = xmppStream();
        // One request at a time: a second call while the first is open does nothing, nor does a
        // call without a stream.
        if (requestedRoster_ || !stream) return 0;
        auto iq = XMPPElement::make("iq", xmppns::kClient);
        iq->setAttribute("type", "get");
        auto query = iq->addChild("query", xmppns::kRoster);
        // Versioning: the stored version goes out even when it is empty (the first fetch).
        if (rosterVersion_) query->setAttribute("ver", *rosterVersion_);
        requestedRoster_ = true;
        // During a refetch the old roster no longer counts, so new presences wait and are replayed
        // onto the fresh records.
        hasRoster_ = false;
        // The answer is tied to this connection. If the stream ends after a request sent at
        // generation 0, the counter becomes 1 and the late answer is ignored, so it can neither
        // fill the store nor reset the flag of a newer request.
        const int generation = requestGeneration_;
        auto queue = moduleQueue();
        stream->sendIQ(
            iq,
            [weak, queue, generation](XMPPElement::Ptr answer) {
                queue->async([weak, generation, answer] {
                    auto self = weak.lock();
                    if (!self || generation != self->requestGeneration_) return;
                    self->handleRosterAnswer(answer);
                });
            },
            kRosterRequestSeconds);
        return 0;
    });
}

std::optional<XMPPRosterAnswer> XMPPRoster::readRosterAnswer(const XMPPElement::Ptr& answer) {
    auto query = answer && answer->attributeOr("type") == "result"
                     ? answer->child("query", xmppns::kRoster)
                     : nullptr;
    if (!query) return std::nullopt;
    XMPPRosterAnswer roster{query->attribute("ver"), {}};
    for (const auto& item : query->childrenNamed("item")) {
        auto user = XMPPRosterUser::fromItem(*item);
        if (!user.jid.empty()) roster.users.push_back(std::move(user));
    }
    return roster;
}

// The new roster replaces the store completely, including resources, which the waiting presences
// then restore. The order is visible to the listener: isPopulating is true at begin and false at
// end, when the users are already stored.
void XMPPRoster::handleRosterAnswer(const XMPPElement::Ptr& answer) {
    auto listener = listener_.lock();
    if (auto roster = readRosterAnswer(answer)) {
        // An answer without a version clears the stored one, so the next fetch sends no "ver".
        rosterVersion_ = roster->version;
        users_.clear();
        populating_ = true;
        if (listener) listener->rosterDidBeginPopulating();
        for (const auto& user : roster->users) users_[user.jid] = user;
        hasRoster_ = true;
        populating_ = false;
        if (listener) listener->rosterDidEndPopulating();
        if (listener) listener->rosterDidPopulate(roster->users);
        // Goes to handlePresence directly, as the check in didReceivePresence has already been
        // made for these stanzas. The exchange empties the member before the replay starts.
        for (const auto& presence : std::exchange(earlyPresences_, {})) handlePresence(presence);
    } else if (listener) {
        listener->rosterIsUpToDate();
    }
    // Reset last, so a listener that calls fetchRoster from one of the callbacks above starts no
    // second request.
    requestedRoster_ = false;
}

// Matches pushes only. The answer to our own request has type "result" and arrives through the
// sendIQ callback.
bool XMPPRoster::handlesIQ(const XMPPElement::Ptr& iq) const {
    return iq->attributeOr("type") == "set" && iq->child("query", xmppns::kRoster) != nullptr;
}

void XMPPRoster::didReceiveIQ(StreamPtr, XMPPElement::Ptr iq) {
    if (iq && handlesIQ(iq)) handlePush(iq);
}

// Needs an iq that handlesIQ accepted, because the query is used below without a check. The reply
// repeats the push's id so that the server can match it.
void XMPPRoster::handlePush(const XMPPElement::Ptr& iq) {
    auto from = iq->attributeOr("from");
    auto answer = XMPPElement::make("iq", xmppns::kClient);
    answer->setAttribute("id", iq->attributeOr("id"));
    if (!from.empty()) answer->setAttribute("to", from);
    // A push is the server's word about our own roster; one from anybody else is forged.
    if (!from.empty() && !isOwnOrEmpty(from)) {
        answer->setAttribute("type", "error");
        auto error = answer->addChild("error");
        error->setAttribute("type", "cancel");
        error->addChild("service-unavailable", xmppns::kStanzaErrors);
        send(answer);
        return;
    }
    answer->setAttribute("type", "result");
    send(answer);
    auto query = iq->child("query", xmppns::kRoster);
    // A push without a version keeps the stored one, unlike a full answer.
    if (auto version = query->attribute("ver")) rosterVersion_ = *version;
    for (const auto& item : query->childrenNamed("item")) storeItem(*item);
}

// Applies one pushed item. A removal is reported even for a user who was not stored, with a record
// built from the item alone and so without resources. An update replaces the attributes but keeps
// resources and groups, so a contact who is online stays online.
void XMPPRoster::storeItem(const XMPPElement& item) {
    auto listener = listener_.lock();
    auto incoming = XMPPRosterUser::fromItem(item);
    if (incoming.jid.empty()) return;
    auto it = users_.find(incoming.jid);
    if (item.attributeOr("subscription") == "remove") {
        if (it != users_.end()) users_.erase(it);
        if (listener) listener->rosterDidRemoveUser(incoming);
    } else if (it != users_.end()) {
        it->second.updateWithItem(item);
        if (listener) listener->rosterDidUpdateUser(it->second);
    } else {
        users_[incoming.jid] = incoming;
        if (listener) listener->rosterDidAddUser(incoming);
    }
}

void XMPPRoster::xmppStreamDidAuthenticate(StreamPtr) {
    if (options_.autoFetchRoster) fetchRoster();
}

void XMPPRoster::didReceivePresence(StreamPtr, XMPPElement::Ptr stanza) {
    if (!stanza) return;
    if (!hasRoster_ && !options_.allowRosterlessOperation) {
        // The roster decides what a presence means: it waits for the roster asked for.
        if (requestedRoster_) earlyPresences_.push_back(std::move(stanza));
        return;
    }
    handlePresence(stanza);
}

// Sorts a presence by type. Subscribe and unsubscribed are only reported or answered and leave the
// store alone; room occupants and our own account's other devices are kept out of it.
void XMPPRoster::handlePresence(const XMPPElement::Ptr& stanza) {
    auto listener = listener_.lock();
    const auto type = stanza->attributeOr("type");
    const auto from = bareOf(stanza->attributeOr("from"));
    if (type == "subscribe") {
        auto status = stanza->childText("status");
        auto known = users_.find(from);
        // The acceptance mark only answers a request of ours; from anyone else it grants nothing.
        if (status == kAcceptanceStatus && options_.autoAcceptKnownPresenceSubscriptionRequests &&
            known != users_.end() && known->second.hasOutgoingSubscription()) {
            send(presence("subscribed", from));
            if (listener) listener->rosterDidAcceptedByBuddy(from);
        } else if (listener) {
            listener->rosterDidReceiveSubscriptionRequest(
                stanza->attributeOr("from"),
                status.empty() ? std::nullopt : std::optional<std::string>(status));
        }
    } else if (type == "unsubscribed") {
        if (listener) listener->rosterDidRemovedByBuddy(from);
    } else if (type == "unavailable") {
        // Resources stay until our own stream ends or we go unavailable.
    } else if (!stanza->child("x", kMucUser) && !from.empty() && !isOwnOrEmpty(from)) {
        storePresence(*stanza);
    }
}

// Updates the sender's resources and picks the primary one again. The listener hears only of a
// resource that appeared or went; a repeated presence that changes just the priority is stored
// without an event.
void XMPPRoster::storePresence(const XMPPElement& stanza) {
    const auto type = stanza.attributeOr("type");
    if (!type.empty() && type != "error") return;  // subscription answers carry no resource
    auto listener = listener_.lock();
    const auto full = stanza.attributeOr("from");
    const auto bare = bareOf(full);
    auto it = users_.find(bare);
    if (it == users_.end()) {
        // Rosterless operation: a record without a roster item (see hasSubscription).
        XMPPRosterUser user;
        user.jid = bare;
        it = users_.emplace(bare, user).first;
        if (listener) listener->rosterDidAddUser(it->second);
    }
    auto& user = it->second;
    bool added = false;
    bool removed = false;
    if (type == "error") {
        removed = user.resources.erase(full) > 0;
    } else {
        // Must come before the assignment, because operator[] inserts the key and the resource
        // would then never count as new.
        added = user.resources.count(full) == 0;
        // The time is our clock at arrival, not one taken from the stanza; it breaks ties between
        // equal priorities.
        user.resources[full] = {priorityOf(stanza),
                                platform::Clock::shared().millisecondsSince1970()};
    }
    user.primaryResource.reset();
    const XMPPRosterUser::Resource* best = nullptr;
    for (const auto& [jid, resource] : user.resources) {
        // The highest priority wins, then the latest presence. With phone at priority 5 and time
        // 1000, pad at 5 and 2000, and tab at 1 and 3000, pad becomes primary.
        if (!best || resource.priority > best->priority ||
            (resource.priority == best->priority && resource.presenceTime > best->presenceTime)) {
            best = &resource;
            user.primaryResource = jid;
        }
    }
    // The best being negative means that every resource is. The user then has no primary resource
    // and isOnline is false, though the resources stay listed.
    if (best && best->priority < 0) user.primaryResource.reset();
    if ((added || removed) && listener) listener->rosterDidChangeResource(user, added);
}

// Resets the primary along with the resources, since isOnline reads only the primary. Records and
// their roster attributes stay, and the listener gets no event for the resources that go.
void XMPPRoster::clearResources() {
    for (auto& [jid, user] : users_) {
        user.resources.clear();
        user.primaryResource.reset();
    }
    earlyPresences_.clear();
}

// An unavailable presence without "to" is the broadcast that takes us offline. One with "to"
// addresses a single recipient, such as a room being left, and must not wipe the resources.
void XMPPRoster::didSendElement(StreamPtr, XMPPElement::Ptr element) {
    if (element && element->name() == "presence" && element->attributeOr("type") == "unavailable" &&
        !element->attribute("to")) {
        clearResources();
    }
}

// Resets the request flags so that the next connection can fetch again; a request flag left set
// would make fetchRoster return at once. The generation step makes answers still on their way
// stale. The roster version is kept.
void XMPPRoster::xmppStreamDidDisconnect(StreamPtr, XMPPStreamError) {
    clearResources();
    if (options_.autoClearAllUsersAndResources) users_.clear();
    requestedRoster_ = false;
    hasRoster_ = false;
    ++requestGeneration_;
}
