/*
 * Runs the group driver against a real room object whose outgoing stanzas are captured instead of
 * sent. A test starts a blocking operation on a second thread, waits until its request is
 * captured, and plays the server by feeding an answer or a presence into the room. It then takes
 * the operation's result from the future and checks the driver's state, the captured stanzas and
 * the events the delegate received. Captured stanzas and recorded events are shared between
 * threads, so a mutex guards each list. Replies are addressed by the position of the request in
 * the captured list, so a change in how many stanzas an operation sends shifts the numbers used in
 * the tests.
 */
#include "ChatService/Groups/QKGroupInternal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "ChatService/Groups/QKGroup.h"
#include "Testing/ChatTestKit/ChatLibrarySetup.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPParser.h"

namespace {

XMPPElement::Ptr parse(const std::string& xml) {
    auto stanza = XMPPParser::parseStanza(xml);
    EXPECT_TRUE(stanza) << xml;
    return stanza;
}

// Waits for something another thread does, without sleeping: gives up after ten seconds.
template <class Predicate>
bool eventually(Predicate done) {
    // Measured on the real steady clock, so the limit also holds while a test has a virtual clock
    // installed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Turns delegate calls into short strings in order of arrival, so a test can compare the whole
// history at once. The number after "left" is the numeric value of the leave reason. The calls
// come from worker threads, hence the lock and the copy handed out by snapshot.
class Listener : public QKGroupDelegate {
public:
    void didLeaveWithReason(const GroupPtr&, QKGroupLeaveReason reason) override { add("left " + std::to_string(reason)); }
    void beKickedOutFromGroup(const GroupPtr&) override { add("kicked out"); }
    void groupDidDestroy(const GroupPtr&) override { add("destroyed"); }
    void occupantDidJoin(const GroupPtr&, const std::string& nick) override { add("in " + nick); }
    void add(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return events;
    }
    std::mutex mutex;
    std::vector<std::string> events;
};

// A group whose room's stanzas are captured and answered by the test.
class GroupDriverTest : public ::testing::Test {
protected:
    // The address of the room behind group id g7. Stanzas fed into the room carry it as their
    // sender, and the join test expects it in the outgoing presence.
    static constexpr const char* kRoom = "org#app_g7@conference.chat.test";

    void SetUp() override {
        // The options apply to rooms made afterwards, so they must be set before the group below
        // creates its driver and room.
        QKGroupInternal::setRoomOptions({.send = [this](XMPPElement::Ptr stanza) {
            {
                std::lock_guard lock(sentMutex);
                sent.push_back(stanza);
            }
            // Called after the lock is released: a hook may block for a while, as in the
            // dropped-group test, and the test thread must still be able to read the list
            // meanwhile.
            if (onSend) onSend(stanza);
        }});
        group = QKGroup::groupWithId("g7");
        driver = group->internal();
        // The driver keeps its delegate weakly; the fixture's listener member is what keeps it
        // alive.
        driver->setDelegate(listener);
        QKGroupInternal::setWaitSeconds(10);  // a lost answer fails the test soon
    }
    void TearDown() override {
        // The driver leaves its room when it goes, through this fixture's sender: let it go first.
        driver.reset();
        group.reset();
        QKGroupInternal::setRoomOptions({});
        QKGroupInternal::setWaitSeconds(0);
    }

    std::size_t sentCount() {
        std::lock_guard lock(sentMutex);
        return sent.size();
    }
    XMPPElement::Ptr sentAt(std::size_t index) {
        std::lock_guard lock(sentMutex);
        return index < sent.size() ? sent[index] : nullptr;
    }
    XMPPElement::Ptr last() {
        std::lock_guard lock(sentMutex);
        return sent.empty() ? nullptr : sent.back();
    }
    // Waits for the `count`th stanza and answers it.
    void answer(std::size_t count, const std::string& type, const std::string& inner = "") {
        // The count starts at 1 and covers stanzas of every kind, presences and invitations
        // included. A failed assertion here leaves just this helper, and the test itself goes on.
        ASSERT_TRUE(eventually([&] { return sentCount() >= count; })) << "request " << count << " never sent";
        auto request = sentAt(count - 1);
        // The answer repeats the id of the captured request, since an XMPP reply is matched to its
        // request by id.
        driver->xmppRoom()->handleIQ(parse("<iq type='" + type + "' from='" + std::string(kRoom) + "' id='" +
                                           request->attributeOr("id") + "'>" + inner + "</iq>"));
    }
    void presence(const std::string& text) { driver->xmppRoom()->didReceivePresence(nullptr, parse(text)); }
    // Runs a blocking operation on another thread and hands it back once its request went out
    // (its wait is in place before that).
    std::future<QKErrorPtr> start(std::function<QKErrorPtr()> operation, std::size_t waits = 1) {
        // Taken before the launch, so a request sent right away still counts as new. The async
        // policy forces a real thread; a deferred task would not run until get() and nothing would
        // ever be sent.
        const auto before = sentCount();
        auto future = std::async(std::launch::async, std::move(operation));
        // Both conditions are needed: the wait is registered before the request goes out, so a
        // pending wait alone does not prove that there is a stanza to answer. EXPECT is used
        // because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(eventually([&] { return driver->semaphoreTracker().pendingCount() >= waits && sentCount() > before; }));
        return future;
    }
    // Gives 0 for success, but an error may carry code 0 too, as the last case of the mapping test
    // shows. Checking the pointer itself is therefore the stricter test for success.
    static int code(const QKErrorPtr& error) { return error ? error->errorCode() : 0; }

    chattest::ChatLibrarySetup library;  // "velto_me"
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    std::mutex sentMutex;
    std::vector<XMPPElement::Ptr> sent;
    // Runs on the sending thread for each stanza, before the operation goes on to wait.
    std::function<void(const XMPPElement::Ptr&)> onSend;
    QKGroupPtr group;
    std::shared_ptr<QKGroupInternal> driver;
};

TEST(GroupErrors, RoomAnswersMapToLibraryCodes) {
    struct Case {
        const char* answer;
        int code;
        const char* description;
    };
    // A null description means that it is not compared, while an empty string is compared. Code
    // 407 and its condition registration-required both become 1017, the other codes listed stay as
    // they are, and an error answer without any detail still yields an error object, with code 0.
    const Case cases[] = {
        {"<iq type='error'><error code='404'/></iq>", 404, nullptr},
        {"<iq type='error'><error code='407'/></iq>", 1017, nullptr},
        {"<iq type='error'><error code='500'/></iq>", 500, nullptr},
        {"<iq type='error'><error code='403'><text>no</text></error></iq>", 403, "<text>no</text>"},
        // A standard server sends only the defined condition.
        {"<iq type='error'><error type='cancel'><item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>",
         404, nullptr},
        {"<iq type='error'><error type='auth'><registration-required xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>",
         1017, nullptr},
        {"<iq type='error'><error type='auth'><forbidden xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>", 403, ""},
        {"<iq type='error'><error type='cancel'><conflict xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>", 409, ""},
        {"<iq type='error'/>", 0, ""},
    };
    for (const auto& c : cases) {
        auto error = QKGroupInternal::errorFromAnswer(parse(c.answer));
        ASSERT_TRUE(error) << c.answer;
        EXPECT_EQ(error->errorCode(), c.code) << c.answer;
        if (c.description) {
            EXPECT_EQ(error->description(), c.description) << c.answer;
        }
    }
    // A join failure is given the error element itself and yields the plain text "taken", whereas
    // the answer case above keeps the markup around its text. Without an element there is no
    // error.
    auto join = QKGroupInternal::errorFromJoinFailure(parse("<error code='409'><text>taken</text></error>"));
    EXPECT_EQ(join->errorCode(), 409);
    EXPECT_EQ(join->description(), "taken");
    EXPECT_FALSE(QKGroupInternal::errorFromJoinFailure(nullptr));
}

TEST_F(GroupDriverTest, SubjectChangesAndTheirWaits) {
    driver->setGroupSubject("Sunflowers");
    // Renaming to the current subject succeeds without a request.
    EXPECT_FALSE(driver->changeSubject("Sunflowers"));
    EXPECT_EQ(sentCount(), 0u);

    auto first = start([&] { return driver->changeSubject("Roses"); });
    // A second change while the first waits is refused at once, after its request went out.
    EXPECT_EQ(code(driver->changeSubject("Tulips")), 1009);
    EXPECT_EQ(sentCount(), 2u);
    // Stanza 1 is the first change's request for the configuration form and stanza 2 that of the
    // refused change. Answering the first makes the room submit the filled form, which is
    // therefore stanza 3, and the server's 400 to it comes out as 1008.
    answer(1, "result", "<query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' type='form'>"
                        "<field var='muc#roomconfig_roomname'><value>Sunflowers</value></field></x></query>");
    answer(3, "error", "<error code='400'/>");
    EXPECT_EQ(code(first.get()), 1008) << "a refused rename is missing privilege";
}

TEST_F(GroupDriverTest, CancelledWaitsEndWith1009AndTimeOutsWith1004) {
    auto waiting = start([&] { return driver->fetchGroupBans(); });
    QKGroup::cancelAllPendingOperations();
    EXPECT_EQ(code(waiting.get()), 1009);

    QKGroupInternal::setWaitSeconds(1);
    // Installed before the operation starts, so that its wait is measured on this clock and the
    // timeout needs no real second.
    platform::ScopedVirtualClock clock;
    auto timing = start([&] { return driver->fetchGroupBans(); });
    // Time may move only once a thread waits on the clock; an earlier advance would pass before
    // the wait began and not count towards it. The step of 2 s then exceeds the limit of 1 s.
    ASSERT_TRUE(eventually([&] { return clock->waitingThreads() > 0; }));
    clock->advance(std::chrono::seconds(2));
    EXPECT_EQ(code(timing.get()), 1004);
}

TEST_F(GroupDriverTest, ExitAndDestroyPreconditions) {
    struct Case {
        const char* name;
        const char* owner;
        bool destroy;
        int code;
    };
    // Both refusals must come before anything is sent and before the group is marked as leaving. A
    // mark left behind would show an exit in progress that never started.
    for (auto c : {Case{"the owner cannot leave", "velto_me", false, 1008},
                   Case{"only the owner destroys", "velto_other", true, 1008}}) {
        driver->setOwner(c.owner);
        auto error = c.destroy ? driver->destroyGroup() : driver->exitGroup();
        EXPECT_EQ(code(error), c.code) << c.name;
        EXPECT_EQ(sentCount(), 0u) << c.name;
        EXPECT_FALSE(driver->isDestroyingOrLeavingGroup()) << c.name;
    }
    // A second exit or destroy while one runs.
    driver->setOwner("velto_other");
    auto exiting = start([&] { return driver->exitGroup(); });
    EXPECT_EQ(code(driver->destroyGroup()), 1009);
    answer(1, "result");
    EXPECT_FALSE(exiting.get());
    EXPECT_TRUE(driver->xmppRoom()->isLeavingRoom());
    EXPECT_EQ(last()->attributeOr("type"), "unavailable") << "the room is left after the affiliation went";
}

TEST_F(GroupDriverTest, ExitOfABlockedGroupFirstMakesTheUserAMember) {
    driver->setOwner("velto_other");
    // With the user's own name among the admins, the exit begins by asking for the member
    // affiliation. When that is refused, the exit stops with the server's code and takes its mark
    // back.
    driver->setAdmins(std::vector<std::string>{"velto_me"});
    auto exiting = start([&] { return driver->exitGroup(); });
    answer(1, "error", "<error code='403'/>");
    EXPECT_EQ(code(exiting.get()), 403);
    EXPECT_FALSE(driver->isDestroyingOrLeavingGroup());
    EXPECT_NE(sentAt(0)->toXml().find("affiliation=\"member\""), std::string::npos);
}

TEST_F(GroupDriverTest, DestroyEndsWithTheRoomsDestroyPresence) {
    const std::string destroyed =
        "<presence type='unavailable' from='org#app_g7@conference.chat.test/velto_me'>"
        "<x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='none' role='none'/><destroy/></x></presence>";
    driver->setOwner("velto_me");
    // Being joined when the request goes out makes the destroy wait for the room's presence. The
    // request gets no answer in this test, and the operation still ends.
    driver->xmppRoom()->setIsJoined(true);
    auto destroying = start([&] { return driver->destroyGroup(); });
    presence(destroyed);
    EXPECT_FALSE(destroying.get());
    EXPECT_TRUE(listener->snapshot().empty()) << "the own destroy is no leave event";

    // Destroyed by someone else: the group is gone.
    presence(destroyed);
    ASSERT_TRUE(eventually([&] { return listener->snapshot().size() == 1; }));
    EXPECT_EQ(listener->snapshot(), (std::vector<std::string>{"left 3"}));
}

// Outside the room the owner hears no destroy presence: the server's answer ends the destroy,
// at once and without a leave event.
TEST_F(GroupDriverTest, AnOwnerOutsideTheRoomHasItDestroyedByTheAnswer) {
    // The room was never joined, so the driver decides while sending that the answer will end the
    // wait.
    driver->setOwner("velto_me");
    auto destroying = start([&] { return driver->destroyGroup(); });
    answer(1, "result");
    EXPECT_EQ(code(destroying.get()), 0);
    EXPECT_FALSE(driver->isDestroyingOrLeavingGroup());
    EXPECT_TRUE(listener->snapshot().empty());
}

// Inside the room the own destroy presence ends the destroy even when the answer is handed over
// first (the two come to the driver on different workers): no leave event either way.
TEST_F(GroupDriverTest, InsideTheRoomTheAnswerBeforeThePresenceEndsNothing) {
    driver->setOwner("velto_me");
    driver->xmppRoom()->setIsJoined(true);
    auto destroying = start([&] { return driver->destroyGroup(); });
    // The joined state changes after the request went out, so what ends the wait has to be settled
    // at sending time. A driver that looked at the state when the answer came would finish early
    // and then report its own destroy presence as a leave.
    driver->xmppRoom()->setIsJoined(false);  // the room has taken the presence, its event is still on its way
    answer(1, "result");
    presence("<presence type='unavailable' from='org#app_g7@conference.chat.test/velto_me'>"
             "<x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='none' role='none'/><destroy/></x></presence>");
    EXPECT_EQ(code(destroying.get()), 0);
    EXPECT_TRUE(listener->snapshot().empty());
}

TEST_F(GroupDriverTest, RemovalCountsTheServicesNotAcceptableAsDone) {
    driver->setOwner("velto_me");
    driver->setMembers(std::vector<std::string>{"velto_b", "velto_c"});
    driver->setAdmins(std::vector<std::string>{"velto_d"});
    auto removing = start([&] { return driver->removeOccupants({"velto_b", "velto_d"}); });
    // The legacy code 406 counts as done, so both names go: velto_b from the members and velto_d
    // from the admins, whose list ends up empty but not null. The expected count of 2 is the owner
    // and velto_c.
    answer(1, "error", "<error code='406'/>");
    EXPECT_FALSE(removing.get());
    EXPECT_EQ(driver->members(), std::optional<std::vector<std::string>>({"velto_c"}));
    EXPECT_EQ(driver->admins(), std::optional<std::vector<std::string>>(std::vector<std::string>{}));
    EXPECT_EQ(driver->groupOccupantsCount(), 2);
    EXPECT_NE(sentAt(0)->attributeOr("id").find("_quorvix_occupants_kick"), std::string::npos);
}

// A standard server sends only the condition: its not-acceptable is a refusal, and the
// members stay.
TEST_F(GroupDriverTest, RemovalRefusedWithTheStandardConditionIsReported) {
    // The counterpart of the case above: the same condition without the legacy code attribute
    // still maps to 406 but is a refusal, so the lists must not change.
    driver->setOwner("velto_me");
    driver->setMembers(std::vector<std::string>{"velto_b"});
    auto removing = start([&] { return driver->removeOccupants({"velto_b"}); });
    answer(1, "error",
           "<error type='modify'><not-acceptable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>");
    EXPECT_EQ(code(removing.get()), 406);
    EXPECT_EQ(driver->members(), std::optional<std::vector<std::string>>({"velto_b"}));
}

TEST_F(GroupDriverTest, InvitationsGoOnAfterAFailure) {
    driver->setBans(std::vector<std::string>{"velto_a", "velto_z"});
    // Each user takes two stanzas, so the affiliation changes are stanzas 2, 4 and 6. The one for
    // velto_b fails with 404, velto_c is still invited, and the whole call ends with 1021. Those
    // who got in join the members, and velto_a leaves the bans while velto_z stays.
    auto inviting = std::async(std::launch::async, [&] { return driver->invite({"velto_a", "velto_b", "velto_c"}, "hi"); });
    // Each user: the invitation, then the affiliation change it waits for.
    answer(2, "result");
    answer(4, "error", "<error code='404'/>");
    answer(6, "result");
    EXPECT_EQ(code(inviting.get()), 1021);
    EXPECT_EQ(driver->members(), std::optional<std::vector<std::string>>({"velto_a", "velto_c"}));
    EXPECT_EQ(driver->bans(), std::optional<std::vector<std::string>>({"velto_z"}));
    EXPECT_EQ(driver->groupOccupantsCount(), 2);
}

TEST_F(GroupDriverTest, BlockingMovesNamesToTheBans) {
    // An empty name and one with a space are both unusable, and with no name left the call ends
    // with 1023 before any request.
    EXPECT_EQ(code(driver->blockOccupants({"", "a b"})), 1023);
    EXPECT_EQ(sentCount(), 0u);
    driver->setMembers(std::vector<std::string>{"velto_b"});
    // velto_b stands in both lists here: the block takes it out of the members and leaves the
    // admin list as it is.
    driver->setAdmins(std::vector<std::string>{"velto_b", "velto_c"});
    auto blocking = start([&] { return driver->blockOccupants({"velto_b"}); });
    answer(1, "result");
    EXPECT_FALSE(blocking.get());
    EXPECT_EQ(driver->bans(), std::optional<std::vector<std::string>>({"velto_b"}));
    EXPECT_EQ(driver->members(), std::optional<std::vector<std::string>>(std::vector<std::string>{}));
    EXPECT_EQ(driver->admins(), std::optional<std::vector<std::string>>({"velto_b", "velto_c"}));

    auto refused = start([&] { return driver->unblockOccupants({"velto_b"}); });
    answer(2, "error", "<error code='405'/>");
    EXPECT_EQ(code(refused.get()), 1008);
}

TEST_F(GroupDriverTest, OwnAffiliationChangeSetsTheBlockedFlag) {
    // Giving oneself the admin role turns the blocked flag on, and going back to member turns it
    // off, so the second round depends on the first.
    for (auto [role, shielded] : {std::pair{QKGroupMemberRoleAdmin, true}, std::pair{QKGroupMemberRoleMember, false}}) {
        auto changing = start([&, role = role] { return driver->changeAffiliation(role, std::string("velto_me")); });
        // start has already seen the request go out, so the current count is the position of the
        // newest stanza in both rounds.
        answer(sentCount(), "result");
        EXPECT_FALSE(changing.get());
        EXPECT_EQ(driver->isShieldGroup(), shielded);
    }
}

TEST_F(GroupDriverTest, CreationConfiguresTheRoomForItsStyle) {
    struct Case {
        std::int64_t style;
        bool membersOnly, moderated, allowInvites, isPublic, privateMessages;
    };
    // The columns follow the struct: style, members only, moderated, invitations allowed, public,
    // private messages. Styles 3 and 4 are both open, unmoderated and public and differ in private
    // messages alone.
    const Case cases[] = {{0, true, true, false, false, false}, {1, true, true, true, false, false},
                          {2, true, true, false, true, false},  {3, false, false, false, true, false},
                          {4, false, false, false, true, true}};
    for (const auto& c : cases) {
        SetUp();
        // Makes a new group with its own driver, because the room of the previous round has
        // already been joined and could not be created again.
        group = QKGroup::initWithGroupId("g7");
        driver = group->internal();
        auto setting = std::make_shared<QKGroupStyleSetting>();
        setting->setGroupStyle(c.style);
        setting->setGroupMaxUsersCount(30);
        // Stanzas of earlier rounds stay in the list, so positions are counted from here: the join
        // comes first, the request for the form second, its submission third.
        const auto before = sentCount();
        auto creating = start([&] { return driver->createGroupWithSubject("Roses", "d", {}, "", setting); });
        auto config = driver->configuration();
        EXPECT_EQ(config.is_members_by_default, true) << c.style;
        EXPECT_EQ(config.is_muc_roomconfig_membersonly, c.membersOnly) << c.style;
        EXPECT_EQ(config.is_muc_roomconfig_moderatedroom, c.moderated) << c.style;
        EXPECT_EQ(config.is_muc_roomconfig_allowinvites, c.allowInvites) << c.style;
        EXPECT_EQ(config.is_muc_roomconfig_publicroom, c.isPublic) << c.style;
        EXPECT_EQ(config.is_allow_private_message, c.privateMessages) << c.style;
        // The wait is registered before the join goes out: wait for the stanza itself.
        ASSERT_TRUE(eventually([&] { return sentCount() > before; }));
        EXPECT_NE(sentAt(before)->toXml().find("<create"), std::string::npos);
        // Status 110 marks the presence as the user's own and 201 says that the room was newly
        // created, which leads the driver to fetch the configuration form.
        presence("<presence from='org#app_g7@conference.chat.test/velto_me'><x xmlns='http://jabber.org/protocol/muc#user'>"
                 "<item affiliation='owner' role='moderator'/><status code='201'/><status code='110'/></x></presence>");
        // The server's form offers 500 users and the style setting asks for 30. The submitted form
        // must carry 30, which shows that the setting replaces the server's default.
        answer(before + 2, "result", "<query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' type='form'>"
                                     "<field var='muc#roomconfig_maxusers'><value>500</value></field></x></query>");
        ASSERT_TRUE(eventually([&] { return sentCount() >= before + 3; }));
        EXPECT_NE(sentAt(before + 2)->toXml().find("<value>30</value>"), std::string::npos);
        answer(before + 3, "result");
        EXPECT_FALSE(creating.get()) << c.style;
        // Nobody was invited, so the creator is the one occupant.
        EXPECT_EQ(driver->groupOccupantsCount(), 1);
    }
}

TEST_F(GroupDriverTest, JoinWithoutNicknameUsesTheLoginAccount) {
    auto joining = start([&] { return driver->joinWithNick(""); });
    ASSERT_TRUE(eventually([&] { return sentCount() > 0; }));
    EXPECT_EQ(sentAt(0)->attributeOr("to"), std::string(kRoom) + "/velto_me");
    // The user's own presence, marked by status 110, is what ends the join; no answer to a request
    // is involved.
    presence("<presence from='org#app_g7@conference.chat.test/velto_me'><x xmlns='http://jabber.org/protocol/muc#user'>"
             "<item affiliation='member' role='participant'/><status code='110'/></x></presence>");
    EXPECT_FALSE(joining.get());
    EXPECT_EQ(driver->occupantWithUsername("velto_me")->nickname(), std::optional<std::string>("velto_me"));
    EXPECT_FALSE(driver->joinWithNick("x")) << "already joined: nothing to do";
    EXPECT_EQ(sentCount(), 1u);
}

TEST_F(GroupDriverTest, AnAnswerQuickerThanTheWaitIsNotLost) {
    // The room's answer is handled before the sending thread reaches its wait (as on a loaded
    // machine): the operation still ends at once with that answer.
    using Answer = void (QKGroupInternal::*)(QKGroupInternal::Room, QKGroupInternal::Stanza);
    struct Case {
        const char* name;
        std::function<QKErrorPtr(QKGroupInternal&)> operation;
        Answer answer;
    };
    const Case cases[] = {
        {"join", [](QKGroupInternal& d) { return d.joinWithNick(""); }, &QKGroupInternal::didSucceedToJoinWithElement},
        {"subject", [](QKGroupInternal& d) { return d.changeSubject("Roses"); }, &QKGroupInternal::didChangeRoomName},
        {"leave", [](QKGroupInternal& d) { return d.leaveGroup(); }, &QKGroupInternal::didChangeRole},
    };
    for (const auto& c : cases) {
        // The hook runs on the sending thread inside the send, so the driver's callback is through
        // before the operation can reach its wait. The signal has to be kept for a wait that
        // starts later.
        onSend = [&](const XMPPElement::Ptr&) { ((*driver).*c.answer)(driver->xmppRoom(), nullptr); };
        auto running = std::async(std::launch::async, [&] { return c.operation(*driver); });
        // Five seconds is less than the ten-second wait set in SetUp, so a lost answer shows up
        // here as a future that is not ready and not as a timeout error.
        ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.name << ": the answer was lost";
        EXPECT_FALSE(running.get()) << c.name;
        EXPECT_EQ(driver->semaphoreTracker().pendingCount(), 0u) << c.name;
    }
    // The hook refers to variables of this test, and TearDown may still send a stanza when the
    // driver goes, so it must be removed first.
    onSend = nullptr;
}

// A presence of type unavailable is how an occupant leaves a room. A null stanza, as returned for
// a position past the end, is no leave.
bool isLeave(const XMPPElement::Ptr& stanza) {
    return stanza && stanza->name() == "presence" && stanza->attributeOr("type") == "unavailable";
}

TEST_F(GroupDriverTest, AGroupDroppedDuringARoomCallbackEndsItsDriverAtOnce) {
    // The room's callback answering a configuration form holds the driver while it sends the
    // filled form: hold it there.
    std::promise<void> release;
    // Shared because the hook is stored in a std::function, which needs a copyable lambda, and a
    // plain future cannot be copied.
    auto released = release.get_future().share();
    std::atomic<bool> held{false};
    std::atomic<bool> let{false};  // the held sender is done with everything it captured
    onSend = [&held, &let, released](const XMPPElement::Ptr& stanza) {
        // Just the submitted form is held. The leave presence sent further down comes from the
        // test thread, which would otherwise block before it could release the callback.
        if (stanza->toXml().find("submit") == std::string::npos) return;
        held = true;
        released.wait();
        let = true;
    };
    driver->xmppRoom()->setIsJoined(true);
    driver->xmppRoom()->fetchConfigurationForm();
    // The empty form is enough to make the callback run on a worker and submit its reply, which
    // the hook then holds.
    answer(sentCount(), "result", "<query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' type='form'/></query>");
    ASSERT_TRUE(eventually([&] { return held.load(); }));

    const auto before = sentCount();
    std::weak_ptr<QKGroupInternal> weak = driver;
    driver.reset();
    // This drops the group, which closes its driver on this thread. The leave has therefore been
    // sent when reset returns, and the count below is checked without waiting.
    group.reset();
    // Ended on this thread, through this fixture's sender, though the callback still holds it.
    ASSERT_EQ(sentCount(), before + 1);
    EXPECT_TRUE(isLeave(sentAt(before)));
    release.set_value();
    // The flag shows that the held sender is done with this test's variables, and the expired
    // pointer that the worker has dropped the last reference to the driver.
    ASSERT_TRUE(eventually([&] { return let && weak.expired(); }));
    EXPECT_EQ(sentCount(), before + 1) << "nothing more once the callback let the driver go";
    onSend = nullptr;
}

TEST_F(GroupDriverTest, AReplacedDriverNeverLeavesTheRoomItsSuccessorJoined) {
    driver->xmppRoom()->setIsJoined(true);
    // A second group with the same id gets its own driver and takes the room over. Both drivers
    // use the same occupant address, so a leave sent by the old one would take the user out of the
    // room for the new one as well.
    auto successor = QKGroup::initWithGroupId("g7");
    successor->internal()->xmppRoom()->setIsJoined(true);
    const auto before = sentCount();
    driver.reset();
    group.reset();
    EXPECT_EQ(sentCount(), before) << "the old driver sent " << (sentCount() > before ? last()->toXml() : "");
    // The successor still leaves when it goes.
    successor.reset();
    ASSERT_EQ(sentCount(), before + 1);
    EXPECT_TRUE(isLeave(last()));
}

TEST_F(GroupDriverTest, ApplicationToOwnGroupIsRefused) {
    // The owner is known locally, so the application is refused without asking the server.
    driver->setOwner("velto_me");
    EXPECT_EQ(code(driver->applyJoinGroupWithGroupSubject("Roses", "hi")), 1019);
    EXPECT_EQ(sentCount(), 0u);
}

TEST_F(GroupDriverTest, LeaveReasonsOfGroupsAndChatrooms) {
    struct Case {
        bool chatroom;
        const char* presence;
        const char* event;  // nullptr: none
    };
    const std::string x = "<x xmlns='http://jabber.org/protocol/muc#user'>";
    // The same two presences, a removal with status 307 and a destroy, are tried for both kinds of
    // group: a normal group reports a leave with reason 1 or 3, while a chatroom gets a separate
    // delegate call for each.
    const Case cases[] = {
        {false, "<item role='none'/><status code='307'/><status code='110'/>", "left 1"},
        {false, "<item affiliation='none' role='none'/><destroy/>", "left 3"},
        {true, "<item role='none'/><status code='307'/><status code='110'/>", "kicked out"},
        {true, "<item affiliation='none' role='none'/><destroy/>", "destroyed"},
    };
    for (const auto& c : cases) {
        listener->events.clear();
        driver->setIsChatroom(c.chatroom);
        // Each of these presences takes the user out of the room, so the joined state has to be
        // restored for every round.
        driver->xmppRoom()->setIsJoined(true);
        presence("<presence type='unavailable' from='org#app_g7@conference.chat.test/velto_me'>" + x + c.presence +
                 "</x></presence>");
        ASSERT_TRUE(eventually([&] { return !listener->snapshot().empty(); })) << c.event;
        EXPECT_EQ(listener->snapshot(), (std::vector<std::string>{c.event}));
    }
}

}  // namespace
