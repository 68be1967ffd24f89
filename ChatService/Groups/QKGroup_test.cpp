/*
 * Exercises the group model: the lifetime of shared group objects, id validation, styles, member
 * lists and the occupant map's text form. The tests of live groups run in a fixture that supplies
 * a logged-in library and a silent room sender. They mostly set state through the group's internal
 * driver and read it back through the public group. The last two tests use plain value types and
 * need no fixture.
 */
#include "ChatService/Groups/QKGroup.h"

#include <gtest/gtest.h>

#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/Groups/StringGroupId.h"
#include "Testing/ChatTestKit/ChatLibrarySetup.h"
#include "Utility/DNS/QKConfigManager.h"

namespace {

class GroupModelTest : public ::testing::Test {
protected:
    // The empty send callback drops whatever a driver would send, so no connection is needed.
    void SetUp() override { QKGroupInternal::setRoomOptions({.send = [](XMPPElement::Ptr) {}}); }
    // The room options are static and outlive a test, so they are reset here, before the library
    // member is destroyed.
    void TearDown() override { QKGroupInternal::setRoomOptions({}); }
    chattest::ChatLibrarySetup library;  // logged in as "velto_me"
};

TEST_F(GroupModelTest, OneLiveGroupPerIdWhileHeld) {
    auto first = QKGroup::groupWithId("1700000000123");
    ASSERT_TRUE(first);
    EXPECT_EQ(QKGroup::groupWithId("1700000000123"), first);
    first->internal()->setOwner("velto_a");
    // A weak pointer watches the group without keeping it alive; its expiry after the reset proves
    // that nothing else still owns the group.
    std::weak_ptr<QKGroup> gone = first;
    first.reset();
    EXPECT_TRUE(gone.expired());
    // The same id now yields a new object: the owner set on the first one is gone.
    auto fresh = QKGroup::groupWithId("1700000000123");
    EXPECT_EQ(fresh->owner(), "");
    EXPECT_EQ(fresh->groupId(), "1700000000123");
}

TEST_F(GroupModelTest, GroupIdCheck) {
    for (const char* bad : {"", "a b", "a@b", "a#b", "a_b", "a\tb", "a/b", "../x"}) {
        EXPECT_FALSE(isValidGroupId(bad)) << bad;
        EXPECT_FALSE(QKGroup::groupWithId(bad)) << bad;
    }
    // Dots, hyphens and non-ASCII letters pass, while the underscore in "a_b" above does not.
    for (const char* good : {"123", "class-a.2", "班级"}) EXPECT_TRUE(isValidGroupId(good)) << good;
}

TEST_F(GroupModelTest, EqualityAndPublicStyles) {
    auto a = QKGroup::groupWithId("g1");
    auto b = QKGroup::initWithGroupId("g1");
    EXPECT_TRUE(a->isEqual(b.get()));
    EXPECT_FALSE(a->isEqual(nullptr));
    EXPECT_FALSE(a->isPublic());  // no setting known yet
    // Styles 0 and 1 are private; the others tried here are public, including 9, which shows that
    // a high number is not treated as private.
    const std::pair<std::int64_t, bool> styles[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, true}, {9, true}};
    for (auto [style, isPublic] : styles) {
        auto setting = std::make_shared<QKGroupStyleSetting>();
        setting->setGroupStyle(style);
        a->internal()->setGroupSetting(setting);
        EXPECT_EQ(a->isPublic(), isPublic) << style;
    }
    EXPECT_FALSE(a->password());
    EXPECT_FALSE(a->admins());
}

TEST_F(GroupModelTest, MembersOccupantsBlockedAndBans) {
    auto group = QKGroup::groupWithId("g2");
    auto driver = group->internal();
    EXPECT_TRUE(group->occupants().empty());
    EXPECT_FALSE(group->bans());
    driver->setMembers(std::vector<std::string>{"velto_b"});
    driver->setAdmins(std::vector<std::string>{"velto_c"});
    driver->setBans(std::vector<std::string>{"velto_x"});
    // Members and admins are already set, yet the occupant list stays empty until an owner is
    // known.
    EXPECT_TRUE(group->occupants().empty()) << "no owner known";
    driver->setOwner("velto_a");
    // The two lists join in different orders: members() puts admins last, while occupants() goes
    // owner, admins, members.
    EXPECT_EQ(group->members(), (std::vector<std::string>{"velto_b", "velto_c"}));
    EXPECT_EQ(group->occupants(), (std::vector<std::string>{"velto_a", "velto_c", "velto_b"}));

    struct Case {
        const char* account;
        bool blocked;
        bool seesBans;
    };
    for (auto c : {Case{"velto_c", true, false}, Case{"velto_b", false, false}, Case{"velto_a", false, true}}) {
        // Both answers depend on the account logged in at the time of the call, so one group gives
        // three results: velto_c is blocked, and only the owner velto_a sees the bans.
        QKConfigManager::shareManager().setLoginInfo(c.account, "pw");
        EXPECT_EQ(group->isBlocked(), c.blocked) << c.account;
        EXPECT_EQ(group->bans().has_value(), c.seesBans) << c.account;
    }
}

TEST(GroupStyleSetting, DefaultsAndClamping) {
    QKGroupStyleSetting setting;
    EXPECT_EQ(setting.groupStyle(), 0);
    EXPECT_EQ(setting.groupMaxUsersCount(), 200);
    setting.setGroupMaxUsersCount(2000);
    EXPECT_EQ(setting.groupMaxUsersCount(), 2000);
    // This setter differs from the one above only in its small g, and it clamps to 3..500: 2000
    // becomes 500 and 1 becomes 3.
    setting.setgroupMaxUsersCount(2000);
    EXPECT_EQ(setting.groupMaxUsersCount(), 500);
    setting.setgroupMaxUsersCount(1);
    EXPECT_EQ(setting.groupMaxUsersCount(), 3);
}

TEST(GroupOccupantMap, TextFormRoundTripAndBadInput) {
    QKGroupOccupantMap map;
    map.addOccupantToMap(QKGroupOccupant::occupantWithUsername("a", std::string("Anna")));
    map.addOccupantToMap(QKGroupOccupant::occupantWithUsername("b"));
    // The null occupant and the empty name below are ignored, which leaves the two entries counted
    // after the round trip.
    map.addOccupantToMap(nullptr);
    map.addOccupantToMap(QKGroupOccupant::occupantWithUsername(""));
    auto back = QKGroupOccupantMap::occupantMapWithJSONString(map.toJSONString());
    ASSERT_EQ(back.occupantMap().size(), 2u);
    EXPECT_EQ(back.occupantWithUsername("a")->nickname(), std::optional<std::string>("Anna"));
    EXPECT_FALSE(back.occupantWithUsername("b")->nickname());

    // These fail at different stages: unparsable text, an array with no elements, an object in
    // place of an array, and elements that carry no user name.
    for (const char* bad : {"", "[]", "{\"username\":\"a\"}", "not json", "[1,\"x\",null]"}) {
        EXPECT_TRUE(QKGroupOccupantMap::occupantMapWithJSONString(bad).occupantMap().empty()) << bad;
    }
    // The empty name is skipped and the second "a" replaces the first, so one entry remains with
    // nickname "2".
    auto later = QKGroupOccupantMap::occupantMapWithJSONString(
        R"([{"username":"","nickname":"x"},{"username":"a","nickname":"1"},{"username":"a","nickname":"2"}])");
    ASSERT_EQ(later.occupantMap().size(), 1u);
    EXPECT_EQ(later.occupantWithUsername("a")->nickname(), std::optional<std::string>("2"));
}

}  // namespace
