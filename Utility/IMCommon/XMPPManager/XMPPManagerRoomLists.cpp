// The connection manager's room directory: the user's rooms, the app's public rooms and
// chatrooms, and whether a room exists. The library's own lists come over REST; these queries
// are offered beside them.
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPMUC.h"

// Keeps the callable rather than a directory, so each fetch below asks for a fresh one. The
// callable then runs with chatroomDictLock_ held.
void XMPPManager::setRoomDirectory(std::function<XMPPMUCDirectory()> directory) {
    std::lock_guard lock(chatroomDictLock_);
    roomDirectory_ = std::move(directory);
}

namespace {
// Calling an empty std::function throws std::bad_function_call, so a directory that was never set
// becomes a default-constructed one and the query still goes out.
XMPPMUCDirectory directoryOf(const std::function<XMPPMUCDirectory()>& directory) {
    return directory ? directory() : XMPPMUCDirectory{};
}
}  // namespace

void XMPPManager::fetchMyGroupsList() {
    std::lock_guard lock(chatroomDictLock_);
    if (muc_) muc_->fetchMyRoomsList(directoryOf(roomDirectory_));
}

void XMPPManager::fetchAllPublicGroups() {
    std::lock_guard lock(chatroomDictLock_);
    if (muc_) muc_->fetchAllPublicRoomList(directoryOf(roomDirectory_));
}

void XMPPManager::fetchAllChatrooms() {
    std::lock_guard lock(chatroomDictLock_);
    if (muc_) muc_->fetchAllChatroomsList(directoryOf(roomDirectory_));
}

// The answer arrives later through one of the two existency callbacks below. A string that does
// not parse as a JID starts no query, so didCheckIfGroupExists is not called for it from here.
void XMPPManager::checkIfGroupExists(const std::string& roomJid) {
    auto room = XMPPJID::parse(roomJid);
    std::lock_guard lock(chatroomDictLock_);
    if (muc_ && room) muc_->checkRoomExistency(*room);
}

// Both outcomes reach the same delegate method and differ only in the flag. The room is passed as
// its bare JID, without a resource.
void XMPPManager::roomJIDDidCheckRoomExistency(XMPPMUC&, const XMPPJID& room) {
    delegates_.invoke(&XMPPDelegateGroup::didCheckIfGroupExists, room.bare(), true);
}

void XMPPManager::roomJIDDidNotCheckRoomExistency(XMPPMUC&, const XMPPJID& room) {
    delegates_.invoke(&XMPPDelegateGroup::didCheckIfGroupExists, room.bare(), false);
}

void XMPPManager::didFetchMyRoomsList(XMPPMUC&, const std::vector<XMPPRoomRoughInfoPtr>& rooms) {
    delegates_.invoke(&XMPPDelegateGroup::didFetchMyGroupsList, rooms);
}

void XMPPManager::didFetchAllPublicRoomList(XMPPMUC&, const std::vector<XMPPRoomRoughInfoPtr>& rooms) {
    delegates_.invoke(&XMPPDelegateGroup::didFetchAllPublicGroups, rooms);
}

// Chatrooms are reported through XMPPDelegateChatroom, while the two lists above go to
// XMPPDelegateGroup.
void XMPPManager::didFetchAllChatroomList(XMPPMUC&, const std::vector<XMPPRoomRoughInfoPtr>& rooms) {
    delegates_.invoke(&XMPPDelegateChatroom::didFetchAllChatroomList, rooms);
}
