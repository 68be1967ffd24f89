#pragma once

// The multi-user-chat module beside the room modules: it sorts every incoming message that
// carries a room notice (invitation, decline, and the library's application, acceptance,
// application rejection and removal notices) into events, and keeps the set of rooms attached
// to the same stream. Its state belongs to its module queue ("xmpp_queue").
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "ChatService/QKChatManager/types/QKMulticastDelegate.h"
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

private:
    mutable std::mutex mutex_;
    std::weak_ptr<XMPPMUCDelegate> delegate_;  // guarded by mutex_
    std::set<std::string> rooms_;              // guarded by mutex_
};
