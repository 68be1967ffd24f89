// Chatrooms.
#include "Chat/Kit/Quorvix/QuorvixServices.h"

namespace quorvixservices {

namespace {

std::string chatroomIdOf(const QKChatroomPtr& chatroom) {
    // Events about a null chatroom therefore go out with an empty id instead of being dropped.
    return chatroom ? chatroom->chatroomId() : std::string();
}

ChatServices::ChatroomInfo infoOf(const QKChatroomPtr& chatroom) {
    // A null chatroom gives default info, which chatroomInfo() relies on for a room that is not
    // found.
    if (!chatroom) return {};
    return {chatroom->chatroomId(), chatroom->chatroomSubject(), chatroom->chatroomDescription(),
            chatroom->chatroomMaxOccupantsCount()};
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
            // Without a result the page stays empty with an empty cursor, so a failure is told by
            // the error and not by the page.
            ChatPage<ChatroomSnapshot> page;
            if (result) {
                // Null entries are skipped, so a page can hold fewer rows than the library
                // returned; the row count does not tell whether the list has ended. The owner
                // comes from the chatroom's group and is empty when there is none.
                for (const auto& chatroom : result->list)
                    if (chatroom)
                        page.rows.push_back(
                            {chatroom->chatroomId(), chatroom->chatroomSubject(),
                             chatroom->group() ? chatroom->group()->owner() : std::string()});
                // A missing cursor becomes the empty one, which PagedLoader takes as the end of
                // the list.
                page.cursor = result->cursor.value_or("");
            }
            answer(page, error);
        });
}

ChatServices::ChatroomInfo QuorvixChatServices::chatroomInfo(const std::string& chatroomId) const {
    auto info = infoOf(QKChatroom::chatroomWithId(chatroomId));
    // Set again after the lookup, so that the info carries the id asked for even when no chatroom
    // was found.
    info.chatroomId = chatroomId;
    return info;
}

void QuorvixChatServices::fetchChatroomDetail(const std::string& chatroomId,
                                              Answer<ChatroomDetail> answer) {
    auto chatrooms = part(&QKChatManager::chatrooms);
    if (!chatrooms) return notReady(std::move(answer));
    // Both calls wait for the server: never on the main thread.
    platform::DispatchQueue::global()->async([chatrooms, chatroomId, answer = std::move(answer)] {
        // One error serves both calls. The second runs only when the first has left it null, so
        // the first failure is the one reported.
        QKErrorPtr error;
        ChatroomDetail detail;
        const auto chatroom = chatrooms->fetchChatroomInfo(chatroomId, &error);
        if (!error) {
            // The id is read from the fetched chatroom, not from the argument; a null chatroom
            // without an error would give an empty id here.
            const auto occupants =
                chatrooms->fetchOccupantsForChatroom(chatroomIdOf(chatroom), "", -1, &error);
            if (!error) {
                // Filled only after both calls have succeeded, so a failed answer carries an empty
                // detail and not a room without its occupants.
                detail.chatroom = infoOf(chatroom);
                detail.occupants = occupants ? occupants->list : Names{};
            }
        }
        // This still runs on the worker, so the answer goes through answerLater() and is not
        // called directly.
        answerLater(answer, std::move(detail), std::move(error));
    });
}

void QuorvixChatServices::didReceiveChatroomInvitationFrom(const std::string& chatroomId,
                                                           const std::string& inviter,
                                                           const std::string& message) {
    // The lambda may capture by reference because each() is used here as a plain loop over the
    // listeners.
    each([&](ChatEvents& listener) {
        listener.chatroomInvitationReceived(chatroomId, inviter, message);
    });
}

void QuorvixChatServices::beKickedOutFromChatroom(const ChatroomPtr& chatroom, std::int64_t reason) {
    // Taken once before the loop; listeners get the id and not the library's chatroom object.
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
