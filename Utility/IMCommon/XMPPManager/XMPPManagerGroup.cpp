// The connection manager's registry of room modules.
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPRoom.h"

void XMPPManager::activateRoom(const std::shared_ptr<XMPPRoom>& room) {
    if (!room) return;
    if (auto stream = xmppStream()) room->activate(stream);
    std::lock_guard lock(chatroomDictLock_);
    chatroomDict_[room->roomJID().full()] = room;
}

void XMPPManager::deactivateRoom(const std::shared_ptr<XMPPRoom>& room) {
    if (!room) return;
    {
        std::lock_guard lock(chatroomDictLock_);
        auto it = chatroomDict_.find(room->roomJID().full());
        if (it != chatroomDict_.end() && it->second == room) chatroomDict_.erase(it);
    }
    room->deactivate();
}

void XMPPManager::attachRooms(const std::shared_ptr<XMPPStream>& stream) {
    std::vector<std::shared_ptr<XMPPRoom>> rooms;
    {
        std::lock_guard lock(chatroomDictLock_);
        for (const auto& [jid, room] : chatroomDict_) rooms.push_back(room);
    }
    for (const auto& room : rooms) {
        room->deactivate();
        room->activate(stream);
    }
}
