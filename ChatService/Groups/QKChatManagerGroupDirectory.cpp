// The parts' XMPP adapters: a notice's error in the library's terms, and the room directory's
// lists as the XMPP manager reports them, kept as the last answer and signalled for whoever
// waits on them.
#include "ChatService/Groups/internal/QKGroupsXmppEvents.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKSemaphoreTracker.h"

QKErrorPtr qkErrorOfNotice(const XMPPNoticeError& error) {
    if (!error) return nullptr;
    return std::make_shared<QKError>(error->first, error->second);
}

void QKChatManagerGroup::XmppEvents::didFetchMyGroupsList(const std::vector<XMPPRoomRoughInfoPtr>& rooms) {
    {
        std::lock_guard lock(directoryLock_);
        directoryMyGroups_ = rooms;
    }
    part_.chatManager_->semaphoreTracker().signal("fetch_myGroups_action");
}

void QKChatManagerGroup::XmppEvents::didFetchAllPublicGroups(const std::vector<XMPPRoomRoughInfoPtr>& rooms) {
    {
        std::lock_guard lock(directoryLock_);
        directoryPublicGroups_ = rooms;
    }
    part_.chatManager_->semaphoreTracker().signal("fetch_publicGroups_action");
}

std::vector<XMPPRoomRoughInfoPtr> QKChatManagerGroup::XmppEvents::directoryMyGroups() const {
    std::lock_guard lock(directoryLock_);
    return directoryMyGroups_;
}

std::vector<XMPPRoomRoughInfoPtr> QKChatManagerGroup::XmppEvents::directoryPublicGroups() const {
    std::lock_guard lock(directoryLock_);
    return directoryPublicGroups_;
}

void QKChatManagerChatroom::XmppEvents::didFetchAllChatroomList(const std::vector<XMPPRoomRoughInfoPtr>& rooms) {
    {
        std::lock_guard lock(directoryLock_);
        directoryChatrooms_ = rooms;
    }
    part_.chatManager_->semaphoreTracker().signal("fetch_chatrooms_action");
}

std::vector<XMPPRoomRoughInfoPtr> QKChatManagerChatroom::XmppEvents::directoryChatrooms() const {
    std::lock_guard lock(directoryLock_);
    return directoryChatrooms_;
}
