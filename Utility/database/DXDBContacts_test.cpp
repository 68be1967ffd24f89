/*
 * Runs the receipt, buddy, robot and profile tables through insert, replace, fetch and delete on a
 * database that the fixture has already opened for kAccount. The four aliases name one fixture and
 * only group the tests. Two answers must be kept apart throughout: a fetch for the open account
 * without rows gives an empty list, while a fetch for kOtherAccount gives nothing at all.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Utility/database/DXDBTestSupport.h"

using namespace dxdbtest;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using ReceiptsTest = DatabaseTest;
using BuddiesTest = DatabaseTest;
using RobotsTest = DatabaseTest;
using ProfilesTest = DatabaseTest;

// The record takes its last two fields as timestamp, then type, the reverse of the parameters
// here. Both are 64-bit integers, so swapping them would still compile.
DXReceiptRecord receipt(const std::string& id, std::int64_t type, std::int64_t timestamp = 0) {
    return {id, "velto_1001", "alice", false, true, timestamp, type};
}

// Labels such as "c/1" let one assertion check id, type and order together.
std::vector<std::string> idsOf(const std::vector<DXReceiptRecord>& receipts) {
    std::vector<std::string> ids;
    for (const auto& r : receipts) ids.push_back(r.chatId + "/" + std::to_string(r.type));
    return ids;
}

// Two receipts may share an id if their types differ. Inserting an existing pair is refused and
// leaves the row as it was, whereas replacing it overwrites.
TEST_F(ReceiptsTest, IdAndTypeTogetherNameARow) {
    ASSERT_TRUE(db.insertReceipt(receipt("m1", 1, 5)));
    ASSERT_TRUE(db.insertReceipt(receipt("m1", 0)));
    // The refused receipt carries timestamp 9; the fetch below still finds 5.
    EXPECT_FALSE(db.insertReceipt(receipt("m1", 1, 9)));
    EXPECT_FALSE(db.insertReceipt(receipt("", 1)));
    EXPECT_EQ(db.fetchReceiptForID("m1", 1), receipt("m1", 1, 5));
    EXPECT_FALSE(db.fetchReceiptForID("m2", 1));
    EXPECT_FALSE(db.fetchReceiptForID("", 1));

    ASSERT_TRUE(db.replaceReceipt(receipt("m1", 1, 9)));
    EXPECT_EQ(db.fetchReceiptForID("m1", 1)->timestamp, 9);
    // Only the row of type 1 goes; the receipt with the same id and type 0 must survive.
    ASSERT_TRUE(db.deleteReceipt(receipt("m1", 1)));
    EXPECT_FALSE(db.fetchReceiptForID("m1", 1));
    EXPECT_TRUE(db.fetchReceiptForID("m1", 0));
}

TEST_F(ReceiptsTest, ListsComeInTableOrder) {
    // The ids go in as c, a, b, d, so the expected c, a, d shows insertion order, not alphabetical
    // order.
    ASSERT_TRUE(
        db.replaceReceipts({receipt("c", 1), receipt("a", 1), receipt("b", 0), receipt("d", 1)}));
    EXPECT_THAT(idsOf(*db.fetchReceiptsForType(1, kAccount)), ElementsAre("c/1", "a/1", "d/1"));
    // The order of the ids asked for has no effect. "b" exists only with type 0 and "zz" not at
    // all; both are left out without failing the call.
    EXPECT_THAT(idsOf(*db.fetchReceiptsForIDs({"d", "c", "b", "zz"}, 1)),
                ElementsAre("c/1", "d/1"));
    EXPECT_THAT(*db.fetchReceiptsForIDs({}, 1), IsEmpty());
    EXPECT_FALSE(db.fetchReceiptsForType(1, kOtherAccount));

    // No receipt b of type 1 exists, yet the batch answers true, and b of type 0 is still there at
    // the end.
    ASSERT_TRUE(db.deleteReceipts({receipt("c", 1), receipt("b", 1)}));
    EXPECT_THAT(idsOf(*db.fetchReceiptsForType(1, kAccount)), ElementsAre("a/1", "d/1"));
    EXPECT_FALSE(db.deleteAllReceiptsForType(1, kOtherAccount));
    ASSERT_TRUE(db.deleteAllReceiptsForType(1, kAccount));
    EXPECT_THAT(*db.fetchReceiptsForType(1, kAccount), IsEmpty());
    EXPECT_THAT(idsOf(*db.fetchReceiptsForType(0, kAccount)), ElementsAre("b/0"));
}

TEST_F(BuddiesTest, InsertReplaceDeleteAndTableOrder) {
    const DXBuddyRecord carol{"carol", 3, false};
    const DXBuddyRecord alice{"alice", 1, true};
    ASSERT_TRUE(db.insertBuddies({carol, alice, {"", 1, false}}));
    EXPECT_FALSE(db.insertBuddy(carol));
    EXPECT_FALSE(db.insertBuddy({"", 0, false}));
    ASSERT_TRUE(db.insertBuddy({"bob", 0, false}));
    // A batch answers true whatever its single inserts gave.
    EXPECT_TRUE(db.insertBuddies({carol}));
    EXPECT_FALSE(db.insertBuddies({}));

    ASSERT_TRUE(db.replaceBuddy({"alice", 3, false}));
    // The replaced alice keeps her second place, and neither the buddy without a name nor the
    // second carol has left a row.
    EXPECT_THAT(
        *db.fetchBuddiesForLoginAccount(kAccount),
        ElementsAre(carol, DXBuddyRecord{"alice", 3, false}, DXBuddyRecord{"bob", 0, false}));
    EXPECT_FALSE(db.fetchBuddiesForLoginAccount(kOtherAccount));

    ASSERT_TRUE(db.deleteBuddy({"bob", 0, false}));
    EXPECT_FALSE(db.deleteBuddy({"", 0, false}));
    ASSERT_TRUE(db.deleteBuddies({carol}));
    EXPECT_FALSE(db.deleteBuddies({}));
    EXPECT_THAT(*db.fetchBuddiesForLoginAccount(kAccount),
                ElementsAre(DXBuddyRecord{"alice", 3, false}));
    EXPECT_FALSE(db.deleteAllBuddiesForAccount(kOtherAccount));
    ASSERT_TRUE(db.deleteAllBuddiesForAccount(kAccount));
    EXPECT_THAT(*db.fetchBuddiesForLoginAccount(kAccount), IsEmpty());
}

TEST_F(BuddiesTest, NothingWithoutAnOpenAccount) {
    db.closeDatabase();
    EXPECT_FALSE(db.insertBuddy({"bob", 0, false}));
    // With no database open even a batch answers false, although an open one ignores the results
    // of its single inserts.
    EXPECT_FALSE(db.insertBuddies({{"bob", 0, false}}));
    EXPECT_FALSE(db.replaceBuddy({"bob", 0, false}));
    EXPECT_FALSE(db.deleteBuddy({"bob", 0, false}));
    EXPECT_FALSE(db.deleteBuddies({{"bob", 0, false}}));
    EXPECT_FALSE(db.insertRobots({{"robot", "R", true}}));
    EXPECT_FALSE(db.replaceProfile({"bob", "B", ""}));
}

TEST_F(RobotsTest, InsertReplaceDelete) {
    const DXRobotRecord weather{"weather", "Weather", true};
    const DXRobotRecord news{"news", "News", false};
    ASSERT_TRUE(db.insertRobots({weather, news}));
    EXPECT_FALSE(db.insertRobots({}));
    // A replaced robot is found by its first field and keeps its place in the list.
    ASSERT_TRUE(db.replaceRobot({"news", "Daily news", true}));
    EXPECT_THAT(*db.fetchRobotsForLoginAccount(kAccount),
                ElementsAre(weather, DXRobotRecord{"news", "Daily news", true}));
    EXPECT_FALSE(db.fetchRobotsForLoginAccount(kOtherAccount));
    ASSERT_TRUE(db.deleteRobots({weather}));
    EXPECT_THAT(*db.fetchRobotsForLoginAccount(kAccount),
                ElementsAre(DXRobotRecord{"news", "Daily news", true}));
}

TEST_F(ProfilesTest, ReplaceAndFetch) {
    ASSERT_TRUE(db.replaceProfile({"alice", "Ali", "http://img/a.png"}));
    // Empty second and third fields are accepted; only an empty username is refused, as the record
    // further down shows.
    ASSERT_TRUE(db.replaceProfile({"bob", "", ""}));
    ASSERT_TRUE(db.replaceProfile({"alice", "Alice", "http://img/a2.png"}));
    EXPECT_FALSE(db.replaceProfile({"", "x", ""}));
    EXPECT_EQ(db.fetchProfileForUsername("alice"),
              (DXProfileRecord{"alice", "Alice", "http://img/a2.png"}));
    EXPECT_FALSE(db.fetchProfileForUsername("carol"));
    // Three replaces succeeded, but two of them were for alice, so two rows remain.
    EXPECT_EQ(db.fetchAllProfilesForAccount(kAccount)->size(), 2u);
    EXPECT_FALSE(db.fetchAllProfilesForAccount(kOtherAccount));
}

}  // namespace
