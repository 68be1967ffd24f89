/*
 * Hands out one shared chatroom per id from a guarded table of weak references, and reads the
 * occupant limit from the underlying group's setting.
 */
#include "ChatService/Groups/QKChatroom.h"

#include <map>

#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/Groups/StringGroupId.h"

QKChatroomPtr QKChatroom::chatroomWithId(const std::string& chatroomId) {
    if (!isValidGroupId(chatroomId)) return nullptr;
    static auto* chatrooms = new QKGuarded<std::map<std::string, std::weak_ptr<QKChatroom>>>();
    return chatrooms->with([&](auto& table) {
        auto& slot = table[chatroomId];
        // An expired slot is refilled under the same lock, so two callers at once get one
        // chatroom.
        if (auto live = slot.lock()) return live;
        auto group = QKGroup::groupWithId(chatroomId);
        group->internal()->setIsChatroom(true);
        auto chatroom = std::make_shared<QKChatroom>(group);
        slot = chatroom;
        return chatroom;
    });
}

std::int64_t QKChatroom::chatroomMaxOccupantsCount() const {
    auto setting = group_->groupSetting();
    return setting ? setting->groupMaxUsersCount() : 0;
}
