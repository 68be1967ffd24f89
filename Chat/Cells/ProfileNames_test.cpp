// Chat users in the cells through the profile store: a message row without a shown name or
// avatar of its own and a member tile take the sender's nickname and avatar, and the chat user
// name and the placeholder picture when the store knows nothing (as in the app, whose store is
// not configured).
#include <gtest/gtest.h>

#include <optional>

#include "Chat/Cells/CellsTestSupport.h"
#include "Chat/Cells/ContactView.h"
#include "Chat/Cells/MessageCell.h"
#include "Chat/Cells/ProfileStoreTestSupport.h"
#include "Platform/UI/UIDriver.h"

namespace chatui {
namespace {

class ProfileNamesTest : public testing::Test {
protected:
    void useConfiguredStore() {
        profiles.emplace(std::map<std::string, std::string>{{"velto_b", "Bea"}});
        ASSERT_TRUE(profiles->ready());
        avatarURL = test::ScopedProfileStore::avatarURL("velto_b");
        ASSERT_FALSE(avatarURL.empty());
    }

    platform::ScopedAppRoot root;
    platform::ScopedUITestEnvironment env;
    std::optional<test::ScopedProfileStore> profiles;
    std::string avatarURL;
};

TEST_F(ProfileNamesTest, RowsAndTilesShowTheProfileElseTheUserNameAndThePlaceholder) {
    struct Case {
        bool configured;
        const char* username;
        const char* shownName;
        bool withAvatar;
    } cases[] = {
        {false, "velto_b", "velto_b", false},
        {true, "velto_b", "Bea", true},
        {true, "velto_c", "velto_c", false},
    };
    for (const auto& c : cases) {
        if (c.configured && avatarURL.empty()) useConfiguredStore();
        const std::string expectedURL = c.withAvatar ? avatarURL : "";
        SCOPED_TRACE(c.username + std::string(c.configured ? " with a store" : " without"));

        auto row = test::makeRow(BodyKind::text, false, ConversationKind::group);
        row.username = c.username;
        row.nickName.clear();
        row.headImageURL.clear();
        MessageCell cell(row);
        EXPECT_EQ(cell.nameLabel()->text(), c.shownName);
        EXPECT_EQ(cell.headImageView()->imageURL(), expectedURL);
        EXPECT_FALSE(cell.headImageView()->image().isEmpty()) << "the placeholder at least";

        RemarkImageView tile({0, 0, 60, 60});
        tile.setRemark(c.username);
        EXPECT_EQ(tile.remarkLabel()->text(), c.shownName);
        EXPECT_EQ(tile.imageView()->imageURL(), expectedURL);
        EXPECT_FALSE(tile.image().isEmpty());
    }
}

TEST_F(ProfileNamesTest, ARowsOwnNameAndAvatarStayOverTheProfile) {
    useConfiguredStore();
    auto row = test::makeRow(BodyKind::text, false, ConversationKind::group);
    row.username = "velto_b";
    row.nickName = "Bea's mother";
    row.headImageURL = "http://example.com/head.png";
    MessageCell cell(row);
    EXPECT_EQ(cell.nameLabel()->text(), "Bea's mother");
    EXPECT_EQ(cell.headImageView()->imageURL(), "http://example.com/head.png");
}

}  // namespace
}  // namespace chatui
