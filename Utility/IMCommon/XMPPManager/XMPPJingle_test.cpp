/*
 * Checks the call elements by their exact XML text, which also fixes the order of attributes. Ids
 * are made under a virtual clock so that they can be compared with constants, and the reading side
 * is fed with parsed stanzas.
 */
#include "Utility/IMCommon/XMPPManager/XMPPJingle.h"

#include <gtest/gtest.h>

#include "Platform/Core/Clock.h"
#include "Utility/IMCommon/XMPPManager/XMPPParser.h"

namespace {

// Tests both ends of the range and the first number beyond each, where an off-by-one in the table
// lookup would show.
TEST(Jingle, ActionNamesCoverOneToSixteen) {
    EXPECT_EQ(XMPPJingle::actionType2String(1), "session-initiate");
    EXPECT_EQ(XMPPJingle::actionType2String(3), "call-accept");
    EXPECT_EQ(XMPPJingle::actionType2String(16), "transport-replace");
    EXPECT_FALSE(XMPPJingle::actionType2String(0));
    EXPECT_FALSE(XMPPJingle::actionType2String(17));
}

TEST(Jingle, ElementsCarryOnlyWhatIsGiven) {
    // Action 99 has no name and the initiator is empty, so neither attribute may appear.
    auto jingle = XMPPJingle::jingleElementWithAction(99, "", "bob@chat.test/phone", "s1");
    EXPECT_EQ(jingle->toXml(), "<jingle xmlns=\"urn:xmpp:jingle:1\" responder=\"bob@chat.test/phone\" sid=\"s1\"/>");
    auto content = XMPPJingle::jingleContentWithCreator("initiator", "", "voice", "both");
    content->addChild(XMPPJingle::jingleContentDescription());
    content->addChild(XMPPJingle::jingleContentSecurity());
    content->addChild(XMPPJingle::jingleContentTransportWithPwd("secret", ""));
    // The namespace passed in is the content's own, so it declares none; its three children differ
    // from it and each declare theirs.
    EXPECT_EQ(content->toXml("urn:xmpp:jingle:1"),
              "<content creator=\"initiator\" name=\"voice\" senders=\"both\">"
              "<description xmlns=\"urn:xmpp:jingle:apps:rtp:1\"/>"
              "<security xmlns=\"urn:xmpp:jingle:security:xtls:0\"/>"
              "<transport xmlns=\"urn:xmpp:jingle:transports:ice-udp:1\" pwd=\"secret\"/></content>");
}

TEST(Jingle, SessionIdsComeFromTheClock) {
    platform::ScopedVirtualClock clock;
    // The time has 11 hex digits, of which the ids keep the last 8, dropping 18d.
    clock->setWallTime(platform::Clock::WallTime(std::chrono::milliseconds(0x18d2f3a4b5cLL)));
    EXPECT_EQ(XMPPJingle::generateJingleSID(), "2f3a4b5c");
    EXPECT_EQ(XMPPJingle::generateCandidateId(), "2f3a4b5c");
    // An empty sid makes the builder generate one from the same stopped clock.
    auto started = XMPPJingle::jingleElementWithAction(1, "anna@chat.test/pad", "", "");
    EXPECT_EQ(started->attributeOr("sid"), "2f3a4b5c");

    auto iq = XMPPParser::parseStanza("<iq type='set'><jingle xmlns='urn:xmpp:jingle:1' sid='abc'/></iq>");
    EXPECT_TRUE(XMPPJingle::isJinglePacket(iq));
    EXPECT_EQ(XMPPJingle::jingleSidFromIQ(iq), "abc");
    // Same local name, other namespace: it must not count as a call, nor yield its sid.
    auto other = XMPPParser::parseStanza("<iq type='set'><jingle xmlns='urn:other' sid='abc'/></iq>");
    EXPECT_FALSE(XMPPJingle::isJinglePacket(other));
    EXPECT_FALSE(XMPPJingle::jingleSidFromIQ(other));
}

}  // namespace
