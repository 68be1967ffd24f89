#pragma once

// The inner adapters of the group and chatroom parts: what the XMPP manager reports about rooms
// reaches the parts here, in the library's own terms (a notice's error as a QKError), so the
// parts' public headers need nothing of the XMPP layer. Library-internal.
//
// Each adapter lives inside its part; listenerOf() hands it out sharing the part's lifetime, so
// an event under way keeps the part alive and the XMPP manager's weak hold ends with the part.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ChatService/Groups/QKChatManagerChatroom.h"
#include "ChatService/Groups/QKChatManagerGroup.h"
#include "Utility/IMCommon/XMPPManager/XMPPDelegate.h"

// A room notice's error as the library reports it (null: none).
QKErrorPtr qkErrorOfNotice(const XMPPNoticeError& error);

// The room notices and the room directory's lists (on "chat_queue").
class QKChatManagerGroup::XmppEvents : public XMPPDelegate {
public:
    explicit XmppEvents(QKChatManagerGroup& part) : part_(part) {}
    static std::shared_ptr<XMPPDelegate> listenerOf(const std::shared_ptr<QKChatManagerGroup>& part) {
        return {part, part->xmppEvents_.get()};
    }
    static XmppEvents& of(QKChatManagerGroup& part) { return *part.xmppEvents_; }

    void didReceiveGroupInvitationFrom(const std::string& room, const std::string& inviter,
                                       const std::optional<std::string>& message, const XMPPNoticeError& error) override {
        part_.didReceiveGroupInvitationFrom(room, inviter, message, qkErrorOfNotice(error));
    }
    void didReceiveGroupRejectFrom(const std::string& room, const std::string& invitee,
                                   const std::optional<std::string>& reason, const XMPPNoticeError& error) override {
        part_.didReceiveGroupRejectFrom(room, invitee, reason, qkErrorOfNotice(error));
    }
    void didReceiveApplyJoinGroup(const std::string& room, const std::string& applicant, const std::string& groupname,
                                  const std::string& reason, const XMPPNoticeError& error) override {
        part_.didReceiveApplyJoinGroup(room, applicant, groupname, reason, qkErrorOfNotice(error));
    }
    void didReceiveRejectApplyJoinGroupFrom(const std::string& owner, const std::string& groupname,
                                            const std::string& reason, const XMPPNoticeError& error) override {
        part_.didReceiveRejectApplyJoinGroupFrom(owner, groupname, reason, qkErrorOfNotice(error));
    }
    void didReceiveAcceptApplyJoinGroup(const std::string& room, const std::string& /*accepter*/,
                                        const std::string& groupname, const std::string& sender,
                                        const XMPPNoticeError& error) override {
        part_.didReceiveAcceptApplyJoinGroup(room, groupname, sender, qkErrorOfNotice(error));
    }
    void didReceiveBeKickFromGroup(const std::string& room, const std::string& sender, const std::string& /*groupname*/,
                                   const XMPPNoticeError& error) override {
        part_.didReceiveBeKickFromGroup(room, sender, qkErrorOfNotice(error));
    }

    // The room directory's lists: kept as the last answer of their kind and signalled on
    // "fetch_myGroups_action" / "fetch_publicGroups_action" of the chat manager's tracker (the
    // group lists themselves come over REST).
    void didFetchMyGroupsList(const std::vector<XMPPRoomRoughInfoPtr>& rooms) override;
    void didFetchAllPublicGroups(const std::vector<XMPPRoomRoughInfoPtr>& rooms) override;
    std::vector<XMPPRoomRoughInfoPtr> directoryMyGroups() const;
    std::vector<XMPPRoomRoughInfoPtr> directoryPublicGroups() const;

private:
    QKChatManagerGroup& part_;
    mutable std::mutex directoryLock_;
    std::vector<XMPPRoomRoughInfoPtr> directoryMyGroups_;      // guarded by directoryLock_
    std::vector<XMPPRoomRoughInfoPtr> directoryPublicGroups_;  // guarded by directoryLock_
};

// The chatroom invitations and the room directory's chatroom list (on "chat_queue").
class QKChatManagerChatroom::XmppEvents : public XMPPDelegate {
public:
    explicit XmppEvents(QKChatManagerChatroom& part) : part_(part) {}
    static std::shared_ptr<XMPPDelegate> listenerOf(const std::shared_ptr<QKChatManagerChatroom>& part) {
        return {part, part->xmppEvents_.get()};
    }
    static XmppEvents& of(QKChatManagerChatroom& part) { return *part.xmppEvents_; }

    void didReceiveChatroomInvitationFrom(const std::string& room, const std::string& inviter,
                                          const std::optional<std::string>& message,
                                          const XMPPNoticeError& error) override {
        part_.didReceiveChatroomInvitationFrom(room, inviter, message, qkErrorOfNotice(error));
    }
    // Kept, and signalled on "fetch_chatrooms_action" of the chat manager's tracker (the listing
    // the screens use comes over REST).
    void didFetchAllChatroomList(const std::vector<XMPPRoomRoughInfoPtr>& rooms) override;
    std::vector<XMPPRoomRoughInfoPtr> directoryChatrooms() const;

private:
    QKChatManagerChatroom& part_;
    mutable std::mutex directoryLock_;
    std::vector<XMPPRoomRoughInfoPtr> directoryChatrooms_;  // guarded by directoryLock_
};
