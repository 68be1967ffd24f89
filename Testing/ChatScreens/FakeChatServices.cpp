/*
 * Answers the group, blocked-list, chatroom and robot fetches from the fake's public state, and
 * carries answers and listener events to the main queue. A fetch records its call, picks a result
 * and passes it to answer(), which settles the error and wraps the callback for deliver(). That
 * posts it or parks it in held_ until it is released. Result and error are fixed at the call, so
 * later changes of state don't reach a held answer.
 */
#include "Testing/ChatScreens/FakeChatServices.h"

#include <algorithm>
#include <iterator>

#include "Platform/Core/DispatchQueue.h"

namespace chatscreens {

// An index past the end is ignored. Later answers move down by one: with three held,
// releaseAnswer(1) twice releases the second, then the third.
void FakeChatServices::releaseAnswer(std::size_t index) {
    if (index >= held_.size()) return;
    auto delivery = std::move(held_[index]);
    held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(index));
    platform::DispatchQueue::main()->async(std::move(delivery));
}

void FakeChatServices::releaseAll() {
    while (!held_.empty()) releaseAnswer();
}

void FakeChatServices::raise(std::function<void(ChatEvents&)> event) {
    platform::DispatchQueue::main()->async([this, event = std::move(event)] {
        // Read when the event runs, not when it is raised; the copy keeps the loop valid if a
        // handler adds or removes a listener.
        const auto listeners = listeners_;
        for (const auto& weak : listeners)
            if (auto listener = weak.lock()) event(*listener);
    });
}

std::size_t FakeChatServices::listenerCount() const {
    return static_cast<std::size_t>(std::count_if(
        listeners_.begin(), listeners_.end(), [](const auto& weak) { return !weak.expired(); }));
}

void FakeChatServices::addListener(const std::shared_ptr<ChatEvents>& listener) {
    calls.push_back("addListener");
    if (listener) listeners_.push_back(listener);
}

void FakeChatServices::removeListener(const ChatEvents* listener) {
    calls.push_back("removeListener");
    std::erase_if(listeners_, [listener](const std::weak_ptr<ChatEvents>& weak) {
        auto strong = weak.lock();
        // Expired entries go too, whichever listener is named: one that leaves from its own
        // destructor can no longer be locked.
        return !strong || strong.get() == listener;
    });
}

void FakeChatServices::fetchMyGroups(Answer<Groups> answer) {
    calls.push_back("fetchMyGroups");
    this->answer("fetchMyGroups", std::move(answer), groups);
}

void FakeChatServices::fetchGroupInfo(const std::string& groupId, bool withOccupants,
                                      Answer<ChatGroupSnapshot> answer) {
    calls.push_back("fetchGroupInfo " + groupId + (withOccupants ? " occupants" : ""));
    auto it = groupInfo.find(groupId);
    if (it == groupInfo.end()) {
        // With an error given, answer() doesn't ask failureOf(), so a code scripted by failNext()
        // stays queued for a later call.
        this->answer("fetchGroupInfo", std::move(answer), ChatGroupSnapshot{},
                     QKError::errorWithCode(QKErrorGroupInvalidIDNULL));
        return;
    }
    this->answer("fetchGroupInfo", std::move(answer), it->second);
}

void FakeChatServices::fetchBlockedList(Answer<Names> answer) {
    calls.push_back("fetchBlockedList");
    this->answer("fetchBlockedList", std::move(answer), blocked);
}

void FakeChatServices::fetchChatrooms(const std::string& cursor, std::int64_t pageSize,
                                      Answer<ChatPage<ChatroomSnapshot>> answer) {
    calls.push_back("fetchChatrooms " + cursor + " " + std::to_string(pageSize));
    auto it = chatroomPages.find(cursor);
    // An unknown cursor gives an empty page, not an error; pageSize is only recorded.
    this->answer("fetchChatrooms", std::move(answer),
                 it == chatroomPages.end() ? ChatPage<ChatroomSnapshot>{} : it->second);
}

void FakeChatServices::fetchRobots(Answer<Robots> answer) {
    calls.push_back("fetchRobots");
    Robots activated;
    std::copy_if(robots.begin(), robots.end(), std::back_inserter(activated),
                 [](const QKRobot& r) { return r.activated; });
    this->answer("fetchRobots", std::move(answer), activated);
}

QKErrorPtr FakeChatServices::failureOf(const std::string& operation) {
    auto it = failures_.find(operation);
    // A used-up list stays in the map, hence the test for empty. After failNext() with 7 and then
    // 9, the first call gets 7, the second 9, the third null.
    if (it == failures_.end() || it->second.empty()) return nullptr;
    const int code = it->second.front();
    it->second.erase(it->second.begin());
    return QKError::errorWithCode(code);
}

void FakeChatServices::deliver(std::function<void()> delivery) {
    // Clearing holdAnswers releases nothing, so later answers can overtake those still held.
    if (holdAnswers) {
        held_.push_back(std::move(delivery));
        return;
    }
    platform::DispatchQueue::main()->async(std::move(delivery));
}

}  // namespace chatscreens
