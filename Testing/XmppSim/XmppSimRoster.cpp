/*
 * Keeps the rosters, presence subscriptions and privacy lists of a simulated XMPP server in
 * memory. A roster change edits the items of one or both parties and returns Effects, the pushes
 * and presences the caller has to send; nothing here touches a connection. Removing a contact
 * through set() runs the same subscription() steps as a client's own presences, and both report
 * through pushItem(), where versions advance. Roster owners go through canonical_ before the map
 * is used, while the privacy class takes its owner key exactly as given.
 */
#include "Testing/XmppSim/XmppSimRoster.h"

#include <algorithm>

#include "Utility/IMCommon/XMPPManager/XMPPJID.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"

namespace {

constexpr const char* kPrivacy = "jabber:iq:privacy";

// The four subscription states act as two independent flags: "to" means the roster's owner
// receives the contact's presence, "from" means the contact receives the owner's. "both" satisfies
// this test and sendsFrom(), "none" neither.
bool sendsTo(const std::string& subscription) {
    return subscription == "to" || subscription == "both";
}
bool sendsFrom(const std::string& subscription) {
    return subscription == "from" || subscription == "both";
}

// Switches the "to" flag and keeps the "from" flag: "from" switched on gives "both", "both"
// switched off gives "from", "none" switched off stays "none".
std::string withTo(const std::string& subscription, bool on) {
    const bool from = sendsFrom(subscription);
    if (on) return from ? "both" : "to";
    return from ? "from" : "none";
}

std::string withFrom(const std::string& subscription, bool on) {
    const bool to = sendsTo(subscription);
    if (on) return to ? "both" : "from";
    return to ? "to" : "none";
}

}  // namespace

XmppSimRosters::XmppSimRosters(Canonical canonical) : canonical_(std::move(canonical)) {}

// Creates an empty, unseeded roster at version 0 for an unknown owner, so const queries search
// rosters_ directly instead. References into a std::map stay valid when other owners are added,
// which subscription() needs to hold two rosters at once.
XmppSimRosters::Roster& XmppSimRosters::rosterOf(const std::string& owner) {
    return rosters_[canonical_(owner)];
}

// Null when the contact is absent. The pointer leads into the items vector, so adding to or
// erasing from that roster can invalidate it.
XmppSimRosters::Item* XmppSimRosters::find(Roster& roster, const std::string& contact) {
    const auto key = canonical_(contact);
    auto it = std::find_if(roster.items.begin(), roster.items.end(),
                           [&](const Item& item) { return canonical_(item.jid) == key; });
    return it == roster.items.end() ? nullptr : &*it;
}

void XmppSimRosters::seed(const std::string& owner, const std::vector<std::string>& contacts) {
    auto& roster = rosterOf(owner);
    // A flag rather than a test for emptiness: an owner who removed every contact does not get
    // them back.
    if (roster.seeded) return;
    roster.seeded = true;
    for (const auto& contact : contacts) {
        // An item that is already there, from an earlier subscription or a second spelling in
        // `contacts`, keeps its state. Seeding leaves the version alone and pushes nothing.
        if (!find(roster, contact)) roster.items.push_back({contact, "both"});
    }
}

bool XmppSimRosters::isSeeded(const std::string& owner) const {
    auto it = rosters_.find(canonical_(owner));
    return it != rosters_.end() && it->second.seeded;
}

std::string XmppSimRosters::version(const std::string& owner) const {
    auto it = rosters_.find(canonical_(owner));
    return std::to_string(it == rosters_.end() ? 0 : it->second.version);
}

std::optional<XmppSimRosters::Item> XmppSimRosters::item(const std::string& owner,
                                                         const std::string& contact) const {
    // find() is not const, hence the cast; nothing is changed, and an unknown owner gets no roster
    // from being asked about.
    auto* self = const_cast<XmppSimRosters*>(this);
    auto it = self->rosters_.find(canonical_(owner));
    if (it == self->rosters_.end()) return std::nullopt;
    auto* found = self->find(it->second, contact);
    return found ? std::optional<Item>(*found) : std::nullopt;
}

namespace {
// A removal carries just the jid and subscription "remove"; name, ask and groups belong to items
// that stay.
XMPPElement::Ptr itemElement(const XmppSimRosters::Item& item, bool removed) {
    auto element = XMPPElement::make("item", xmppns::kRoster);
    element->setAttribute("jid", item.jid);
    if (!item.name.empty() && !removed) element->setAttribute("name", item.name);
    element->setAttribute("subscription", removed ? "remove" : item.subscription);
    if (item.ask && !removed) element->setAttribute("ask", "subscribe");
    if (!removed) {
        for (const auto& group : item.groups) element->addChild("group")->setText(group);
    }
    return element;
}
}  // namespace

XMPPElement::Ptr XmppSimRosters::rosterQuery(const std::string& owner,
                                             const std::optional<std::string>& version) {
    auto& roster = rosterOf(owner);
    const auto current = std::to_string(roster.version);
    // Null tells the caller to answer without a query. At version 3, a client that sends "3" gets
    // null, while one that sends "2" or no version gets the whole roster, since no history of
    // changes is kept.
    if (version && *version == current) return nullptr;
    auto query = XMPPElement::make("query", xmppns::kRoster);
    query->setAttribute("ver", current);
    for (const auto& item : roster.items) query->addChild(itemElement(item, false));
    return query;
}

void XmppSimRosters::pushItem(Effects& effects, const std::string& owner, const Item& item,
                              bool removed) {
    auto& roster = rosterOf(owner);
    // Advanced before it is written, so the push carries the version the client holds after
    // applying it. The item is turned into XML here, so callers finish their changes to it first.
    ++roster.version;
    auto query = XMPPElement::make("query", xmppns::kRoster);
    query->setAttribute("ver", std::to_string(roster.version));
    query->addChild(itemElement(item, removed));
    effects.pushes.emplace_back(owner, query);
}

XMPPElement::Ptr XmppSimRosters::presence(const std::string& from, const std::string& to,
                                          const std::string& type) {
    auto stanza = XMPPElement::make("presence", xmppns::kClient);
    stanza->setAttribute("from", from);
    stanza->setAttribute("to", to);
    stanza->setAttribute("type", type);
    return stanza;
}

XmppSimRosters::Effects XmppSimRosters::set(const std::string& owner, const XMPPElement& element) {
    Effects effects;
    const auto jid = element.attributeOr("jid");
    // An owner cannot be a contact of its own roster, in whichever spelling.
    if (jid.empty() || canonical_(jid) == canonical_(owner)) return effects;
    auto& roster = rosterOf(owner);
    auto* existing = find(roster, jid);
    if (element.attributeOr("subscription") == "remove") {
        if (!existing) return effects;
        // A copy, because the stored item is changed by the steps below and then erased, while the
        // final push still needs its jid.
        Item removed = *existing;
        // Removing a contact ends the subscriptions both ways, and the contact hears of it.
        if (sendsTo(removed.subscription) || removed.ask) {
            // With "both" on each side and the owner at version 4, this step leaves the owner's
            // item at "from" (version 5), the next one at "none" (6), and the removal itself is
            // pushed as 7. The contact gets a push and a presence for each of the first two.
            auto more = subscription(owner, removed.jid, "unsubscribe", {});
            effects.pushes.insert(effects.pushes.end(), more.pushes.begin(), more.pushes.end());
            effects.presences.insert(effects.presences.end(), more.presences.begin(),
                                     more.presences.end());
        }
        if (auto* still = find(rosterOf(owner), jid); still && sendsFrom(still->subscription)) {
            auto more = subscription(owner, removed.jid, "unsubscribed", {});
            effects.pushes.insert(effects.pushes.end(), more.pushes.begin(), more.pushes.end());
            effects.presences.insert(effects.presences.end(), more.presences.begin(),
                                     more.presences.end());
        }
        // Erased after the subscription steps, which look the item up in this roster and would do
        // nothing without it.
        auto& items = rosterOf(owner).items;
        std::erase_if(items,
                      [&](const Item& item) { return canonical_(item.jid) == canonical_(jid); });
        pushItem(effects, owner, removed, true);
        return effects;
    }
    if (!existing) {
        // The other fields take their defaults, so a new contact starts with subscription "none"
        // and no pending request. The pointer is taken after the insertion, which may move the
        // items.
        roster.items.push_back({jid});
        existing = &roster.items.back();
    }
    // Name and groups are replaced, not merged: a set without groups empties them. The
    // subscription the client wrote is ignored, as it changes through subscription presences.
    existing->name = element.attributeOr("name");
    existing->groups.clear();
    for (const auto& group : element.childrenNamed("group"))
        existing->groups.push_back(group->text());
    pushItem(effects, owner, *existing);
    return effects;
}

XmppSimRosters::Effects XmppSimRosters::subscription(const std::string& from, const std::string& to,
                                                     const std::string& type,
                                                     const std::string& status) {
    Effects effects;
    // Past this test the two rosters are different objects, so adding an item to the sender's
    // cannot invalidate receiverItem.
    if (canonical_(from) == canonical_(to)) return effects;
    auto& sender = rosterOf(from);
    auto& receiver = rosterOf(to);
    // Each side's view of the other, null where it has no such item. Every type below edits these
    // two views and pushes each changed one to its own owner.
    auto* senderItem = find(sender, to);
    auto* receiverItem = find(receiver, from);
    if (type == "subscribe") {
        if (!senderItem) {
            sender.items.push_back({to});
            senderItem = &sender.items.back();
        }
        if (receiverItem && sendsFrom(receiverItem->subscription)) {
            // Already approved: the server answers for the contact.
            senderItem->ask = false;
            // The two addresses are swapped in the presence that follows: the answer goes back to
            // the requester, and the contact hears nothing.
            senderItem->subscription = withTo(senderItem->subscription, true);
            pushItem(effects, from, *senderItem);
            effects.presences.emplace_back(from, presence(to, from, "subscribed"));
            return effects;
        }
        // A repeated request pushes nothing new, but the presence below still goes out to the
        // contact again.
        if (!senderItem->ask) {
            senderItem->ask = true;
            pushItem(effects, from, *senderItem);
        }
        auto request = presence(from, to, "subscribe");
        if (!status.empty())
            request->addChild("status")->setText(status);
        else
            request->addChild("status");
        effects.presences.emplace_back(to, request);
    } else if (type == "subscribed") {
        // `from` lets `to` see its presence: only an asked-for subscription changes anything.
        if (!receiverItem || !receiverItem->ask)
            return effects;  // nothing asked: no pre-approval kept
        // The approver may not have the requester in its roster yet. When A has asked B, B's
        // approval turns B's item for A from "none" to "from", and A's item for B from "none" with
        // ask to "to" without it.
        if (!senderItem) {
            sender.items.push_back({to});
            senderItem = &sender.items.back();
        }
        senderItem->subscription = withFrom(senderItem->subscription, true);
        pushItem(effects, from, *senderItem);
        receiverItem->ask = false;
        receiverItem->subscription = withTo(receiverItem->subscription, true);
        pushItem(effects, to, *receiverItem);
        effects.presences.emplace_back(to, presence(from, to, "subscribed"));
    } else if (type == "unsubscribe") {
        // `from` stops seeing `to`'s presence.
        if (senderItem && (sendsTo(senderItem->subscription) || senderItem->ask)) {
            // Clearing ask also covers a request that is withdrawn before it was answered.
            senderItem->ask = false;
            senderItem->subscription = withTo(senderItem->subscription, false);
            pushItem(effects, from, *senderItem);
        }
        // The contact is told only if it had granted the subscription; withdrawing an unanswered
        // request stays between the server and the requester.
        if (receiverItem && sendsFrom(receiverItem->subscription)) {
            receiverItem->subscription = withFrom(receiverItem->subscription, false);
            pushItem(effects, to, *receiverItem);
            effects.presences.emplace_back(to, presence(from, to, "unsubscribe"));
        }
    } else if (type == "unsubscribed") {
        // `from` refuses or ends `to`'s subscription to its presence.
        std::erase_if(sender.pendingRequests, [&](const XMPPElement::Ptr& request) {
            // A refused request must not be handed out at the owner's next login.
            return canonical_(request->attributeOr("from")) == canonical_(to);
        });
        if (senderItem && sendsFrom(senderItem->subscription)) {
            senderItem->subscription = withFrom(senderItem->subscription, false);
            pushItem(effects, from, *senderItem);
        }
        // Matches a granted subscription and an open request alike, so a refusal reaches a
        // requester whose item is still "none".
        if (receiverItem && (sendsTo(receiverItem->subscription) || receiverItem->ask)) {
            receiverItem->ask = false;
            receiverItem->subscription = withTo(receiverItem->subscription, false);
            pushItem(effects, to, *receiverItem);
            effects.presences.emplace_back(to, presence(from, to, "unsubscribed"));
        }
    }
    return effects;
}

// Returns canonical JIDs, so callers must compare them with canonical forms and not with the
// spelling in an item.
std::vector<std::string> XmppSimRosters::contactsWhere(const std::string& owner,
                                                       bool (*matches)(const std::string&)) const {
    std::vector<std::string> out;
    auto it = rosters_.find(canonical_(owner));
    if (it == rosters_.end()) return out;
    for (const auto& item : it->second.items) {
        if (matches(item.subscription)) out.push_back(canonical_(item.jid));
    }
    return out;
}

std::vector<std::string> XmppSimRosters::presenceSubscribers(const std::string& owner) const {
    return contactsWhere(owner, sendsFrom);
}

std::vector<std::string> XmppSimRosters::presencePublishers(const std::string& owner) const {
    return contactsWhere(owner, sendsTo);
}

void XmppSimRosters::keepPendingRequest(const std::string& owner, XMPPElement::Ptr presence) {
    auto& pending = rosterOf(owner).pendingRequests;
    // Read before the presence is moved from below. One request is kept per sender: a newer one
    // replaces the older and goes to the end.
    const auto from = canonical_(presence->attributeOr("from"));
    std::erase_if(pending, [&](const XMPPElement::Ptr& request) {
        return canonical_(request->attributeOr("from")) == from;
    });
    pending.push_back(std::move(presence));
}

std::vector<XMPPElement::Ptr> XmppSimRosters::takePendingRequests(const std::string& owner) {
    // Leaves an empty list behind, so each request is handed out once.
    return std::exchange(rosterOf(owner).pendingRequests, {});
}

// ---- Privacy lists ----

XmppSimPrivacy::Answer XmppSimPrivacy::handle(const std::string& owner, const std::string& session,
                                              const XMPPElement& iq) {
    // A get without a list names what exists, a get with one returns its items, a set with a list
    // stores or deletes it, and what remains chooses the default or active list. The iq must carry
    // a privacy query, which is dereferenced untested.
    Answer answer;
    auto& account = accounts_[owner];
    auto query = iq.child("query", kPrivacy);
    const bool isGet = iq.attributeOr("type") == "get";
    auto list = query->child("list");
    if (isGet && !list) {
        answer.query = XMPPElement::make("query", kPrivacy);
        auto active = active_.find(session);
        if (active != active_.end())
            answer.query->addChild("active")->setAttribute("name", active->second.second);
        if (account.defaultName)
            answer.query->addChild("default")->setAttribute("name", *account.defaultName);
        for (const auto& [name, items] : account.lists)
            answer.query->addChild("list")->setAttribute("name", name);
        return answer;
    }
    if (isGet) {
        auto name = list->attributeOr("name");
        auto it = account.lists.find(name);
        if (it == account.lists.end()) {
            answer.errorCode = 404;
            return answer;
        }
        answer.query = XMPPElement::make("query", kPrivacy);
        auto out = answer.query->addChild("list");
        out->setAttribute("name", name);
        // Cloned so that the stored items do not become part of the answer's tree.
        for (const auto& item : it->second) out->addChild(item->clone());
        return answer;
    }
    if (list) {
        auto name = list->attributeOr("name");
        if (name.empty()) {
            answer.errorCode = 400;
            return answer;
        }
        auto items = list->childrenNamed("item");
        if (items.empty()) {
            // A set without items asks for deletion. Active lists are matched by owner as well as
            // name, because another account may use the same name.
            bool inUse = account.defaultName == name;
            for (const auto& [other, entry] : active_)
                inUse = inUse || (entry.first == owner && entry.second == name);
            if (inUse) {
                answer.errorCode = 409;
                return answer;
            }
            if (account.lists.erase(name) == 0) {
                answer.errorCode = 404;
                return answer;
            }
            answer.removed = true;
        } else {
            // All items are checked before anything is stored, so a refused set leaves the
            // previous list as it was.
            for (const auto& item : items) {
                const bool badJid = item->attributeOr("type") == "jid" &&
                                    !XMPPJID::parse(item->attributeOr("value"));
                if (badJid || (item->attributeOr("action") != "allow" &&
                               item->attributeOr("action") != "deny")) {
                    answer.errorCode = 400;
                    return answer;
                }
            }
            account.lists[name] = items;
        }
        answer.changed = name;
        return answer;
    }
    for (const char* which : {"default", "active"}) {
        auto chosen = query->child(which);
        if (!chosen) continue;
        // No name means declining: the account loses its default, or the session its active list.
        // One choice is handled per iq, "default" first.
        auto name = chosen->attribute("name");
        if (name && !account.lists.count(*name)) {
            answer.errorCode = 404;
            return answer;
        }
        if (std::string(which) == "default")
            account.defaultName = name;
        else if (name)
            active_[session] = {owner, *name};
        else
            active_.erase(session);
        return answer;
    }
    answer.errorCode = 400;
    return answer;
}

void XmppSimPrivacy::sessionEnded(const std::string& session) {
    // A leftover entry would keep its list "in use" and block the deletion in handle().
    active_.erase(session);
}

std::optional<std::string> XmppSimPrivacy::defaultList(const std::string& owner) const {
    auto it = accounts_.find(owner);
    return it == accounts_.end() ? std::nullopt : it->second.defaultName;
}

bool XmppSimPrivacy::blocksMessage(const std::string& owner, const std::string& session,
                                   const std::string& senderBare) const {
    auto account = accounts_.find(owner);
    if (account == accounts_.end()) return false;
    std::optional<std::string> name = account->second.defaultName;
    // The session's active list replaces the default one; the two are not combined.
    if (auto active = active_.find(session); active != active_.end()) name = active->second.second;
    if (!name) return false;
    auto list = account->second.lists.find(*name);
    if (list == account->second.lists.end()) return false;
    for (const auto& item : list->second) {
        if (item->attributeOr("type") != "jid" || item->attributeOr("value") != senderBare)
            continue;
        // An item without children covers every kind of stanza. One that names only other kinds is
        // passed over and the search goes on; the first item that applies decides, and a message
        // no item matches goes through.
        const bool appliesToMessages = item->children().empty() || item->child("message");
        if (appliesToMessages) return item->attributeOr("action") == "deny";
    }
    return false;
}
