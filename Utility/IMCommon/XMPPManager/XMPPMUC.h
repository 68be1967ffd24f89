#pragma once

// The multi-user-chat module beside the room modules: it sorts every incoming message that
// carries a room notice (invitation, decline, and the library's application, acceptance,
// application rejection and removal notices) into events, and keeps the set of rooms attached
// to the same stream. Its state belongs to its module queue ("xmpp_queue").
#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ChatService/Base/QKMulticastDelegate.h"
#include "Utility/IMCommon/XMPPManager/XMPPRoomRecords.h"
#include "Utility/IMCommon/XMPPManager/XMPPStream.h"

class XMPPMUC;

class XMPPMUCDelegate {
public:
    virtual ~XMPPMUCDelegate() = default;
    using Message = XMPPElement::Ptr;
    virtual void roomJIDDidReceiveInvitation(XMPPMUC&, const XMPPJID& /*room*/, const Message&) {}
    virtual void roomJIDDidReceiveInvitationDecline(XMPPMUC&, const XMPPJID& /*room*/, const Message&) {}
    virtual void didReceiveApplyJoinGroup(XMPPMUC&, const Message&) {}
    virtual void didReceiveRejectApplyJoinGroup(XMPPMUC&, const Message&) {}
    virtual void didReceiveAcceptApplyJoinGroup(XMPPMUC&, const Message&) {}
    virtual void didReceiveBeKickFromGroup(XMPPMUC&, const Message&) {}
    // Answers of the directory queries (XMPPMUCDisco.cpp).
    virtual void roomJIDDidCheckRoomExistency(XMPPMUC&, const XMPPJID& /*room*/) {}
    virtual void roomJIDDidNotCheckRoomExistency(XMPPMUC&, const XMPPJID& /*room, empty without answer*/) {}
    virtual void didFetchServices(XMPPMUC&, const std::vector<XMPPJID>&) {}
    virtual void didFetchMyRoomsList(XMPPMUC&, const std::vector<XMPPRoomRoughInfoPtr>&) {}
    virtual void didFetchAllPublicRoomList(XMPPMUC&, const std::vector<XMPPRoomRoughInfoPtr>&) {}
    virtual void didFetchAllChatroomList(XMPPMUC&, const std::vector<XMPPRoomRoughInfoPtr>&) {}
};

// Where the directory queries go: the room service's domain, the users' domain and the app key
// (the node of the app's public rooms).
struct XMPPMUCDirectory {
    std::string groupDomain;
    std::string chatDomain;
    std::string appKey;
};

class XMPPMUC : public XMPPModule {
public:
    explicit XMPPMUC(std::shared_ptr<platform::DispatchQueue> queue) : XMPPModule(std::move(queue)) {}

    // The summary of a disco#info answer; null for null.
    static XMPPRoomRoughInfoPtr generateRoughInfoFromIQ(const XMPPElement::Ptr& iq);

    // Listeners are called synchronously on the module queue (the connection manager's).
    void setDelegate(const std::shared_ptr<XMPPMUCDelegate>& delegate);

    // Rooms attached to the same stream, by bare address.
    void addRoom(const std::string& roomBareJID);
    void removeRoom(const std::string& roomBareJID);
    // Whether a stanza comes from one of them (false without a sender).
    bool isMUCRoomElement(const XMPPElement& stanza) const;

    // Sorts one incoming message into at most one notice event.
    void didReceiveMessage(StreamPtr, XMPPElement::Ptr message) override;

    // Directory queries (disco#items and disco#info), answered through the delegate; each
    // waits 60 s, and one whose module was replaced meanwhile reports nothing.
    void fetchMyRoomsList(const XMPPMUCDirectory& directory);
    void fetchAllPublicRoomList(const XMPPMUCDirectory& directory);
    void fetchAllChatroomsList(const XMPPMUCDirectory& directory);
    void checkRoomExistency(const XMPPJID& room);
    void discoverServices(const XMPPMUCDirectory& directory);
    // The rooms of a disco#items answer, in order; none without its query.
    static std::optional<std::vector<XMPPRoomRoughInfoPtr>> roomListFromItems(const XMPPElement::Ptr& reply);

private:
    using ListEvent = void (XMPPMUCDelegate::*)(XMPPMUC&, const std::vector<XMPPRoomRoughInfoPtr>&);
    void fetchRoomList(const std::string& groupDomain, const std::optional<std::string>& node, ListEvent event);
    // Sends a get to `to` and hands the answer (null after 60 s) to `handle` while attached.
    void query(const std::string& to, XMPPElement::Ptr query,
               std::function<void(XMPPMUCDelegate&, const XMPPElement::Ptr&)> handle);
    std::shared_ptr<XMPPMUCDelegate> delegate() const;

    mutable std::mutex mutex_;
    std::weak_ptr<XMPPMUCDelegate> delegate_;  // guarded by mutex_
    std::set<std::string> rooms_;              // guarded by mutex_
};
