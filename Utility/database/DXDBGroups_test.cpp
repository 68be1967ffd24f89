/*
 * Runs group and chatroom records through the fixture's `db` and checks what comes back. Most
 * tests write records, change or delete some of them, and then fetch the account's whole list, so
 * that row order and untouched columns are checked along with the change. Where the stored form
 * matters, a separate SQL connection reads the columns directly, because a fetch through the
 * manager already deciphers them. Deletion tests also store conversations whose chatter equals the
 * group or room id, which is how the two are matched.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Utility/database/DXDBCipher.h"
#include "Utility/database/DXDBTestSupport.h"

using namespace dxdbtest;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using GroupsTest = DatabaseTest;

// The default style 1 does not keep occupantsMap, although the map is filled in here. A record
// therefore equals its stored copy only with style 4 or after the map is cleared, and tests that
// compare whole records do one or the other.
DXGroupRecord makeGroup(const std::string& id, std::int64_t style = 1) {
    DXGroupRecord group;
    group.groupId = id;
    group.groupSubject = "Class " + id;
    group.groupDescription = "parents";
    group.groupStyle = style;
    group.maxUsersCount = 300;
    group.owner = "teacher";
    group.admins = {"blocker"};
    group.members = {"mum", "dad"};
    group.outcasts = {"spammer"};
    group.occupantsMap = R"([{"username":"mum","nickname":"M"}])";
    return group;
}

// Keeps the order of the fetched rows, so ElementsAre on the result checks order as well as
// content.
std::vector<std::string> idsOf(const std::vector<DXGroupRecord>& groups) {
    return fieldOf(groups, &DXGroupRecord::groupId);
}

TEST_F(GroupsTest, MemberColumnsAreStoredEnciphered) {
    // Style 4 makes the occupant map survive storage, so the whole record can be compared.
    auto anonymous = makeGroup("g4", 4);
    ASSERT_TRUE(db.replaceGroupInternal(anonymous));
    EXPECT_EQ(db.fetchAllGroupsForAccount(kAccount)->at(0), anonymous);

    // Reads past the manager, whose fetch would hand back plain text and hide how the columns are
    // stored.
    auto connection = raw();
    SQLite::Statement row(connection,
                          "SELECT owner, admins, members, outcasts, occupantsMap FROM \"Group\"");
    ASSERT_TRUE(row.executeStep());
    // Same order as the columns of the SELECT, since the loop uses one index for both. A list is
    // stored as one text joined by commas: {"mum", "dad"} becomes "mum,dad" before it is
    // enciphered.
    const char* plain[] = {"teacher", "blocker", "mum,dad", "spammer",
                           R"([{"username":"mum","nickname":"M"}])"};
    for (int column = 0; column < 5; ++column) {
        std::string stored = row.getColumn(column).getString();
        EXPECT_NE(stored, plain[column]);
        // Differing from the plain text is not enough: the stored text must also turn back into it
        // under the test key. The streamed column number tells which of the five failed.
        EXPECT_EQ(DXDBCipher::decipher(stored, kTestKey), plain[column]) << column;
    }
}

TEST_F(GroupsTest, EmptyMembersAndOtherStylesStoreEmptyText) {
    // Style 2 with a filled occupantsMap: the map has to be dropped on writing.
    auto group = makeGroup("g1", 2);
    group.owner.clear();
    group.admins.clear();
    ASSERT_TRUE(db.insertGroup(group));
    auto connection = raw();
    SQLite::Statement row(connection, "SELECT owner, admins, occupantsMap FROM \"Group\"");
    ASSERT_TRUE(row.executeStep());
    // An empty value is stored as empty text, not as the cipher text of an empty string. Owner and
    // admins were cleared above, while the map is empty because of the style.
    for (int column = 0; column < 3; ++column) EXPECT_EQ(row.getColumn(column).getString(), "");

    auto stored = db.fetchAllGroupsForAccount(kAccount)->at(0);
    EXPECT_EQ(stored.owner, "");
    EXPECT_THAT(stored.admins, IsEmpty());
    EXPECT_EQ(stored.occupantsMap, "");  // only the anonymous style keeps the map
    EXPECT_THAT(stored.members, ElementsAre("mum", "dad"));
}

TEST_F(GroupsTest, InsertReplaceAndTableOrder) {
    // The ids are deliberately not in alphabetical order, so table order can be told from sorting
    // by id.
    ASSERT_TRUE(db.insertGroups({makeGroup("b"), makeGroup("a"), makeGroup("c")}));
    // A second insert of "a" is refused and does not overwrite; changing the row takes a replace.
    EXPECT_FALSE(db.insertGroup(makeGroup("a")));
    EXPECT_FALSE(db.insertGroup(makeGroup("")));
    EXPECT_FALSE(db.replaceGroup(makeGroup("")));
    auto renamed = makeGroup("a");
    renamed.occupantsMap.clear();  // kept for the anonymous style only
    renamed.groupSubject = "Renamed";
    renamed.members = {"only"};
    ASSERT_TRUE(db.replaceGroup(renamed));

    auto all = db.fetchAllGroupsForAccount(kAccount);
    ASSERT_TRUE(all);
    // The replaced row keeps its place. Had it moved to the end, the order would be b, c, a.
    EXPECT_THAT(idsOf(*all), ElementsAre("b", "a", "c"));
    EXPECT_EQ((*all)[1], renamed);
    // Another account gets no value at all, which differs from the empty list of an open account
    // without groups.
    EXPECT_FALSE(db.fetchAllGroupsForAccount(kOtherAccount));
}

TEST_F(GroupsTest, PartialUpdatesTouchTheirColumnsOnly) {
    ASSERT_TRUE(db.insertGroups({makeGroup("a"), makeGroup("b")}));
    // Carries both columns this update writes and a member list it must leave alone; the value
    // "ignored" would show up below if it were written.
    auto info = makeGroup("a");
    info.groupSubject = "New name";
    info.groupStyle = 3;
    info.maxUsersCount = 50;
    info.members = {"ignored"};
    ASSERT_TRUE(db.updateGroupInternalInfo(info));

    auto occupants = makeGroup("b");
    occupants.owner = "head";
    occupants.members = {"x", "y", "z"};
    occupants.groupSubject = "ignored";
    ASSERT_TRUE(db.updateGroupOccupants(occupants));

    // Runs after the occupants update on the same row, so its owner "ignored" would overwrite
    // "head" if this update wrote more than the outcasts.
    auto bans = makeGroup("b");
    bans.outcasts = {"troll1", "troll2"};
    bans.owner = "ignored";
    ASSERT_TRUE(db.updateGroupBans(bans));

    // A missing row stays missing.
    ASSERT_TRUE(db.updateGroupInternalInfo(makeGroup("missing")));
    // An unknown id answers true because the statement ran and matched nothing; an empty id is
    // refused.
    EXPECT_FALSE(db.updateGroupInternalInfo(makeGroup("")));

    auto all = *db.fetchAllGroupsForAccount(kAccount);
    // Still two rows: updating "missing" did not create one.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].groupSubject, "New name");
    EXPECT_EQ(all[0].groupStyle, 3);
    EXPECT_EQ(all[0].maxUsersCount, 50);
    EXPECT_THAT(all[0].members, ElementsAre("mum", "dad"));
    EXPECT_EQ(all[1].groupSubject, "Class b");
    EXPECT_EQ(all[1].owner, "head");
    EXPECT_THAT(all[1].members, ElementsAre("x", "y", "z"));
    EXPECT_THAT(all[1].outcasts, ElementsAre("troll1", "troll2"));

    // Both records carry the default owner "teacher", yet row b must keep "head": the batch form
    // writes the same columns as the single info update.
    auto a = makeGroup("a");
    a.groupSubject = "Batch";
    auto b = makeGroup("b");
    b.groupDescription = "Batch too";
    ASSERT_TRUE(db.updateGroupsInfo({a, b}));
    all = *db.fetchAllGroupsForAccount(kAccount);
    EXPECT_EQ(all[0].groupSubject, "Batch");
    EXPECT_EQ(all[1].groupDescription, "Batch too");
    EXPECT_EQ(all[1].owner, "head");
}

TEST_F(GroupsTest, DeletingGroupsOptionallyTakesTheirConversations) {
    ASSERT_TRUE(db.insertGroups({makeGroup("a"), makeGroup("b"), makeGroup("c")}));
    for (const char* chatter : {"a", "b", "c"}) {
        DXConversationRecord conversation;
        conversation.chatter = chatter;
        ASSERT_TRUE(db.insertConversation(conversation, kAccount));
    }
    ASSERT_TRUE(db.deleteGroup("a", false));
    // With the flag false the group goes and its conversation stays.
    ASSERT_TRUE(db.fetchConversationForChatter("a", kAccount));
    ASSERT_TRUE(db.deleteGroupIds({"b", "c"}, true));
    EXPECT_THAT(*db.fetchAllGroupsForAccount(kAccount), IsEmpty());
    EXPECT_FALSE(db.fetchConversationForChatter("b", kAccount));
    EXPECT_FALSE(db.fetchConversationForChatter("c", kAccount));
    EXPECT_FALSE(db.deleteGroup("", true));
}

// Opening checks the length of the key, not whether it fits the rows. Under a different key the
// file opens, plain columns such as the subject still read, and the enciphered ones come back
// empty instead of failing the fetch.
TEST_F(GroupsTest, RowsUnderAnotherKeyReadAsEmptyMembers) {
    ASSERT_TRUE(db.insertGroup(makeGroup("a")));
    db.closeDatabase();
    auto other = options();
    other.payloadKey = "another-key-of-thirty-two-bytes!!";
    ASSERT_TRUE(db.openDatabaseForAccount(kAccount, other));
    auto group = db.fetchAllGroupsForAccount(kAccount)->at(0);
    EXPECT_EQ(group.groupSubject, "Class a");
    EXPECT_EQ(group.owner, "");
    EXPECT_THAT(group.members, IsEmpty());
}

TEST_F(GroupsTest, Chatrooms) {
    auto room = makeGroup("room1", 4);
    ASSERT_TRUE(db.insertChatroom(room));
    EXPECT_FALSE(db.insertChatroom(room));
    ASSERT_TRUE(db.insertChatroom(makeGroup("room2")));
    // Rooms and groups share a record type but not a list: a stored room does not appear among the
    // groups.
    EXPECT_THAT(*db.fetchAllGroupsForAccount(kAccount), IsEmpty());
    auto rooms = db.fetchAllChatroomsForAccount(kAccount);
    ASSERT_TRUE(rooms);
    EXPECT_THAT(idsOf(*rooms), ElementsAre("room1", "room2"));
    EXPECT_EQ((*rooms)[0], room);
    EXPECT_FALSE(db.fetchAllChatroomsForAccount(kOtherAccount));

    DXConversationRecord conversation;
    conversation.chatter = "room1";
    ASSERT_TRUE(db.insertConversation(conversation, kAccount));
    ASSERT_TRUE(db.deleteChatroom("room1", true));
    EXPECT_FALSE(db.fetchConversationForChatter("room1", kAccount));
    // A foreign account is refused and nothing is deleted, so room2 is still counted on the next
    // line.
    EXPECT_FALSE(db.deleteAllChatroomsForLoginAccount(kOtherAccount));
    EXPECT_EQ(db.fetchAllChatroomsForAccount(kAccount)->size(), 1u);
    ASSERT_TRUE(db.deleteAllChatroomsForLoginAccount(kAccount));
    EXPECT_THAT(*db.fetchAllChatroomsForAccount(kAccount), IsEmpty());
}

}  // namespace
