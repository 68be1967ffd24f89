#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Utility/IMCommon/XMPPManager/XMPPDelegateBuddy.h"
#include "Utility/IMCommon/XMPPManager/XMPPElement.h"
#include "Utility/IMCommon/XMPPManager/XMPPRoomRecords.h"
#include "Utility/IMCommon/XMPPManager/XMPPStreamDelegate.h"

class XMPPManager;

// What the connection manager knows of a login once it is under way.
struct XMPPLoginInfo {
    std::string jid;       // bare JID used for the login
    std::string resource;
    std::int64_t lastLoginTime = 0;  // milliseconds since 1970
};

// Listener interfaces of the connection manager. Every operation is optional.
class XMPPDelegateConnection {
public:
    virtual ~XMPPDelegateConnection() = default;
    // First login finished: bound session (error none) or why it failed.
    virtual void didLoginWithInfo(std::shared_ptr<XMPPManager>, XMPPLoginInfo, XMPPStreamError) {}
    // The stream connects again after a loss; xmppDidReconnect follows once it is authenticated.
    virtual void xmppWillReconnect() {}
    virtual void xmppDidReconnect() {}
    virtual void xmppDidDisconnect() {}
    // Reconnecting stopped for good: the server refused the login (e.g. the password changed).
    // Another device and a removed account have their own events below.
    virtual void xmppDidFailToReconnect(XMPPStreamError) {}
    virtual void didLoginFromOtherDevice() {}
    virtual void didRemovedFromServer() {}
};
// Messaging events of the XMPP manager's chat part (ChatService/Stanzas/XMPPManagerChat).
struct XMPPChatdata;
struct XMPPReceiptResp;
class XMPPDelegateChat {
public:
    virtual ~XMPPDelegateChat() = default;
    // One-to-one, group or chatroom chat messages that passed the filters, in order: a run of
    // them that came one after another (no other event between them) in one event.
    virtual void didReceiveMessages(std::shared_ptr<XMPPManager>, const std::vector<XMPPChatdata>&) {}
    // Every message the server kept while the user was away has been handed over (the events
    // of those messages came before this one): its answer to a ping sent right behind the
    // initial presence arrived, which a server writes after what it hands over at that
    // presence. At each login and reconnect.
    virtual void didReceiveAllOfflineMessages(std::shared_ptr<XMPPManager>) {}
    // The server acknowledged a sent message (chatId = our id, mid = the server's id).
    virtual void didMessageSendSuccess(std::shared_ptr<XMPPManager>, const XMPPReceiptResp&) {}
    // A message stanza of type "error" arrived (the stanza itself).
    virtual void didMessageSendFailure(std::shared_ptr<XMPPManager>, const XMPPElement::Ptr&) {}
    virtual void didReceiveHasReadResponse(std::shared_ptr<XMPPManager>, const XMPPReceiptResp&) {}
    virtual void didReceiveHasDeliveredResponse(std::shared_ptr<XMPPManager>, const XMPPReceiptResp&) {}
    // A chat-state notice: the chatter's JID text and 0 (none), 1 (composing) or 2 (paused).
    virtual void chatStateDidChanged(std::shared_ptr<XMPPManager>, const std::string& /*chatter*/,
                                     int /*state*/) {}
};
// Roster, group and chatroom events join these as their parts are added.
// The error an error-typed room notice carried: its code and text.
using XMPPNoticeError = std::optional<std::pair<int, std::string>>;
// Room notices (addresses as bare JID texts; an inviter the server names only by room nickname
// comes as its occupant address "room/nickname").
class XMPPDelegateGroup {
public:
    virtual ~XMPPDelegateGroup() = default;
    virtual void didReceiveGroupInvitationFrom(const std::string& /*room*/, const std::string& /*inviter*/,
                                               const std::optional<std::string>& /*message*/, const XMPPNoticeError&) {}
    virtual void didReceiveGroupRejectFrom(const std::string& /*room*/, const std::string& /*invitee*/,
                                           const std::optional<std::string>& /*reason*/, const XMPPNoticeError&) {}
    virtual void didReceiveApplyJoinGroup(const std::string& /*room*/, const std::string& /*applicant*/,
                                          const std::string& /*groupname*/, const std::string& /*reason*/,
                                          const XMPPNoticeError&) {}
    virtual void didReceiveRejectApplyJoinGroupFrom(const std::string& /*owner*/, const std::string& /*groupname*/,
                                                    const std::string& /*reason*/, const XMPPNoticeError&) {}
    // `sender`: who sent the notice, as the stream saw it.
    virtual void didReceiveAcceptApplyJoinGroup(const std::string& /*room*/, const std::string& /*accepter*/,
                                                const std::string& /*groupname*/, const std::string& /*sender*/,
                                                const XMPPNoticeError&) {}
    virtual void didReceiveBeKickFromGroup(const std::string& /*room*/, const std::string& /*sender*/,
                                           const std::string& /*groupname*/, const XMPPNoticeError&) {}
    // Answers of the room directory: the room's bare address and whether it exists; the user's
    // rooms and the app's public rooms (address and name of each).
    virtual void didCheckIfGroupExists(const std::string& /*room*/, bool /*exists*/) {}
    virtual void didFetchMyGroupsList(const std::vector<XMPPRoomRoughInfoPtr>& /*rooms*/) {}
    virtual void didFetchAllPublicGroups(const std::vector<XMPPRoomRoughInfoPtr>& /*rooms*/) {}
};
class XMPPDelegateChatroom {
public:
    virtual ~XMPPDelegateChatroom() = default;
    virtual void didReceiveChatroomInvitationFrom(const std::string& /*room*/, const std::string& /*inviter*/,
                                                  const std::optional<std::string>& /*message*/, const XMPPNoticeError&) {}
    virtual void didFetchAllChatroomList(const std::vector<XMPPRoomRoughInfoPtr>& /*rooms*/) {}
};

class XMPPDelegate : public XMPPDelegateConnection,
                     public XMPPDelegateChat,
                     public XMPPDelegateBuddy,
                     public XMPPDelegateGroup,
                     public XMPPDelegateChatroom {};
