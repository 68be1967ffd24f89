// The app's chat seam against the chat-service simulator: anna's chat library wired as the app
// program wires it (makeQuorvixChatLibrary), the application delegate as its listener, bob (a raw
// peer) the owner of her class groups. The library's shared XMPP manager trusts one server for the
// whole program, so the tests share one simulator, each with its own groups.
#include <gtest/gtest.h>

#include "App/ChatSeam/QuorvixChatLibrary.h"
#include "App/Launch/AppDelegate.h"
#include "App/Launch/ApplyList.h"
#include "ChatService/Groups/QKChatManagerGroup.h"
#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/UIDriver.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/testkit/EventRecorder.h"
#include "Testing/integration/messaging/MessagingHarness.h"
#include "Utility/IMCommon/XMPPManager/XMPPDelegate.h"
#include "Utility/IMCommon/XMPPManager/XMPPMUCNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"

namespace {

using namespace std::chrono_literals;
using msgtest::kAnna;
using msgtest::kBob;

// What reached bob as the owner: the answers to applications.
struct OwnerNotices : XMPPDelegate {
    // Keeps the room's address and the group's name; the applicant and the last text are not
    // compared by any test here.
    void didReceiveAcceptApplyJoinGroup(const std::string& room, const std::string&, const std::string& groupname,
                                        const std::string&, const XMPPNoticeError&) override {
        accepted.add({room, groupname});
    }
    platform::EventRecorder<std::pair<std::string, std::string>> accepted;  // room, group name
};

// Joins the parts in the order they depend on each other: the library is made once `trust` is set,
// is placed in the services, and those go to the application delegate, which then becomes the
// library's listener. Members are destroyed in reverse, so the delegate and the library go before
// the simulator's harness.
struct World {
    World() {
        QKGroupInternal::setWaitSeconds(10);
        library = makeQuorvixChatLibrary(false);
        auto services = std::make_shared<AppServices>();
        services->chat = library;
        delegate = std::make_shared<AppDelegate>(services);
        library->addListener(std::static_pointer_cast<ChatGlueListener>(delegate));
        // `ownerNotices` is declared last but already exists here, as member initialisers run
        // before the constructor's body. Registering before bob logs in means no answer can be
        // missed.
        harness.bob->xmpp()->addDelegate(ownerNotices, platform::DispatchQueue::global());
    }
    ~World() {
        // The listener goes first, so the application delegate is not told of the log-off that
        // follows.
        library->removeListener();
        library->logoff();
        QKGroupInternal::setWaitSeconds(0);
    }
    msgtest::MessagingHarness harness;
    // Before the library's XMPP manager exists: it reads the setting once.
    platform::ScopedSetting trust{"chat.xmpp.trustStoreFile", harness.server->caFile()};
    platform::ScopedUITestEnvironment ui;
    std::shared_ptr<ChatLibrary> library;
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<OwnerNotices> ownerNotices = std::make_shared<OwnerNotices>();
};

// One login serves all the tests, and the recorded alerts are not cleared between them.
// `alertShown` looks through all of them, so each test needs alert texts of its own, as well as
// its own group ids.
class ChatSeam : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        world = new World;
        // Empty until the login is answered, then true or false. The callback shares ownership, so
        // a late answer does no harm.
        auto loggedIn = std::make_shared<std::optional<bool>>();
        world->library->login(kAnna, msgtest::kPassword, [loggedIn](bool ok) { *loggedIn = ok; });
        ASSERT_TRUE(platform::pumpUntil([&] { return loggedIn->has_value(); }, 30s));
        ASSERT_TRUE(**loggedIn);
        ASSERT_TRUE(world->harness.loginBob());
    }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }
    // The list of applications is one object for the whole program; a leftover entry would end the
    // wait for a new one at once and be taken for it.
    void SetUp() override { ApplyList::shareController().clear(); }

    // The room must be added before `listed` is called, which fetches the groups once. A failed
    // ASSERT here leaves this helper but not the test that called it.
    static void addRoom(const std::string& id, const std::string& name, const std::string& owner,
                        std::vector<std::string> members) {
        chatsim::SimRoom room;
        room.id = id;
        room.name = name;
        room.owner = owner;
        room.members = std::move(members);
        ASSERT_TRUE(world->harness.sim.state->rooms().addRoom(room));
    }
    // The glue's fetch of the group list, until the group's subject is known.
    static bool listed(const std::string& id, const std::string& subject) {
        // Asked for once; the wait then just looks at the subject, which is empty for a group the
        // library does not know.
        world->library->asyncFetchMyGroupsList();
        return platform::pumpUntil([&] { return world->library->groupSubject(id) == subject; }, 20s);
    }
    static std::vector<platform::UIEventRecord> alerts() {
        return platform::UIRecorder::shared().recordsOf(platform::UIEventRecord::Kind::alertShown);
    }
    // Searches the record, not the screen, so an alert that has already been closed still counts.
    static bool alertShown(const std::string& text) {
        return platform::pumpUntil([&] {
            const auto shown = alerts();
            return std::any_of(shown.begin(), shown.end(), [&](const auto& alert) { return alert.detail == text; });
        }, 20s);
    }
    static std::string jidOf(const std::string& user) { return QKUsernameConverter().username2Key(user); }
    static std::string roomJid(const std::string& id) { return QKUsernameConverter().groupId2Key(id); }

    static World* world;
};

World* ChatSeam::world = nullptr;

// One group is bob's with anna as a member, the other is her own, so both ways of belonging to a
// group are covered. Only the first is waited for; the second must have come with the same fetch.
TEST_F(ChatSeam, AClassGroupsListAndSubjectReachTheGlue) {
    addRoom("sunflowers1", "Sunflowers", kBob, {kAnna});
    addRoom("roses1", "Roses", kAnna, {kBob});
    EXPECT_TRUE(listed("sunflowers1", "Sunflowers"));
    EXPECT_EQ(world->library->groupSubject("roses1"), "Roses");
    EXPECT_EQ(world->library->groupSubject("nosuchgroup"), "");
}

TEST_F(ChatSeam, RemovalByTheOwnerIsShownWithTheSubject) {
    addRoom("tulips1", "Tulips", kBob, {kAnna});
    // The group must be known first. Otherwise its subject would be empty from the start, and the
    // last check would pass without any removal.
    ASSERT_TRUE(listed("tulips1", "Tulips"));
    // Bob tells anna directly of the removal, giving the group's name that the alert then shows.
    world->harness.bob->xmpp()->sendMessageForKickOccupant(jidOf(kAnna), roomJid("tulips1"), "Tulips");
    EXPECT_TRUE(alertShown("你被从群组 'Tulips' 中踢出"));
    EXPECT_TRUE(platform::pumpUntil([] { return world->library->groupSubject("tulips1").empty(); }))
        << "gone from the group list";
}

TEST_F(ChatSeam, AnApplicationReachesTheApplyListAndItsAcceptanceReachesTheApplicant) {
    addRoom("daisies1", "Daisies", kAnna, {});
    ASSERT_TRUE(listed("daisies1", "Daisies"));
    auto apply = XMPPElement::make("message", xmppns::kClient);
    apply->setAttribute("to", jidOf(kAnna));
    // `addChild` returns the new child, so `x` is the inner `apply` element and the attributes and
    // the reason below go on that one.
    auto x = apply->addChild("x", xmppns::kMUCUser)->addChild("apply");
    x->setAttribute("to", roomJid("daisies1"));
    x->setAttribute("toNick", "Daisies");
    x->addChild("reason")->setText("我是家长");
    world->harness.bob->xmpp()->sendElement(apply);
    // The list is emptied before each test, so the first entry to appear is bob's application.
    ASSERT_TRUE(platform::pumpUntil([] { return !ApplyList::shareController().entries().empty(); }, 20s));
    const auto entry = ApplyList::shareController().entries().front();
    // The application carried full addresses; the entry holds the bare group id and user name.
    EXPECT_EQ(entry["groupId"], "daisies1");
    EXPECT_EQ(entry["username"], kBob);
    EXPECT_EQ(entry["applyStyle"], 2);
    // Made up of the applicant's name, the group's name and the reason.
    EXPECT_EQ(entry["applyMessage"], "bob 申请加入群组 'Daisies'：我是家长");

    // The answer, as the application list gives it, reaches bob and the room.
    QKErrorPtr error;
    // All three arguments come from the stored entry, which shows that an entry holds enough to
    // answer the application later.
    QKChatManagerGroup::sharedInstance()->acceptApplyJoinGroup(entry["groupId"].get<std::string>(),
                                                               entry["groupname"].get<std::string>(),
                                                               entry["username"].get<std::string>(), &error);
    // The code is read only if there is an error, so the message also works with a null pointer.
    EXPECT_FALSE(error) << (error ? error->errorCode() : 0);
    auto accepted = world->ownerNotices->accepted.waitFor([](const auto&) { return true; }, 20s);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->first, roomJid("daisies1"));
    // The room began with no members and its owner is kept apart, so after the acceptance bob is
    // the whole list.
    const auto members = world->harness.sim.state->rooms().room("daisies1")->members;
    EXPECT_EQ(members, (std::vector<std::string>{kBob}));
}

TEST_F(ChatSeam, ARefusedApplicationIsShown) {
    struct Case {
        const char* reason;
        const char* shown;
    } cases[] = {{"满员", "满员"}, {"", "加入群组 'Lilies' 被拒绝"}};
    for (const auto& c : cases) {
        // No test adds lilies1 to the simulator: the refusal goes from bob to anna and is shown
        // without the group being in her list.
        world->harness.bob->xmpp()->rejectApplyJoinGroup(roomJid("lilies1"), "Lilies", jidOf(kAnna), c.reason);
        EXPECT_TRUE(alertShown(c.shown)) << c.shown;
    }
}

}  // namespace
