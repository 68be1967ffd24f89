#pragma once

// Rooms of the simulated chat service: the store both sides share (the REST side lists and
// describes them, the chat stream runs them), and the room service of the chat stream.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Utility/IMCommon/XMPPManager/XMPPElement.h"

class XmppSimReceipts;

// A group or chatroom of the simulated service. User names are lower case, without app key.
struct XmppSimRoom {
    std::string id;
    bool chatroom = false;
    std::string name;
    std::string description;
    std::string owner;
    std::int64_t maxUsers = 200;
    bool isPublic = false;
    bool membersOnly = true;
    bool allowInvites = false;
    std::vector<std::string> members;
    std::vector<std::string> admins;  // for the chat library: members who blocked the group's messages
    std::vector<std::string> outcasts;

    bool isAffiliated(const std::string& user) const;
};

// The rooms of the simulated service, behind one lock: the REST side reads them, tests and the
// chat-stream side change them.
class XmppSimRoomStore {
public:
    // False when the id is taken or empty.
    bool addRoom(XmppSimRoom room);
    std::optional<XmppSimRoom> room(const std::string& id) const;
    // Changes a room under the lock; false when there is none.
    bool updateRoom(const std::string& id, const std::function<void(XmppSimRoom&)>& change);
    bool removeRoom(const std::string& id);
    // The groups (not chatrooms) the user is affiliated with, in id order.
    std::vector<XmppSimRoom> joinedGroups(const std::string& user) const;
    std::vector<XmppSimRoom> publicGroups() const;
    std::vector<XmppSimRoom> chatrooms() const;
    // Fault: every public-group page names this cursor as the next one, and a request with it
    // reads as the first page (a service whose cursors do not advance). None: real cursors.
    void setStuckPublicCursor(std::optional<std::string> cursor);
    std::optional<std::string> stuckPublicCursor() const;

    // The push service behind the groups: told of every copy of a group message that goes to a
    // member other than its sender (members who blocked the group get none). It decides, by
    // the member's settings and devices, what it pushes. None set: nothing is pushed.
    using PushSink = std::function<void(const std::string& member, const std::string& groupId,
                                        const std::string& sender)>;
    void setPushSink(PushSink sink);
    void offerPush(const std::string& member, const std::string& groupId, const std::string& sender) const;

private:
    mutable std::mutex pushMutex_;  // held while the sink runs, so clearing it waits for a call under way
    PushSink pushSink_;             // guarded by pushMutex_
    mutable std::mutex mutex_;
    std::map<std::string, XmppSimRoom> rooms_;  // guarded by mutex_
    std::optional<std::string> stuckPublicCursor_;  // guarded by mutex_
};

// What the room service needs of the server it runs in.
class XmppSimRoomHost {
public:
    virtual ~XmppSimRoomHost() = default;
    // To one session (nothing when it is gone).
    virtual void sendToSession(const std::string& fullJid, const XMPPElement::Ptr& stanza) = 0;
    // To an account: a session of it, else its offline storage.
    virtual void deliverToAccount(const std::string& account, const XMPPElement::Ptr& stanza) = 0;
    // The account a node names (with the app-key prefix or without).
    virtual std::string accountOf(const std::string& node) const = 0;
    // The bare JID of an account ("<prefix><account>@<domain>").
    virtual std::string bareJidOf(const std::string& account) const = 0;
};

// The chat service's rooms on the chat stream, as the chat library expects them:
// - a presence with <create/> makes a room (refused when it exists), with <join/> enters one;
//   refusals echo the marker. Members-only rooms admit only their affiliated users, and no room
//   admits its outcasts;
// - a group message goes to every affiliated user, present or not (offline storage), the sender
//   included, from the room with the sender's nickname, under a server id acknowledged to the
//   sender, and to the unaffiliated participants inside an open group, who send as members do;
//   a member who blocked the group (affiliation admin) gets only its own; every other member's
//   copy is offered to the store's push sink;
//   chatroom messages go only to the present occupants and carry the room type;
// - invitations travel from the room with the inviter; the owner configuration form, admin
//   requests (affiliations, kicks by address or nickname, bans), affiliation lists, the room
//   summary and destruction work as the library's room module asks, with legacy error codes;
// - the room domain itself answers disco#items: without a node the asker's groups, with the app
//   key ("org#app") the public groups, with "<app key>:chatroom" the chatrooms.
class XmppSimRoomService {
public:
    XmppSimRoomService(std::shared_ptr<XmppSimRoomStore> store, std::string roomDomain, std::string appKeyPrefix);

    const std::shared_ptr<XmppSimRoomStore>& store() const { return store_; }
    // Whether the stanza is addressed to a room or is a request to the room domain.
    bool handles(const XMPPElement& stanza) const;
    const std::string& roomDomain() const { return roomDomain_; }
    // A stanza from a bound session (its full JID and account) to a room.
    void handle(const std::string& senderFull, const std::string& account, const XMPPElement::Ptr& stanza,
                XmppSimReceipts& receipts, XmppSimRoomHost& host);
    // The session ended: it leaves every room it was in.
    void sessionEnded(const std::string& senderFull, XmppSimRoomHost& host);

private:
    struct Occupant {
        std::string nick;
        std::string full;
        std::string account;
    };
    std::string roomJidOf(const std::string& id) const;
    std::string groupIdOf(const XMPPElement& stanza) const;
    void handlePresence(const std::string& id, const std::string& senderFull, const std::string& account,
                        const XMPPElement::Ptr& presence, XmppSimRoomHost& host);
    void handleIQ(const std::string& id, const std::string& senderFull, const std::string& account,
                  const XMPPElement::Ptr& iq, XmppSimRoomHost& host);
    void handleDirectory(const std::string& senderFull, const std::string& account, const XMPPElement::Ptr& iq,
                         XmppSimRoomHost& host);
    void handleMessage(const std::string& id, const std::string& senderFull, const std::string& account,
                       const XMPPElement::Ptr& message, XmppSimReceipts& receipts, XmppSimRoomHost& host);
    void removeOccupant(const std::string& id, const std::string& account, int status, XmppSimRoomHost& host);
    std::string affiliationOf(const XmppSimRoom& room, const std::string& account) const;
    XMPPElement::Ptr occupantPresence(const std::string& id, const Occupant& occupant, const std::string& to,
                                      const std::string& affiliation, bool own) const;

    const std::shared_ptr<XmppSimRoomStore> store_;
    const std::string roomDomain_;
    const std::string prefix_;
    // Present occupants by group id; touched only on the server's thread.
    std::map<std::string, std::vector<Occupant>> occupants_;
};
