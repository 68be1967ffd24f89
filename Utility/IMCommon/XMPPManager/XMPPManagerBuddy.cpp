/*
 * Keeps a local picture of the account's buddies, groups and blocked addresses in step with the
 * XMPP server, and turns requests into roster and privacy-list operations. For a new stream the
 * connection manager calls back into setUpStream, which builds fresh modules; requests reach those
 * modules on the manager's queue, and their answers return through the listener methods, which
 * adjust the local state and then notify the delegates. The buddy mirror, version store and
 * blocked addresses sit in guarded holders, while the groups, modules and pending edits belong to
 * the queue. A block-list edit needs the server's current list first, so it either runs on the
 * list at hand or waits for a retrieval.
 */
#include "Utility/IMCommon/XMPPManager/XMPPManagerBuddy.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>

#include "ChatService/Base/QKQueueCheck.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"

namespace {

// Runs `work` on the queue: in place when already there.
template <class Work>
void onQueue(const std::shared_ptr<platform::DispatchQueue>& queue, Work&& work) {
    // Listener callbacks already run on the queue and reach the same methods as outside callers,
    // so work runs in place there instead of waiting for the queue it occupies. Callers capture
    // locals by reference and read them right afterwards, so the work must be finished when this
    // returns.
    if (queue->isCurrent())
        work();
    else
        queue->sync(work);
}

// The order an item appended after `last` takes: one past it, or none when that is not an order
// a server accepts (a privacy list's orders are unsigned 32-bit integers).
std::optional<std::uint32_t> orderAfter(const XMPPElement& last) {
    // A missing order reads as empty text, which from_chars rejects, so it ends in nullopt like
    // any malformed number.
    auto text = last.attributeOr("order");
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters that from_chars would leave unread: "12x" parses
    // as 12 but stops before the x. The maximum is refused because adding one would wrap to 0. An
    // order of "7" passes and gives 8.
    if (error != std::errc{} || end != text.data() + text.size() ||
        value == std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return value + 1;
}

// The order for an item appended to `items`, which come in ascending order: when the last order
// cannot grow, the items are renumbered from 1 in the same sequence, which keeps their meaning.
std::uint32_t appendOrder(const std::vector<XMPPElement::Ptr>& items) {
    // Precondition: the elements may be changed here, so pass copies and not the privacy module's
    // own items. An empty list gives 2. Items with orders 5 and 4294967295 cannot grow, so they
    // become 1 and 2 and the new item gets 3.
    if (items.empty()) return 2;
    if (auto next = orderAfter(*items.back())) return *next;
    std::uint32_t order = 0;
    for (const auto& item : items) item->setAttribute("order", std::to_string(++order));
    return order + 1;
}

// Maps a privacy failure to the code given to listeners. Timeout and disconnection are decided by
// the kind alone; an error answer is searched for "item-not-found" or the older code 404, and
// anything else gives 0. privacyDidNotReceiveList relies on QKErrorNotFound to tell "no list yet"
// from a real failure.
int errorCodeOf(const XMPPPrivacyFailure& failure) {
    switch (failure.kind) {
        case XMPPPrivacyFailure::Kind::timeout:
            return QKErrorServerTimeout;
        case XMPPPrivacyFailure::Kind::disconnected:
            return QKErrorNetworkNotConnected;
        case XMPPPrivacyFailure::Kind::errorAnswer:
            break;
    }
    // The answer may be null, and so may its error child; both cases fall through to 0.
    auto error = failure.answer ? failure.answer->child("error") : nullptr;
    if (error && (error->attributeOr("code") == "404" || error->child("item-not-found")))
        return QKErrorNotFound;
    return 0;
}

}  // namespace

// The part owns the manager through xmpp_, so the handler stored in the manager holds only a weak
// reference; a strong one would make a cycle that frees neither. Once the part is gone, the
// handler does nothing.
std::shared_ptr<XMPPManagerBuddy> XMPPManagerBuddy::install(std::shared_ptr<XMPPManager> xmpp) {
    // The constructor is private, which rules out make_shared. The shared_ptr must exist before
    // any stream is set up, because setUpStream hands weak_from_this to the modules.
    std::shared_ptr<XMPPManagerBuddy> part(new XMPPManagerBuddy(xmpp));
    std::weak_ptr<XMPPManagerBuddy> weak = part;
    xmpp->addStreamSetupHandler([weak](const std::shared_ptr<XMPPStream>& stream) {
        if (auto self = weak.lock()) self->setUpStream(stream);
    });
    return part;
}

std::shared_ptr<XMPPManagerBuddy> XMPPManagerBuddy::sharedInstance() {
    // A function-local static is initialised once even when several threads arrive together, so
    // only one handler is registered on the shared manager.
    static std::shared_ptr<XMPPManagerBuddy> instance = install(XMPPManager::sharedInstance());
    return instance;
}

XMPPManagerBuddy::XMPPManagerBuddy(std::shared_ptr<XMPPManager> xmpp) : xmpp_(std::move(xmpp)) {}

void XMPPManagerBuddy::setRosterVersionStore(XMPPRosterVersionStore store) {
    // Set the store before the stream is set up: its load is called only in setUpStream, so a
    // store set later affects that stream only through save.
    versionStore_.set(std::move(store));
}

XMPPRosterOptions XMPPManagerBuddy::rosterOptions() {
    XMPPRosterOptions options;
    // The buddy manager's fetch is the only trigger of a roster request.
    options.autoFetchRoster = false;
    options.autoAcceptKnownPresenceSubscriptionRequests = true;
    // Presences count without a roster: an up-to-date answer brings none.
    options.allowRosterlessOperation = true;
    options.autoClearAllUsersAndResources = false;
    return options;
}

// Must run on the manager's queue, since it replaces the modules that other queue work uses. Both
// modules get this object as a weak listener, so they do not keep it alive.
void XMPPManagerBuddy::setUpStream(const std::shared_ptr<XMPPStream>& stream) {
    QK_ASSERT_ON_QUEUE(xmpp_->queue());
    // New modules per stream; the block list of the old stream is gone with it.
    auto store = versionStore_.get();
    // Without a load function the roster starts from an empty version. The store is copied out
    // first, so load runs outside the guarded access.
    roster_ = std::make_shared<XMPPRoster>(xmpp_->queue(), weak_from_this(),
                                           store.load ? store.load() : std::string(), rosterOptions());
    privacy_ = std::make_shared<XMPPPrivacy>(xmpp_->queue(), weak_from_this());
    roster_->activate(stream);
    privacy_->activate(stream);
    // nullopt means the block list is unknown, which differs from an empty vector, a known list
    // without addresses. Edits still waiting for an answer on the old stream are dropped too, so
    // they cannot run against a list of the new one.
    blockedJIDs_.set(std::nullopt);
    waitingForList_.reset();
    lastEdit_.reset();
}

std::shared_ptr<XMPPRoster> XMPPManagerBuddy::roster() const {
    std::shared_ptr<XMPPRoster> result;
    // The pointer is read on the queue because setUpStream replaces it there. The returned
    // shared_ptr keeps that module alive even after a new stream has brought another.
    onQueue(xmpp_->queue(), [&] { result = roster_; });
    return result;
}

std::shared_ptr<XMPPPrivacy> XMPPManagerBuddy::privacy() const {
    std::shared_ptr<XMPPPrivacy> result;
    onQueue(xmpp_->queue(), [&] { result = privacy_; });
    return result;
}

// True means the work ran on a roster, not that the server accepted the request; that outcome
// arrives later through the listener methods. The roster is checked again on the queue, because a
// connection can exist before its modules do.
bool XMPPManagerBuddy::withRoster(const std::function<void(XMPPRoster&)>& work) {
    if (!xmpp_->isConnected()) return false;
    bool done = false;
    onQueue(xmpp_->queue(), [&] {
        if (!roster_) return;
        work(*roster_);
        done = true;
    });
    return done;
}

// ---- Friend requests and the roster ----

bool XMPPManagerBuddy::addBuddy(const std::string& jid, const std::string& message,
                                const std::vector<std::string>& groups, bool isAccept) {
    return withRoster([&](XMPPRoster& roster) { roster.addUser(jid, groups, message, isAccept); });
}

bool XMPPManagerBuddy::removeBuddy(const std::string& jid, bool removeFromRemoteParty) {
    // With removeFromRemoteParty the roster entry itself is removed; without it only the presence
    // subscription to the buddy is given up.
    return withRoster([&](XMPPRoster& roster) {
        if (removeFromRemoteParty)
            roster.removeUser(jid);
        else
            roster.unsubscribePresenceFromUser(jid);
    });
}

bool XMPPManagerBuddy::acceptBuddyRequest(const std::string& jid, bool addToRoster) {
    return withRoster([&](XMPPRoster& roster) {
        roster.acceptPresenceSubscriptionRequestFrom(jid, addToRoster);
    });
}

bool XMPPManagerBuddy::rejectBuddyRequest(const std::string& jid, const std::string&) {
    return withRoster(
        [&](XMPPRoster& roster) { roster.rejectPresenceSubscriptionRequestFrom(jid); });
}

// Returns null once the request has been handed to the roster module. The buddies arrive later
// through rosterDidPopulate, or rosterIsUpToDate when the known version still holds.
QKErrorPtr XMPPManagerBuddy::fetchBuddyList() {
    QKErrorPtr error;
    bool sent = false;
    onQueue(xmpp_->queue(), [&] {
        if (!roster_) return;
        if (roster_->hasRequestedRoster()) {
            error = QKError::errorWithCode(QKErrorHasFetchedBuddyList);
            return;
        }
        // A server may repeat a version across a change (one seen reused "1" for the empty roster
        // and for the first buddy): with nothing known locally, only a full roster is trusted.
        // Buddies known only by a presence that came first say nothing of the roster.
        const bool knowsRoster = buddyList_.with([](const auto& list) {
            return std::any_of(list.begin(), list.end(), [](const auto& buddy) { return buddy.hasSubscription; });
        });
        // This must come before fetchRoster, so that the request goes out without the stored
        // version and cannot be answered with "nothing changed" while the mirror is empty.
        if (!knowsRoster) roster_->setRosterVersion(std::string());
        roster_->fetchRoster();
        sent = true;
    });
    // Nothing sent and no error set means there was no roster module. The check on error keeps the
    // already-fetched code from being overwritten.
    if (!sent && !error) error = QKError::errorWithCode(QKErrorServerNotReachable);
    return error;
}

// Reads the version on the queue but saves it after that step, so a caller on another thread does
// its storage work without occupying the queue. Without a roster the store receives nullopt. An
// empty save function is skipped, since calling it would throw.
void XMPPManagerBuddy::updateRosterVersion() {
    auto store = versionStore_.get();
    std::optional<std::string> version;
    onQueue(xmpp_->queue(), [&] {
        if (roster_) version = roster_->rosterVersion();
    });
    if (store.save) store.save(version);
}

std::vector<XMPPBuddyData> XMPPManagerBuddy::buddyList() const {
    return buddyList_.get();
}

void XMPPManagerBuddy::appendToBuddyList(const std::vector<XMPPBuddyData>& buddies) {
    // Appends the records as given, without looking for a jid already present. A later
    // rosterDidPopulate replaces the whole mirror, seeded records included.
    buddyList_.with([&](auto& list) { list.insert(list.end(), buddies.begin(), buddies.end()); });
}

std::vector<XMPPBuddyGroupData> XMPPManagerBuddy::buddyGroupList() const {
    std::vector<XMPPBuddyGroupData> result;
    onQueue(xmpp_->queue(), [&] { result = groupList_; });
    return result;
}

void XMPPManagerBuddy::clear() {
    buddyList_.set({});
    blockedJIDs_.set(std::nullopt);
    onQueue(xmpp_->queue(), [&] { groupList_.clear(); });
}

// Yields nullopt for an unparsable jid as well as for "admin", so callers must handle a roster
// user without a mirror record. The jid is stored bare, because the listener methods look buddies
// up by it.
std::optional<XMPPBuddyData> XMPPManagerBuddy::createBuddyFromRosterUser(
    const XMPPRosterUser& user) {
    auto jid = XMPPJID::parse(user.jid);
    if (!jid || jid->user() == "admin") return std::nullopt;
    XMPPBuddyData buddy;
    buddy.nickname = user.nickname().value_or(std::string());
    buddy.jid = jid->bare();
    buddy.isOnline = user.isOnline();
    buddy.isPendingApproval = user.isPendingApproval();
    buddy.subscriptionState = user.subscriptionState();
    buddy.hasSubscription = user.hasSubscription();
    buddy.groups = user.groups;
    // The resource name and its last presence time come from the primary resource only, whose full
    // jid is also the key into the resources map. A user without one keeps the record's default
    // values for both.
    if (user.primaryResource) {
        if (auto full = XMPPJID::parse(*user.primaryResource)) buddy.resource = full->resource();
        auto it = user.resources.find(*user.primaryResource);
        if (it != user.resources.end()) buddy.lastResourceUpdateTime = it->second.presenceTime;
    }
    return buddy;
}

void XMPPManagerBuddy::rosterDidReceiveSubscriptionRequest(
    const std::string& fromJID, const std::optional<std::string>& message) {
    xmpp_->delegates().invoke(&XMPPDelegateBuddy::xmppDidReceiveBuddyRequest, xmpp_, fromJID,
                              message);
}

void XMPPManagerBuddy::rosterDidAcceptedByBuddy(const std::string& bareJID) {
    buddyList_.with([&](auto& list) {
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const auto& buddy) { return buddy.jid == bareJID; });
        // Only a mirrored buddy changes state, but the listeners hear of the acceptance either
        // way.
        if (it != list.end()) it->subscriptionState = 1;
    });
    xmpp_->delegates().invoke(&XMPPDelegateBuddy::xmppDidAcceptedByBuddy, xmpp_, bareJID);
}

void XMPPManagerBuddy::rosterDidRemovedByBuddy(const std::string& bareJID) {
    buddyList_.with([&](auto& list) {
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const auto& buddy) { return buddy.jid == bareJID; });
        if (it != list.end()) list.erase(it);
    });
    // The roster module drops its own copy as well, so that the user does not linger there after
    // leaving the mirror.
    if (roster_) roster_->removeUserForJID(bareJID);
    xmpp_->delegates().invoke(&XMPPDelegateBuddy::xmppDidRemovedByBuddy, xmpp_, bareJID);
}

void XMPPManagerBuddy::rosterIsUpToDate() {
    xmpp_->delegates().invoke(&XMPPDelegateBuddy::xmppBuddyListIsUpToData, xmpp_);
}

// Replaces the mirror as a whole instead of merging, so buddies that are absent from the server's
// roster disappear.
void XMPPManagerBuddy::rosterDidPopulate(const std::vector<XMPPRosterUser>& users) {
    std::vector<XMPPBuddyData> mirror;
    for (const auto& user : users) {
        if (auto buddy = createBuddyFromRosterUser(user)) mirror.push_back(std::move(*buddy));
    }
    buddyList_.set(mirror);
    // loadGroupList reads the mirror, so the new one must be stored first; in the other order the
    // groups would describe the previous roster.
    groupList_ = loadGroupList();
    xmpp_->delegates().invoke(&XMPPDelegateBuddy::xmppDidFetchedBuddyList, xmpp_, mirror);
}

void XMPPManagerBuddy::rosterDidAddUser(const XMPPRosterUser& user) {
    updateRosterVersion();
    auto buddy = createBuddyFromRosterUser(user);
    if (buddy) {
        bool rejected = false;
        bool known = false;
        // The stored record is compared before buddyListUpdated overwrites it, since only it still
        // knows that a request was pending. The result leaves in two flags, and listeners are
        // called after the guarded access has ended.
        buddyList_.with([&](const auto& list) {
            auto it = std::find(list.begin(), list.end(), *buddy);
            known = it != list.end();
            // A request counts as rejected when the stored record was pending and the roster item
            // now reports neither a pending request nor any subscription (state 0).
            // hasSubscription is required, because a bare presence would look the same.
            rejected = known && it->isPendingApproval && !buddy->isPendingApproval &&
                       buddy->subscriptionState == 0 && buddy->hasSubscription;
        });
        if (rejected) {
            xmpp_->delegates().invoke(&XMPPDelegateBuddy::xmppDidRejectedByBuddy, xmpp_,
                                      buddy->jid);
            return;
        }
        // A presence alone (no roster item) says nothing of the subscription: a known buddy keeps
        // its stored follow state.
        if (known && !buddy->hasSubscription) return;
    }
    // An empty buddy, such as "admin", still gets here: the mirror stays as it is, listeners
    // receive the list with no changed entries, and groupListUpdated returns at once.
    buddyListUpdated(buddy, true);
    groupListUpdated(buddy, true);
}

void XMPPManagerBuddy::rosterDidUpdateUser(const XMPPRosterUser& user) {
    updateRosterVersion();
    const auto jid = XMPPJID::parse(user.jid);
    std::optional<XMPPBuddyData> updated;
    bool rejected = false;
    bool accepted = false;
    // Old and new state must be compared before the fields are overwritten. With a stored pending
    // request, a new state 0 that is no longer pending is a rejection, state 3 an acceptance and
    // state 1 a plain update. A user missing from the mirror is ignored here.
    buddyList_.with([&](auto& list) {
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const auto& buddy) { return buddy.jid == user.jid; });
        if (it == list.end()) return;
        rejected =
            it->isPendingApproval && !user.isPendingApproval() && user.subscriptionState() == 0;
        accepted = !rejected && (user.subscriptionState() == 2 || user.subscriptionState() == 3);
        it->nickname = user.nickname().value_or(std::string());
        it->isPendingApproval = user.isPendingApproval();
        it->subscriptionState = user.subscriptionState();
        it->hasSubscription = user.hasSubscription();
        // The copy lets the event below carry the new record after the guarded access has ended.
        updated = *it;
    });
    if (!updated) return;
    if (rejected)
        xmpp_->delegates().invoke(&XMPPDelegateBuddy::xmppDidRejectedByBuddy, xmpp_, user.jid);
    else if (accepted)
        xmpp_->delegates().invoke(&XMPPDelegateBuddy::xmppDidAcceptBuddySucceed, xmpp_, user.jid);
    else
        xmpp_->delegates().invoke(&XMPPDelegateBuddy::xmppDidUpdateBuddy, xmpp_, *updated);
}

void XMPPManagerBuddy::rosterDidRemoveUser(const XMPPRosterUser& user) {
    updateRosterVersion();
    if (roster_) roster_->removeUserForJID(user.jid);
    auto buddy = createBuddyFromRosterUser(user);
    buddyListUpdated(buddy, false);
    groupListUpdated(buddy, false);
}

void XMPPManagerBuddy::rosterDidChangeResource(const XMPPRosterUser& user, bool added) {
    std::optional<XMPPBuddyData> record;
    buddyList_.with([&](auto& list) {
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const auto& buddy) { return buddy.jid == user.jid; });
        if (it == list.end()) return;
        it->isOnline = user.isOnline();
        record = *it;
    });
    // A resource appearing for someone outside the mirror is not reported. One going away is
    // reported even then, with an empty record, so listeners must handle nullopt.
    if (added && !record) return;
    xmpp_->delegates().invoke(&XMPPDelegateBuddy::xmppDidChangedOnlineStatus, xmpp_,
                              user.isOnline(), record);
}

// Applies one change to the mirror and reports the resulting list. An added buddy already present
// is replaced in place, so its position stays and no duplicate arises; removing an unknown buddy
// changes nothing, but the event is still sent.
void XMPPManagerBuddy::buddyListUpdated(const std::optional<XMPPBuddyData>& buddy, bool isAdded) {
    auto mirror = buddyList_.with([&](auto& list) {
        // Without a buddy the iterator is the end, which makes both branches below leave the list
        // alone.
        auto it = buddy ? std::find(list.begin(), list.end(), *buddy) : list.end();
        if (isAdded && buddy) {
            if (it == list.end())
                list.push_back(*buddy);
            else
                *it = *buddy;
        } else if (!isAdded && it != list.end()) {
            list.erase(it);
        }
        // Returns a copy taken in the same guarded access as the change, so the event shows
        // exactly this result even if another thread alters the mirror meanwhile.
        return list;
    });
    std::vector<XMPPBuddyData> changed;
    if (buddy) changed.push_back(*buddy);
    xmpp_->delegates().invoke(&XMPPDelegateBuddy::xmppDidUpdateBuddyList, xmpp_, mirror, changed,
                              isAdded);
}

// Must run on the queue, which owns groupList_. If a buddy is added with groups "a" and "b" and
// only "a" exists, the jid joins "a", "b" is created, and one event is sent after the loop.
// Changes in membership alone send no group event, and a group that loses its last member stays.
void XMPPManagerBuddy::groupListUpdated(const std::optional<XMPPBuddyData>& buddy, bool isAdded) {
    if (!buddy) return;
    bool created = false;
    for (const auto& name : buddy->groups) {
        auto group = std::find_if(groupList_.begin(), groupList_.end(),
                                  [&](const auto& entry) { return entry.groupName == name; });
        if (isAdded) {
            if (group == groupList_.end()) {
                groupList_.push_back({name, {}});
                // push_back may reallocate the vector and invalidate the iterator, so it is taken
                // again before members are added.
                group = std::prev(groupList_.end());
                created = true;
            }
            if (std::find(group->members.begin(), group->members.end(), buddy->jid) ==
                group->members.end()) {
                group->members.push_back(buddy->jid);
            }
        } else if (group != groupList_.end()) {
            std::erase(group->members, buddy->jid);
        }
    }
    if (created)
        xmpp_->delegates().invoke(&XMPPDelegateBuddy::xmppDidUpdateGroupList, xmpp_, groupList_);
}

// Builds the groups from the mirror alone. The map sorts them by name, and a buddy in several
// groups is listed in each. A buddy in "work" and one without groups give "default" with the
// second and "work" with the first.
std::vector<XMPPBuddyGroupData> XMPPManagerBuddy::loadGroupList() const {
    std::map<std::string, std::vector<std::string>> members;
    std::vector<std::string> ungrouped;
    buddyList_.with([&](const auto& list) {
        for (const auto& buddy : list) {
            if (buddy.groups.empty()) ungrouped.push_back(buddy.jid);
            for (const auto& name : buddy.groups) members[name].push_back(buddy.jid);
        }
    });
    // The default group is present even when every buddy has a group.
    members[kDefaultGroupName] = ungrouped;
    std::vector<XMPPBuddyGroupData> groups;
    for (auto& [name, jids] : members) groups.push_back({name, std::move(jids)});
    return groups;
}

// ---- Block list ----

XMPPElement::Ptr XMPPManagerBuddy::elementWithBlockItem(const XMPPElement& item) {
    auto type = item.attributeOr("type");
    if (type.empty() || (type == "jid" && item.attributeOr("value").empty())) return nullptr;
    auto element = XMPPElement::make("item", item.xmlns());
    for (const char* name : {"type", "value", "action", "order"}) {
        if (auto value = item.attribute(name)) element->setAttribute(name, *value);
    }
    // In a privacy list an item without any of these children applies to all stanzas, so a lost
    // child would widen the block.
    for (const char* kind : {"iq", "message", "presence-in", "presence-out"}) {
        if (item.child(kind)) element->addChild(kind);
    }
    return element;
}

// Returns a complete list, because setting a privacy list replaces the old one. Malformed items
// are dropped on the way, but an empty jid returns the input untouched.
std::vector<XMPPElement::Ptr> XMPPManagerBuddy::addBlockJid(
    const std::string& jid, const std::vector<XMPPElement::Ptr>& items,
    const std::string& relationship) {
    if (jid.empty()) return items;
    std::vector<XMPPElement::Ptr> result;
    bool found = false;
    for (const auto& item : items) {
        auto normalised = elementWithBlockItem(*item);
        if (!normalised) continue;
        if (!found && normalised->attributeOr("value") == jid) {
            // Only "from" restricts the block to messages; "to" blocks like "both".
            auto rebuilt = XMPPElement::make("item", normalised->xmlns());
            // The attributes are carried over, order included, so the item keeps its place in the
            // evaluation. An item with order 5 and a "message" child, blocked again as "to", stays
            // at 5 and loses that child.
            for (const auto& [name, value] : normalised->attributes())
                rebuilt->setAttribute(name, value);
            // Leaving out "message" here and adding it back only for "from" avoids a second such
            // child when the item already had one.
            for (const auto& child : normalised->children()) {
                if (child->name() != "message") rebuilt->addChild(child);
            }
            if (relationship == "from") rebuilt->addChild("message");
            normalised = rebuilt;
            found = true;
        }
        result.push_back(normalised);
    }
    if (found) return result;
    auto item = XMPPElement::make("item", "jabber:iq:privacy");
    item->setAttribute("type", "jid");
    item->setAttribute("value", jid);
    item->setAttribute("action", "deny");
    // appendOrder may renumber the items in result, so it runs before the new item joins them.
    item->setAttribute("order", std::to_string(appendOrder(result)));
    if (relationship == "from") item->addChild("message");
    result.push_back(item);
    return result;
}

std::vector<XMPPElement::Ptr> XMPPManagerBuddy::removeBlockJid(
    const std::string& jid, const std::vector<XMPPElement::Ptr>& items) {
    if (jid.empty()) return items;
    std::vector<XMPPElement::Ptr> result;
    for (const auto& item : items) {
        auto normalised = elementWithBlockItem(*item);
        // Remaining items keep their orders: 2, 3 and 4 without the middle one leave 2 and 4,
        // which is still ascending, and a later block gets 5.
        if (normalised && normalised->attributeOr("value") != jid) result.push_back(normalised);
    }
    return result;
}

std::vector<std::string> XMPPManagerBuddy::specialBuddiesUsernameWithElementItems(
    const std::vector<XMPPElement::Ptr>& items) {
    std::vector<std::string> jids;
    for (const auto& item : items) {
        // Privacy items can also match groups or subscription states; their values are not
        // addresses and are left out.
        if (item->attributeOr("type") == "jid") jids.push_back(item->attributeOr("value"));
    }
    return jids;
}

std::optional<std::vector<std::string>> XMPPManagerBuddy::blockedBuddyJIDs() const {
    return blockedJIDs_.get();
}

// Null means only that the retrieval was started. The list or its failure arrives through
// privacyDidReceiveList or privacyDidNotReceiveList.
QKErrorPtr XMPPManagerBuddy::fetchBlockedJids() {
    QKErrorPtr error;
    onQueue(xmpp_->queue(), [&] {
        if (!privacy_)
            error = QKError::errorWithCode(QKErrorNotLogin);
        else
            privacy_->retrieveListWithName(kBlockListName);
    });
    return error;
}

// The error returned covers only what is known at once, a missing connection or module; later
// failures reach the delegates. The edit runs on the queue, either here or when the awaited list
// arrives.
QKErrorPtr XMPPManagerBuddy::editBlockList(const std::string& jid, bool isBlock, BlockEdit edit) {
    if (!xmpp_->isConnected()) return QKError::errorWithCode(QKErrorServerNotReachable);
    QKErrorPtr error;
    onQueue(xmpp_->queue(), [&] {
        if (!privacy_) {
            error = QKError::errorWithCode(QKErrorServerNotReachable);
            return;
        }
        PendingEdit pending{jid, isBlock, std::move(edit)};
        if (auto items = privacy_->listWithName(kBlockListName)) {
            // The edit is recorded before it runs, so that a refusal reported to
            // privacyDidNotSetList finds the address and direction it belongs to.
            lastEdit_ = pending;
            pending.edit(*items);
        } else {
            // Without the server's list an edit would replace it with one built from nothing.
            waitingForList_ = std::move(pending);
            privacy_->retrieveListWithName(kBlockListName);
        }
    });
    return error;
}

QKErrorPtr XMPPManagerBuddy::blockBuddy(const std::string& jid, const std::string& relationship) {
    if (jid.empty()) return QKError::errorWithCode(QKErrorInvalidUsernameNULL);
    // The edit captures a plain this because it is kept in this object's own members; a shared_ptr
    // there would keep the object alive through itself.
    return editBlockList(
        jid, true, [this, jid, relationship](const std::vector<XMPPElement::Ptr>& items) {
            privacy_->setListWithName(kBlockListName, addBlockJid(jid, items, relationship));
        });
}

QKErrorPtr XMPPManagerBuddy::unblockBuddy(const std::string& jid) {
    return editBlockList(jid, false, [this, jid](const std::vector<XMPPElement::Ptr>& items) {
        auto remaining = removeBlockJid(jid, items);
        // The count comes from the addresses last reported: with one blocked address the list is
        // first switched off, with two it stays in force and is only replaced.
        if (blockedJIDs_.get().value_or(std::vector<std::string>{}).size() < 2) {
            // The last block goes: the list stops being active and default before it is removed
            // (a server refuses to remove a list that is still active).
            privacy_->setActiveListName(std::nullopt);
            privacy_->setDefaultListName(std::nullopt);
        }
        privacy_->setListWithName(kBlockListName, remaining);
    });
}

// A received list first serves a waiting edit. Otherwise it is reported, directly if it is already
// the default, or after the server has answered the request to make it so.
void XMPPManagerBuddy::privacyDidReceiveList(const std::string& name,
                                             const std::vector<XMPPElement::Ptr>& items) {
    if (name != kBlockListName) return;
    if (waitingForList_) {
        auto pending = std::move(*waitingForList_);
        // The slot is emptied before the edit runs, so a list received later is treated as a
        // result and not as input for the same edit. No fetch is reported here, as this list is
        // about to be replaced.
        waitingForList_.reset();
        lastEdit_ = pending;
        pending.edit(items);
        return;
    }
    auto jids = specialBuddiesUsernameWithElementItems(items);
    if (!privacy_ || privacy_->defaultListName() == std::optional<std::string>(kBlockListName)) {
        listHolds(jids, true);
        return;
    }
    // The list blocks nobody until the server made it the default and the active one: the
    // list is reported once both switches are answered, so a caller's block holds when it ends.
    auto pending = std::make_shared<std::pair<int, bool>>(2, true);
    std::weak_ptr<XMPPManagerBuddy> weak = weak_from_this();
    auto answered = [weak, pending, jids](bool applied) {
        pending->second = pending->second && applied;
        if (--pending->first > 0) return;
        if (auto self = weak.lock()) self->listHolds(jids, pending->second);
    };
    privacy_->setDefaultListName(std::string(kBlockListName), answered);
    privacy_->setActiveListName(std::string(kBlockListName), answered);
}

void XMPPManagerBuddy::listHolds(const std::vector<std::string>& jids, bool switched) {
    // The addresses are stored even when the switch was refused, because the server does hold this
    // list.
    blockedJIDs_.set(jids);
    if (!switched && lastEdit_) {
        // The edit's list is stored but not in force: the edit did not happen as asked.
        lastEditFailed();
        return;
    }
    xmpp_->delegates().invoke(&XMPPDelegateBuddy::xmppDidFetchBlockedListSucceed, xmpp_, jids);
}

// Precondition: lastEdit_ holds a value, which both callers check. It is moved out and cleared
// before the event, so one edit is reported as failed once, and a new edit started by a listener
// is not wiped afterwards.
void XMPPManagerBuddy::lastEditFailed() {
    auto edit = std::move(*lastEdit_);
    lastEdit_.reset();
    auto event = edit.isBlock ? &XMPPDelegateBuddy::xmppDidBlockBuddyFailure
                              : &XMPPDelegateBuddy::xmppDidUnblockBuddyFailure;
    xmpp_->delegates().invoke(event, xmpp_, edit.jid);
}

void XMPPManagerBuddy::privacyDidNotReceiveList(const std::string& name,
                                                const XMPPPrivacyFailure& failure) {
    if (name != kBlockListName) return;
    // Other failures while an edit waits drop that edit and reach the listeners as a failed fetch
    // with this code, 0 when the cause has no code of its own.
    const int code = errorCodeOf(failure);
    if (waitingForList_) {
        auto pending = std::move(*waitingForList_);
        waitingForList_.reset();
        if (code == QKErrorNotFound) {  // no list yet: the edit starts from an empty one
            lastEdit_ = pending;
            pending.edit({});
            return;
        }
    }
    // Only a confirmed missing list clears the known addresses; after a timeout or disconnection
    // the last known ones remain.
    if (code == QKErrorNotFound) blockedJIDs_.set(std::nullopt);
    xmpp_->delegates().invoke(&XMPPDelegateBuddy::xmppDidFetchBlockedListFailure, xmpp_, code);
}

void XMPPManagerBuddy::privacyDidNotSetList(const std::string& name, const XMPPPrivacyFailure&) {
    // A refusal without a recorded edit has no address to report and is ignored.
    if (name != kBlockListName || !lastEdit_) return;
    lastEditFailed();
}
