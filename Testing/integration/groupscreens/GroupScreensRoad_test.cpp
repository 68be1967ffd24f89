// The roads a teacher takes through the group screens, on the real library over the simulator's
// room service: anna owns the group, bob and carl are its parents.
#include "Chat/Contacts/Groups/ChatGroupDetailViewController.h"
#include "Chat/Contacts/Groups/GroupBansViewController.h"
#include "Chat/Contacts/Groups/GroupSubjectChangingViewController.h"
#include "Chat/Kit/ChatKeys.h"
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/Window.h"
#include "Testing/integration/groupscreens/GroupWorldTestSupport.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPParser.h"
#include "Utility/IMCommon/XMPPManager/XMPPStream.h"

namespace {

using namespace groupworld;

// What a parent's client receives from the room, as XML text.
struct RoomWire : XMPPStreamDelegate {
    void didReceiveMessage(StreamPtr, XMPPElement::Ptr message) override { log.add(message->toXml(xmppns::kClient)); }
    void didReceivePresence(StreamPtr, XMPPElement::Ptr presence) override {
        log.add(presence->toXml(xmppns::kClient));
    }
    // Whether a stanza holding every part arrives.
    bool sees(std::initializer_list<std::string> parts) {
        // The parts may stand in any order but must all be in the same stanza. They are matched as
        // plain text, so attributes have to be given as they are serialised, in double quotes.
        return log.waitFor([&](const std::string& stanza) {
            return std::all_of(parts.begin(), parts.end(),
                               [&](const std::string& part) { return stanza.find(part) != std::string::npos; });
        }, 20s).has_value();
    }
    platform::EventRecorder<std::string> log;
};

// Shows a group screen in a test window, drives it with taps and long presses, and compares what
// the screen shows with the room the simulator holds. Reading both sides catches a screen that
// updates although the service was never changed.
class GroupScreensRoad : public GroupWorld {
protected:
    // Starts a new navigation stack on each call, with an empty controller at the bottom so that
    // the screen under test has something to go back to. The push is not animated, and settle()
    // runs before the caller touches the screen.
    template <class Screen>
    std::shared_ptr<Screen> show(std::shared_ptr<Screen> screen) {
        nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        ui.show(nav);
        nav->pushViewController(screen, false);
        ui.driver().settle();
        return screen;
    }
    // Until the main queue has the library's answer and the HUD it hid is gone.
    bool until(const std::function<bool()>& done) {
        // The result is taken before the extra half second, so that pause cannot turn a timeout
        // into a success.
        const bool ok = ui.driver().waitUntil(done, 30);
        ui.driver().wait(0.5);
        return ok;
    }
    ChatContext context() { return {services, nullptr}; }

    // Declared before nav, so the fixture lets go of its navigation controller while the UI
    // environment still exists.
    platform::ScopedUITestEnvironment ui;
    std::shared_ptr<platform::NavigationController> nav;
};

TEST_F(GroupScreensRoad, TheOwnerBansAParentFromTheGridUnbansThemAndDestroysTheGroup) {
    const auto created = create("Sunflowers", 0, {kBob, kCarl});
    const auto& made = created.first;
    const int code = created.second;
    ASSERT_EQ(code, 0);
    const auto id = made.group.groupId;
    auto detail = show(std::make_shared<ChatGroupDetailViewController>(AppServices::none(), context(), id));
    // Three entries: anna as owner, then bob and carl. The count in the text below includes the
    // owner too.
    ASSERT_TRUE(until([&] { return detail->dataSource().size() == 3; }));
    EXPECT_TRUE(detail->isOwner());
    EXPECT_TRUE(ui.driver().isTextShown("3 / 200"));

    // Carl, from the grid's action sheet.
    ASSERT_EQ(detail->grid().tiles()[2]->remark(), kCarl);
    // The tile's remark has just been checked, so the press cannot land on another member if the
    // grid's order changes.
    ui.driver().longPress(detail->grid().tiles()[2]);
    auto sheet = platform::UIRecorder::shared().visibleActionSheet();
    ASSERT_TRUE(sheet);
    // Button 1 bans: carl must turn up among the room's outcasts below. Button 0 on the same sheet
    // is the plain removal used in the next test.
    sheet->clickButton(1);
    ASSERT_TRUE(until([&] { return detail->dataSource().size() == 2; }));
    EXPECT_EQ(roomOf(id).outcasts, Names{kCarl});

    auto bans = std::make_shared<GroupBansViewController>(AppServices::none(), context(), detail->chatGroup());
    nav->pushViewController(bans, false);
    ASSERT_TRUE(until([&] { return bans->grid().tiles().size() == 1; }));
    // The unban takes two gestures, a long press on the tile and then a tap on its delete button.
    ui.driver().longPress(bans->grid().tiles()[0]);
    ui.driver().tap(bans->grid().tiles()[0]->deleteButton());
    ASSERT_TRUE(until([&] { return bans->grid().tiles().empty(); }));
    EXPECT_TRUE(roomOf(id).outcasts.empty());
    // The detail screen has to be on top again before its dissolve button can be tapped.
    bans->back();
    ui.driver().settle();

    bool exited = false;
    // Observing starts before the tap so that the notification cannot be missed. The callback
    // writes to the local flag by reference.
    auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
        chatNotification::exitGroup, {}, nullptr, [&](const platform::Notification&) { exited = true; });
    ui.driver().tap(detail->dissolveButton());
    ASSERT_TRUE(until([&] { return exited; }));
    // The notification comes from the app's side, so the room's disappearance from the simulator
    // is waited for separately.
    EXPECT_TRUE(platform::pumpUntil([&] { return !harness.sim.state->rooms().room(id); }));
}

// The parents inside the group's room see each step the teacher takes on the screens: the new
// name, a parent's removal (to that parent), the group's end.
TEST_F(GroupScreensRoad, TheParentsInsideSeeTheRenameTheRemovalAndTheDestruction) {
    const auto created = create("Sunflowers", 0, {kBob, kCarl});
    ASSERT_EQ(created.second, 0);
    const auto id = created.first.group.groupId;
    const auto room = QKUsernameConverter().groupId2Key(id);
    // Keeps each parent's recorder until the end of the test, where the same entry is needed to
    // take it off the stream.
    std::map<std::string, std::shared_ptr<RoomWire>> wires;
    for (const auto& [name, peer] : {std::pair{std::string(kBob), harness.bob}, std::pair{std::string(kCarl), carl}}) {
        auto wire = wires[name] = std::make_shared<RoomWire>();
        // Listening starts before the join is sent, so the room's first answer is recorded as
        // well.
        peer->xmpp()->xmppStream()->addDelegate(wire, nullptr);
        peer->xmpp()->sendElement(XMPPParser::parseStanza("<presence to='" + room + "/" + name +
                                                          "'><x xmlns='http://jabber.org/protocol/muc'/></presence>"));
        // Status 110 marks an occupant's own presence. Waiting for it makes sure each parent is
        // inside before the teacher acts; what the room sends to its occupants would otherwise
        // pass them by.
        ASSERT_TRUE(wire->sees({"from=\"" + room + "/" + name + "\"", "code=\"110\""})) << name << " inside";
    }
    auto detail = show(std::make_shared<ChatGroupDetailViewController>(AppServices::none(), context(), id));
    ASSERT_TRUE(until([&] { return detail->dataSource().size() == 3; }));

    auto subject = std::make_shared<GroupSubjectChangingViewController>(AppServices::none(), context(),
                                                                        detail->chatGroup());
    nav->pushViewController(subject, false);
    ui.driver().settle();
    ui.driver().tap(subject->subjectField());
    // The field is emptied first so that the saved name is exactly what is typed next, with
    // nothing of an old name left in front.
    ui.driver().clearText();
    ui.driver().type("Daisies");
    subject->save();
    // Status 104 says only that the room's configuration changed, so the new name itself is
    // checked in the simulator's room afterwards.
    for (const auto& [name, wire] : wires)
        EXPECT_TRUE(wire->sees({"<message", "from=\"" + room + "\"", "code=\"104\""})) << name << " told of the change";
    EXPECT_EQ(roomOf(id).name, "Daisies");

    ui.driver().longPress(detail->grid().tiles()[2]);
    platform::UIRecorder::shared().visibleActionSheet()->clickButton(0);
    ASSERT_TRUE(until([&] { return detail->dataSource().size() == 2; }));
    // Status 321 stands for a removal caused by a change of affiliation, which tells it apart from
    // carl leaving by himself: both arrive as an unavailable presence.
    EXPECT_TRUE(wires[kCarl]->sees({"from=\"" + room + "/" + kCarl + "\"", "type=\"unavailable\"", "code=\"321\""}))
        << "carl is told he was removed";

    // The destroy is waited for: the library's wait runs on the test's clock.
    bool exited = false;
    auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
        chatNotification::exitGroup, {}, nullptr, [&](const platform::Notification&) { exited = true; });
    ui.driver().tap(detail->dissolveButton());
    ASSERT_TRUE(until([&] { return exited; }));
    // Only bob is checked, since carl was already removed from the room.
    EXPECT_TRUE(wires[kBob]->sees({"from=\"" + room + "/" + kBob + "\"", "<destroy"})) << "bob is told it ended";
    // The peers belong to the fixture and outlive this body, so the recorders are taken off their
    // streams before the map goes.
    for (const auto& [name, peer] : {std::pair{std::string(kBob), harness.bob}, std::pair{std::string(kCarl), carl}})
        peer->xmpp()->xmppStream()->removeDelegate(wires[name].get());
}

// The roles are turned round: anna is a plain member of b1, and the two entries are the owner and
// herself.
TEST_F(GroupScreensRoad, AParentSeesNoOwnersControlsAndLeaves) {
    bobsRoom("b1");
    auto detail = show(std::make_shared<ChatGroupDetailViewController>(AppServices::none(), context(), "b1"));
    ASSERT_TRUE(until([&] { return detail->dataSource().size() == 2; }));
    EXPECT_FALSE(detail->isOwner());
    EXPECT_EQ(detail->tableView()->numberOfRowsInSection(0), 5u);
    // The add button must be absent from the view tree altogether, not merely hidden.
    EXPECT_FALSE(detail->grid().addButton()->superview());
    bool exited = false;
    auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
        chatNotification::exitGroup, {}, nullptr, [&](const platform::Notification&) { exited = true; });
    ui.driver().tap(detail->exitButton());
    ASSERT_TRUE(until([&] { return exited; }));
    // Checks the affiliation, not just presence in the room: leaving has to end anna's membership
    // on the service as well.
    EXPECT_FALSE(roomOf("b1").isAffiliated(kAnna));
}

}  // namespace
