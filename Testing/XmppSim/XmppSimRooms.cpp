/*
 * Simulates a multi-user chat service with groups and chatrooms. The store holds each room's
 * settings and affiliations behind a lock and hands out copies, while the service keeps its own
 * list of the sessions now inside each room. A stanza that handles accepts goes to handle, which
 * picks the directory, presence, IQ or message path by room id and stanza name. Replies and
 * notices leave through the host, either to one session by full JID or to a whole account. Group
 * messages first pass through the receipts object, which acknowledges them and sets the server id
 * that all copies share.
 */
#include "Testing/XmppSim/XmppSimRooms.h"

#include <algorithm>

#include "Testing/XmppSim/XmppSimErrors.h"
#include "Testing/XmppSim/XmppSimReceipts.h"
#include "Utility/IMCommon/XMPPManager/XMPPJID.h"
#include "Utility/IMCommon/XMPPManager/XMPPMUCNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"

namespace {

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Keeps the order of first insertion and ignores a name already there, so an account is listed
// once and, in handleMessage, gets one copy of a message.
void addUnique(std::vector<std::string>& list, const std::string& name) {
    if (!contains(list, name)) list.push_back(name);
}

XMPPElement::Ptr stanza(const char* name, const std::string& from, const std::string& to) {
    auto element = XMPPElement::make(name, xmppns::kClient);
    element->setAttribute("from", from);
    element->setAttribute("to", to);
    return element;
}

// Swaps the request's addresses, so the request must already carry the sender's full JID in from.
// That is why the callers pass a clone with from filled in.
XMPPElement::Ptr result(const XMPPElement& request) {
    auto answer = stanza("iq", request.attributeOr("to"), request.attributeOr("from"));
    answer->setAttribute("type", "result");
    answer->setAttribute("id", request.attributeOr("id"));
    return answer;
}

void addField(XMPPElement& form, const std::string& var, const std::string& value) {
    auto field = form.addChild("field", xmppns::kDataForm);
    field->setAttribute("var", var);
    field->addChild("value", xmppns::kDataForm)->setText(value);
}

// Matches the way handleIQ reads a submitted form, where "1" is true and any other value false.
std::string flag(bool value) { return value ? "1" : "0"; }

}  // namespace

// Owner, members and admins count. Outcasts do not, so a banned user counts as a stranger here.
bool XmppSimRoom::isAffiliated(const std::string& user) const {
    auto in = [&](const std::vector<std::string>& list) { return std::find(list.begin(), list.end(), user) != list.end(); };
    return owner == user || in(members) || in(admins);
}

// Refuses an empty id, which would be indistinguishable from the service's own address, and an id
// already taken, in which case the existing room stays as it is.
bool XmppSimRoomStore::addRoom(XmppSimRoom room) {
    if (room.id.empty()) return false;
    std::lock_guard lock(mutex_);
    return rooms_.emplace(room.id, std::move(room)).second;
}

// Returns a copy, so a caller sees the room as it was at this moment and has to ask again after a
// change.
std::optional<XmppSimRoom> XmppSimRoomStore::room(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = rooms_.find(id);
    if (it == rooms_.end()) return std::nullopt;
    return it->second;
}

// The callback works on the stored room itself while the lock is held, so other users of the store
// see either none or all of its changes. It is not called when the id is unknown, and the result
// is then false.
bool XmppSimRoomStore::updateRoom(const std::string& id, const std::function<void(XmppSimRoom&)>& change) {
    std::lock_guard lock(mutex_);
    auto it = rooms_.find(id);
    if (it == rooms_.end()) return false;
    change(it->second);
    return true;
}

// Removes only settings and affiliations. The sessions inside are kept by the service, which has
// to clear them itself, as the destroy branch of handleIQ does.
bool XmppSimRoomStore::removeRoom(const std::string& id) {
    std::lock_guard lock(mutex_);
    return rooms_.erase(id) > 0;
}

// Chatrooms are left out even for their owner, and a group that banned the user does not appear,
// because isAffiliated ignores outcasts.
std::vector<XmppSimRoom> XmppSimRoomStore::joinedGroups(const std::string& user) const {
    std::lock_guard lock(mutex_);
    std::vector<XmppSimRoom> result;
    for (const auto& [id, room] : rooms_) {
        if (!room.chatroom && room.isAffiliated(user)) result.push_back(room);
    }
    return result;
}

std::vector<XmppSimRoom> XmppSimRoomStore::publicGroups() const {
    std::lock_guard lock(mutex_);
    std::vector<XmppSimRoom> result;
    for (const auto& [id, room] : rooms_) {
        if (!room.chatroom && room.isPublic) result.push_back(room);
    }
    return result;
}

std::vector<XmppSimRoom> XmppSimRoomStore::chatrooms() const {
    std::lock_guard lock(mutex_);
    std::vector<XmppSimRoom> result;
    for (const auto& [id, room] : rooms_) {
        if (room.chatroom) result.push_back(room);
    }
    return result;
}

// Only keeps the value; nullopt clears it. handleDirectory returns its lists whole and does not
// consult it.
void XmppSimRoomStore::setStuckPublicCursor(std::optional<std::string> cursor) {
    std::lock_guard lock(mutex_);
    stuckPublicCursor_ = std::move(cursor);
}

std::optional<std::string> XmppSimRoomStore::stuckPublicCursor() const {
    std::lock_guard lock(mutex_);
    return stuckPublicCursor_;
}

// The sink has a lock apart from the one for rooms, so a push in progress does not hold up room
// lookups.
void XmppSimRoomStore::setPushSink(PushSink sink) {
    std::lock_guard lock(pushMutex_);
    pushSink_ = std::move(sink);
}

// The sink runs with its lock held. A call to setPushSink from another thread therefore waits for
// a running push, and once it returns the old sink is no longer in use. Without a sink the offer
// is dropped.
void XmppSimRoomStore::offerPush(const std::string& member, const std::string& groupId, const std::string& sender) const {
    std::lock_guard lock(pushMutex_);
    if (pushSink_) pushSink_(member, groupId, sender);
}

XmppSimRoomService::XmppSimRoomService(std::shared_ptr<XmppSimRoomStore> store, std::string roomDomain,
                                       std::string appKeyPrefix)
    : store_(std::move(store)), roomDomain_(std::move(roomDomain)), prefix_(std::move(appKeyPrefix)) {}

// A room address accepts any stanza, but the bare domain accepts only an iq, which becomes a
// directory query. An address that cannot be parsed or has another domain belongs to someone else.
bool XmppSimRoomService::handles(const XMPPElement& element) const {
    auto to = XMPPJID::parse(element.attributeOr("to"));
    if (!to || to->domain() != roomDomain_) return false;
    return !to->user().empty() || element.name() == "iq";
}

std::string XmppSimRoomService::roomJidOf(const std::string& id) const { return prefix_ + id + "@" + roomDomain_; }

// Undoes roomJidOf but does not insist on the prefix: org#app_g1 and g1 both give g1. The bare
// domain and an address that cannot be parsed give an empty id, which handle reads as the
// directory.
std::string XmppSimRoomService::groupIdOf(const XMPPElement& element) const {
    auto to = XMPPJID::parse(element.attributeOr("to"));
    std::string node = to ? to->user() : std::string();
    if (!prefix_.empty() && node.compare(0, prefix_.size(), prefix_) == 0) node = node.substr(prefix_.size());
    return node;
}

// The first match wins, so an account listed twice has the higher standing. Changes made through
// handleIQ clear the three lists before adding, which keeps an account in one of them at most.
std::string XmppSimRoomService::affiliationOf(const XmppSimRoom& room, const std::string& account) const {
    if (room.owner == account) return "owner";
    if (contains(room.admins, account)) return "admin";
    if (contains(room.members, account)) return "member";
    if (contains(room.outcasts, account)) return "outcast";
    return "none";
}

// Builds the presence of one occupant as seen by one recipient. It describes someone inside;
// callers that announce a departure add the type unavailable, and those telling the occupant
// itself also set the role to none.
XMPPElement::Ptr XmppSimRoomService::occupantPresence(const std::string& id, const Occupant& occupant,
                                                      const std::string& to, const std::string& affiliation,
                                                      bool own) const {
    auto presence = stanza("presence", roomJidOf(id) + "/" + occupant.nick, to);
    auto x = presence->addChild("x", xmppns::kMUCUser);
    auto item = x->addChild("item");
    item->setAttribute("affiliation", affiliation);
    item->setAttribute("role", affiliation == "owner" ? "moderator" : "participant");
    // Status 110 tells the recipient that this presence is about itself.
    if (own) x->addChild("status")->setAttribute("code", "110");
    return presence;
}

// Expects a stanza that handles has accepted and does not check the domain again. The empty id has
// to be tested first, or a directory query would reach handleIQ and be refused as an unknown room.
// Stanzas of other kinds are dropped without an answer.
void XmppSimRoomService::handle(const std::string& senderFull, const std::string& account,
                                const XMPPElement::Ptr& element, XmppSimReceipts& receipts, XmppSimRoomHost& host) {
    const auto id = groupIdOf(*element);
    if (id.empty() && element->name() == "iq") handleDirectory(senderFull, account, element, host);
    else if (element->name() == "presence") handlePresence(id, senderFull, account, element, host);
    else if (element->name() == "iq") handleIQ(id, senderFull, account, element, host);
    else if (element->name() == "message") handleMessage(id, senderFull, account, element, receipts, host);
}

// Serves leaving, creating and joining. A leave is finished first and needs no existing room; the
// other two look up or add the room, check the ban and membership rules, then announce the
// newcomer and confirm with its own presence.
void XmppSimRoomService::handlePresence(const std::string& id, const std::string& senderFull, const std::string& account,
                                        const XMPPElement::Ptr& presence, XmppSimRoomHost& host) {
    auto& present = occupants_[id];
    // Occupants are told apart by full JID, so two devices of one account are two occupants.
    auto self = std::find_if(present.begin(), present.end(), [&](const Occupant& o) { return o.full == senderFull; });
    if (presence->attributeOr("type") == "unavailable") {
        // Confirmed also for one no longer inside (a leave sent again after a reconnect).
        auto room = store_->room(id);
        auto to = XMPPJID::parse(presence->attributeOr("to"));
        // For a session no longer inside, an occupant is made up from the nickname in the address
        // so that the confirmation has the usual form. A real occupant is copied because the
        // removal below erases the original.
        const Occupant leaving = self != present.end() ? *self : Occupant{to ? to->resource() : account, senderFull, account};
        auto left = occupantPresence(id, leaving, senderFull, room ? affiliationOf(*room, account) : "none", true);
        left->setAttribute("type", "unavailable");
        left->child("x", xmppns::kMUCUser)->child("item")->setAttribute("role", "none");
        host.sendToSession(senderFull, left);
        // Status 0 means the occupant left by itself: it has just had its confirmation, so only
        // the others are told.
        if (self != present.end()) removeOccupant(id, account, 0, host);
        return;
    }
    auto to = XMPPJID::parse(presence->attributeOr("to"));
    // Without a resource in the address the account name serves as nickname, as it does for
    // members who write from outside.
    const std::string nick = to && !to->resource().empty() ? to->resource() : account;
    const bool create = presence->child("create", xmppns::kMUC) != nullptr;
    // The error comes from the address the client wrote to and names the attempted action, create
    // or join, so the client can match it to its request.
    auto refuse = [&](int code) {
        auto error = stanza("presence", presence->attributeOr("to"), senderFull);
        error->setAttribute("type", "error");
        error->addChild(create ? "create" : "join", xmppns::kMUC);
        addXmppSimError(*error, code);
        host.sendToSession(senderFull, error);
    };
    auto room = store_->room(id);
    bool created = false;
    if (create) {
        if (room) return refuse(409);
        XmppSimRoom fresh;
        fresh.id = id;
        fresh.owner = account;
        // The lookup above and this insertion take the lock separately. If another caller adds the
        // same id in between, addRoom returns false and the creator gets the same 409.
        if (!store_->addRoom(fresh)) return refuse(409);
        room = fresh;
        created = true;
    } else if (!room) {
        return refuse(404);
    }
    // For a room just created this is owner, so the checks below cannot turn its creator away.
    const auto affiliation = affiliationOf(*room, account);
    // Banned users stay out of every room, members-only or not.
    if (affiliation == "outcast") return refuse(403);
    // Applies to groups only; a chatroom flagged as members-only still lets strangers in. Someone
    // invited has to be added as a member before this lets them pass.
    if (!room->chatroom && room->membersOnly && affiliation == "none") return refuse(407);
    // A join repeated by a session already inside is not announced again. It gets only its own
    // presence, under the nickname it first entered with.
    if (self == present.end()) {
        Occupant occupant{nick, senderFull, account};
        // The newcomer is added after this loop, so it is not introduced to itself. Each pass
        // tells the newcomer about one occupant and that occupant about the newcomer.
        for (const auto& other : present) {
            auto otherRoom = store_->room(id);
            host.sendToSession(senderFull, occupantPresence(id, other, senderFull, affiliationOf(*room, other.account), false));
            host.sendToSession(other.full, occupantPresence(id, occupant, other.full, affiliation, false));
        }
        present.push_back(occupant);
        // push_back may move the whole list and invalidate iterators, so self is taken afresh from
        // the end.
        self = std::prev(present.end());
    }
    // Sent after the presences of the others, so a client that sees status 110 knows it has the
    // full list of occupants.
    auto own = occupantPresence(id, *self, senderFull, affiliation, true);
    // Status 201 marks the room as newly created and appears only in the creator's own presence.
    if (created) own->child("x", xmppns::kMUCUser)->addChild("status")->setAttribute("code", "201");
    host.sendToSession(senderFull, own);
}

// Takes out every session of the account. A status of 0 means it left by itself and is not told;
// handleIQ passes 301 for a ban, 307 for a kick and 321 for a lost affiliation, and the code is
// sent on to each removed session.
void XmppSimRoomService::removeOccupant(const std::string& id, const std::string& account, int status,
                                        XmppSimRoomHost& host) {
    auto& present = occupants_[id];
    // Removing comes before notifying, so the second loop reaches only those still inside and two
    // sessions removed together are not told about each other.
    std::vector<Occupant> gone;
    for (auto it = present.begin(); it != present.end();) {
        if (it->account == account) {
            gone.push_back(*it);
            it = present.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& occupant : gone) {
        if (status != 0) {
            // Removed by someone else: the occupant is told why.
            auto removed = occupantPresence(id, occupant, occupant.full, status == 301 ? "outcast" : "none", true);
            removed->setAttribute("type", "unavailable");
            auto x = removed->child("x", xmppns::kMUCUser);
            x->child("item")->setAttribute("role", "none");
            x->addChild("status")->setAttribute("code", std::to_string(status));
            host.sendToSession(occupant.full, removed);
        }
        // Those who stay learn only that the occupant is gone; the status code goes to the removed
        // session alone.
        for (const auto& other : present) {
            auto away = occupantPresence(id, occupant, other.full, "none", false);
            away->setAttribute("type", "unavailable");
            host.sendToSession(other.full, away);
        }
    }
}

// Takes the ended session out of every room but leaves other devices of the account inside.
// Nothing is sent to the session itself, and the affiliation in the store stays, so a member still
// gets group messages by account.
void XmppSimRoomService::sessionEnded(const std::string& senderFull, XmppSimRoomHost& host) {
    for (auto& [id, present] : occupants_) {
        auto it = std::find_if(present.begin(), present.end(), [&](const Occupant& o) { return o.full == senderFull; });
        if (it == present.end()) continue;
        // Copied before the erase, which would leave the iterator pointing at nothing valid while
        // the notices are built.
        auto occupant = *it;
        present.erase(it);
        for (const auto& other : present) {
            auto away = occupantPresence(id, occupant, other.full, "none", false);
            away->setAttribute("type", "unavailable");
            host.sendToSession(other.full, away);
        }
    }
}

// Answers owner queries, admin queries and requests for room information, in that order; any other
// payload gets 503. The room is read once at the start, so the permission checks use its state
// from before any change made here.
void XmppSimRoomService::handleIQ(const std::string& id, const std::string& senderFull, const std::string& account,
                                  const XMPPElement::Ptr& iq, XmppSimRoomHost& host) {
    const auto type = iq->attributeOr("type");
    // Results and errors are not answered, since a reply to a reply could go back and forth.
    if (type != "get" && type != "set") return;
    // The replies take their receiver from the from attribute, so the sender's full JID is set on
    // a copy and the caller's stanza stays untouched.
    auto withSender = iq->clone();
    withSender->setAttribute("from", senderFull);
    auto refuse = [&](int code) { host.sendToSession(senderFull, xmppSimErrorReply(*withSender, code)); };
    auto room = store_->room(id);
    if (!room) return refuse(404);
    const bool owner = room->owner == account;
    auto answer = result(*withSender);

    if (auto query = iq->child("query", xmppns::kMUCOwner)) {
        if (!owner) return refuse(403);
        if (type == "get") {
            auto form = answer->addChild("query", xmppns::kMUCOwner)->addChild("x", xmppns::kDataForm);
            form->setAttribute("type", "form");
            addField(*form, "muc#roomconfig_roomname", room->name);
            addField(*form, "muc#roomconfig_roomdesc", room->description);
            // This field and the last two are constants. The room has no setting behind them, and
            // a submitted form that contains them changes nothing.
            addField(*form, "muc#roomconfig_persistentroom", "1");
            addField(*form, "muc#roomconfig_publicroom", flag(room->isPublic));
            addField(*form, "muc#roomconfig_maxusers", std::to_string(room->maxUsers));
            addField(*form, "muc#roomconfig_membersonly", flag(room->membersOnly));
            addField(*form, "muc#roomconfig_allowinvites", flag(room->allowInvites));
            addField(*form, "members_by_default", "1");
            addField(*form, "allow_private_messages", "0");
            host.sendToSession(senderFull, answer);
            return;
        }
        if (query->child("destroy")) {
            // The occupants are told while the list still exists; it is erased next, then the room
            // itself. The owner's answer comes last, when the room is already gone.
            for (const auto& occupant : occupants_[id]) {
                auto gone = occupantPresence(id, occupant, occupant.full, "none", true);
                gone->setAttribute("type", "unavailable");
                auto x = gone->child("x", xmppns::kMUCUser);
                x->child("item")->setAttribute("role", "none");
                x->addChild("destroy");
                host.sendToSession(occupant.full, gone);
            }
            occupants_.erase(id);
            store_->removeRoom(id);
            host.sendToSession(senderFull, answer);
            return;
        }
        auto form = query->child("x", xmppns::kDataForm);
        if (!form) return refuse(400);
        // Compared further down with a fresh read of the room, because the copy in room does not
        // follow the update.
        const std::string nameBefore = room->name;
        store_->updateRoom(id, [&](XmppSimRoom& changed) {
            // Fields absent from the form keep their value and unknown ones are ignored. A flag is
            // true only for "1", and an empty maxusers leaves the limit as it was.
            for (const auto& field : form->childrenNamed("field")) {
                const auto var = field->attributeOr("var");
                const auto value = field->childText("value");
                if (var == "muc#roomconfig_roomname") changed.name = value;
                else if (var == "muc#roomconfig_roomdesc") changed.description = value;
                else if (var == "muc#roomconfig_publicroom") changed.isPublic = value == "1";
                else if (var == "muc#roomconfig_membersonly") changed.membersOnly = value == "1";
                else if (var == "muc#roomconfig_allowinvites") changed.allowInvites = value == "1";
                else if (var == "muc#roomconfig_maxusers" && !value.empty()) changed.maxUsers = std::stoll(value);
            }
        });
        host.sendToSession(senderFull, answer);
        // A changed name is announced to those inside with status 104 (configuration changed).
        if (auto after = store_->room(id); after && after->name != nameBefore) {
            // Goes to the sessions inside only. Members elsewhere get no notice and see the new
            // name when they next ask for it.
            for (const auto& occupant : occupants_[id]) {
                auto notice = stanza("message", roomJidOf(id), occupant.full);
                notice->setAttribute("type", "groupchat");
                notice->addChild("x", xmppns::kMUCUser)->addChild("status")->setAttribute("code", "104");
                host.sendToSession(occupant.full, notice);
            }
        }
        return;
    }

    if (auto query = iq->child("query", xmppns::kMUCAdmin)) {
        const auto items = query->childrenNamed("item");
        if (type == "get") {
            // A public group's lists are anybody's to read, as its member list over REST is: one
            // who applies to join is told first whether the group bans them.
            if (!room->isAffiliated(account) && !room->isPublic) return refuse(403);
            auto list = answer->addChild("query", xmppns::kMUCAdmin);
            // One request may ask for several affiliations. The entries go into a single list,
            // each marked with its own, and an unknown affiliation simply adds none.
            for (const auto& item : items) {
                const auto wanted = item->attributeOr("affiliation");
                std::vector<std::string> names;
                if (wanted == "owner") names = {room->owner};
                else if (wanted == "admin") names = room->admins;
                else if (wanted == "member") names = room->members;
                else if (wanted == "outcast") names = room->outcasts;
                for (const auto& name : names) {
                    auto entry = list->addChild("item");
                    entry->setAttribute("affiliation", wanted);
                    entry->setAttribute("jid", host.bareJidOf(name));
                }
            }
            host.sendToSession(senderFull, answer);
            return;
        }
        // Only the owner changes others; a member changes only itself, and only between member,
        // admin (the group blocked) and none (gone).
        for (const auto& item : items) {
            auto jid = XMPPJID::parse(item->attributeOr("jid"));
            // An item without a usable JID, such as a kick by nickname, yields an empty target.
            // That does not match the sender's account, so it is left to the owner. All items pass
            // this check before the first change, so a refused request alters nothing.
            const auto target = jid ? host.accountOf(jid->user()) : std::string();
            const auto affiliation = item->attributeOr("affiliation");
            const bool self = target == account && !affiliation.empty() &&
                              (affiliation == "member" || affiliation == "admin" || affiliation == "none");
            if (!owner && !self) return refuse(403);
        }
        // Remembered instead of refused at once, so the remaining items are still carried out
        // before the 406 goes out.
        bool absent = false;
        for (const auto& item : items) {
            auto jid = XMPPJID::parse(item->attributeOr("jid"));
            std::string target = jid ? host.accountOf(jid->user()) : std::string();
            const auto affiliation = item->attributeOr("affiliation");
            if (!affiliation.empty() && !target.empty()) {
                // The target is cleared from all three lists before it is added to one. A member
                // who blocks the group thus moves from members to admins and is not counted twice;
                // none leaves it in no list.
                store_->updateRoom(id, [&](XmppSimRoom& changed) {
                    std::erase(changed.members, target);
                    std::erase(changed.admins, target);
                    std::erase(changed.outcasts, target);
                    if (affiliation == "member") addUnique(changed.members, target);
                    else if (affiliation == "admin") addUnique(changed.admins, target);
                    else if (affiliation == "outcast") addUnique(changed.outcasts, target);
                });
                // A ban or a lost affiliation also takes the target out of the room. Someone who
                // gives up its own affiliation is not removed here, since its client leaves with
                // its own presence.
                if (affiliation == "outcast") removeOccupant(id, target, 301, host);
                else if (affiliation == "none" && target != account) removeOccupant(id, target, 321, host);
            }
            if (item->attributeOr("role") == "none") {
                auto& present = occupants_[id];
                // A kick may name only the nickname, which is looked up among those inside. An
                // unknown nickname leaves the target empty, no occupant matches, and the item
                // counts as absent.
                if (target.empty()) {
                    const auto nick = item->attributeOr("nick");
                    auto it = std::find_if(present.begin(), present.end(), [&](const Occupant& o) { return o.nick == nick; });
                    if (it != present.end()) target = it->account;
                }
                const bool here = std::any_of(present.begin(), present.end(), [&](const Occupant& o) { return o.account == target; });
                if (here) removeOccupant(id, target, 307, host);
                else absent = true;
            }
        }
        // The service's answer for a kick of someone not in the room (whose affiliation went).
        if (absent) return refuse(406);
        host.sendToSession(senderFull, answer);
        return;
    }

    // Needs no affiliation: any account that knows the address may read the room's settings,
    // unlike the lists above.
    if (iq->child("query", xmppns::kDiscoInfo)) {
        auto query = answer->addChild("query", xmppns::kDiscoInfo);
        auto identity = query->addChild("identity");
        identity->setAttribute("category", "conference");
        identity->setAttribute("name", room->name);
        if (room->isPublic) query->addChild("feature")->setAttribute("var", "muc_public");
        if (room->membersOnly) query->addChild("feature")->setAttribute("var", "muc_membersonly");
        else query->addChild("feature")->setAttribute("var", "muc_open");
        if (room->allowInvites) query->addChild("feature")->setAttribute("var", "muc_allowinvites");
        auto form = query->addChild("x", xmppns::kDataForm);
        form->setAttribute("type", "result");
        addField(*form, "muc#roominfo_description", room->description);
        addField(*form, "muc#roominfo_maxusers", std::to_string(room->maxUsers));
        // The 1 stands for the owner, who is kept outside the lists. A group owned by alice with
        // the member bob gives 1 + 1 + 0 = 2; banned users are not counted.
        addField(*form, "muc#roominfo_affiliations", std::to_string(1 + room->members.size() + room->admins.size()));
        // Counts sessions, not accounts, so a user inside with two devices adds two.
        addField(*form, "muc#roominfo_occupants", std::to_string(occupants_[id].size()));
        addField(*form, "muc#roominfo_owner", room->owner);
        host.sendToSession(senderFull, answer);
        return;
    }
    refuse(503);
}

// Lists rooms according to the query's node: none for the sender's own groups, the app key for
// public groups, and the app key followed by :chatroom for chatrooms. Another node gets 404 and a
// request that is no listing 503.
void XmppSimRoomService::handleDirectory(const std::string& senderFull, const std::string& account,
                                         const XMPPElement::Ptr& iq, XmppSimRoomHost& host) {
    const auto type = iq->attributeOr("type");
    if (type != "get" && type != "set") return;
    auto withSender = iq->clone();
    withSender->setAttribute("from", senderFull);
    auto query = iq->child("query", xmppns::kDiscoItems);
    if (type != "get" || !query) return host.sendToSession(senderFull, xmppSimErrorReply(*withSender, 503));
    const auto node = query->attribute("node");
    // Drops the separator at the end of the prefix, so org#app_ gives org#app, and chatrooms are
    // asked for with org#app:chatroom. The prefix must therefore end in exactly one separator
    // character.
    const auto appKey = prefix_.empty() ? std::string() : prefix_.substr(0, prefix_.size() - 1);
    std::vector<XmppSimRoom> rooms;
    if (!node) rooms = store_->joinedGroups(account);
    else if (*node == appKey) rooms = store_->publicGroups();
    else if (*node == appKey + ":chatroom") rooms = store_->chatrooms();
    else return host.sendToSession(senderFull, xmppSimErrorReply(*withSender, 404));
    auto answer = result(*withSender);
    auto items = answer->addChild("query", xmppns::kDiscoItems);
    // The node is repeated only if the request had one, so the client can tell the answers to its
    // different listings apart.
    if (node) items->setAttribute("node", *node);
    for (const auto& room : rooms) {
        auto item = items->addChild("item");
        item->setAttribute("jid", roomJidOf(room.id));
        item->setAttribute("name", room.name);
    }
    host.sendToSession(senderFull, answer);
}

// Sorts a message to a room into receipt answers, invitations and declines, and chat messages.
// Only the last kind goes through the receipts object and is spread to the room; whatever fits
// none of them is dropped silently.
void XmppSimRoomService::handleMessage(const std::string& id, const std::string& senderFull, const std::string& account,
                                       const XMPPElement::Ptr& message, XmppSimReceipts& receipts,
                                       XmppSimRoomHost& host) {
    // A member's delivery-receipt answer to the sending occupant: the server took it as the
    // member's confirmation, and it goes no further (nor bounces, even from a room now gone).
    if (XmppSimReceipts::isReceiptAnswer(*message)) return;
    auto room = store_->room(id);
    auto withSender = message->clone();
    withSender->setAttribute("from", senderFull);
    if (!room) {
        // An error sent to an unknown room is swallowed, because answering errors with errors
        // could loop.
        if (message->attributeOr("type") != "error") host.sendToSession(senderFull, xmppSimErrorReply(*withSender, 404));
        return;
    }
    const auto roomJid = roomJidOf(id);
    // Only chatrooms are marked; a client takes a message without the element as coming from a
    // group.
    auto roomType = [&](XMPPElement& element) {
        if (room->chatroom) element.addChild("roomtype", xmppns::kRoomType)->setAttribute("type", "chatroom");
    };
    auto& present = occupants_[id];
    auto x = message->child("x", xmppns::kMUCUser);
    if (x && (x->child("invite") || x->child("decline"))) {
        // The owner may always invite, others only if the room allows it and they are affiliated
        // with it. A decline needs no right, as it comes from someone who may not belong to the
        // room.
        if (x->child("invite") && !(room->owner == account || (room->allowInvites && room->isAffiliated(account)))) {
            host.sendToSession(senderFull, xmppSimErrorReply(*withSender, 403));
            return;
        }
        for (const auto& notice : x->children()) {
            if (notice->name() != "invite" && notice->name() != "decline") continue;
            // A notice with an unreadable address is skipped alone; the others in the same message
            // still go out.
            auto to = XMPPJID::parse(notice->attributeOr("to"));
            if (!to) continue;
            // The room is the sender of the forwarded message, and the person who invited or
            // declined is named inside by bare JID. Of the original notice only the reason is
            // carried over.
            auto forwarded = stanza("message", roomJid, to->bare());
            auto inner = forwarded->addChild("x", xmppns::kMUCUser)->addChild(notice->name());
            inner->setAttribute("from", XMPPJID::parse(senderFull).value_or(XMPPJID()).bare());
            inner->addChild("reason")->setText(notice->childText("reason"));
            roomType(*forwarded);
            host.deliverToAccount(host.accountOf(to->user()), forwarded);
        }
        return;
    }
    if (!XmppSimReceipts::isChatMessage(*message)) return;
    auto self = std::find_if(present.begin(), present.end(), [&](const Occupant& o) { return o.full == senderFull; });
    // An occupant the room admitted speaks, affiliated or not (an open group's joiner), as does
    // a group's member who is not inside.
    const bool allowed = self != present.end() || (!room->chatroom && room->isAffiliated(account));
    if (!allowed) {
        // Refused before accept is called, so the message gets no server id and is not remembered
        // as sent.
        host.sendToSession(senderFull, XmppSimReceipts::errorStanza(senderFull, message->attributeOr("id"), 406, "not a member"));
        return;
    }
    auto outcome = receipts.accept(*withSender, senderFull);
    // The sender is answered before any copy goes out. A resend is acknowledged here too but stops
    // at the next line, so the room does not hear it twice.
    if (outcome.toSender) host.sendToSession(senderFull, outcome.toSender);
    if (!outcome.forward || outcome.repeated) return;
    const std::string nick = self != present.end() ? self->nick : account;
    // Each recipient gets its own clone because the addresses differ, while the server id is the
    // same in all of them. The type is set to groupchat whatever the sender wrote.
    auto copyFor = [&](const std::string& to) {
        auto copy = outcome.forward->clone();
        copy->setAttribute("from", roomJid + "/" + nick);
        copy->setAttribute("to", to);
        copy->setAttribute("type", "groupchat");
        roomType(*copy);
        return copy;
    };
    if (room->chatroom) {
        // A chatroom reaches only the sessions inside, the sender's own included. Nothing is
        // stored for those who are away.
        for (const auto& occupant : present) host.sendToSession(occupant.full, copyFor(occupant.full));
        return;
    }
    // Every member, present or not, the sender included (its other devices see it too); one who
    // blocked the group's messages gets only its own. The others' copies may be pushed.
    std::vector<std::string> accounts{room->owner};
    // Accounts in admins have blocked the group and are left out, except for the sender itself.
    // With owner alice, member bob and admin carol, bob's message goes to alice and bob, while
    // carol's goes to all three.
    for (const auto& name : room->members) addUnique(accounts, name);
    if (contains(room->admins, account)) addUnique(accounts, account);
    for (const auto& name : accounts) {
        // Delivered by account, not by session, so members who are offline or not inside the room
        // are covered as well.
        host.deliverToAccount(name, copyFor(host.bareJidOf(name)));
        if (name != account) store_->offerPush(name, id, account);
    }
    // Occupants without affiliation hear it where they are inside.
    for (const auto& occupant : present) {
        // Affiliated occupants are skipped: they were served by account above, or they blocked the
        // group and should hear nothing here either. Without the check, members inside the room
        // would get each message twice.
        if (!room->isAffiliated(occupant.account)) host.sendToSession(occupant.full, copyFor(occupant.full));
    }
}
