/*
 * Checks the contact decisions with small hand-made lists and no screen. The first two tests run
 * tables of cases through one loop each, while the others call the functions directly. User names
 * in different case are used to show that the comparison is exact.
 */
#include "Chat/Contacts/Contacts/Parts/ContactsRules.h"

#include <gtest/gtest.h>

#include "Platform/Core/LocalizedStrings.h"

namespace contacts {
namespace {

TEST(ContactsSource, BuddiesNotBlockedInLibraryOrderThenTheLoginUser) {
    // The names are not in alphabetical order, so an implementation that sorted its rows would
    // fail here.
    const std::vector<QKBuddy> buddies{{"zed", 3}, {"amy", 3}, {"bob", 2}};
    struct Case {
        const char* name;
        std::vector<std::string> blocked;
        std::string login;
        std::vector<std::string> rows;
    } const cases[] = {
        {"nobody blocked", {}, "me", {"zed", "amy", "bob", "me"}},
        {"a blocked buddy is never listed", {"amy"}, "me", {"zed", "bob", "me"}},
        {"logged out: no own row", {}, "", {"zed", "amy", "bob"}},
    };
    for (const auto& c : cases) {
        // Puts the case's name into a failure report, as the loop shares one assertion.
        SCOPED_TRACE(c.name);
        std::vector<std::string> rows;
        for (const auto& buddy : contactsSource(buddies, c.blocked, c.login))
            rows.push_back(buddy.username);
        EXPECT_EQ(c.rows, rows);
    }
}

TEST(FriendSearch, TheTypedNameIsCheckedAgainstTheUserAndTheRequestsWaiting) {
    // Both names are waiting, so carol and dave get different outcomes through their style alone.
    const std::vector<PendingApplication> pending{{"carol", 0}, {"dave", 2}};
    struct Case {
        const char* typed;
        FriendSearch outcome;
    } const cases[] = {
        {"", FriendSearch::nothing},
        {"me", FriendSearch::refuseSelf},
        {"Me", FriendSearch::show},  // case matters
        {"carol", FriendSearch::refuseRepeat},
        {"dave", FriendSearch::show},  // a group application is no friend request
        {"erin", FriendSearch::show},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(c.outcome, friendSearch(c.typed, "me", pending));
    }
}

TEST(FriendRequest, ABuddyOrAPendingOwnRequestIsNotAskedAgain) {
    // The third value is isPendingApproval, and apart from their names "asked" and "gone" differ
    // in nothing else.
    const std::vector<QKBuddy> roster{{"both", QKBuddyFollowStateBoth},
                                      {"to", QKBuddyFollowStateTo},
                                      {"asked", QKBuddyFollowStateNone, true},
                                      {"gone", QKBuddyFollowStateNone, false}};
    EXPECT_EQ(FriendRequest::alreadyBuddy, friendRequest("both", roster));
    EXPECT_EQ(FriendRequest::alreadyBuddy, friendRequest("to", roster));
    EXPECT_EQ(FriendRequest::alreadyAsked, friendRequest("asked", roster));
    EXPECT_EQ(FriendRequest::ask, friendRequest("gone", roster));
    // "Both" matches no entry because the roster holds "both", so it is treated like a stranger.
    EXPECT_EQ(FriendRequest::ask, friendRequest("Both", roster));
    EXPECT_EQ(FriendRequest::ask, friendRequest("new", roster));
}

TEST(FriendRequest, TheMessageJoinsTheUserAndTheTextWithAFullWidthColon) {
    EXPECT_EQ("me：hello", friendRequestMessage("me", "hello"));
    const auto invite = friendRequestMessage("me", "");
    EXPECT_NE(invite.find("me"), std::string::npos);
    // A result equal to the raw template would mean that the login name was never put in.
    EXPECT_NE(invite, platform::localizedString("friend.somebodyInvite"));
}

}  // namespace
}  // namespace contacts
