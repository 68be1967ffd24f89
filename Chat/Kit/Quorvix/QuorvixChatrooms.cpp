// Chatrooms.
#include "Chat/Kit/Quorvix/QuorvixServices.h"

namespace quorvixservices {

namespace {

std::string chatroomIdOf(const QKChatroomPtr& chatroom) {
    return chatroom ? chatroom->chatroomId() : std::string();
}

}  // namespace

void QuorvixChatServices::fetchChatrooms(const std::string& cursor, std::int64_t pageSize,
                                         Answer<ChatPage<ChatroomSnapshot>> answer) {
    auto chatrooms = part(&QKChatManager::chatrooms);
    if (!chatrooms) return notReady(std::move(answer));
    chatrooms->asyncFetchChatroomsFromServerWithCursor(
        cursor, pageSize,
        [answer = std::move(answer)](const std::optional<QKCursorResult<QKChatroomPtr>>& result,
                                     const QKErrorPtr& error) {
            ChatPage<ChatroomSnapshot> page;
            if (result) {
                for (const auto& chatroom : result->list)
                    if (chatroom)
                        page.rows.push_back(
                            {chatroom->chatroomId(), chatroom->chatroomSubject(),
                             chatroom->group() ? chatroom->group()->owner() : std::string()});
                page.cursor = result->cursor.value_or("");
            }
            answer(page, error);
        });
}

void QuorvixChatServices::beKickedOutFromChatroom(const ChatroomPtr& chatroom, std::int64_t reason) {
    const auto id = chatroomIdOf(chatroom);
    each([&](ChatEvents& listener) { listener.kickedOutOfChatroom(id, reason); });
}

void QuorvixChatServices::occupantDidJoin(const ChatroomPtr& chatroom, const std::string& username) {
    const auto id = chatroomIdOf(chatroom);
    each([&](ChatEvents& listener) { listener.chatroomOccupantDidJoin(id, username); });
}

void QuorvixChatServices::occupantDidLeave(const ChatroomPtr& chatroom,
                                           const std::string& username) {
    const auto id = chatroomIdOf(chatroom);
    each([&](ChatEvents& listener) { listener.chatroomOccupantDidLeave(id, username); });
}

}  // namespace quorvixservices
