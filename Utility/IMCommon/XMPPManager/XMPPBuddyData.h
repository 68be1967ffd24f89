#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The connection manager's snapshot of one roster user, handed to the buddy manager.
struct XMPPBuddyData {
    std::string nickname;
    std::string jid;  // bare JID
    std::string resource;
    bool isOnline = false;
    bool isPendingApproval = false;
    std::int64_t lastResourceUpdateTime = 0;  // ms since 1970 of the primary resource's presence
    std::vector<std::string> groups;
    std::int64_t subscriptionState = 0;  // 0 none, 1 to, 2 from, 3 both
    // False for records the roster store made from a presence alone (no roster item behind
    // them): their state 0 says nothing about the subscription.
    bool hasSubscription = true;

    bool operator==(const XMPPBuddyData& other) const { return jid == other.jid; }
};

// One roster group with the bare JIDs of its members.
struct XMPPBuddyGroupData {
    std::string groupName;
    std::vector<std::string> members;

    bool operator==(const XMPPBuddyGroupData& other) const { return groupName == other.groupName; }
};
