#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ChatService/Base/QKBuddy.h"
#include "ChatService/Base/QKError.h"

// Events of buddies, friend requests and the block list (ChatService/Buddies).
class QKChatManagerBuddyDelegate {
public:
    using Buddies = std::vector<QKBuddy>;
    using Names = std::optional<std::vector<std::string>>;
    virtual ~QKChatManagerBuddyDelegate() = default;
    // Another user asked to become the user's buddy.
    virtual void didReceiveBuddyRequest(const std::string& /*username*/,
                                        const std::optional<std::string>& /*message*/) {}
    // A buddy accepted the user's request.
    virtual void didAcceptedByBuddy(const std::string& /*username*/) {}
    // The user's pending request was answered with no subscription.
    virtual void didRejectedByBuddy(const std::string& /*username*/) {}
    // A buddy's subscription became mutual after the user accepted its request.
    virtual void didAcceptBuddySucceed(const std::string& /*username*/) {}
    // A buddy removed the user, or refused the user's request.
    virtual void didRemovedByBuddy(const std::string& /*username*/) {}
    // The offered list after a roster, and the buddies a change added (isAdd) or removed.
    virtual void didUpdateBuddyList(const Buddies& /*buddyList*/, const Buddies& /*changedBuddies*/,
                                    bool /*isAdd*/) {}
    virtual void didFetchedBuddyList(const Buddies& /*buddyList*/, const QKErrorPtr& /*error*/) {}
    virtual void didUpdateBlockedList(const Names& /*blockedList*/) {}
    virtual void didBlockBuddy(const std::string& /*username*/, const QKErrorPtr& /*error*/) {}
    virtual void didUnblockBuddy(const std::string& /*username*/, const QKErrorPtr& /*error*/) {}
};
