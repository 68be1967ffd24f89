// The group driver and its room module against the standard multi-user chat of Prosody and
// ejabberd: anna drives her room through the library, bob is a raw client. What only the chat
// service offers (its room-type marker, delivery to absent members, its acknowledgement) is
// tested against the simulator in Groups_test. Seen here: Prosody keeps the "isAnonymous" mark
// of a private message through a room, ejabberd drops it (and refuses private messages in a
// room configured without them, as the library's non-anonymous groups are).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ChatService/Groups/QKChatroom.h"
#include "ChatService/Groups/QKGroup.h"
#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/Messages/XMPPChatdata.h"
#include "ChatService/Stanzas/XMPPManagerChat.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/ChatTestKit/ChatLibrarySetup.h"
#include "Testing/integration/xmpp/XmppBuddyClient.h"
#include "Testing/integration/xmpp/XmppServerFixture.h"
#include "Testing/testkit/EventRecorder.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPParser.h"
#include "Utility/IMCommon/XMPPManager/XMPPStream.h"

namespace {

using Kind = XmppServerFixture::Kind;
using xmppsim::BuddyClient;

constexpr const char* kAnna = "app_anna@localhost";
constexpr const char* kBob = "app_bob@localhost";
constexpr const char* kRoom = "app_g1@conference.localhost";

// Every message, presence and iq a raw client receives, as XML text.
struct Wire : XMPPStreamDelegate {
    void didReceiveMessage(StreamPtr, XMPPElement::Ptr message) override { log.add(message->toXml(xmppns::kClient)); }
    void didReceiveIQ(StreamPtr, XMPPElement::Ptr iq) override { log.add(iq->toXml(xmppns::kClient)); }
    void didReceivePresence(StreamPtr, XMPPElement::Ptr presence) override {
        log.add(presence->toXml(xmppns::kClient));
    }
    // The first stanza whose text holds every part.
    std::optional<std::string> seen(std::initializer_list<std::string> parts) {
        return log.waitFor([&](const std::string& stanza) {
            return std::all_of(parts.begin(), parts.end(),
                               [&](const std::string& part) { return stanza.find(part) != std::string::npos; });
        });
    }
    platform::EventRecorder<std::string> log;
};

// The room notices anna's connection manager reports, as "event:room:who".
struct Notices : XMPPDelegate {
    void didReceiveGroupInvitationFrom(const std::string& room, const std::string& inviter,
                                       const std::optional<std::string>&, const XMPPNoticeError&) override {
        log.add("invited:" + room + ":" + inviter);
    }
    void didReceiveGroupRejectFrom(const std::string& room, const std::string& invitee,
                                   const std::optional<std::string>&, const XMPPNoticeError&) override {
        log.add("declined:" + room + ":" + invitee);
    }
    void didReceiveMessages(std::shared_ptr<XMPPManager>, const std::vector<XMPPChatdata>& records) override {
        for (const auto& chat : records) chats.add(chat);
    }
    void didMessageSendFailure(std::shared_ptr<XMPPManager>, const XMPPElement::Ptr& stanza) override {
        failures.add(stanza->attributeOr("id"));
    }
    platform::EventRecorder<std::string> log;
    platform::EventRecorder<XMPPChatdata> chats;
    platform::EventRecorder<std::string> failures;  // ids of the error stanzas taken as send failures
};

struct Events : QKGroupDelegate {
    void didLeaveWithReason(const GroupPtr&, QKGroupLeaveReason reason) override {
        log.add("left:" + std::to_string(reason));
    }
    void occupantDidJoin(const GroupPtr&, const std::string& nickname) override { log.add("joined:" + nickname); }
    void occupantDidLeave(const GroupPtr&, const std::string& nickname) override { log.add("gone:" + nickname); }
    platform::EventRecorder<std::string> log;
};

class RoomsInteropTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        server = XmppServerFixture::make(GetParam());
        if (!server) GTEST_SKIP() << XmppServerFixture::name(GetParam()) << " is not installed; skipping interop";
        for (const char* user : {"app_anna", "app_bob", "app_carl"}) server->createAccount(user, "pass");
        server->start();
        for (auto [client, jid] : {std::pair{&anna, kAnna}, std::pair{&bob, kBob}}) {
            ASSERT_TRUE(xmppsim::loginBuddyClient(*client, std::string(jid) + "/phone", "pass", server->port(),
                                                  server->caFile()))
                << server->log();
        }
        annaChat = XMPPManagerChat::install(anna.manager);
        anna.manager->addDelegate(notices, nullptr);
        anna.manager->xmppStream()->addDelegate(annaWire, nullptr);
        bob.manager->xmppStream()->addDelegate(bobWire, nullptr);
        QKGroupInternal::setXMPPManager(anna.manager);
        QKGroupInternal::setWaitSeconds(10);  // a lost answer fails the test soon
    }
    void TearDown() override {
        if (HasFailure() && server) {
            for (const auto& line : bobWire->log.snapshot()) std::cerr << "  bob got " << line << "\n";
        }
        group.reset();
        QKGroupInternal::setXMPPManager(nullptr);
        QKGroupInternal::setWaitSeconds(0);
        for (auto* client : {&anna, &bob}) {
            if (client->manager) client->manager->logoff();
        }
    }

    // anna's room "g1": made and configured through the driver, with bob invited; or an
    // anonymous group (public, private messages allowed) where she is "anna".
    std::shared_ptr<QKGroupInternal> annasRoom(bool anonymous = false) {
        group = QKGroup::groupWithId("g1");
        auto driver = group->internal();
        driver->setDelegate(events);
        auto setting = std::make_shared<QKGroupStyleSetting>();
        if (anonymous) setting->setGroupStyle(QKGroupStyleAnonymous);
        auto error = anonymous ? driver->createAnonymousGroupWithSubject("Sunflowers", "", "anna", "", setting)
                               : driver->createGroupWithSubject("Sunflowers", "class A", {"bob"}, "come in", setting);
        EXPECT_FALSE(error) << error->errorCode() << " " << error->description();
        return driver;
    }
    void bobSends(const std::string& xml) { bob.manager->sendElement(XMPPParser::parseStanza(xml)); }
    void bobJoins(const std::string& room = kRoom) {
        bobSends("<presence to='" + room + "/bob'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
        ASSERT_TRUE(bobWire->seen({"<presence", "from=\"" + room + "/bob\"", "status code=\"110\""}));
    }
    static int code(const QKErrorPtr& error) { return error ? error->errorCode() : 0; }

    chattest::ChatLibrarySetup library{{.appKey = "app",
                                        .chatDomain = "localhost",
                                        .groupDomain = "conference.localhost",
                                        .account = "anna",
                                        .password = "pass"}};
    std::unique_ptr<XmppServerFixture> server;
    BuddyClient anna, bob;
    std::shared_ptr<XMPPManagerChat> annaChat;
    std::shared_ptr<Wire> bobWire = std::make_shared<Wire>();
    std::shared_ptr<Wire> annaWire = std::make_shared<Wire>();
    std::shared_ptr<Notices> notices = std::make_shared<Notices>();
    std::shared_ptr<Events> events = std::make_shared<Events>();
    QKGroupPtr group;
};

TEST_P(RoomsInteropTest, CreateInviteSubjectAndDestroy) {
    auto driver = annasRoom();
    // The invitation reaches bob through the room, naming anna by address or by room nickname.
    auto invitation = bobWire->seen({"<invite", "come in"});
    ASSERT_TRUE(invitation);
    EXPECT_TRUE(invitation->find("from=\"app_anna@localhost") != std::string::npos ||
                invitation->find("from=\"app_g1@conference.localhost/anna\"") != std::string::npos)
        << *invitation;
    ASSERT_EQ(driver->fetchGroupOwner(), nullptr);
    EXPECT_EQ(driver->owner(), "anna");

    bobJoins();
    // The group's subject is the room's name, set through the owner form: members hear of a
    // changed configuration.
    ASSERT_EQ(driver->changeSubject("Tulips"), nullptr);
    EXPECT_TRUE(bobWire->seen({"type=\"groupchat\"", "status code=\"104\""}));
    EXPECT_EQ(driver->groupSubject(), "Tulips");

    // Bob talks: anna's room hears him.
    bobSends(std::string("<message to='") + kRoom + "' type='groupchat'><body>hello, class</body></message>");
    EXPECT_TRUE(bobWire->seen({"type=\"groupchat\"", "hello, class"}));

    ASSERT_EQ(driver->destroyGroup(), nullptr);
    EXPECT_TRUE(bobWire->seen({"<destroy"}));
    EXPECT_TRUE(events->log.snapshot().empty()) << "a destroy of one's own is no leave";
}

TEST_P(RoomsInteropTest, BanUnbanAndTheAffiliationLists) {
    auto driver = annasRoom();
    ASSERT_EQ(driver->blockOccupant("carl"), nullptr);
    ASSERT_EQ(driver->fetchGroupBans(), nullptr);
    EXPECT_EQ(driver->bans(), std::optional<std::vector<std::string>>({"carl"}));
    ASSERT_EQ(driver->unblockOccupant("carl"), nullptr);
    ASSERT_EQ(driver->fetchGroupBans(), nullptr);
    EXPECT_FALSE(driver->bans() && !driver->bans()->empty());

    // A banned user stays out of the members-only room.
    ASSERT_EQ(driver->blockOccupant("bob"), nullptr);
    bobSends(std::string("<presence to='") + kRoom + "/bob'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    EXPECT_TRUE(bobWire->seen({"<presence", "type=\"error\"", "forbidden"}));
}

// Removing a member by address: the membership ends on both servers (ejabberd also sends the
// occupant out; Prosody leaves him inside without a membership). Either way the driver reports
// what the server answered, never a refusal as done.
TEST_P(RoomsInteropTest, RemovingAMemberReportsTheRealOutcome) {
    auto driver = annasRoom();
    bobJoins();
    const auto error = driver->removeOccupants({"bob"});
    if (error) {
        EXPECT_EQ(driver->members(), std::optional<std::vector<std::string>>({"bob"})) << "still a member";
    } else {
        EXPECT_TRUE(bobWire->seen({"<presence", std::string("from=\"") + kRoom + "/bob\"", "affiliation=\"none\""}));
        EXPECT_EQ(driver->members(), std::optional<std::vector<std::string>>(std::vector<std::string>{}));
    }
}

TEST_P(RoomsInteropTest, AnInvitationAndItsDeclineReachTheLibrary) {
    // Bob makes a room of his own and invites anna; anna declines.
    bobSends("<presence to='app_b1@conference.localhost/bob'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    ASSERT_TRUE(bobWire->seen({"app_b1@conference.localhost/bob", "status code=\"110\""}));
    bobSends("<iq type='set' id='unlock' to='app_b1@conference.localhost'><query "
             "xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' type='submit'/></query></iq>");
    bobSends("<message to='app_b1@conference.localhost'><x xmlns='http://jabber.org/protocol/muc#user'><invite "
             "to='app_anna@localhost'><reason>join us</reason></invite></x></message>");
    // By address, or by room nickname (passed on as the occupant address).
    EXPECT_TRUE(notices->log.waitFor([](const std::string& event) {
        return event == "invited:app_b1@conference.localhost:app_bob@localhost" ||
               event == "invited:app_b1@conference.localhost:app_b1@conference.localhost/bob";
    }));

    anna.manager->rejectInvitationForGroup("app_b1@conference.localhost", kBob, "not today");
    EXPECT_TRUE(bobWire->seen({"<decline", "not today"}));
}

// What the library asks of a room as a plain member, which only the chat service grants: the
// ban list (read before applying to a public group), the owner list (read before applying and
// before leaving, while the owner is not known) and its own admin affiliation (for the library:
// blocking the group's messages). A standard server keeps those lists and affiliation changes to
// the room's owners and admins, so applying, leaving and blocking all fail there.
TEST_P(RoomsInteropTest, AMembersApplicationLeaveAndBlockAreRefused) {
    bobSends("<presence to='app_b1@conference.localhost/bob'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    ASSERT_TRUE(bobWire->seen({"app_b1@conference.localhost/bob", "status code=\"110\""}));
    bobSends("<iq type='set' id='unlock' to='app_b1@conference.localhost'><query "
             "xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' type='submit'/></query></iq>");
    bobSends("<iq type='set' id='member' to='app_b1@conference.localhost'><query "
             "xmlns='http://jabber.org/protocol/muc#admin'><item affiliation='member' jid='app_anna@localhost'/></query></iq>");
    ASSERT_TRUE(bobWire->seen({"<iq", "id=\"member\"", "type=\"result\""}));
    group = QKGroup::groupWithId("b1");
    auto driver = group->internal();
    struct Case {
        const char* what;
        std::function<QKErrorPtr()> request;
        int refusal;  // forbidden for the lists, not-allowed for the affiliation change
    };
    const Case cases[] = {
        {"reading the bans", [&] { return driver->fetchGroupBans(); }, 403},
        {"applying", [&] { return driver->applyJoinGroupWithGroupSubject("Bob's class", "let me in"); }, 403},
        {"leaving", [&] { return driver->exitGroup(); }, 403},
        {"blocking", [&] { return driver->changeAffiliation(QKGroupMemberRoleAdmin, "anna"); }, 405},
    };
    for (const auto& c : cases) EXPECT_EQ(code(c.request()), c.refusal) << c.what;
    EXPECT_FALSE(driver->bans()) << "nothing read";
    bobSends("<iq type='get' id='admins' to='app_b1@conference.localhost'><query "
             "xmlns='http://jabber.org/protocol/muc#admin'><item affiliation='admin'/></query></iq>");
    const auto admins = bobWire->seen({"<iq", "id=\"admins\"", "type=\"result\""});
    ASSERT_TRUE(admins);
    EXPECT_EQ(admins->find("app_anna@localhost"), std::string::npos) << "she stays a member: " << *admins;
}

// The library's private chat with a room occupant is a one-to-one chat marked "isAnonymous" and
// sent to the occupant's room address. A chat from an occupant of one of the library's rooms is
// taken as such a chat whether or not the server kept the mark.
TEST_P(RoomsInteropTest, APrivateMessageFromAnOccupantIsAnAnonymousChat) {
    annasRoom(true);
    bobJoins();
    bobSends(std::string("<message type='chat' isAnonymous='true' to='") + kRoom + "/anna'><body>psst</body></message>");
    auto chat = notices->chats.waitFor([](const XMPPChatdata& c) { return c.rawMessage == "psst"; });
    ASSERT_TRUE(chat);
    EXPECT_FALSE(chat->isGroup);
    EXPECT_EQ(chat->fromJid, kRoom);
    EXPECT_TRUE(chat->isAnonymous);
    EXPECT_EQ(chat->anonymousNick, "bob");
    const auto wire = annaWire->seen({"psst"});
    ASSERT_TRUE(wire);
    const bool markKept = wire->find("isAnonymous") != std::string::npos;
    RecordProperty("anonymous_mark_kept", markKept ? "yes" : "no");
    std::printf("%s: isAnonymous on a private message %s\n", XmppServerFixture::name(GetParam()),
                markKept ? "kept" : "dropped");
}

// The library answers every group message with a delivery receipt to the sending occupant, its
// own echo included. ejabberd refuses private messages in a room configured without them and
// bounces the answer with the answered id (and the answer inside); Prosody bounces the answer to
// the room's subject message, without id. Neither bounce is a failure of a message.
TEST_P(RoomsInteropTest, ABouncedReceiptAnswerFailsNoMessage) {
    annasRoom();
    anna.manager->sendElement(XMPPParser::parseStanza(std::string("<message type='groupchat' id='own1' to='") + kRoom +
                                                      "'><body>hello, class</body></message>"));
    ASSERT_TRUE(annaWire->seen({"type=\"groupchat\"", "hello, class"})) << "the room's echo";
    const auto bounce = annaWire->log.waitFor(
        [](const std::string& stanza) { return stanza.find("type=\"error\"") != std::string::npos; },
        std::chrono::seconds(3));
    std::printf("%s: the answer to the own echo %s\n", XmppServerFixture::name(GetParam()),
                bounce ? bounce->c_str() : "was not bounced");
    // What the bounce caused reaches the listeners before a later message to herself.
    anna.manager->sendElement(XMPPParser::parseStanza(std::string("<message type='chat' to='") + kAnna +
                                                      "/phone'><body>marker</body></message>"));
    ASSERT_TRUE(notices->chats.waitFor([](const XMPPChatdata& chat) { return chat.rawMessage == "marker"; }));
    const auto failures = notices->failures.snapshot();
    EXPECT_EQ(std::count(failures.begin(), failures.end(), "own1"), 0) << "the group message did not fail";
}

// The member and admin (for this library: a member who blocked the group) lists as the room
// module fetches them, owner list first.
TEST_P(RoomsInteropTest, TheMemberAndAdminListsComeBack) {
    auto driver = annasRoom();
    ASSERT_EQ(driver->changeAffiliation(QKGroupMemberRoleAdmin, "carl"), nullptr);
    driver->xmppRoom()->fetchAllMembersList();
    using Names = std::optional<std::vector<std::string>>;
    EXPECT_TRUE(platform::pumpUntil([&] { return driver->admins() == Names({"carl"}); }))
        << (driver->admins() ? driver->admins()->size() : 0);
    EXPECT_EQ(driver->members(), Names({"bob"}));
    EXPECT_EQ(driver->owner(), "anna");
}

// A chatroom's driver reports the other occupants coming and going: those inside when it joins,
// then each later presence.
TEST_P(RoomsInteropTest, ChatroomOccupantsComeAndGo) {
    const std::string room = "app_c1@conference.localhost";
    bobJoins(room);
    bobSends("<iq type='set' id='unlock' to='" + room +
             "'><query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' type='submit'/></query></iq>");
    ASSERT_TRUE(bobWire->seen({"id=\"unlock\"", "type=\"result\""}));
    auto chatroom = QKChatroom::chatroomWithId("c1");
    auto driver = chatroom->group()->internal();
    driver->setDelegate(events);
    ASSERT_EQ(driver->joinWithNick(""), nullptr);
    EXPECT_TRUE(events->log.waitFor([](const std::string& event) { return event == "joined:bob"; }));
    bobSends("<presence type='unavailable' to='" + room + "/bob'/>");
    EXPECT_TRUE(events->log.waitFor([](const std::string& event) { return event == "gone:bob"; }));
    bobJoins(room);
    EXPECT_TRUE(platform::pumpUntil([&] { return events->log.snapshot().size() == 3; }));
    EXPECT_EQ(events->log.snapshot(), (std::vector<std::string>{"joined:bob", "gone:bob", "joined:bob"}));
}

INSTANTIATE_TEST_SUITE_P(Servers, RoomsInteropTest, ::testing::Values(Kind::prosody, Kind::ejabberd),
                         [](const auto& info) { return std::string(XmppServerFixture::name(info.param)); });

}  // namespace
