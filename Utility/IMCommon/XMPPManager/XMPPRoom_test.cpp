/*
 * Drives a room object from outside and checks what it sends and reports. Requests made on the
 * room land in a list of captured stanzas; the tests read them, feed hand-written replies or
 * presences back, and compare the delegate events recorded as text. Events arrive through a queue,
 * so the fixture drains that queue before reading them. A virtual clock stands in for real time
 * where requests go unanswered. The last test needs no room and checks the discovery summary by
 * itself.
 */
#include "Utility/IMCommon/XMPPManager/XMPPRoom.h"

#include <gtest/gtest.h>

#include <mutex>

#include "Platform/Core/Clock.h"
#include "Utility/IMCommon/XMPPManager/XMPPMUC.h"
#include "Utility/IMCommon/XMPPManager/XMPPParser.h"

namespace {

const char* const kRoom = "app_g1@conference.chat.test";

// Records a failure with the offending text but still returns, possibly with null, because a fatal
// assertion can't be used in a function that returns a value.
XMPPElement::Ptr parse(const std::string& xml) {
    auto stanza = XMPPParser::parseStanza(xml);
    EXPECT_TRUE(stanza) << xml;
    return stanza;
}

// A null element becomes "(none)", so a missing stanza shows up as a failed comparison instead of
// a crash. The expected strings below rely on this rendering: double quotes and no xmlns on the
// stanza itself.
std::string xml(const XMPPElement::Ptr& e) { return e ? e->toXml("jabber:client") : std::string("(none)"); }

// Records every room event as a line of text.
class Recorder : public XMPPRoomDelegate {
public:
    // Hands over the events and leaves the list empty, so the next check sees just what happened
    // since this one.
    std::vector<std::string> take() {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }
    // Takes the lock because the callbacks are delivered through a queue while the test body calls
    // take().
    void add(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
    void xmppRoomDidCreate(Room) override { add("created"); }
    void didFetchConfigurationForm(Room, Stanza form) override { add("form " + xml(form)); }
    void didConfigure(Room, Stanza) override { add("configured"); }
    void didNotConfigure(Room, Stanza) override { add("not configured"); }
    // Reads "code" straight from the element it is given, so the room has to pass the <error/>
    // itself and not the presence around it; otherwise the text would end after "join failed ".
    void didFailToJoinWithElement(Room, Stanza error) override { add("join failed " + error->attributeOr("code")); }
    void didSucceedToJoinWithElement(Room, Stanza) override { add("joined"); }
    // Writes the reason as its number. The presence table below expects 1 for a kick or a lost
    // affiliation, 2 for a kick while leaving, 3 for a destroy by this client and 4 for a destroy
    // by another.
    void xmppRoomDidLeave(Room, XMPPRoomLeaveReason reason) override { add("left " + std::to_string(reason)); }
    // The name comes from a "result" child of the stanza handed over. The failure callback reads
    // the same child, so there it shows the name that was refused.
    void didChangeRoomName(Room, Stanza s) override { add("name changed " + s->childText("result")); }
    void didNotChangeRoomName(Room, Stanza s) override { add("name not changed " + s->childText("result")); }
    void didChangeDescription(Room, Stanza s) override { add("description changed " + s->childText("result")); }
    void didNotChangeDescription(Room, Stanza s) override { add("description not changed " + s->childText("result")); }
    void didKickOccupants(Room, Stanza) override { add("kicked"); }
    void didNotKickOccupants(Room, Stanza) override { add("not kicked"); }
    void didBlockOccupants(Room, Stanza) override { add("blocked"); }
    void didNotBlockOccupants(Room, Stanza) override { add("not blocked"); }
    void didUnblockOccupants(Room, Stanza) override { add("unblocked"); }
    void didNotUnblockOccupants(Room, Stanza) override { add("not unblocked"); }
    void didChangeAffiliations(Room, Stanza) override { add("affiliation changed"); }
    void didNotChangeAffiliations(Room, Stanza) override { add("affiliation not changed"); }
    void didChangeRole(Room, Stanza) override { add("role changed"); }
    void didFetchOccupants(Room, const std::vector<XMPPJID>& jids, const std::string& affiliation) override {
        std::string text = "fetched " + affiliation;
        for (const auto& jid : jids) text += " " + jid.bare();
        add(text);
    }
    void didNotFetchOccupants(Room, Stanza, const std::string& affiliation) override { add("not fetched " + affiliation); }
    void didSearchRoomInfo(Room, Stanza) override { add("searched"); }
    void didNotSearchRoomInfo(Room, Stanza) override { add("not searched"); }
    void didUpdateRoomInfo(Room, Stanza, bool lists) override { add(std::string("summary ") + (lists ? "with lists" : "alone")); }
    void didNotUpdateRoomInfo(Room, Stanza) override { add("summary failed"); }
    void occupantDidJoin(Room, const XMPPJID& who, Stanza) override { add("occupant in " + who.resource()); }
    void occupantDidLeave(Room, const XMPPJID& who, Stanza) override { add("occupant out " + who.resource()); }
    void didEditPrivileges(Room, Stanza) override { add("privileges edited"); }

private:
    std::mutex mutex;
    std::vector<std::string> events;
};

// Fixture with one room whose outgoing stanzas are captured instead of sent. A test plays the
// server: it looks at the last request, answers it, then reads the events.
class RoomTest : public ::testing::Test {
protected:
    // Tests also call this themselves to start over with a new room. Just the room is replaced:
    // the storage, the recorder, the queue and the captured stanzas carry over, so leftovers must
    // be drained with events_() and takeSent().
    void SetUp() override {
        XMPPRoom::Options options;
        // Captures the stanza under a lock, so a send from another thread can't collide with a
        // test reading the list.
        options.send = [this](XMPPElement::Ptr stanza) {
            std::lock_guard lock(sentMutex);
            sent.push_back(std::move(stanza));
        };
        options.loginAccount = [] { return std::string("anna"); };
        // Stanzas that name their sender are checked against this full address, and the
        // application test also against its bare form.
        options.ownJID = [] { return std::string("app_anna@chat.test/mobile"); };
        room = XMPPRoom::create(storage, *XMPPJID::parse(kRoom), nullptr, options);
        room->addDelegate(recorder, events);
    }

    // Running an empty block synchronously on the events queue waits for the callbacks queued
    // before it. Without that, a check could read the record before an event has arrived.
    std::vector<std::string> events_() {
        events->sync([] {});
        return recorder->take();
    }
    std::vector<XMPPElement::Ptr> takeSent() {
        std::lock_guard lock(sentMutex);
        return std::exchange(sent, {});
    }
    // Looks without removing, so the same request can be inspected and then answered. Returns null
    // when nothing has been sent since the last takeSent().
    XMPPElement::Ptr lastSent() {
        std::lock_guard lock(sentMutex);
        return sent.empty() ? nullptr : sent.back();
    }
    void presence(const std::string& text) { room->didReceivePresence(nullptr, parse(text)); }
    // Answers the last request with `type` and an optional payload inside the iq.
    void answerLast(const std::string& type, const std::string& inner = "") {
        auto request = lastSent();
        // A fatal assertion leaves this helper but not the test that called it, so the caller's
        // later checks still run.
        ASSERT_TRUE(request);
        // The reply repeats the request's id, which is how the room ties an answer to what it
        // asked. handleIQ must return true, meaning the room has recognised the reply as its own.
        EXPECT_TRUE(room->handleIQ(parse("<iq type='" + type + "' from='" + std::string(kRoom) + "' id='" +
                                         request->attributeOr("id") + "'>" + inner + "</iq>")));
    }
    // Takes the room to the joined state. Status 110 marks a presence as the client's own, so this
    // is the server's confirmation of the join. The resulting events and the join presence are
    // thrown away, so a test starts with empty lists.
    void join() {
        room->joinRoomUsingNickname("anna", nullptr);
        presence("<presence from='app_g1@conference.chat.test/anna'><x xmlns='http://jabber.org/protocol/muc#user'>"
                 "<item affiliation='member' role='participant'/><status code='110'/></x></presence>");
        events_();
        takeSent();
    }

    // Declared first, so it is in place before the other members are built and outlives them. Time
    // moves when a test advances it.
    platform::ScopedVirtualClock clock;
    std::shared_ptr<XMPPRoomMemoryStorage> storage = std::make_shared<XMPPRoomMemoryStorage>();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<platform::DispatchQueue> events = platform::DispatchQueue::create("room.events");
    XMPPRoomPtr room;
    std::mutex sentMutex;
    std::vector<XMPPElement::Ptr> sent;
};

using Events = std::vector<std::string>;

// Besides the standard <x/>, the presence carries a <join/> or <create/> element that tells the
// two requests apart. The refusal test shows why it matters: an error counts as the answer to a
// join when this element comes back.
TEST_F(RoomTest, JoinAndCreatePresencesCarryTheirMarker) {
    room->joinRoomUsingNickname("anna", nullptr);
    EXPECT_EQ(xml(lastSent()),
              "<presence to=\"app_g1@conference.chat.test/anna\"><x xmlns=\"http://jabber.org/protocol/muc\"/>"
              "<join xmlns=\"http://jabber.org/protocol/muc\"/></presence>");
    EXPECT_TRUE(room->isJoining());
    // A second join while joining, joined or created sends nothing.
    takeSent();
    room->joinRoomUsingNickname("anna", nullptr);
    room->createRoomWithNickname("anna");
    EXPECT_TRUE(takeSent().empty());

    // A second room is needed because the first is still joining and would send nothing for a
    // create. Its stanzas go into the same list, so lastSent() works for it too.
    auto fresh = XMPPRoom::create(std::make_shared<XMPPRoomMemoryStorage>(), *XMPPJID::parse("app_g2@conference.chat.test"),
                                  nullptr, XMPPRoom::Options{.send = [&](XMPPElement::Ptr s) { sent.push_back(s); }});
    fresh->createRoomWithNickname("anna");
    EXPECT_EQ(xml(lastSent()),
              "<presence to=\"app_g2@conference.chat.test/anna\"><x xmlns=\"http://jabber.org/protocol/muc\"/>"
              "<create xmlns=\"http://jabber.org/protocol/muc\"/></presence>");
}

// The presence state machine: what each presence of the room does to a joined room.
TEST_F(RoomTest, PresenceStateMachine) {
    // One row: flags set on a joined room, the presence it then receives, and the events, state
    // and leaving flag expected afterwards.
    struct Case {
        const char* name;
        bool leaving;      // the driver set the leaving flag
        bool destroying;   // this client sent a destroy
        const char* presence;
        Events events;
        std::uint16_t state;  // afterwards
        bool leavingAfter;
    };
    const std::string x = "<x xmlns='http://jabber.org/protocol/muc#user'>";
    // The rows differ in what outranks what. With the leaving flag set, a plain own "unavailable"
    // reports a role change and keeps the flag, while one with status 307, a kick, reports 2 and
    // clears it. A <destroy/> gives 3 or 4 depending on who asked for it, even without status
    // codes and with the affiliation still "owner". Status 303 is a nickname change, so the client
    // stays joined although the presence says "unavailable".
    const Case cases[] = {
        {"own left confirmation", true, false,
         "<presence type='unavailable' from='app_g1@conference.chat.test/anna'>"
         "<x xmlns='http://jabber.org/protocol/muc#user'><item role='none'/><status code='110'/></x></presence>",
         {"role changed"}, XMPPRoom::kStateNone, true},
        {"kicked", false, false,
         "<presence type='unavailable' from='app_g1@conference.chat.test/anna'>"
         "<x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='none' role='none'/>"
         "<status code='307'/><status code='110'/></x></presence>",
         {"left 1"}, XMPPRoom::kStateNone, false},
        {"kicked while leaving counts as left", true, false,
         "<presence type='unavailable' from='app_g1@conference.chat.test/anna'>"
         "<x xmlns='http://jabber.org/protocol/muc#user'><item role='none'/><status code='307'/>"
         "<status code='110'/></x></presence>",
         {"left 2"}, XMPPRoom::kStateNone, false},
        {"affiliation taken away", false, false,
         "<presence type='unavailable' from='app_g1@conference.chat.test/anna'>"
         "<x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='none' role='none'/>"
         "<status code='321'/></x></presence>",
         {"left 1"}, XMPPRoom::kStateNone, false},
        {"destroyed by this client", false, true,
         "<presence type='unavailable' from='app_g1@conference.chat.test/anna'>"
         "<x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='none' role='none'/><destroy/>"
         "<status code='110'/></x></presence>",
         {"left 3"}, XMPPRoom::kStateNone, false},
        {"destroyed by another, without status codes and with the owner still owner", false, false,
         "<presence type='unavailable' from='app_g1@conference.chat.test/anna'>"
         "<x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='owner' role='none'/><destroy/></x></presence>",
         {"left 4"}, XMPPRoom::kStateNone, false},
        {"own unavailable matching no reason", false, false,
         "<presence type='unavailable' from='app_g1@conference.chat.test/anna'/>", {}, XMPPRoom::kStateNone, false},
        {"nickname change", false, false,
         "<presence type='unavailable' from='app_g1@conference.chat.test/anna'>"
         "<x xmlns='http://jabber.org/protocol/muc#user'><item nick='ann'/><status code='303'/><status code='110'/></x>"
         "</presence>",
         {}, XMPPRoom::kStateJoined, false},
        {"another occupant arrives", false, false,
         "<presence from='app_g1@conference.chat.test/bob'><x xmlns='http://jabber.org/protocol/muc#user'>"
         "<item role='participant'/></x></presence>",
         {"occupant in bob"}, XMPPRoom::kStateJoined, false},
        {"another occupant leaves", false, false,
         "<presence type='unavailable' from='app_g1@conference.chat.test/bob'/>", {"occupant out bob"},
         XMPPRoom::kStateJoined, false},
        {"another room's presence", false, false,
         "<presence type='unavailable' from='app_g9@conference.chat.test/anna'/>", {}, XMPPRoom::kStateJoined, false},
    };
    for (const auto& c : cases) {
        // Each row needs a new room, since the previous one may have ended in any state and a room
        // that is still joined would ignore the join.
        SetUp();
        join();
        // The flags are set after the join and before the presence, so they describe the room at
        // the moment the presence arrives.
        room->setIsLeavingRoom(c.leaving);
        if (c.destroying) room->destroyRoom();
        presence(c.presence);
        // The whole list is compared, so an empty expectation means the presence must cause no
        // event at all.
        EXPECT_EQ(events_(), c.events) << c.name;
        EXPECT_EQ(room->state(), c.state) << c.name;
        EXPECT_EQ(room->isLeavingRoom(), c.leavingAfter) << c.name;
    }
}

TEST_F(RoomTest, CreateJoinAndRefusals) {
    room->createRoomWithNickname("anna");
    // Status 201 says the room was newly created and 110 that the presence is the client's own.
    // Together they yield two events, "created" before "joined", and the order is part of the
    // check.
    presence("<presence from='app_g1@conference.chat.test/anna'><x xmlns='http://jabber.org/protocol/muc#user'>"
             "<item affiliation='owner' role='moderator'/><status code='201'/><status code='110'/></x></presence>");
    EXPECT_EQ(events_(), (Events{"created", "joined"}));
    // The state is a set of bits: a creator is both created and joined at the same time, so
    // comparing with kStateJoined alone would fail here.
    EXPECT_EQ(room->state(), XMPPRoom::kStateCreated | XMPPRoom::kStateJoined);
    // Occupants are stored under the room address with the nickname, not under their own account
    // address.
    EXPECT_EQ(storage->occupantJIDs(), (std::vector<std::string>{"app_g1@conference.chat.test/anna"}));

    // A refused join reports the error element when the marker is echoed, and resets the state.
    SetUp();
    room->joinRoomUsingNickname("anna", nullptr);
    presence("<presence type='error' from='app_g1@conference.chat.test/anna'><join xmlns='http://jabber.org/protocol/muc'/>"
             "<error code='407' type='auth'/></presence>");
    EXPECT_EQ(events_(), (Events{"join failed 407"}));
    // The reset is what lets the same room try again on the next line; a room still marked as
    // joining would send nothing.
    EXPECT_EQ(room->state(), XMPPRoom::kStateNone);
    // Without the echoed marker an error presence is not a join's answer.
    room->joinRoomUsingNickname("anna", nullptr);
    presence("<presence type='error' from='app_g1@conference.chat.test/anna'><error code='404'/></presence>");
    EXPECT_TRUE(events_().empty());
    EXPECT_TRUE(room->isJoining());
}

// The destroy flag must be used up by the presence it belongs to. Otherwise a later destroy by
// someone else would be reported as this client's own, with 3 instead of 4.
TEST_F(RoomTest, DestroyFlagLastsUntilItsPresence) {
    join();
    room->destroyRoom();
    // Looks for the query inside the stanza instead of comparing the whole, because the id differs
    // from request to request.
    EXPECT_EQ(xml(lastSent()).find("<query xmlns=\"http://jabber.org/protocol/muc#owner\"><destroy/></query>") !=
                  std::string::npos,
              true);
    const std::string destroyed =
        "<presence type='unavailable' from='app_g1@conference.chat.test/anna'><x xmlns='http://jabber.org/protocol/muc#user'>"
        "<item affiliation='none' role='none'/><destroy/></x></presence>";
    // This first presence answers the client's own destroy. Its event is discarded inside the
    // join() that follows, so the final check sees just the second destroy, reported as 4.
    presence(destroyed);
    join();
    presence(destroyed);
    EXPECT_EQ(events_(), (Events{"left 4"}));
}

TEST_F(RoomTest, AdminRequestsAndTheirAnswers) {
    const XMPPJID bob = *XMPPJID::parse("app_bob@chat.test");
    const XMPPJID cid = *XMPPJID::parse("app_cid@chat.test");
    // One row per admin request: how to send it, how its id ends, the exact items in its query,
    // and the event expected for each kind of answer.
    struct Case {
        const char* name;
        // Kept as a callable because each request is sent twice, once to be answered with a result
        // and once with an error.
        std::function<void()> request;
        const char* idSuffix;
        const char* items;
        const char* onResult;
        const char* onError;
    };
    // Blocking and unblocking are affiliation changes to "outcast" and "none". A kick by address
    // sends two items for the user, one taking the affiliation and one the role. The plain edit
    // has no id suffix and expects the same event for both answers, since a single callback
    // reports either.
    const Case cases[] = {
        {"affiliation", [&] { room->changeAffiliation("member", {bob}); }, "_quorvix_occupants_change_affiliation",
         "<item affiliation=\"member\" jid=\"app_bob@chat.test\"/>", "affiliation changed", "affiliation not changed"},
        {"block", [&] { room->blockOccupants({bob, cid}); }, "_quorvix_occupants_block",
         "<item affiliation=\"outcast\" jid=\"app_bob@chat.test\"/><item affiliation=\"outcast\" jid=\"app_cid@chat.test\"/>",
         "blocked", "not blocked"},
        {"unblock", [&] { room->unblockOccupants({bob}); }, "_quorvix_occupants_unblock",
         "<item affiliation=\"none\" jid=\"app_bob@chat.test\"/>", "unblocked", "not unblocked"},
        {"kick by address puts both items of each user into one request", [&] { room->kickOccupants({bob}); },
         "_quorvix_occupants_kick", "<item affiliation=\"none\" jid=\"app_bob@chat.test\"/><item role=\"none\" jid=\"app_bob@chat.test\"/>",
         "kicked", "not kicked"},
        {"plain edit", [&] { room->editRoomPrivileges({XMPPRoom::itemWithRole(nullptr, &bob)}); }, "",
         "<item jid=\"app_bob@chat.test\"/>", "privileges edited", "privileges edited"},
    };
    for (const auto& c : cases) {
        for (const char* type : {"result", "error"}) {
            c.request();
            auto request = lastSent();
            ASSERT_TRUE(request) << c.name;
            const auto id = request->attributeOr("id");
            // Checks that the id ends with the suffix: the last match must start exactly one
            // suffix length before the end. With a 40-character id and the 24-character
            // "_quorvix_occupants_block", that is position 16. An empty suffix matches at the end
            // and passes.
            EXPECT_EQ(id.size() - std::string(c.idSuffix).size(), id.rfind(c.idSuffix)) << c.name << " " << id;
            EXPECT_NE(xml(request).find(std::string("<query xmlns=\"http://jabber.org/protocol/muc#admin\">") + c.items +
                                        "</query>"),
                      std::string::npos)
                << c.name << xml(request);
            answerLast(type);
            EXPECT_EQ(events_(), (Events{std::string(type) == "result" ? c.onResult : c.onError})) << c.name;
        }
    }
    // Affiliations outside the five known ones are not sent.
    takeSent();
    // In the MUC standard "moderator" is a role and not an affiliation, which makes it a plausible
    // but invalid value.
    room->changeAffiliation("moderator", {bob});
    EXPECT_TRUE(takeSent().empty());
}

TEST_F(RoomTest, KickByUserNameOnlyForOpenGroupsWithTwoRequestsSharingAnId) {
    const XMPPJID bob = *XMPPJID::parse("app_bob@chat.test");
    // No open-join setting has been given to the room yet, so the call must send nothing.
    room->kickOccupantsWithUsername({{"bob", bob}});
    EXPECT_TRUE(takeSent().empty());

    auto open = std::make_shared<QKGroupStyleSetting>();
    open->setGroupStyle(QKGroupStyleOpenJoin);
    room->setRoomSetting(open);
    room->kickOccupantsWithUsername({{"bob", bob}});
    auto requests = takeSent();
    // Fatal, because the lines below index both requests.
    ASSERT_EQ(requests.size(), 2u);
    // The first request uses the bare id and the second the same id with the kick suffix. The
    // suffix decides which event an answer produces: "privileges edited" for the first, "kicked"
    // for the second.
    const auto uuid = requests[0]->attributeOr("id");
    EXPECT_EQ(requests[1]->attributeOr("id"), uuid + "_quorvix_occupants_kick");
    EXPECT_NE(xml(requests[0]).find("<item affiliation=\"none\" jid=\"app_bob@chat.test\"/>"), std::string::npos);
    // The affiliation is removed by address but the role by nickname, which is why the caller
    // passes both for each user.
    EXPECT_NE(xml(requests[1]).find("<item role=\"none\" nick=\"bob\"/>"), std::string::npos);
    for (const auto& request : requests) {
        room->handleIQ(parse("<iq type='result' id='" + request->attributeOr("id") + "'/>"));
    }
    EXPECT_EQ(events_(), (Events{"privileges edited", "kicked"}));
}

// A name change takes two round trips: fetch the owner form, then submit it with the new value.
// That is why answerLast() is called twice for one change, first with the form and then with the
// verdict.
TEST_F(RoomTest, NameChangeGoesThroughTheFormAndRestoresOnFailure) {
    const std::string form =
        "<query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' type='form'>"
        "<field var='muc#roomconfig_roomname'><value>Old</value></field>"
        "<field var='muc#roomconfig_roomdesc'><value>d</value></field></x></query>";
    room->changeRoomName("Class A");
    EXPECT_NE(lastSent()->attributeOr("id").find("_quorvix_change_roomname"), std::string::npos);
    // Handing over the form makes the room send the submission, so lastSent() now returns a
    // different request.
    answerLast("result", form);
    auto submit = lastSent();
    EXPECT_EQ(submit->attributeOr("type"), "set");
    // The form goes back as type "submit" with "Old" replaced by the new name.
    EXPECT_NE(xml(submit).find("<x xmlns=\"jabber:x:data\" type=\"submit\"><field var=\"muc#roomconfig_roomname\">"
                               "<value>Class A</value></field>"),
              std::string::npos)
        << xml(submit);
    answerLast("result");
    EXPECT_EQ(events_(), (Events{"name changed Class A"}));
    EXPECT_EQ(room->roomSubject(), "Class A");

    room->changeRoomName("Class B");
    answerLast("result", form);
    // The form arrives but the submission is refused. The event names the refused "Class B", while
    // the subject goes back to "Class A", the last name accepted.
    answerLast("error", "<error code='403'/>");
    EXPECT_EQ(events_(), (Events{"name not changed Class B"}));
    EXPECT_EQ(room->roomSubject(), "Class A");

    // The description keeps the subject and restores itself alike.
    room->setRoomDescription("before");
    // The description set just before gives the room a known value to return to when the change is
    // refused.
    room->changeDescription("after");
    answerLast("result", form);
    answerLast("error");
    EXPECT_EQ(events_(), (Events{"description not changed after"}));
    EXPECT_EQ(room->roomDescription(), "before");
    EXPECT_EQ(room->roomSubject(), "Class A");

    // A form without the field sends nothing more.
    takeSent();
    room->changeRoomName("Class C");
    answerLast("result", "<query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' type='form'/></query>");
    // The list was emptied before the change, so the one stanza is the request for the form; a
    // submission would make it two.
    EXPECT_EQ(takeSent().size(), 1u);
    EXPECT_TRUE(events_().empty());
}

TEST_F(RoomTest, ConfigurationFormAndSubmit) {
    room->fetchConfigurationForm();
    answerLast("result", "<query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' type='form'>"
                         "<field var='muc#roomconfig_maxusers'><value>30</value></field></x></query>");
    auto events = events_();
    ASSERT_EQ(events.size(), 1u);
    // A match at position 0 means the text starts with this, so the delegate gets the form element
    // itself and not the iq around it.
    EXPECT_EQ(events[0].rfind("form <x xmlns=\"jabber:x:data\" type=\"form\">", 0), 0u) << events[0];

    XMPPChatroomConfigInfo config;
    config.muc_roomconfig_maxusers = 200;
    // The three fields cover three cases: 30 becomes 200 from the config, "0" becomes "1" because
    // members-only defaults to true, and "other" has no entry in the config and stays untouched.
    // Config values without a field here, such as the room name, must not be added.
    auto filled = parse("<x xmlns='jabber:x:data' type='form'><field var='muc#roomconfig_maxusers'><value>30</value></field>"
                        "<field var='muc#roomconfig_membersonly'><value>0</value></field><field var='other'/></x>");
    config.fillForm(*filled);
    room->configureRoomUsingOptions(filled);
    EXPECT_NE(xml(lastSent()).find("<field var=\"muc#roomconfig_maxusers\"><value>200</value></field>"
                                   "<field var=\"muc#roomconfig_membersonly\"><value>1</value></field><field var=\"other\"/>"),
              std::string::npos)
        << xml(lastSent());
    answerLast("error");
    EXPECT_EQ(events_(), (Events{"not configured"}));
}

TEST_F(RoomTest, SummaryAndListChain) {
    // Public and members-only without private messages is group style 2 in the summary, which the
    // room's setting is expected to show as QKGroupStyleApprovalJoin.
    const std::string summary =
        "<query xmlns='http://jabber.org/protocol/disco#info'><identity category='conference' name='Sunflowers'/>"
        "<feature var='muc_public'/><feature var='muc_membersonly'/>"
        "<x xmlns='jabber:x:data' type='result'><field var='muc#roominfo_description'><value>class</value></field>"
        "<field var='muc#roominfo_maxusers'><value>60</value></field><field var='muc#roominfo_occupants'><value>3</value></field>"
        "</x></query>";
    room->fetchRoomInfoWithOccupants(true);
    // With lists requested, the id must end in ".1". Just the last two characters are compared,
    // since the rest varies.
    EXPECT_EQ(lastSent()->attributeOr("id").substr(lastSent()->attributeOr("id").size() - 2), ".1");
    answerLast("result", summary);
    EXPECT_EQ(room->roomSubject(), "Sunflowers");
    EXPECT_EQ(room->roomSetting()->groupStyle(), QKGroupStyleApprovalJoin);
    EXPECT_EQ(room->roomSetting()->groupMaxUsersCount(), 60);
    EXPECT_EQ(room->roomOnlineOccupantsCount(), 3);
    // No owner known yet: the chain starts at the owner list and ends after the outcasts.
    for (const char* affiliation : {"owner", "admin", "member", "outcast"}) {
        auto request = lastSent();
        EXPECT_NE(request->attributeOr("id").find(std::string("_fetch_list_by_affiliation_") + affiliation),
                  std::string::npos);
        // The summary has already been applied to the room, but its event is held back until the
        // last list is in, so nothing may be reported during the chain.
        EXPECT_TRUE(events_().empty()) << affiliation;
        // Each answer triggers the request for the next affiliation, which the next round then
        // finds with lastSent().
        answerLast("result", "<query xmlns='http://jabber.org/protocol/muc#admin'><item affiliation='" +
                                 std::string(affiliation) + "' jid='app_" + affiliation + "@chat.test' nick='n'/></query>");
    }
    EXPECT_EQ(events_(), (Events{"summary with lists"}));
    EXPECT_EQ(room->bans().size(), 1u);
    EXPECT_EQ(room->members().front().jid.bare(), "app_member@chat.test");

    // With an owner known, the chain starts at the admins.
    room->fetchAllMembersList();
    EXPECT_NE(lastSent()->attributeOr("id").find("_fetch_list_by_affiliation_admin"), std::string::npos);

    room->fetchOwnerListOnly();
    // The "_end" in the id marks a single list. Its answer is reported as "fetched owner" with the
    // addresses instead of leading on to the admins.
    EXPECT_NE(lastSent()->attributeOr("id").find("_fetch_list_by_affiliation_owner_end"), std::string::npos);
    answerLast("result", "<query xmlns='http://jabber.org/protocol/muc#admin'><item affiliation='owner' jid='app_o@chat.test'/>"
                         "</query>");
    room->fetchBanListOnly();
    // A refused list is reported with the affiliation that was asked for: the ban list is the
    // "outcast" one.
    answerLast("error");
    EXPECT_EQ(events_(), (Events{"fetched owner app_o@chat.test", "not fetched outcast"}));

    // A list id that names no affiliation stores nothing and, in the chain, goes nowhere.
    auto before = room->owners();
    room->handleIQ(nullptr);
    // False tells the caller that the reply isn't this room's, so it can be offered elsewhere.
    EXPECT_FALSE(room->handleIQ(parse("<iq type='result' id='unknown'/>")));
    EXPECT_EQ(room->owners().size(), before.size());
}

TEST_F(RoomTest, UnansweredRequestsEndWithTheirFailure) {
    room->destroyRoom();
    room->searchRoom();
    room->blockOccupants({*XMPPJID::parse("app_bob@chat.test")});
    // Moves virtual time past the requests' timeout, so the test needs no real waiting.
    clock.clock().advance(std::chrono::seconds(61));
    auto events = events_();
    // Sorted because the order in which the timed-out requests report isn't part of what is
    // checked.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (Events{"not blocked", "not searched"}));  // the destroy's failure has no listener here
}

TEST_F(RoomTest, InvitationApplicationAndSubject) {
    room->inviteUser(*XMPPJID::parse("app_bob@chat.test"), "come");
    EXPECT_EQ(xml(lastSent()), "<message to=\"app_g1@conference.chat.test\"><x xmlns=\"http://jabber.org/protocol/muc#user\">"
                               "<invite to=\"app_bob@chat.test\"><reason>come</reason></invite></x></message>");
    room->inviteUser(*XMPPJID::parse("app_bob@chat.test"), "");
    // An empty reason leaves the element out instead of sending an empty <reason/>.
    EXPECT_EQ(xml(lastSent()).find("reason"), std::string::npos);

    room->sendApplyJoinFrom(*XMPPJID::parse("app_anna@chat.test/mobile"), *XMPPJID::parse("app_olga@chat.test"), "Sunflowers",
                            "let me in");
    // An application goes to a person and not to the room: the message is addressed to app_olga,
    // while the inner <apply/> names the room. The outer sender is the full address and the inner
    // one the bare address.
    auto apply = lastSent();
    EXPECT_EQ(apply->attributeOr("to"), "app_olga@chat.test");
    EXPECT_EQ(apply->attributeOr("from"), "app_anna@chat.test/mobile");
    auto element = apply->child("x", "http://jabber.org/protocol/muc#user")->child("apply");
    EXPECT_EQ(element->attributeOr("to"), kRoom);
    EXPECT_EQ(element->attributeOr("from"), "app_anna@chat.test");
    EXPECT_EQ(element->attributeOr("toNick"), "Sunflowers");
    EXPECT_EQ(element->childText("reason"), "let me in");

    room->changeRoomSubject("");
    EXPECT_EQ(lastSent()->attributeOr("type"), "groupchat");
    EXPECT_EQ(lastSent()->attributeOr("from"), "app_anna@chat.test/mobile");
    // An empty subject must still be sent as an element, because in a room that is how the subject
    // is cleared; a message without it would change nothing.
    EXPECT_TRUE(lastSent()->child("subject"));
}

// Uses no fixture, since the summary is built from the iq alone.
TEST(RoomRecords, DiscoSummaryAndStyles) {
    struct Case {
        const char* name;
        const char* query;
        std::int64_t style;
        bool memberByDefault;
        bool privateMessages;
    };
    // The rows walk through the five styles from 0 to 4. Member-by-default is false just where
    // "muc_open" is listed, and the last row gets its private messages from a description that
    // reads "true".
    const Case cases[] = {
        {"no features", "", 0, true, false},
        {"private with invitations", "<feature var='muc_allowinvites'/>", 1, true, false},
        {"public members only", "<feature var='muc_public'/><feature var='muc_membersonly'/>", 2, true, false},
        {"public open", "<feature var='muc_public'/><feature var='muc_open'/>", 3, false, false},
        {"public anonymous", "<feature var='muc_public'/><x xmlns='jabber:x:data'><field var='muc#roominfo_description'>"
                             "<value>true</value></field></x>",
         4, true, true},
    };
    for (const auto& c : cases) {
        auto info = XMPPMUC::generateRoughInfoFromIQ(
            parse(std::string("<iq type='result' from='app_g1@conference.chat.test'><query xmlns='http://jabber.org/protocol/disco#info'>") +
                  c.query + "</query></iq>"));
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->groupStyle(), c.style) << c.name;
        EXPECT_EQ(info->isMemberByDefault, c.memberByDefault) << c.name;
        EXPECT_EQ(info->isAllowPrivateMessage, c.privateMessages) << c.name;
        EXPECT_EQ(info->roomJid.bare(), "app_g1@conference.chat.test");
    }
    EXPECT_FALSE(XMPPMUC::generateRoughInfoFromIQ(nullptr));
    // A maximum of 0 isn't above zero and "x" isn't a number, so both counts keep their default 0.
    // The owner is plain text and is taken as it stands, and the missing sender doesn't prevent a
    // summary.
    auto counts = XMPPMUC::generateRoughInfoFromIQ(parse(
        "<iq><query><x xmlns='jabber:x:data'><field var='muc#roominfo_maxusers'><value>0</value></field>"
        "<field var='muc#roominfo_affiliations'><value>x</value></field><field var='muc#roominfo_owner'><value>o</value></field>"
        "</x></query></iq>"));
    EXPECT_EQ(counts->maxUsers, 0);
    EXPECT_EQ(counts->occupantsCount, 0);
    EXPECT_EQ(counts->roomOwner, "o");
}

}  // namespace
