#pragma once

// A chatroom: a room of the service's chatroom list that the user joins while taking part. It
// is a group room marked as a chatroom; one live chatroom per id.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "ChatService/Groups/QKGroup.h"

class QKChatroom;
using QKChatroomPtr = std::shared_ptr<QKChatroom>;

class QKChatroom {
public:
    // The live chatroom of this id, made when there is none; null for an invalid id.
    static QKChatroomPtr chatroomWithId(const std::string& chatroomId);
    explicit QKChatroom(QKGroupPtr group) : group_(std::move(group)) {}

    std::string chatroomId() const { return group_->groupId(); }
    std::string chatroomSubject() const { return group_->groupSubject(); }
    std::string chatroomDescription() const { return group_->groupDescription(); }
    std::int64_t chatroomMaxOccupantsCount() const;

    const QKGroupPtr& group() const { return group_; }
    // A join or leave of it is running.
    bool isBusy() const { return isBusy_.load(); }
    void setIsBusy(bool busy) { isBusy_ = busy; }
    // Sets busy unless it was: false when another join or leave runs.
    bool tryToBecomeBusy() { return !isBusy_.exchange(true); }

private:
    const QKGroupPtr group_;
    std::atomic<bool> isBusy_{false};
};
