#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Utility/IMCommon/XMPPManager/XMPPElement.h"

// Rosters and presence subscriptions as a standard server keeps them (RFC 6121): items with
// their subscription and pending "ask", roster versions, pushes on every change, and the
// subscription presences' effect on both parties' items. Owners and contacts are bare JIDs;
// `canonical` maps a bare JID to its account's one form, so that the two spellings of an account
// meet. Not thread-safe: the server uses it on its own thread.
class XmppSimRosters {
public:
    struct Item {
        std::string jid;  // as its owner wrote it
        std::string subscription = "none";
        bool ask = false;
        std::string name;
        std::vector<std::string> groups;
    };
    // What a change sends: roster pushes (one item, with the owner's new version) to the owner's
    // sessions, and presences to a bare JID's sessions.
    struct Effects {
        std::vector<std::pair<std::string, XMPPElement::Ptr>> pushes;  // owner, <query> of the push
        std::vector<std::pair<std::string, XMPPElement::Ptr>> presences;  // to, presence (from set)
    };
    using Canonical = std::function<std::string(const std::string&)>;

    explicit XmppSimRosters(Canonical canonical);

    // Mutual subscriptions the owner starts with (read once, at the first use of the roster).
    void seed(const std::string& owner, const std::vector<std::string>& contacts);
    bool isSeeded(const std::string& owner) const;

    // The answer's <query> for a roster get: none when `version` is the current one (up to date).
    XMPPElement::Ptr rosterQuery(const std::string& owner,
                                 const std::optional<std::string>& version);
    // A roster set from the owner: one item added, updated or removed ("remove").
    Effects set(const std::string& owner, const XMPPElement& item);
    // A subscription presence (subscribe, subscribed, unsubscribe, unsubscribed) from `from` to
    // `to`; `status` travels with a subscribe.
    Effects subscription(const std::string& from, const std::string& to, const std::string& type,
                         const std::string& status);

    // Who receives the owner's presence (from, both) and whose presence the owner receives (to,
    // both).
    std::vector<std::string> presenceSubscribers(const std::string& owner) const;
    std::vector<std::string> presencePublishers(const std::string& owner) const;
    // Subscription requests that waited for the owner to come on line.
    void keepPendingRequest(const std::string& owner, XMPPElement::Ptr presence);
    std::vector<XMPPElement::Ptr> takePendingRequests(const std::string& owner);

    std::optional<Item> item(const std::string& owner, const std::string& contact) const;
    std::string version(const std::string& owner) const;

private:
    struct Roster {
        std::vector<Item> items;
        int version = 0;
        std::vector<XMPPElement::Ptr> pendingRequests;
        bool seeded = false;
    };
    Roster& rosterOf(const std::string& owner);
    // Canonical bare JIDs of the owner's contacts whose subscription matches.
    std::vector<std::string> contactsWhere(const std::string& owner,
                                           bool (*matches)(const std::string&)) const;
    Item* find(Roster& roster, const std::string& contact);
    void pushItem(Effects& effects, const std::string& owner, const Item& item,
                  bool removed = false);
    static XMPPElement::Ptr presence(const std::string& from, const std::string& to,
                                     const std::string& type);

    Canonical canonical_;
    std::map<std::string, Roster> rosters_;  // by canonical owner
};

// Privacy lists (XEP-0016) of every account: named lists of items, the account's default list
// and each session's active list. Removing a list that is still default or active somewhere is
// refused with `conflict`, as a standard server does.
class XmppSimPrivacy {
public:
    // The answer to a privacy iq of `owner` from the session `session`: the result's <query> (null
    // for an empty result) or an error code; `changed` names a list that was set (for the pushes).
    struct Answer {
        XMPPElement::Ptr query;
        int errorCode = 0;
        std::optional<std::string> changed;
        bool removed = false;  // the changed list is gone
    };
    Answer handle(const std::string& owner, const std::string& session, const XMPPElement& iq);
    void sessionEnded(const std::string& session);
    // Whether the account's default or the session's active list denies messages from `sender`.
    bool blocksMessage(const std::string& owner, const std::string& session,
                       const std::string& senderBare) const;
    std::optional<std::string> defaultList(const std::string& owner) const;

private:
    struct Lists {
        std::map<std::string, std::vector<XMPPElement::Ptr>> lists;
        std::optional<std::string> defaultName;
    };
    std::map<std::string, Lists> accounts_;
    std::map<std::string, std::pair<std::string, std::string>> active_;  // session -> (owner, list)
};
