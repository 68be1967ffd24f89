/*
 * Checks the name and address mapping in both directions against the app key and domains that the
 * simulated chat core sets up.
 */
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"

#include <gtest/gtest.h>

#include "Testing/ChatTestKit/ChatCoreFixture.h"

namespace {

TEST(QKUsernameConverterTest, MapsNamesAndAddressesBothWays) {
    // Must be in place before the first conversion, because the converter reads the configuration
    // at each call.
    chatsim::ChatCoreFixture sim;  // app key velto#kindergarten, chat.local, conference.chat.local
    QKUsernameConverter converter;
    EXPECT_EQ(converter.username2Key("velto_12"), "velto#kindergarten_velto_12@chat.local");
    EXPECT_EQ(converter.username2Key(""), "");
    EXPECT_EQ(converter.groupId2Key("1767225600000"), "velto#kindergarten_1767225600000@conference.chat.local");
    EXPECT_EQ(converter.groupId2Key("g1", "anna"), "velto#kindergarten_g1@conference.chat.local/anna");

    struct Case { std::string jid, username, chatter; };
    // The rows cover a resource, an occupant nickname, a group domain in other case, an address
    // without the app key, which keeps its whole local part, and empty input. "velto_12" contains
    // "_" itself, so cutting at the first or last one would fail.
    for (const auto& c : {Case{"velto#kindergarten_velto_12@chat.local/mobile", "velto_12", "velto_12"},
                          Case{"velto#kindergarten_g1@conference.chat.local/anna", "g1", "g1"},
                          Case{"velto#kindergarten_g1@CONFERENCE.chat.local", "g1", "g1"},
                          Case{"stranger@chat.local", "stranger", "stranger"},
                          Case{"", "", ""}}) {
        EXPECT_EQ(converter.key2Username(c.jid), c.username) << c.jid;
        EXPECT_EQ(converter.key2Chatter(c.jid), c.chatter) << c.jid;
    }
    EXPECT_EQ(converter.key2GroupId("velto#kindergarten_g1@conference.chat.local"), "g1");
}

}  // namespace
