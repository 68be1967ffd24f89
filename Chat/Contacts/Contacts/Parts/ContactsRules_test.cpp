#include "Chat/Contacts/Contacts/Parts/ContactsRules.h"

#include <gtest/gtest.h>

#include <map>

#include "Platform/Core/LocalizedStrings.h"

namespace contacts {
namespace {

using Filed = std::map<std::string, std::vector<std::string>>;

Filed filedOf(const LetterSections<std::string>& sections) {
    Filed filed;
    for (std::size_t i = 0; i < sections.groups.size(); ++i)
        if (!sections.groups[i].empty()) filed[sections.titles[i]] = sections.groups[i];
    return filed;
}

LetterSections<std::string> file(const std::vector<std::string>& names,
                                 std::function<std::string(const std::string&)> display =
                                     [](const std::string& name) { return name; }) {
    return fileUnderLetters<std::string>(names, display, platform::IndexedCollation("zh_CN"));
}

TEST(LetterSections, ChineseLatinAndDigitNamesUnderTheirLettersInAStableOrder) {
    // Same letters keep the given order; within "#", digits and symbols by their own character.
    const auto sections = file({"张三", "bob", "李四", "Alice", "9lives", "王五", "ann", "陈",
                                "zoe", "吕布", "Bea", "_x", "123", "白"});
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "L", "W", "Z", "#"}),
              sections.indexTitles());
    const Filed expected{{"A", {"Alice", "ann"}},  {"B", {"bob", "Bea", "白"}},
                         {"C", {"陈"}},            {"L", {"李四", "吕布"}},
                         {"W", {"王五"}},          {"Z", {"张三", "zoe"}},
                         {"#", {"123", "9lives", "_x"}}};
    EXPECT_EQ(expected, filedOf(sections));
    EXPECT_EQ(sections.groupOfTitle("B"), std::optional<std::size_t>(1));
    EXPECT_EQ(sections.groupOfTitle("D"), std::nullopt);  // an empty letter has no place
}

TEST(LetterSections, ARowIsFiledByItsDisplayNameNotItsUserName) {
    const std::map<std::string, std::string> nicknames{{"velto_7", "赵六"}, {"bob", ""}};
    const auto sections = file({"velto_7", "bob"}, [&](const std::string& name) {
        auto it = nicknames.find(name);
        return it == nicknames.end() || it->second.empty() ? name : it->second;
    });
    EXPECT_EQ((Filed{{"B", {"bob"}}, {"Z", {"velto_7"}}}), filedOf(sections));
}

TEST(LetterSections, NothingToFileGivesEmptyGroupsAndNoIndex) {
    const auto sections = file({});
    EXPECT_FALSE(sections.titles.empty());
    EXPECT_EQ(sections.titles.size(), sections.groups.size());
    EXPECT_TRUE(sections.indexTitles().empty());
}

TEST(ContactsSource, BuddiesNotBlockedInLibraryOrderThenTheLoginUser) {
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
        SCOPED_TRACE(c.name);
        std::vector<std::string> rows;
        for (const auto& buddy : contactsSource(buddies, c.blocked, c.login))
            rows.push_back(buddy.username);
        EXPECT_EQ(c.rows, rows);
    }
}

TEST(FriendSearch, TheTypedNameIsCheckedAgainstTheUserAndTheRequestsWaiting) {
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
    const std::vector<QKBuddy> roster{{"both", QKBuddyFollowStateBoth},
                                      {"to", QKBuddyFollowStateTo},
                                      {"asked", QKBuddyFollowStateNone, true},
                                      {"gone", QKBuddyFollowStateNone, false}};
    EXPECT_EQ(FriendRequest::alreadyBuddy, friendRequest("both", roster));
    EXPECT_EQ(FriendRequest::alreadyBuddy, friendRequest("to", roster));
    EXPECT_EQ(FriendRequest::alreadyAsked, friendRequest("asked", roster));
    EXPECT_EQ(FriendRequest::ask, friendRequest("gone", roster));
    EXPECT_EQ(FriendRequest::ask, friendRequest("Both", roster));
    EXPECT_EQ(FriendRequest::ask, friendRequest("new", roster));
}

TEST(FriendRequest, TheMessageJoinsTheUserAndTheTextWithAFullWidthColon) {
    EXPECT_EQ("me：hello", friendRequestMessage("me", "hello"));
    const auto invite = friendRequestMessage("me", "");
    EXPECT_NE(invite.find("me"), std::string::npos);
    EXPECT_NE(invite, platform::localizedString("friend.somebodyInvite"));
}

}  // namespace
}  // namespace contacts
