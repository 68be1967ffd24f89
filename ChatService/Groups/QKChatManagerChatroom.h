#pragma once

// The chat manager's chatroom part: the service's chatroom list, one chatroom's information and
// occupants, joining and leaving with the sets of joined chatrooms and of leaves still to send
// (sent again when the stream is back), and the chatroom events of the rooms.
//
// Threads: blocking forms on the caller's thread (they wait for the room); the async forms run
// them on the global queue and call their completions on the main queue. Both sets are guarded
// by one lock, taken for each access alone; a chatroom's busy flag keeps a second join or leave
// of it out while one runs.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ChatService/Groups/QKChatroom.h"
#include "ChatService/Groups/QKCursorResult.h"
#include "ChatService/Groups/QKGroupDelegate.h"
#include "ChatService/Base/QKError.h"

class QKChatManager;
class QKLibraryKey;

class QKChatManagerChatroom : public QKGroupDelegate, public std::enable_shared_from_this<QKChatManagerChatroom> {
public:
    template <class Result>
    using Completion = std::function<void(const Result&, const QKErrorPtr&)>;

    // Over QKChatManager::sharedInstance(), with its login and reconnect hooks installed.
    static std::shared_ptr<QKChatManagerChatroom> sharedInstance();
    static std::shared_ptr<QKChatManagerChatroom> create(std::shared_ptr<QKChatManager> chatManager);
    explicit QKChatManagerChatroom(std::shared_ptr<QKChatManager> chatManager);
    ~QKChatManagerChatroom() override;
    // The XMPP manager's events reach the part through this inner adapter, library-internal
    // ("ChatService/Groups/internal/QKGroupsXmppEvents.h").
    class XmppEvents;
    // Adds leaveAllJoinedChatrooms and clearMemoryInfo to the chat manager's login hooks, and
    // the joined test and the pending leaves to the receive pipeline.
    void installLoginHooks(QKLibraryKey);

    // The service's chatrooms; the cursor and page size are not sent (one list).
    std::optional<QKCursorResult<QKChatroomPtr>> fetchChatroomsFromServerWithCursor(const std::string& cursor,
                                                                                   std::int64_t pageSize, QKErrorPtr* error);
    void asyncFetchChatroomsFromServerWithCursor(const std::string& cursor, std::int64_t pageSize,
                                                 Completion<std::optional<QKCursorResult<QKChatroomPtr>>> completion);
    QKChatroomPtr fetchChatroomInfo(const std::string& chatroomId, QKErrorPtr* error);
    void asyncFetchChatroomInfo(const std::string& chatroomId, Completion<QKChatroomPtr> completion);
    // The members, then the owner, as one page.
    std::optional<QKCursorResult<std::string>> fetchOccupantsForChatroom(const std::string& chatroomId,
                                                                        const std::string& cursor, std::int64_t pageSize,
                                                                        QKErrorPtr* error);
    void asyncFetchOccupantsForChatroom(const std::string& chatroomId, const std::string& cursor, std::int64_t pageSize,
                                        Completion<std::optional<QKCursorResult<std::string>>> completion);
    QKChatroomPtr joinChatroom(const std::string& chatroomId, QKErrorPtr* error);
    void asyncJoinChatroom(const std::string& chatroomId, Completion<QKChatroomPtr> completion);
    QKChatroomPtr leaveChatroom(const std::string& chatroomId, QKErrorPtr* error);
    void asyncLeaveChatroom(const std::string& chatroomId, Completion<QKChatroomPtr> completion);

    QKChatroomPtr joinedChatroomById(const std::string& chatroomId) const;
    std::vector<QKChatroomPtr> joinedChatrooms() const;
    // When the stream is back: the leaves that could not be sent (library-internal).
    void leavePendingChatrooms(QKLibraryKey);

    // QKGroupDelegate: the chatroom events of the rooms.
    void occupantDidJoin(const QKGroupPtr& group, const std::string& nickname) override;
    void occupantDidLeave(const QKGroupPtr& group, const std::string& nickname) override;
    void beKickedOutFromGroup(const QKGroupPtr& group) override;
    void groupDidDestroy(const QKGroupPtr& group) override;
private:
    // A chatroom invitation, from the adapter (on "chat_queue").
    void didReceiveChatroomInvitationFrom(const std::string& room, const std::string& inviter,
                                          const std::optional<std::string>& message, const QKErrorPtr& error);
    // After login and at log-off: leaves every chatroom the database still records.
    void leaveAllJoinedChatrooms();
    void leavePendingChatrooms();
    void leftWithReason(const QKGroupPtr& group, std::int64_t reason);
    void clearMemoryInfo();

    const std::shared_ptr<QKChatManager> chatManager_;
    mutable std::mutex joinedChatroomsLock_;
    std::map<std::string, QKChatroomPtr> joinedChatroomsDictionary_;   // guarded by joinedChatroomsLock_
    std::map<std::string, QKChatroomPtr> leavingChatroomsDictionary_;  // guarded by joinedChatroomsLock_
    const std::unique_ptr<XmppEvents> xmppEvents_;
};
