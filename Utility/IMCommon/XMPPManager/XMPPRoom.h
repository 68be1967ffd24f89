#pragma once

// The room module: one multi-user-chat room of a group or chatroom, attached to the chat stream.
// It joins and creates the room (with the library's join or create marker), follows the room's
// presences (joined, left, removed, destroyed, other occupants), and sends the owner and admin
// requests the group driver needs: configuration forms, name and description changes through the
// form, affiliation changes, kicks, bans, affiliation lists, the room summary, invitations and
// join applications. Every outcome comes back as an XMPPRoomDelegate event.
//
// Threads: requests may be called from any thread; they send at once. Stream callbacks arrive on
// the module queue (the group driver passes the global concurrent queue). The room's state is
// guarded by its own lock, which is never held while sending or calling out; listeners get their
// events asynchronously on the queues they registered with.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ChatService/Base/QKGroupStyleSetting.h"
#include "ChatService/Base/QKMulticastDelegate.h"
#include "Utility/IMCommon/XMPPManager/XMPPIDTracker.h"
#include "Utility/IMCommon/XMPPManager/XMPPRoomRecords.h"
#include "Utility/IMCommon/XMPPManager/XMPPStream.h"

class XMPPRoom;
using XMPPRoomPtr = std::shared_ptr<XMPPRoom>;

// Why the own occupant left the room.
enum XMPPRoomLeaveReason : int {
    XMPPRoomLeaveReasonRemoved = 1,             // kicked, or the affiliation was taken away
    XMPPRoomLeaveReasonLeft = 2,                // this client left
    XMPPRoomLeaveReasonDestroyedByMe = 3,       // this client destroyed the room
    XMPPRoomLeaveReasonDestroyedByAnother = 4,  // someone else destroyed it
};

// Listener of a room. Every operation is optional.
class XMPPRoomDelegate {
public:
    virtual ~XMPPRoomDelegate() = default;
    using Room = XMPPRoomPtr;
    using Stanza = XMPPElement::Ptr;
    virtual void xmppRoomDidCreate(Room) {}
    virtual void didFetchConfigurationForm(Room, Stanza /*form*/) {}
    virtual void didConfigure(Room, Stanza /*reply*/) {}
    virtual void didNotConfigure(Room, Stanza /*reply*/) {}
    virtual void didFailToJoinWithElement(Room, Stanza /*error element*/) {}
    virtual void didSucceedToJoinWithElement(Room, Stanza /*null*/) {}
    virtual void xmppRoomDidLeave(Room, XMPPRoomLeaveReason) {}
    // The reply carries an added child "result" holding the name or description asked for.
    virtual void didChangeDescription(Room, Stanza) {}
    virtual void didNotChangeDescription(Room, Stanza) {}
    virtual void didChangeRoomName(Room, Stanza) {}
    virtual void didNotChangeRoomName(Room, Stanza) {}
    virtual void didKickOccupants(Room, Stanza) {}
    virtual void didNotKickOccupants(Room, Stanza) {}
    virtual void didBlockOccupants(Room, Stanza) {}
    virtual void didNotBlockOccupants(Room, Stanza) {}
    virtual void didUnblockOccupants(Room, Stanza) {}
    virtual void didNotUnblockOccupants(Room, Stanza) {}
    virtual void didChangeAffiliations(Room, Stanza) {}
    virtual void didNotChangeAffiliations(Room, Stanza) {}
    // The own "left" confirmation (role none, the single status 110).
    virtual void didChangeRole(Room, Stanza /*presence*/) {}
    virtual void didFetchOccupants(Room, const std::vector<XMPPJID>& /*jids*/, const std::string& /*affiliation*/) {}
    virtual void didNotFetchOccupants(Room, Stanza /*reply*/, const std::string& /*affiliation*/) {}
    virtual void didSearchRoomInfo(Room, Stanza) {}
    virtual void didNotSearchRoomInfo(Room, Stanza) {}
    virtual void didUpdateRoomInfo(Room, Stanza, bool /*includesOccupants*/) {}
    virtual void didNotUpdateRoomInfo(Room, Stanza) {}
    virtual void didDestroy(Room, Stanza) {}
    virtual void didNotDestroy(Room, Stanza) {}
    virtual void occupantDidJoin(Room, const XMPPJID& /*occupant*/, Stanza /*presence*/) {}
    virtual void occupantDidLeave(Room, const XMPPJID& /*occupant*/, Stanza /*presence*/) {}
    // An admin request without one of the library's id suffixes was answered.
    virtual void didEditPrivileges(Room, Stanza) {}
};

// Where a room keeps its occupants. The room needs only these four operations.
class XMPPRoomStorage {
public:
    virtual ~XMPPRoomStorage() = default;
    virtual bool configureWithParent(XMPPRoom& room, const std::shared_ptr<platform::DispatchQueue>& queue) = 0;
    virtual void handlePresence(const XMPPElement::Ptr& presence, XMPPRoom& room) = 0;
    virtual void handleDidJoinRoom(XMPPRoom& /*room*/, const std::string& /*nickname*/) {}
    virtual void handleDidLeaveRoom(XMPPRoom& room) = 0;
};

// Occupants in memory: the latest presence of every occupant by room address. Thread-safe.
class XMPPRoomMemoryStorage : public XMPPRoomStorage {
public:
    bool configureWithParent(XMPPRoom& room, const std::shared_ptr<platform::DispatchQueue>& queue) override;
    void handlePresence(const XMPPElement::Ptr& presence, XMPPRoom& room) override;
    void handleDidLeaveRoom(XMPPRoom& room) override;
    std::vector<std::string> occupantJIDs() const;  // full room addresses of those present

private:
    mutable std::mutex mutex_;
    bool configured_ = false;                                   // guarded by mutex_
    std::vector<std::pair<std::string, XMPPElement::Ptr>> occupants_;  // guarded by mutex_
};

class XMPPRoom : public XMPPModule {
public:
    // State bits.
    enum : std::uint16_t { kStateNone = 0, kStateCreated = 2, kStateJoining = 8, kStateJoined = 16, kStateLeaving = 32 };
    using Sender = std::function<void(XMPPElement::Ptr)>;

    struct Options {
        // Sends a stanza on the current chat stream (default: the shared XMPP manager's).
        Sender send;
        // The logged-in user name, the nickname when none was given.
        std::function<std::string()> loginAccount;
        // The own full address on the stream (the "from" of subject messages).
        std::function<std::string()> ownJID;
        // Tracked requests without an answer end after this long.
        double requestTimeoutSeconds = 60.0;
    };

    // The storage and the address must be given; a null queue makes a serial one of its own.
    static XMPPRoomPtr create(std::shared_ptr<XMPPRoomStorage> storage, const XMPPJID& roomJID,
                              std::shared_ptr<platform::DispatchQueue> queue, Options options);
    static XMPPRoomPtr create(std::shared_ptr<XMPPRoomStorage> storage, const XMPPJID& roomJID,
                              std::shared_ptr<platform::DispatchQueue> queue) {
        return create(std::move(storage), roomJID, std::move(queue), Options());
    }
    ~XMPPRoom() override;

    void addDelegate(const std::shared_ptr<XMPPRoomDelegate>& listener, std::shared_ptr<platform::DispatchQueue> queue);
    void removeDelegate(const XMPPRoomDelegate* listener);

    // Attaches to a stream (with a fresh request tracker); detaching leaves a joined room first
    // and forgets every pending request.
    bool activate(const std::shared_ptr<XMPPStream>& stream);
    void deactivate();
    // Detaches and forgets every pending request like deactivate, but sends nothing: for a room
    // another module of the same address took over.
    void detachWithoutLeaving();

    const std::shared_ptr<XMPPRoomStorage>& xmppRoomStorage() const { return storage_; }
    const XMPPJID& roomJID() const { return roomJID_; }
    XMPPJID myRoomJID();
    std::string myNickname();

    std::string roomSubject() const;
    void setRoomSubject(const std::string& subject);
    std::string roomDescription() const;
    void setRoomDescription(const std::string& description);
    std::uint16_t state() const;
    bool isJoined() const;
    bool isJoining() const;
    void setIsJoined(bool joined);
    void setIsJoining(bool joining);
    bool isNeedJoin() const { return !isJoined() && !isJoining(); }
    bool isLeavingRoom() const;
    void setIsLeavingRoom(bool leaving);

    QKGroupStyleSettingPtr roomSetting() const;
    void setRoomSetting(QKGroupStyleSettingPtr setting);
    std::vector<XMPPRoomOccupantQuorvix> owners() const;
    std::vector<XMPPRoomOccupantQuorvix> admins() const;
    std::vector<XMPPRoomOccupantQuorvix> members() const;
    std::vector<XMPPRoomOccupantQuorvix> bans() const;
    void setOwners(std::vector<XMPPRoomOccupantQuorvix> list);
    void setAdmins(std::vector<XMPPRoomOccupantQuorvix> list);
    void setMembers(std::vector<XMPPRoomOccupantQuorvix> list);
    void setBans(std::vector<XMPPRoomOccupantQuorvix> list);
    std::int64_t roomOccupantsCount() const;
    void setRoomOccupantsCount(std::int64_t count);
    std::int64_t roomOnlineOccupantsCount() const;
    void setRoomOnlineOccupantsCount(std::int64_t count);
    // The group driver that owns this room (weak).
    std::shared_ptr<XMPPRoomDelegate> groupInternal() const;
    void setGroupInternal(const std::shared_ptr<XMPPRoomDelegate>& driver);

    static XMPPElement::Ptr itemWithAffiliation(const std::string* affiliation, const XMPPJID* jid);
    static XMPPElement::Ptr itemWithRole(const std::string* role, const XMPPJID* jid);
    static XMPPElement::Ptr itemWithRole(const std::string* role, const std::string* nickname);

    // ---- Requests ----
    void joinRoomUsingNickname(const std::string& nickname, const XMPPElement::Ptr& history);
    void joinRoomUsingNickname(const std::string& nickname, const XMPPElement::Ptr& history,
                               const std::string* password);
    void createRoomWithNickname(const std::string& nickname);
    void leaveRoom();
    void destroyRoom();
    void inviteUser(const XMPPJID& invitee, const std::string& message);
    void changeAffiliation(const std::string& affiliation, const std::vector<XMPPJID>& occupants);
    void blockOccupants(const std::vector<XMPPJID>& occupants);
    void unblockOccupants(const std::vector<XMPPJID>& occupants);
    void kickOccupants(const std::vector<XMPPJID>& occupants);
    // Style 3 only: affiliation "none" by address, then role "none" by nickname (user name).
    void kickOccupantsWithUsername(const std::vector<std::pair<std::string, XMPPJID>>& usernames);
    std::string editRoomPrivileges(const std::vector<XMPPElement::Ptr>& items);
    void fetchConfigurationForm();
    void configureRoomUsingOptions(const XMPPElement::Ptr& form);
    void changeRoomName(const std::string& name);
    void changeDescription(const std::string& description);
    void searchRoom();
    void fetchRoomInfoWithOccupants(bool withOccupants);
    void fetchOwnersList();
    void fetchAdminsList();
    void fetchMembersList();
    void fetchBanList();
    void fetchAllMembersList();
    void fetchOwnerListOnly();
    void fetchBanListOnly();
    void sendApplyJoinFrom(const XMPPJID& applicant, const XMPPJID& owner, const std::string& roomName,
                           const std::string& message);
    void changeRoomSubject(const std::string& subject);

    // ---- Stream callbacks (on the module queue) ----
    void didReceivePresence(StreamPtr, XMPPElement::Ptr presence) override;
    void didReceiveIQ(StreamPtr, XMPPElement::Ptr iq) override;
    void xmppStreamDidAuthenticate(StreamPtr) override;
    void xmppStreamDidDisconnect(StreamPtr, XMPPStreamError) override;
    // Whether the tracker knew the reply's id (the IQ was this room's answer).
    bool handleIQ(const XMPPElement::Ptr& iq);

    XMPPRoom(std::shared_ptr<XMPPRoomStorage> storage, const XMPPJID& roomJID,
             std::shared_ptr<platform::DispatchQueue> queue, Options options);

private:
    enum class ChangeKind { roomName, description };
    using Invoke = std::function<void(XMPPRoomDelegate&, const XMPPRoomPtr&)>;
    XMPPRoomPtr self();
    void notify(Invoke event);
    void send(XMPPElement::Ptr element);
    void sendTracked(XMPPElement::Ptr iq, const std::string& id, XMPPIDTracker::Callback answer);
    XMPPElement::Ptr iq(const std::string& type, const std::string& id) const;
    void sendAdminIQ(const std::string& id, const std::vector<XMPPElement::Ptr>& items);
    void handleAdminReply(const std::string& requestId, const XMPPElement::Ptr& reply);
    void joinOrCreate(const std::string& nickname, const XMPPElement::Ptr& history, const std::string* password,
                      const char* marker);
    void requestFormForChange(ChangeKind kind);
    void handleFormReply(const std::string& requestId, const XMPPElement::Ptr& reply);
    void handleSubmitReply(const std::string& requestId, const XMPPElement::Ptr& reply);
    void submitChange(ChangeKind kind, const XMPPElement::Ptr& formReply);
    void finishChange(ChangeKind kind, const XMPPElement::Ptr& reply);
    void storeSummary(const XMPPRoomRoughInfo& summary);
    void fetchList(const std::string& affiliation, bool single);
    void handleListReply(const std::string& requestId, const XMPPElement::Ptr& reply);
    std::vector<XMPPRoomOccupantQuorvix>* listFor(const std::string& affiliation);

    const std::shared_ptr<XMPPRoomStorage> storage_;
    const XMPPJID roomJID_;
    const Options options_;
    QKMulticastDelegate<XMPPRoomDelegate> delegates_;

    mutable std::mutex mutex_;  // guards every field below
    std::shared_ptr<XMPPIDTracker> tracker_;
    XMPPJID myRoomJID_;
    std::string myNickname_;
    std::string myOldNickname_;
    std::string roomSubject_;
    std::uint16_t state_ = kStateNone;
    std::string prevRoomSubject_;
    std::string roomDescription_;
    std::string prevRoomDescription_;
    std::string roomPassword_;
    std::string roomName_;
    std::string prevRoomName_;
    bool isDestroyingChatroom_ = false;
    bool isLeavingRoom_ = false;
    QKGroupStyleSettingPtr roomSetting_;
    std::int64_t roomOccupantsCount_ = 0;
    std::int64_t roomOnlineOccupantsCount_ = 0;
    std::vector<XMPPRoomOccupantQuorvix> owners_, admins_, members_, bans_;
    std::weak_ptr<XMPPRoomDelegate> groupInternal_;
};
