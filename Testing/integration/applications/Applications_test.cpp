// The applications screen against the chat-service simulator: anna's chat library wired as the
// app program wires it (the chat seam, the application delegate as its listener, the delegate
// handing applications to the one applications screen over the real chat services), bob a raw
// peer. Bob's friend requests and group applications reach anna's screen and her store; her
// answers there reach bob. The library's shared XMPP manager trusts one server for the whole
// program, so the tests share one simulator.
#include <gtest/gtest.h>

#include "App/ChatSeam/QuorvixChatLibrary.h"
#include "App/Launch/AppDelegate.h"
#include "Chat/Contacts/Applications/ApplyViewController.h"
#include "Chat/Contacts/Applications/InvitationManager.h"
#include "Chat/Kit/Quorvix/QuorvixChatServices.h"
#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UIDriver.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/testkit/EventRecorder.h"
#include "Testing/integration/messaging/MessagingHarness.h"
#include "Utility/IMCommon/XMPPManager/XMPPDelegate.h"
#include "Utility/IMCommon/XMPPManager/XMPPMUCNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPManagerBuddy.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"

namespace {

using namespace std::chrono_literals;
using msgtest::kAnna;
using msgtest::kBob;

// What reached bob: the answers to his requests and applications.
struct BobsNotices : XMPPDelegate {
    void xmppDidAcceptedByBuddy(Manager, const std::string& jid) override { add("accepted by " + jid); }
    void xmppDidUpdateBuddy(Manager, const XMPPBuddyData& buddy) override { add("buddy " + buddy.jid); }
    void xmppDidAcceptBuddySucceed(Manager, const std::string& jid) override { add("accept succeeded " + jid); }
    void xmppDidRejectedByBuddy(Manager, const std::string& jid) override { add("rejected by " + jid); }
    void xmppDidRemovedByBuddy(Manager, const std::string& jid) override { add("removed by " + jid); }
    // Acceptance is recorded with the room's address but refusal with the group's name, so the
    // tests look for "joined " plus roomJid(id) in one case and "refused Lilies" in the other.
    void didReceiveAcceptApplyJoinGroup(const std::string& room, const std::string&, const std::string&,
                                        const std::string&, const XMPPNoticeError&) override {
        add("joined " + room);
    }
    void didReceiveRejectApplyJoinGroupFrom(const std::string&, const std::string& groupname, const std::string&,
                                            const XMPPNoticeError&) override {
        add("refused " + groupname);
    }
    void add(std::string notice) { notices.add(std::move(notice)); }
    // Filled from the global dispatch queue while the test's own thread reads it through waitFor,
    // snapshot and take.
    platform::EventRecorder<std::string> notices;
};

// Joins both sides of the conversation for the whole suite. The members' initialisers run in
// declaration order before the constructor body, so the server, the trust setting and the UI
// environment are in place when the body creates the library. Destruction runs the other way, so
// the harness goes last.
struct World {
    World() {
        // A static setting that outlives this object, so the destructor puts it back to 0.
        QKGroupInternal::setWaitSeconds(10);
        library = makeQuorvixChatLibrary(false);
        services = std::make_shared<AppServices>();
        services->chat = library;
        screen = std::make_shared<ApplyViewController>(services, ChatContext{makeQuorvixChatServices(), nullptr});
        // The screen was itself given these services, so a strong capture here could tie the two
        // together in a cycle. With the weak one, an application that arrives after the screen is
        // gone is dropped.
        services->addNewApply = [weak = std::weak_ptr<ApplyViewController>(screen)](const platform::Json& apply) {
            if (auto shown = weak.lock()) shown->addNewApply(apply);
        };
        delegate = std::make_shared<AppDelegate>(services);
        library->addListener(std::static_pointer_cast<ChatGlueListener>(delegate));
        bobsBuddies = XMPPManagerBuddy::install(harness.bob->xmpp());
        // Bob's notices come in on the global queue rather than the main one, so they don't depend
        // on the main run loop that drives anna's screen.
        harness.bob->xmpp()->addDelegate(bobsNotices, platform::DispatchQueue::global());
    }
    // This body runs before any member is destroyed, so the listener is removed and anna logs off
    // while the delegate, the screen and the simulator still exist.
    ~World() {
        library->removeListener();
        library->logoff();
        QKGroupInternal::setWaitSeconds(0);
    }
    // Declared first because the trust setting below takes its certificate file from this
    // harness's server.
    msgtest::MessagingHarness harness;
    // Before the library's XMPP manager exists: it reads the setting once.
    platform::ScopedSetting trust{"chat.xmpp.trustStoreFile", harness.server->caFile()};
    platform::ScopedUITestEnvironment ui;
    std::shared_ptr<ChatLibrary> library;
    AppServicesPtr services;
    std::shared_ptr<ApplyViewController> screen;
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<XMPPManagerBuddy> bobsBuddies;
    std::shared_ptr<BobsNotices> bobsNotices = std::make_shared<BobsNotices>();
};

class ApplicationsOverTheChatService : public ::testing::Test {
protected:
    // Runs once, before the first test: anna logs in through the library, then bob as a raw peer,
    // and the screen is shown last. The tests share this state, so each has to leave the list of
    // applications empty for the next.
    static void SetUpTestSuite() {
        world = new World;
        // Empty means no answer yet, otherwise it holds the result of the login. The callback owns
        // a share of it, so an answer that comes after the wait has timed out still writes to live
        // memory.
        auto loggedIn = std::make_shared<std::optional<bool>>();
        world->library->login(kAnna, msgtest::kPassword, [loggedIn](bool ok) { *loggedIn = ok; });
        ASSERT_TRUE(platform::pumpUntil([&] { return loggedIn->has_value(); }, 30s));
        ASSERT_TRUE(**loggedIn);
        ASSERT_TRUE(world->harness.loginBob());
        // The server tells a session of roster changes only once it asked for the roster.
        ASSERT_EQ(world->bobsBuddies->fetchBuddyList(), nullptr);
        ASSERT_TRUE(platform::pumpUntil([] { return !world->bobsBuddies->roster()->hasRequestedRoster(); }, 20s));
        world->ui.show(platform::NavigationController::withRoot(world->screen));
    }
    static void TearDownTestSuite() {
        // Deleted here rather than left to program exit, so that World's destructor logs anna off
        // as soon as the suite ends.
        delete world;
        world = nullptr;
    }

    static ApplyViewController& screen() { return *world->screen; }
    // Rows and stored records carry plain user names and group ids, while bob's stanzas and
    // notices use full addresses; this and roomJid convert from the first form to the second.
    static std::string jidOf(const std::string& user) { return QKUsernameConverter().username2Key(user); }
    static std::string roomJid(const std::string& id) { return QKUsernameConverter().groupId2Key(id); }
    // One string per row, as applicant|group|reason. A friend request has no group, so its middle
    // part is empty, as in "bob||还想加你". stored() uses the same form, so comparing the two checks
    // content and order at once.
    static std::vector<std::string> rows() {
        std::vector<std::string> shown;
        for (const auto& apply : screen().dataSource())
            shown.push_back(apply.applicantUsername + "|" + apply.groupId + "|" + apply.reason);
        return shown;
    }
    static std::vector<std::string> stored() {
        std::vector<std::string> kept;
        // A missing result counts as no records. value_or returns the vector by value, so it lives
        // for the whole loop even though the optional it came from is gone.
        for (const auto& apply :
             InvitationManager::sharedInstance().applyEmtitiesWithloginUser(kAnna).value_or(std::vector<ApplyEntity>{}))
            kept.push_back(apply.applicantUsername + "|" + apply.groupId + "|" + apply.reason);
        return kept;
    }
    // Pumps the main loop and reads the rows afresh each time, because an application crosses the
    // simulator before it shows. Gives false after 20 s without an exact match.
    static bool listed(const std::string& row) {
        return platform::pumpUntil([&] {
            const auto shown = rows();
            return std::find(shown.begin(), shown.end(), row) != shown.end();
        }, 20s);
    }
    // Taps the row's accept or reject button, as a person does.
    static void tap(std::size_t row, const char* titleKey) {
        // The reloaded rows laid out first.
        world->ui.driver().wait(0.5);
        world->ui.driver().settle();
        // Looked up only after the layout has settled, since a reload may give the row another
        // cell. The index is section 0 and then the row.
        auto cell = screen().tableView()->cellForRowAtIndexPath({0, row});
        ASSERT_TRUE(cell);
        // The button is found by its localized title, so callers pass the key, "accept" or
        // "reject", and not the text on screen. Only direct subviews of the content view are
        // searched.
        for (const auto& view : cell->contentView()->subviews())
            if (auto button = std::dynamic_pointer_cast<platform::Button>(view);
                button && button->currentTitle() == platform::localizedString(titleKey)) {
                // A failed assertion in this helper leaves only the helper; the calling test is
                // marked as failed but carries on to its next wait.
                ASSERT_TRUE(world->ui.driver().tap(button));
                return;
            }
        FAIL() << "no " << titleKey << " button";
    }
    // Puts the room straight into the simulator's state with anna as its owner, then has the
    // library fetch her groups. The wait for the subject makes sure the library knows the group by
    // name before bob applies to it.
    static void addRoom(const std::string& id, const std::string& name) {
        chatsim::SimRoom room;
        room.id = id;
        room.name = name;
        room.owner = kAnna;
        ASSERT_TRUE(world->harness.sim.state->rooms().addRoom(room));
        world->library->asyncFetchMyGroupsList();
        ASSERT_TRUE(platform::pumpUntil([&] { return world->library->groupSubject(id) == name; }, 20s));
    }
    // Builds the application by hand, since bob has no chat library: a message to anna herself,
    // not to the room, with the room's address, its name and the reason inside an apply element.
    // An empty reason still sends the reason element, without text.
    static void applyToJoin(const std::string& id, const std::string& name, const std::string& reason) {
        auto apply = XMPPElement::make("message", xmppns::kClient);
        apply->setAttribute("to", jidOf(kAnna));
        auto x = apply->addChild("x", xmppns::kMUCUser)->addChild("apply");
        x->setAttribute("to", roomJid(id));
        x->setAttribute("toNick", name);
        x->addChild("reason")->setText(reason);
        world->harness.bob->xmpp()->sendElement(apply);
    }
    // Waits up to 20 s for exactly this text. On a timeout each notice bob did get is reported as
    // a failure of its own, which shows whether a different answer came instead.
    static bool bobHears(const std::string& notice) {
        const bool heard =
            world->bobsNotices->notices.waitFor([&](const std::string& n) { return n == notice; }, 20s).has_value();
        if (!heard)
            for (const auto& n : world->bobsNotices->notices.snapshot()) ADD_FAILURE() << "bob heard: " << n;
        return heard;
    }

    // The texts of the toasts shown so far, added to failed waits because a toast may tell why a
    // row did not go away.
    static std::string hints() {
        std::string texts;
        for (const auto& record : platform::UIRecorder::shared().recordsOf(platform::UIEventRecord::Kind::toastShown))
            texts += record.text + ";";
        return texts;
    }

    // Static because GoogleTest makes a new fixture object for each test, while the world has to
    // last for the whole suite.
    static World* world;
};

World* ApplicationsOverTheChatService::world = nullptr;

TEST_F(ApplicationsOverTheChatService, AFriendRequestIsListedStoredAndAnsweredForBobToSee) {
    ASSERT_TRUE(world->bobsBuddies->addBuddy(jidOf(kAnna), "我是小明的爸爸", {}));
    ASSERT_TRUE(listed("bob||我是小明的爸爸"));
    EXPECT_EQ(stored(), rows());

    // Accepted: the row and the record go, and bob hears it.
    tap(0, "accept");
    // The row goes only some time after the tap, so the test waits for the empty list before it
    // looks at the store.
    ASSERT_TRUE(platform::pumpUntil([] { return rows().empty(); }, 20s)) << hints() << ::testing::PrintToString(rows());
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(bobHears("accepted by " + jidOf(kAnna)));

    // Bob drops anna and asks again; refused, the row and the record go, and bob's request with
    // them: to bob, anna's subscription is gone.
    ASSERT_TRUE(world->bobsBuddies->removeBuddy(jidOf(kAnna), true));
    ASSERT_TRUE(world->bobsBuddies->addBuddy(jidOf(kAnna), "还想加你", {}));
    ASSERT_TRUE(listed("bob||还想加你"));
    // Empties bob's recorder first, so that a notice from the earlier removal can't pass for the
    // answer to this refusal.
    world->bobsNotices->notices.take();
    tap(0, "reject");
    ASSERT_TRUE(platform::pumpUntil([] { return rows().empty(); }, 20s)) << hints();
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(bobHears("removed by " + jidOf(kAnna)));
}

TEST_F(ApplicationsOverTheChatService, GroupApplicationsAreListedByGroupAndTheAnswerReachesTheApplicant) {
    addRoom("daisies2", "Daisies");
    addRoom("lilies2", "Lilies");
    applyToJoin("daisies2", "Daisies", "我是家长");
    applyToJoin("lilies2", "Lilies", "");
    ASSERT_TRUE(listed("bob|daisies2|bob 申请加入群组 'Daisies'：我是家长"));
    // With no reason given, the row's text ends after the group's name; the Daisies row above adds
    // a full-width colon and the reason.
    ASSERT_TRUE(listed("bob|lilies2|bob 申请加入群组 'Lilies'"));
    // The same applicant has one row for each group, so the second application does not replace
    // the first.
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(stored().size(), 2u);

    // The newest is on top: Lilies refused, then Daisies accepted.
    tap(0, "reject");
    // The next tap uses index 0 again, so it must wait until Lilies is gone and Daisies has moved
    // up to the top.
    ASSERT_TRUE(platform::pumpUntil([] { return rows().size() == 1; }, 20s));
    EXPECT_EQ(stored(), rows());
    EXPECT_TRUE(bobHears("refused Lilies"));

    tap(0, "accept");
    ASSERT_TRUE(platform::pumpUntil([] { return rows().empty(); }, 20s));
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(bobHears("joined " + roomJid("daisies2")));
    // Bob is the only entry: accepting added him, and anna, who was set as the owner, is not in
    // the members list.
    EXPECT_EQ(world->harness.sim.state->rooms().room("daisies2")->members, (std::vector<std::string>{kBob}));
}

}  // namespace
