// The room directory's lists, as the XMPP manager reports them: kept as the last answer and
// signalled for whoever waits on them.
#include "ChatService/Groups/QKChatManagerChatroom.h"
#include "ChatService/Groups/QKChatManagerGroup.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKSemaphoreTracker.h"

void QKChatManagerGroup::didFetchMyGroupsList(const std::vector<XMPPRoomRoughInfoPtr>& rooms) {
    {
        std::lock_guard lock(directoryLock_);
        directoryMyGroups_ = rooms;
    }
    chatManager_->semaphoreTracker().signal("fetch_myGroups_action");
}

void QKChatManagerGroup::didFetchAllPublicGroups(const std::vector<XMPPRoomRoughInfoPtr>& rooms) {
    {
        std::lock_guard lock(directoryLock_);
        directoryPublicGroups_ = rooms;
    }
    chatManager_->semaphoreTracker().signal("fetch_publicGroups_action");
}

std::vector<XMPPRoomRoughInfoPtr> QKChatManagerGroup::directoryMyGroups() const {
    std::lock_guard lock(directoryLock_);
    return directoryMyGroups_;
}

std::vector<XMPPRoomRoughInfoPtr> QKChatManagerGroup::directoryPublicGroups() const {
    std::lock_guard lock(directoryLock_);
    return directoryPublicGroups_;
}

void QKChatManagerChatroom::didFetchAllChatroomList(const std::vector<XMPPRoomRoughInfoPtr>& rooms) {
    {
        std::lock_guard lock(joinedChatroomsLock_);
        directoryChatrooms_ = rooms;
    }
    chatManager_->semaphoreTracker().signal("fetch_chatrooms_action");
}

std::vector<XMPPRoomRoughInfoPtr> QKChatManagerChatroom::directoryChatrooms() const {
    std::lock_guard lock(joinedChatroomsLock_);
    return directoryChatrooms_;
}
