/*
 * Checks the group rules as plain functions, with no screen and no scripted services. The member
 * limits are tried on both sides of their edge, and the switch and row rules with each combination
 * of their flags.
 */
#include "Chat/Contacts/Groups/GroupRules.h"

#include <gtest/gtest.h>

namespace {

using namespace grouprules;

TEST(GroupRules, TheTwoSwitchesGiveTheStyleAndTheLabels) {
    struct Case {
        bool isPublic, membersOn;
        std::int64_t style;
        StyleLabels labels;
    };
    // These are all four settings of the two switches. "Public" adds 2 and the member switch adds
    // 1, so each pair has a style of its own.
    const Case cases[] = {
        {false, false, 0, {"group.create.private", "group.create.occupantPermissions", "group.create.unallowedOccupantInvite"}},
        {false, true, 1, {"group.create.private", "group.create.occupantPermissions", "group.create.allowedOccupantInvite"}},
        {true, false, 2, {"group.create.public", "group.create.occupantJoinPermissions", "group.create.needApply"}},
        {true, true, 3, {"group.create.public", "group.create.occupantJoinPermissions", "group.create.open"}},
    };
    for (const auto& c : cases) {
        // Puts the switch pair into a failure message, since the four cases share the same two
        // checks.
        SCOPED_TRACE(testing::Message() << c.isPublic << c.membersOn);
        EXPECT_EQ(groupStyle(c.isPublic, c.membersOn), c.style);
        EXPECT_EQ(styleLabels(c.isPublic, c.membersOn), c.labels);
    }
}

TEST(GroupRules, ANewGroupTakes199FriendsAndTheOwner) {
    EXPECT_FALSE(tooManyToCreate(0));
    EXPECT_FALSE(tooManyToCreate(199));
    EXPECT_TRUE(tooManyToCreate(200));
}

TEST(GroupRules, AddingStopsAtTheGroupsMaximum) {
    EXPECT_FALSE(tooManyToAdd(2, 198, 200));
    EXPECT_TRUE(tooManyToAdd(3, 198, 200));
    // A group that is already full passes when nobody is added, because 0 + 200 does not exceed
    // 200.
    EXPECT_FALSE(tooManyToAdd(0, 200, 200));
}

TEST(GroupRules, OwnershipNeedsAKnownOwner) {
    EXPECT_TRUE(isOwner("velto_me", "velto_me"));
    EXPECT_FALSE(isOwner("velto_bob", "velto_me"));
    EXPECT_FALSE(isOwner("", "")) << "nobody owns a group whose owner is not loaded";
}

TEST(GroupRules, TheAddButtonIsTheOwnersOrEveryonesInAMembersInviteGroup) {
    // Style 3 is worth noting: the group is public and open, yet a member who is not the owner
    // gets no add button. Style 4 lies beyond what groupStyle() returns.
    for (std::int64_t style = 0; style <= 4; ++style) {
        EXPECT_TRUE(showsAddButton(true, style));
        EXPECT_EQ(showsAddButton(false, style), style == 1) << style;
    }
}

TEST(GroupRules, TheOwnerAloneHasTheBanRow) {
    EXPECT_EQ(detailRows(true).size(), 6u);
    EXPECT_EQ(detailRows(true).back(), DetailRow::bans);
    EXPECT_EQ(detailRows(false).size(), 5u);
    EXPECT_EQ(occupantCountText(3, 200), "3 / 200");
}

TEST(GroupRules, SettingRowsFollowOwnershipAndBlocking) {
    EXPECT_EQ(settingRows(true, false), std::vector<SettingRow>{SettingRow::push});
    EXPECT_EQ(settingRows(true, true), std::vector<SettingRow>{SettingRow::push});
    EXPECT_EQ(settingRows(false, false),
              (std::vector<SettingRow>{SettingRow::blockMessages, SettingRow::push}));
    EXPECT_EQ(settingRows(false, true), std::vector<SettingRow>{SettingRow::blockMessages});
}

}  // namespace
