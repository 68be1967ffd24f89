#include "Chat/Kit/Quorvix/QuorvixChatServices.h"

#include <algorithm>
#include <vector>

#include "Chat/Kit/MainThread.h"
#include "ChatService/Buddies/QKChatManagerBuddy.h"
#include "ChatService/Groups/QKChatManagerChatroom.h"
#include "ChatService/Groups/QKChatManagerGroup.h"
#include "ChatService/Groups/QKChatroom.h"
#include "ChatService/Groups/QKGroup.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/QKChatManagerDelegate.h"
#include "ChatService/Quorvix.h"
#include "ChatService/Robots/QKChatManagerRobot.h"
#include "Platform/Core/DispatchQueue.h"

namespace {

ChatGroupSnapshot snapshotOf(const QKGroupPtr& group) {
    if (!group) return {};
    return {group->groupId(), group->groupSubject(), group->groupDescription(),
            group->owner(),   group->occupants(),    group->isPublic()};
}

std::vector<ChatGroupSnapshot> snapshotsOf(const std::vector<QKGroupPtr>& groups) {
    std::vector<ChatGroupSnapshot> rows;
    for (const auto& group : groups)
        if (group) rows.push_back(snapshotOf(group));
    return rows;
}

std::string chatroomIdOf(const QKChatroomPtr& chatroom) {
    return chatroom ? chatroom->chatroomId() : std::string();
}

// Answers on the main queue, later, as the library's own completions do.
template <class Result>
void answerLater(ChatServices::Answer<Result> answer, Result result, QKErrorPtr error) {
    platform::DispatchQueue::main()->async([answer = std::move(answer), result = std::move(result),
                                            error = std::move(error)] { answer(result, error); });
}

using Rows = ChatServices::Groups;
using NameList = ChatServices::Names;
using LibraryGroups = QKChatManagerGroupDelegate::Groups;
using LibraryNames = QKChatManagerBuddyDelegate::Names;

class QuorvixChatServices : public ChatServices,
                            public IChatManagerDelegate,
                            public std::enable_shared_from_this<QuorvixChatServices> {
public:
    bool isReady() const override {
        auto chat = manager();
        return chat && chat->chat() && chat->buddies() && chat->groups() && chat->chatrooms() &&
               chat->robots();
    }
    std::string loginUsername() const override {
        auto chat = manager();
        if (!chat) return {};
        const auto info = chat->loginInfo();
        return info.is_object() && info.contains("username") && info["username"].is_string()
                   ? info["username"].get<std::string>()
                   : std::string();
    }

    void addListener(const std::shared_ptr<ChatEvents>& listener) override {
        requireMainThread("ChatServices::addListener");
        if (!listener) return;
        if (!registered_) {
            if (auto chat = manager()) {
                chat->addDelegate(
                    std::static_pointer_cast<IChatManagerDelegate>(shared_from_this()), nullptr);
                registered_ = true;
            }
        }
        listeners_.push_back(listener);
    }
    void removeListener(const ChatEvents* listener) override {
        requireMainThread("ChatServices::removeListener");
        std::erase_if(listeners_, [listener](const std::weak_ptr<ChatEvents>& weak) {
            auto strong = weak.lock();
            return !strong || strong.get() == listener;
        });
    }

    Rows groupList() const override {
        auto groups = part(&QKChatManager::groups);
        return groups ? snapshotsOf(groups->groupList()) : Rows{};
    }
    void fetchMyGroups(Answer<Rows> answer) override {
        auto groups = part(&QKChatManager::groups);
        if (!groups) return notReady(std::move(answer));
        groups->asyncFetchMyGroupsListWithCompletion(
            [answer = std::move(answer)](const std::optional<std::vector<QKGroupPtr>>& list,
                                         const QKErrorPtr& error) {
                answer(list ? snapshotsOf(*list) : Rows{}, error);
            },
            nullptr);
    }
    void fetchGroupInfo(const std::string& groupId, bool withOccupants,
                        Answer<ChatGroupSnapshot> answer) override {
        auto groups = part(&QKChatManager::groups);
        if (!groups) return notReady(std::move(answer));
        groups->asyncFetchGroupInfo(
            groupId, withOccupants,
            [answer = std::move(answer)](const QKGroupPtr& group, const QKErrorPtr& error) {
                answer(snapshotOf(group), error);
            },
            nullptr);
    }

    NameList blockedList() const override {
        auto buddies = part(&QKChatManager::buddies);
        return buddies ? buddies->blockedList().value_or(NameList{}) : NameList{};
    }
    void fetchBlockedList(Answer<NameList> answer) override {
        auto buddies = part(&QKChatManager::buddies);
        if (!buddies) return notReady(std::move(answer));
        buddies->asyncFetchBlockedListWithCompletion(
            [answer = std::move(answer)](const LibraryNames& names, const QKErrorPtr& error) {
                answer(names.value_or(NameList{}), error);
            },
            nullptr);
    }

    void fetchChatrooms(const std::string& cursor, std::int64_t pageSize,
                        Answer<ChatPage<ChatroomSnapshot>> answer) override {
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

    Robots robotList() const override {
        auto robots = part(&QKChatManager::robots);
        return robots ? robots->robotList() : Robots{};
    }
    void fetchRobots(Answer<Robots> answer) override {
        auto robots = part(&QKChatManager::robots);
        if (!robots) return notReady(std::move(answer));
        robots->asyncFetchRobotsFromServerWithCompletion(std::move(answer));
    }

    // ---- The library's events (main queue), passed on as snapshots ----
    void didUpdateGroupList(const LibraryGroups& groups, const QKErrorPtr& error) override {
        const auto rows = snapshotsOf(groups);
        each([&](ChatEvents& listener) { listener.groupListDidChange(rows, error); });
    }
    void groupDidUpdateInfo(const GroupPtr& group, const QKErrorPtr& error) override {
        const auto row = snapshotOf(group);
        each([&](ChatEvents& listener) { listener.groupDidChange(row, error); });
    }
    void didLeave(const GroupPtr& group, std::int64_t reason, const QKErrorPtr& error) override {
        const auto row = snapshotOf(group);
        each([&](ChatEvents& listener) { listener.didLeaveGroup(row, reason, error); });
    }
    void didUpdateBlockedList(const LibraryNames& blocked) override {
        const auto names = blocked.value_or(NameList{});
        each([&](ChatEvents& listener) { listener.blockedListDidChange(names); });
    }
    void beKickedOutFromChatroom(const ChatroomPtr& chatroom, std::int64_t reason) override {
        const auto id = chatroomIdOf(chatroom);
        each([&](ChatEvents& listener) { listener.kickedOutOfChatroom(id, reason); });
    }
    void occupantDidJoin(const ChatroomPtr& chatroom, const std::string& username) override {
        const auto id = chatroomIdOf(chatroom);
        each([&](ChatEvents& listener) { listener.chatroomOccupantDidJoin(id, username); });
    }
    void occupantDidLeave(const ChatroomPtr& chatroom, const std::string& username) override {
        const auto id = chatroomIdOf(chatroom);
        each([&](ChatEvents& listener) { listener.chatroomOccupantDidLeave(id, username); });
    }

private:
    static std::shared_ptr<QKChatManager> manager() {
        return Quorvix::sharedInstance()->chatManager();
    }
    template <class Part>
    static std::shared_ptr<Part> part(std::shared_ptr<Part> (QKChatManager::*getter)() const) {
        auto chat = manager();
        return chat ? ((*chat).*getter)() : nullptr;
    }
    template <class Result>
    static void notReady(Answer<Result> answer) {
        answerLater(std::move(answer), Result{}, QKError::errorWithCode(QKErrorNotLogin));
    }
    // Each listener that still lives; a listener may remove itself (or others) meanwhile.
    template <class Event>
    void each(const Event& event) {
        const auto listeners = listeners_;
        for (const auto& weak : listeners)
            if (auto listener = weak.lock()) event(*listener);
    }

    std::vector<std::weak_ptr<ChatEvents>> listeners_;  // main thread
    bool registered_ = false;                           // main thread
};

}  // namespace

std::shared_ptr<ChatServices> makeQuorvixChatServices() {
    return std::make_shared<QuorvixChatServices>();
}
