#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Utility/IMCommon/XMPPManager/XMPPStream.h"

// The roster store's record of one roster user: the attributes of its last roster item, the
// groups of its first one, and its available resources.
struct XMPPRosterUser {
    std::string jid;  // bare
    std::map<std::string, std::string> itemAttributes;
    std::vector<std::string> groups;
    struct Resource {
        int priority = 0;
        std::int64_t presenceTime = 0;  // ms since 1970
    };
    std::map<std::string, Resource> resources;   // full JID -> resource
    std::optional<std::string> primaryResource;  // full JID

    static XMPPRosterUser fromItem(const XMPPElement& item);
    void updateWithItem(const XMPPElement& item);

    std::optional<std::string> nickname() const;
    bool isOnline() const { return primaryResource.has_value(); }
    bool isPendingApproval() const;
    std::int64_t subscriptionState() const;
    // Whether a roster item stands behind the record (not only a presence).
    bool hasSubscription() const { return itemAttributes.count("subscription") > 0; }
    // We asked this user for its presence, or it already sends it to us.
    bool hasOutgoingSubscription() const;
};

// What a roster answer holds: its version and its users in the server's order (items without a
// usable JID left out).
struct XMPPRosterAnswer {
    std::optional<std::string> version;
    std::vector<XMPPRosterUser> users;
};

// What the roster module reports, on its queue.
class XMPPRosterListener {
public:
    virtual ~XMPPRosterListener() = default;
    virtual void rosterDidReceiveSubscriptionRequest(
        const std::string& /*fromJID*/, const std::optional<std::string>& /*message*/) {}
    virtual void rosterDidAcceptedByBuddy(const std::string& /*bareJID*/) {}
    virtual void rosterDidRemovedByBuddy(const std::string& /*bareJID*/) {}
    virtual void rosterIsUpToDate() {}
    // Around handing a full roster to the store (isPopulating holds in between); the store's
    // rosterDidPopulate follows the end.
    virtual void rosterDidBeginPopulating() {}
    virtual void rosterDidEndPopulating() {}
    virtual void rosterDidPopulate(const std::vector<XMPPRosterUser>& /*users*/) {}
    virtual void rosterDidAddUser(const XMPPRosterUser& /*user*/) {}
    virtual void rosterDidUpdateUser(const XMPPRosterUser& /*user*/) {}
    virtual void rosterDidRemoveUser(const XMPPRosterUser& /*user*/) {}
    virtual void rosterDidChangeResource(const XMPPRosterUser& /*user*/, bool /*added*/) {}
};

// How the roster module behaves; a new module holds these defaults.
struct XMPPRosterOptions {
    // The roster is fetched when the stream authenticates.
    bool autoFetchRoster = true;
    // An acceptance mark that answers a request of ours is answered at once ("subscribed") and
    // reported as an acceptance; without it, it is reported as a request.
    bool autoAcceptKnownPresenceSubscriptionRequests = true;
    // Presences are taken without a roster (a record without an item for an unknown sender);
    // without it they wait for the roster while one is asked for and are dropped otherwise.
    bool allowRosterlessOperation = false;
    // The users go with the resources when the stream ends.
    bool autoClearAllUsersAndResources = true;
};

// The roster of one stream (RFC 6121 with versioning) over an in-memory store, and the friend
// request conventions: the request text travels as the subscribe presence's status, and an
// acceptance is a subscribe whose status is "[resp:true]", answered at once when it answers a
// request of ours. Roster pushes are taken only from the account itself and answered.
// State belongs to the module queue; the request operations post onto it.
class XMPPRoster : public XMPPModule {
public:
    static constexpr const char* kAcceptanceStatus = "[resp:true]";
    static constexpr double kRosterRequestSeconds = 60.0;

    XMPPRoster(std::shared_ptr<platform::DispatchQueue> queue,
               std::weak_ptr<XMPPRosterListener> listener,
               std::optional<std::string> rosterVersion, XMPPRosterOptions options = {});

    void addUser(const std::string& jid, const std::vector<std::string>& groups,
                 const std::string& reason, bool isAccept, bool subscribeToPresence = true);
    void subscribePresenceToUser(const std::string& jid, const std::string& reason, bool isAccept);
    void acceptPresenceSubscriptionRequestFrom(const std::string& jid, bool andAddToRoster);
    void rejectPresenceSubscriptionRequestFrom(const std::string& jid);
    void unsubscribePresenceFromUser(const std::string& jid);
    void removeUser(const std::string& jid);
    void fetchRoster();
    void removeUserForJID(const std::string& bareJID);

    // Read on the module queue (or synchronously from elsewhere).
    bool hasRequestedRoster() const;
    bool hasRoster() const;
    // While a full roster is handed to the store.
    bool isPopulating() const;
    // The options: read synchronously, set asynchronously on the module queue.
    bool autoFetchRoster() const;
    void setAutoFetchRoster(bool on);
    bool autoAcceptKnownPresenceSubscriptionRequests() const;
    void setAutoAcceptKnownPresenceSubscriptionRequests(bool on);
    bool allowRosterlessOperation() const;
    void setAllowRosterlessOperation(bool on);
    bool autoClearAllUsersAndResources() const;
    void setAutoClearAllUsersAndResources(bool on);
    std::optional<std::string> rosterVersion() const;
    void setRosterVersion(std::optional<std::string> version);
    std::optional<XMPPRosterUser> userForJID(const std::string& bareJID) const;

    // The roster of an answer to the roster request; none for anything but a result carrying
    // the roster (a versioned roster that is unchanged comes without one).
    static std::optional<XMPPRosterAnswer> readRosterAnswer(const XMPPElement::Ptr& answer);

    bool handlesIQ(const XMPPElement::Ptr& iq) const override;
    void didReceiveIQ(StreamPtr, XMPPElement::Ptr iq) override;
    void xmppStreamDidAuthenticate(StreamPtr) override;
    void didReceivePresence(StreamPtr, XMPPElement::Ptr presence) override;
    void didSendElement(StreamPtr, XMPPElement::Ptr element) override;
    void xmppStreamDidDisconnect(StreamPtr, XMPPStreamError) override;

private:
    bool isOwnOrEmpty(const std::string& jid) const;
    void send(XMPPElement::Ptr element);
    void handleRosterAnswer(const XMPPElement::Ptr& answer);
    void handlePush(const XMPPElement::Ptr& iq);
    void storeItem(const XMPPElement& item);
    void handlePresence(const XMPPElement::Ptr& presence);
    void storePresence(const XMPPElement& presence);
    void clearResources();
    bool option(bool XMPPRosterOptions::*field) const;
    void setOption(bool XMPPRosterOptions::*field, bool on);
    template <class Work>
    auto onQueue(Work work) const;

    std::weak_ptr<XMPPRosterListener> listener_;
    // Owned by the module queue.
    std::map<std::string, XMPPRosterUser> users_;
    std::optional<std::string> rosterVersion_;
    bool requestedRoster_ = false;
    bool hasRoster_ = false;
    bool populating_ = false;
    XMPPRosterOptions options_;
    // Presences that came while the roster was asked for, without rosterless operation.
    std::vector<XMPPElement::Ptr> earlyPresences_;
    int requestGeneration_ = 0;
};
