/*
 * Drives the room service with hand-written XML stanzas, as if they came from logged-in sessions,
 * and checks what it sends back. Each test stanza is parsed and handed to the service together
 * with a recording host, which keeps outgoing stanzas in one list in sending order. A test then
 * takes that list, which also empties it, so steps whose answers don't matter are followed by a
 * bare take. Rooms are set up either through the service or directly in the shared store, where a
 * change sends nothing. Many checks depend on the position of a stanza in the list, so the sending
 * order is part of what is tested.
 */
#include "Testing/XmppSim/XmppSimRooms.h"

#include <gtest/gtest.h>

#include "Testing/XmppSim/XmppSimReceipts.h"
#include "Utility/IMCommon/XMPPManager/XMPPMUCNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPParser.h"

namespace {

// The node is the app-key prefix plus the room id, so the store knows this room as "g1". Prefix
// and domain must match those given to the service in the fixture.
constexpr const char* kRoom = "app_g1@conference.chat.test";

// Uses EXPECT because the ASSERT macros return without a value and so can't stand in a function
// that returns one.
XMPPElement::Ptr parse(const std::string& xml) {
    auto stanza = XMPPParser::parseStanza(xml);
    EXPECT_TRUE(stanza) << xml;
    return stanza;
}

// Records where the service sends what.
class Host : public XmppSimRoomHost {
public:
    // One record for both delivery paths, so a test can see whether a copy went to a session
    // inside the room or to an account, and in which order.
    struct Sent {
        std::string to;  // full JID of a session, or "account:<name>"
        XMPPElement::Ptr stanza;
    };
    void sendToSession(const std::string& full, const XMPPElement::Ptr& stanza) override { sent.push_back({full, stanza}); }
    void deliverToAccount(const std::string& account, const XMPPElement::Ptr& stanza) override {
        sent.push_back({"account:" + account, stanza});
    }
    // Takes a node with or without the prefix: "app_bob" and "bob" both give "bob".
    std::string accountOf(const std::string& node) const override {
        return node.rfind("app_", 0) == 0 ? node.substr(4) : node;
    }
    std::string bareJidOf(const std::string& account) const override { return "app_" + account + "@chat.test"; }
    // Moves the list out and leaves an empty one, so the next take holds only what was sent after
    // this one.
    std::vector<Sent> take() { return std::exchange(sent, {}); }
    std::vector<Sent> sent;
};

// GoogleTest builds a new fixture for each test, so rooms, occupants and recorded stanzas don't
// carry over between tests.
class RoomServiceTest : public ::testing::Test {
protected:
    void from(const std::string& user, const std::string& xml) {
        service.handle("app_" + user + "@chat.test/mobile", user, parse(xml), receipts, host);
    }
    // The nickname is the user name, which is why later checks find messages from ".../bob" and
    // can kick by nick 'carl'. The marker selects entering ("join") or making the room ("create").
    void join(const std::string& user, const char* marker = "join") {
        from(user, "<presence to='" + std::string(kRoom) + "/" + user + "'><x xmlns='http://jabber.org/protocol/muc'/><" +
                       marker + " xmlns='http://jabber.org/protocol/muc'/></presence>");
    }
    // Gives "" when the stanza has no error child, so comparing with "" checks that a request was
    // not refused.
    static std::string errorCode(const XMPPElement::Ptr& stanza) {
        auto error = stanza->child("error");
        return error ? error->attributeOr("code") : "";
    }
    // Keeps the codes in the order they stand in the stanza, so {"110", "201"} and {"201", "110"}
    // don't compare equal. Without the muc#user child the list is empty.
    static std::vector<std::string> statuses(const XMPPElement::Ptr& presence) {
        std::vector<std::string> codes;
        if (auto x = presence->child("x", xmppns::kMUCUser)) {
            for (const auto& status : x->childrenNamed("status")) codes.push_back(status->attributeOr("code"));
        }
        return codes;
    }
    // Olga owns g1, members-only; bob is a member, eve is banned.
    void makeGroup() {
        // Creating also puts olga inside the room: the destruction test counts on her being told
        // although she never joins there. The room is members-only by the default in XmppSimRoom.
        join("olga", "create");
        host.take();
        store->updateRoom("g1", [](XmppSimRoom& room) {
            room.members = {"bob", "carl"};
            room.outcasts = {"eve"};
        });
    }

    // Must be declared before the service, which is built from it; members are initialised in
    // declaration order.
    std::shared_ptr<XmppSimRoomStore> store = std::make_shared<XmppSimRoomStore>();
    XmppSimRoomService service{store, "conference.chat.test", "app_"};
    XmppSimReceipts receipts;
    Host host;
};

TEST_F(RoomServiceTest, CreateOnceAndRefuseWithTheEchoedMarker) {
    join("olga", "create");
    auto sent = host.take();
    ASSERT_EQ(sent.size(), 1u);
    // 110 marks a presence as the receiver's own, 201 says that the room was newly made.
    EXPECT_EQ(statuses(sent[0].stanza), (std::vector<std::string>{"110", "201"}));
    EXPECT_EQ(store->room("g1")->owner, "olga");

    join("bob", "create");
    sent = host.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stanza->attributeOr("type"), "error");
    EXPECT_TRUE(sent[0].stanza->child("create", xmppns::kMUC)) << "the marker comes back";
    EXPECT_EQ(errorCode(sent[0].stanza), "409");
}

TEST_F(RoomServiceTest, WhoMayEnter) {
    makeGroup();
    struct Case {
        const char* user;
        const char* code;  // "" admitted
    };
    // In the members-only group dan has no affiliation (407), eve is an outcast (403) and bob is a
    // member. The order matters little, as the refused users never get inside.
    for (auto c : {Case{"dan", "407"}, Case{"eve", "403"}, Case{"bob", ""}}) {
        join(c.user);
        auto sent = host.take();
        ASSERT_FALSE(sent.empty()) << c.user;
        // Looks at the last stanza because an admission can send several, olga being inside
        // already; the joiner's own presence with 110 is expected to close the series.
        EXPECT_EQ(errorCode(sent.back().stanza), c.code) << c.user;
        if (!*c.code) {
            EXPECT_EQ(statuses(sent.back().stanza), std::vector<std::string>{"110"});
        }
    }
    // Banned users stay out of open rooms too.
    store->updateRoom("g1", [](XmppSimRoom& room) { room.membersOnly = false; });
    join("eve");
    EXPECT_EQ(errorCode(host.take().back().stanza), "403");
    // A user without any affiliation gets in once the room is open, so the refusal of eve just
    // before comes from her ban alone.
    join("nobody-else");
    EXPECT_EQ(errorCode(host.take().back().stanza), "");
    // A room that does not exist.
    from("bob", "<presence to='app_zz@conference.chat.test/bob'><join xmlns='http://jabber.org/protocol/muc'/></presence>");
    EXPECT_EQ(errorCode(host.take().back().stanza), "404");
}

TEST_F(RoomServiceTest, GroupMessagesReachEveryMemberPresentOrNot) {
    makeGroup();
    join("bob");
    host.take();
    from("bob", "<message to='" + std::string(kRoom) + "' type='groupchat' id='c1'><body>payload</body></message>");
    auto sent = host.take();
    // One acknowledgement plus three copies, for olga, bob and carl; carl never joined.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].to, "app_bob@chat.test/mobile");
    EXPECT_EQ(sent[0].stanza->child("received", "urn:xmpp:receipts")->text(), "c1") << "the sender's acknowledgement";
    std::vector<std::string> to;
    // Starts at 1 to skip the acknowledgement, which goes to the sending session and carries the
    // client's own id.
    for (std::size_t i = 1; i < sent.size(); ++i) {
        to.push_back(sent[i].to);
        EXPECT_EQ(sent[i].stanza->attributeOr("from"), std::string(kRoom) + "/bob");
        EXPECT_EQ(sent[i].stanza->attributeOr("type"), "groupchat");
        EXPECT_EQ(sent[i].stanza->childText("body"), "payload");
        EXPECT_NE(sent[i].stanza->attributeOr("id"), "c1") << "delivered under the server id";
    }
    // Owner first, then the members in their stored order. Bob is inside, yet his copy goes to his
    // account and not to his session, so nobody affiliated gets a message twice.
    EXPECT_EQ(to, (std::vector<std::string>{"account:olga", "account:bob", "account:carl"}));

    from("dan", "<message to='" + std::string(kRoom) + "' type='groupchat' id='c2'><body>x</body></message>");
    sent = host.take();
    ASSERT_EQ(sent.size(), 1u);
    // Dan is neither affiliated nor inside. The single stanza shows that the refused message
    // reached nobody.
    EXPECT_EQ(errorCode(sent[0].stanza), "406");
}

// An open group admits a joiner without affiliation as a participant: she speaks and hears
// like the members, while she is inside.
TEST_F(RoomServiceTest, AnUnaffiliatedParticipantOfAnOpenGroupSendsAndReceives) {
    makeGroup();
    // Needed before dan joins, since a members-only group would refuse him with 407.
    store->updateRoom("g1", [](XmppSimRoom& room) { room.membersOnly = false; });
    join("dan");
    host.take();
    from("dan", "<message to='" + std::string(kRoom) + "' type='groupchat' id='d1'><body>hello</body></message>");
    auto sent = host.take();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(errorCode(sent[0].stanza), "") << "acknowledged, not refused";
    std::vector<std::string> to;
    for (std::size_t i = 1; i < sent.size(); ++i) to.push_back(sent[i].to);
    // The affiliated users come first through their accounts. Dan has no affiliation, so his copy
    // goes to the session he entered with, after theirs.
    EXPECT_EQ(to, (std::vector<std::string>{"account:olga", "account:bob", "account:carl", "app_dan@chat.test/mobile"}));
    EXPECT_EQ(sent.back().stanza->attributeOr("from"), std::string(kRoom) + "/dan");

    from("bob", "<message to='" + std::string(kRoom) + "' type='groupchat' id='b1'><body>hi dan</body></message>");
    sent = host.take();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().to, "app_dan@chat.test/mobile");
    EXPECT_EQ(sent.back().stanza->childText("body"), "hi dan");

    // Once she left she is nobody to the room again.
    from("dan", "<presence to='" + std::string(kRoom) + "/dan' type='unavailable'/>");
    host.take();
    from("dan", "<message to='" + std::string(kRoom) + "' type='groupchat' id='d2'><body>x</body></message>");
    sent = host.take();
    ASSERT_EQ(sent.size(), 1u);
    // The group is still open, so it is dan's absence that makes the message unacceptable now.
    EXPECT_EQ(errorCode(sent[0].stanza), "406");
}

TEST_F(RoomServiceTest, ChatroomMessagesGoToThoseInsideWithTheRoomType) {
    XmppSimRoom chatroom;
    chatroom.id = "g1";
    chatroom.chatroom = true;
    chatroom.owner = "olga";
    // Put straight into the store, so olga owns the room without being inside and gets no copy.
    // membersOnly keeps its default of true, yet bob and dan, who have no affiliation, are
    // expected to be admitted to a chatroom.
    store->addRoom(chatroom);
    join("bob");
    join("dan");
    host.take();
    from("dan", "<message to='" + std::string(kRoom) + "' type='groupchat' id='c1'><body>hi</body></message>");
    auto sent = host.take();
    ASSERT_EQ(sent.size(), 3u);  // the acknowledgement, bob, dan
    for (std::size_t i = 1; i < sent.size(); ++i) {
        auto type = sent[i].stanza->child("roomtype", xmppns::kRoomType);
        ASSERT_TRUE(type);
        EXPECT_EQ(type->attributeOr("type"), "chatroom");
    }
}

TEST_F(RoomServiceTest, AdministrationLeaveAndDestroy) {
    makeGroup();
    join("bob");
    join("carl");
    host.take();
    // Only the owner reads the form or removes others; a member may change only itself.
    from("bob", "<iq type='get' id='f1' to='" + std::string(kRoom) + "'><query xmlns='http://jabber.org/protocol/muc#owner'/></iq>");
    EXPECT_EQ(errorCode(host.take().back().stanza), "403");
    // Bob names himself with affiliation admin, which here means that he blocks the group's
    // messages, not that he gains rights.
    from("bob", "<iq type='set' id='a1' to='" + std::string(kRoom) + "'><query xmlns='http://jabber.org/protocol/muc#admin'>"
                "<item affiliation='admin' jid='app_bob@chat.test'/></query></iq>");
    EXPECT_EQ(host.take().back().stanza->attributeOr("type"), "result");
    EXPECT_EQ(store->room("g1")->admins, std::vector<std::string>{"bob"});

    // A kick by nickname removes carl; one of somebody not inside answers 406.
    from("olga", "<iq type='set' id='k1' to='" + std::string(kRoom) + "'><query xmlns='http://jabber.org/protocol/muc#admin'>"
                 "<item affiliation='none' jid='app_carl@chat.test'/><item role='none' nick='carl'/></query></iq>");
    auto sent = host.take();
    // Searches by address because others inside may be told of the removal too; the first stanza
    // to carl's session is the one checked.
    auto kicked = std::find_if(sent.begin(), sent.end(), [](const auto& s) { return s.to == "app_carl@chat.test/mobile"; });
    ASSERT_NE(kicked, sent.end());
    // 321 tells carl that he is out because his affiliation changed.
    EXPECT_EQ(statuses(kicked->stanza), (std::vector<std::string>{"110", "321"}));
    from("olga", "<iq type='set' id='k2' to='" + std::string(kRoom) + "'><query xmlns='http://jabber.org/protocol/muc#admin'>"
                 "<item role='none' jid='app_carl@chat.test'/></query></iq>");
    EXPECT_EQ(errorCode(host.take().back().stanza), "406");

    // Leaving: the own "left" confirmation has the single status 110.
    from("bob", "<presence type='unavailable' to='" + std::string(kRoom) + "/bob'/>");
    sent = host.take();
    ASSERT_FALSE(sent.empty());
    // On leaving, the leaver's own presence is expected first, unlike on joining, where it comes
    // last.
    EXPECT_EQ(sent[0].to, "app_bob@chat.test/mobile");
    EXPECT_EQ(statuses(sent[0].stanza), std::vector<std::string>{"110"});
    EXPECT_EQ(sent[0].stanza->child("x", xmppns::kMUCUser)->child("item")->attributeOr("role"), "none");

    // Destroying tells who is inside and removes the room.
    join("bob");
    host.take();
    from("olga", "<iq type='set' id='d1' to='" + std::string(kRoom) + "'><query xmlns='http://jabber.org/protocol/muc#owner'>"
                 "<destroy/></query></iq>");
    sent = host.take();
    ASSERT_EQ(sent.size(), 3u);  // olga, bob, the result
    EXPECT_TRUE(sent[1].stanza->child("x", xmppns::kMUCUser)->child("destroy"));
    EXPECT_EQ(sent[2].stanza->attributeOr("type"), "result");
    // The store returns an empty optional for an id it no longer holds.
    EXPECT_FALSE(store->room("g1"));
}

// A name changed through the owner form is announced to those inside with status 104; a
// form that keeps the name announces nothing.
TEST_F(RoomServiceTest, ANameChangeThroughTheOwnerFormIsAnnouncedWithStatus104) {
    makeGroup();
    join("olga");
    join("bob");
    host.take();
    // Submits a form with only the room name and returns who got an announcement, in sending
    // order. Other stanzas, such as the answer to the request, are skipped by their name.
    auto submit = [&](const std::string& name) {
        from("olga", "<iq type='set' id='s1' to='" + std::string(kRoom) + "'><query xmlns='http://jabber.org/protocol/muc#owner'>"
                     "<x xmlns='jabber:x:data' type='submit'><field var='muc#roomconfig_roomname'><value>" + name +
                     "</value></field></x></query></iq>");
        std::vector<std::string> announcedTo;
        for (const auto& sent : host.take()) {
            if (sent.stanza->name() != "message") continue;
            EXPECT_EQ(statuses(sent.stanza), std::vector<std::string>{"104"});
            EXPECT_EQ(sent.stanza->attributeOr("from"), kRoom);
            announcedTo.push_back(sent.to);
        }
        return announcedTo;
    };
    // Olga has been inside since creating the room and joined once more, yet she must appear only
    // once.
    EXPECT_EQ(submit("Class 2B"), (std::vector<std::string>{"app_olga@chat.test/mobile", "app_bob@chat.test/mobile"}));
    EXPECT_EQ(store->room("g1")->name, "Class 2B");
    // Sends the name the room has by now, so nothing changes and no one is told.
    EXPECT_TRUE(submit("Class 2B").empty());
}

TEST_F(RoomServiceTest, InvitationsTravelFromTheRoom) {
    makeGroup();
    from("olga", "<message to='" + std::string(kRoom) + "'><x xmlns='http://jabber.org/protocol/muc#user'>"
                 "<invite to='app_dan@chat.test'><reason>come</reason></invite></x></message>");
    auto sent = host.take();
    ASSERT_EQ(sent.size(), 1u);
    // Dan has no session in the room, so the invitation goes to his account.
    EXPECT_EQ(sent[0].to, "account:dan");
    EXPECT_EQ(sent[0].stanza->attributeOr("from"), kRoom);
    auto invite = sent[0].stanza->child("x", xmppns::kMUCUser)->child("invite");
    // The inviter is named by the bare address, without the "/mobile" of the sending session.
    EXPECT_EQ(invite->attributeOr("from"), "app_olga@chat.test");
    EXPECT_EQ(invite->childText("reason"), "come");
    // Members invite only where the room allows it.
    from("bob", "<message to='" + std::string(kRoom) + "'><x xmlns='http://jabber.org/protocol/muc#user'>"
                "<invite to='app_dan@chat.test'/></x></message>");
    // allowInvites is false by default and makeGroup leaves it so; bob's membership alone is not
    // enough.
    EXPECT_EQ(errorCode(host.take().back().stanza), "403");
}

// Reading an affiliation list: a public group's are anybody's (one applying to join reads the
// bans first), a private group's only its members'.
TEST_F(RoomServiceTest, APublicGroupsListsAreAnybodysAPrivateGroupsItsMembers) {
    makeGroup();
    struct Case {
        bool isPublic;
        const char* user;
        const char* code;  // "" answered
    };
    // Eve is banned but may still read a public group's list; dan shows both sides, refused while
    // the group is private and answered once it is public.
    for (auto c : {Case{false, "bob", ""}, Case{false, "dan", "403"}, Case{true, "dan", ""}, Case{true, "eve", ""}}) {
        SCOPED_TRACE(std::string(c.user) + (c.isPublic ? " public" : " private"));
        // Set in each round because the same room serves all rows. membersOnly stays true
        // throughout, so only isPublic decides here.
        store->updateRoom("g1", [&](XmppSimRoom& room) { room.isPublic = c.isPublic; });
        from(c.user, "<iq type='get' id='l1' to='" + std::string(kRoom) + "'><query xmlns='http://jabber.org/protocol/muc#admin'>"
                     "<item affiliation='outcast'/></query></iq>");
        auto sent = host.take();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(errorCode(sent[0].stanza), c.code);
        // A refusal has no list to look into, so the row ends here.
        if (*c.code) continue;
        auto items = sent[0].stanza->child("query", xmppns::kMUCAdmin)->childrenNamed("item");
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]->attributeOr("jid"), "app_eve@chat.test");
    }
}

// A member who blocked the group's messages (affiliation admin) receives only what it sends
// itself; every other member's copy is offered for a push, the sender's never.
TEST_F(RoomServiceTest, AMemberWhoBlockedTheGroupGetsOnlyItsOwnMessagesTheOthersCopiesArePushed) {
    makeGroup();
    std::vector<std::string> offered;
    // The sink writes into a local of this test, while the store belongs to the fixture and
    // outlives the test body; hence the sink is cleared at the end.
    store->setPushSink([&](const std::string& member, const std::string& group, const std::string& sender) {
        offered.push_back(member + "|" + group + "|" + sender);
    });
    // Moves carl from members to admins, so that he stands in one list only.
    store->updateRoom("g1", [](XmppSimRoom& room) {
        std::erase(room.members, "carl");
        room.admins = {"carl"};
    });
    // Sends one message and returns who got a copy, leaving out the acknowledgement by its receipt
    // child rather than by position.
    auto receivers = [&](const std::string& sender, const std::string& id) {
        from(sender, "<message to='" + std::string(kRoom) + "' type='groupchat' id='" + id + "'><body>hi</body></message>");
        std::vector<std::string> to;
        for (const auto& sent : host.take())
            if (!sent.stanza->child("received", "urn:xmpp:receipts")) to.push_back(sent.to);
        return to;
    };
    EXPECT_EQ(receivers("bob", "b1"), (std::vector<std::string>{"account:olga", "account:bob"}));
    // Of the two copies, bob's is the sender's own and is not offered; carl has blocked the group
    // and gets neither copy nor push.
    EXPECT_EQ(offered, (std::vector<std::string>{"olga|g1|bob"}));
    offered.clear();
    EXPECT_EQ(receivers("carl", "c1"), (std::vector<std::string>{"account:olga", "account:bob", "account:carl"}))
        << "the blocker still sends, and sees its own";
    // The blocker's messages are pushed to the others like anybody's: olga and bob are offered,
    // carl as sender is not.
    EXPECT_EQ(offered, (std::vector<std::string>{"olga|g1|carl", "bob|g1|carl"}));
    store->setPushSink(nullptr);
}

}  // namespace
