// What the group screens may rely on from ChatServices' group operations, whichever stands
// behind it: the scripted fake, or the real services over the library and the simulator's room
// service (anna the library; bob, carl and dave accounts of the service).
#include <algorithm>

#include "ChatService/Groups/QKChatManagerGroup.h"
#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/Groups/internal/QKGroupsXmppEvents.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "Testing/integration/chatkit/ServicesContractTestSupport.h"
#include "Testing/integration/messaging/MessagingHarness.h"

namespace {

using namespace std::chrono_literals;
using Detail = ChatServices::GroupDetail;
using Names = ChatServices::Names;

// Runs every case twice, once per world, with anna as the login user. All cases but the last log
// in first, then create a group anna owns, have the world serve one bob owns, or both, so that the
// owner's and the member's side are covered. Answers are gathered by answerOf, which pumps the
// main loop until they come; a subject change is read from the Listener instead. RealWorld
// attaches the group part at login and must detach it before its harness goes.
constexpr const char* kAnna = msgtest::kAnna;
constexpr const char* kBob = msgtest::kBob;
constexpr const char* kCarl = "carl";
constexpr const char* kDave = "dave";

// The services and the means to put one state behind them.
class World : public chatcontract::World {
public:
    // A group `owner` owns with `members`, among anna's groups.
    virtual void serveGroup(const std::string& id, const std::string& owner, const Names& members) = 0;
};

class FakeWorld : public chatcontract::FakeSide<World> {
public:
    // The people the cases invite, add and ban. The fake gets them as friends, where RealWorld
    // makes carl and dave accounts of the simulator.
    FakeWorld() { fake->friends = {kBob, kCarl, kDave}; }
    void serveGroup(const std::string& id, const std::string& owner, const Names& members) override {
        Detail detail;
        // The owner is put in as the first occupant and the members follow: bob with {anna, carl}
        // gives {bob, anna, carl} and a count of 3.
        detail.group = {id, "Served " + id, "", owner, {owner}, false};
        detail.group.occupants.insert(detail.group.occupants.end(), members.begin(), members.end());
        detail.occupantsCount = static_cast<std::int64_t>(detail.group.occupants.size());
        // Kept twice, by id with the full detail and in the plain list of groups, since the cases
        // ask for both.
        fake->groupDetails[id] = detail;
        fake->groups.push_back(detail.group);
    }
};

// Groups need the chat stream itself: anna's library over the simulator's room service.
class RealWorld : public World {
public:
    RealWorld() {
        // Added before any login, so that they exist by the time a case invites or adds them.
        for (const char* name : {kCarl, kDave}) harness.sim.state->addUser(name, msgtest::kPassword);
    }
    // The body runs before the members are destroyed, so the manager is still there to be detached
    // from.
    ~RealWorld() override {
        // Null when the case never logged in, or the login failed; then nothing was attached.
        if (groups) {
            harness.manager->setGroups(nullptr, qkLibraryKey());
            groups.reset();
        }
        // These two are static, shared by the whole program. They are reset even without a login,
        // or the next world would start with this one's values.
        QKGroupInternal::setXMPPManager(nullptr);
        QKGroupInternal::setWaitSeconds(0);
    }
    ChatServices& services() override { return *real; }
    // The order counts: the group part is made and attached only after a successful login. A
    // failed ASSERT returns from here with `groups` still null, which the destructor relies on.
    void logIn() override {
        ASSERT_EQ(harness.loginAnna(), 0);
        QKGroupInternal::setXMPPManager(harness.annaXmpp);
        QKGroupInternal::setWaitSeconds(10);
        groups = QKChatManagerGroup::create(harness.manager);
        // The group part hears the stream through this listener, on the manager's chat queue. It
        // is registered before the manager is handed the part.
        harness.annaXmpp->addDelegate(QKChatManagerGroup::XmppEvents::listenerOf(groups), harness.manager->chatQueue());
        harness.manager->setGroups(groups, qkLibraryKey());
    }
    // Call it after logIn. The room goes straight into the simulator, behind the library's back,
    // so the library has to fetch anna's groups before a case can find it in the list.
    void serveGroup(const std::string& id, const std::string& owner, const Names& members) override {
        chatsim::SimRoom room;
        room.id = id;
        room.name = "Served " + id;
        // The owner is held apart from the members here, not repeated among them as in the fake's
        // occupants.
        room.owner = owner;
        room.members = members;
        ASSERT_TRUE(harness.sim.state->rooms().addRoom(room));
        // Shared with the callback, not a local: an answer later than the 30 seconds would
        // otherwise write into a frame that is gone. It is set for a failed fetch too, so it says
        // only that the fetch has ended.
        auto listed = std::make_shared<bool>(false);
        real->fetchMyGroups([listed](const ChatServices::Groups&, const QKErrorPtr&) { *listed = true; });
        ASSERT_TRUE(platform::pumpUntil([&] { return *listed; }, 30s));
    }
    // Declared first and so destroyed last, after the services and the group part that work over
    // it.
    msgtest::MessagingHarness harness;
    std::shared_ptr<QKChatManagerGroup> groups;
    std::shared_ptr<ChatServices> real = makeQuorvixChatServices();
};

// What the services pass on to a listening screen.
struct Listener : ChatEvents {
    // Keeps refusals as well as successes, in the order they come; code 0 means there was no
    // error.
    void groupDidChange(const ChatGroupSnapshot& group, const QKErrorPtr& error) override {
        changes.push_back({group, error ? error->errorCode() : 0});
    }
    std::vector<std::pair<ChatGroupSnapshot, int>> changes;
};

class GroupServicesContract : public chatcontract::ContractTest<World, FakeWorld, RealWorld> {
protected:
    void SetUp() override {
        // Must come first: it makes the world, and chat() reaches through it.
        ContractTest::SetUp();
        chat().addListener(screen);
    }
    // Runs while the fixture's members still live, so both the services and the screen are there
    // to be parted.
    void TearDown() override { chat().removeListener(screen.get()); }

    // Checks nothing itself, so a case can expect a refusal as well as a group. The default
    // maximum is far above the few people here; only the case about the limit passes its own.
    std::pair<Detail, int> create(const std::string& subject, std::int64_t style, const Names& invitees,
                                  std::int64_t maxUsers = 200) {
        const ChatServices::NewGroup group{subject, "about " + subject, invitees, "welcome", style, maxUsers};
        return answerOf<Detail>([&](auto answer) { chat().createGroup(group, std::move(answer)); });
    }
    // Asks the services anew. The cases use it to see what an operation left behind, apart from
    // what its own answer said.
    std::pair<Detail, int> detailOf(const std::string& id) {
        return answerOf<Detail>([&](auto answer) { chat().fetchGroupDetail(id, std::move(answer)); });
    }
    // Reads the list as it stands, without pumping, so the operation before it must already have
    // been answered.
    bool listed(const std::string& id) {
        const auto groups = chat().groupList();
        return std::any_of(groups.begin(), groups.end(), [&](const auto& group) { return group.groupId == id; });
    }

    std::shared_ptr<Listener> screen = std::make_shared<Listener>();
};

TEST_P(GroupServicesContract, AGroupOfEachStyleHasItsOwnerAndInviteesAndReadsBackSo) {
    world->logIn();
    // Styles 0 and 1 are expected to be private, 2 and 3 public. The trace names the style at a
    // failure.
    for (std::int64_t style = 0; style <= 3; ++style) {
        SCOPED_TRACE(style);
        const auto subject = "Class " + std::to_string(style);
        const auto [created, code] = create(subject, style, {kBob, kCarl});
        ASSERT_EQ(code, 0);
        EXPECT_FALSE(created.group.groupId.empty());
        EXPECT_EQ(created.group.owner, kAnna);
        EXPECT_EQ(created.group.subject, subject);
        EXPECT_EQ(created.group.isPublic, style >= 2);
        EXPECT_EQ(created.style, style);
        const auto [read, readCode] = detailOf(created.group.groupId);
        ASSERT_EQ(readCode, 0);
        // The comparison includes the order: the owner, then the invitees as they were given. The
        // count takes in the owner, 1 + 2 = 3.
        EXPECT_EQ(read.group.occupants, (Names{kAnna, kBob, kCarl})) << "the owner first";
        EXPECT_EQ(read.occupantsCount, 3);
        EXPECT_EQ(read.style, style);
        EXPECT_TRUE(read.isPushNotificationEnabled);
        EXPECT_FALSE(read.isBlocked);
    }
}

TEST_P(GroupServicesContract, MembersAreAddedUpToTheMaximumAndARefusalStillCarriesTheGroup) {
    world->logIn();
    // A maximum of 3 counts the owner: anna and bob take two places, which leaves one.
    const auto [created, code] = create("Lilies", 0, {kBob}, 3);
    ASSERT_EQ(code, 0);
    const auto id = created.group.groupId;
    // Carl fills the last place. Were anna's own name counted, 2 + 2 would pass the maximum of 3
    // and the whole call would be refused.
    const auto [added, addedCode] = answerOf<Detail>([&](auto answer) {
        chat().addOccupants({kCarl, kAnna}, id, "welcome, carl", std::move(answer));
    });
    EXPECT_EQ(addedCode, 0) << "the user's own name is dropped, not counted";
    EXPECT_EQ(detailOf(id).first.group.occupants, (Names{kAnna, kBob, kCarl}));

    // Dave would be the fourth. The answer brings the error and the group's id together, and the
    // detail read afterwards shows that nobody was added.
    const auto [refused, refusedCode] = answerOf<Detail>([&](auto answer) {
        chat().addOccupants({kDave}, id, "welcome, dave", std::move(answer));
    });
    EXPECT_EQ(refusedCode, int(QKErrorServerMaxCountExceeded));
    EXPECT_EQ(refused.group.groupId, id);
    EXPECT_EQ(detailOf(id).first.group.occupants, (Names{kAnna, kBob, kCarl}));
}

TEST_P(GroupServicesContract, TheRemovedAndTheBannedLeaveTheBannedStayListedUntilUnbanned) {
    world->logIn();
    const auto [created, code] = create("Roses", 0, {kBob, kCarl});
    ASSERT_EQ(code, 0);
    const auto id = created.group.groupId;
    // The answer itself must already show the group without bob; no second fetch is made here.
    const auto [removed, removedCode] =
        answerOf<Detail>([&](auto answer) { chat().removeOccupants({kBob}, id, std::move(answer)); });
    EXPECT_EQ(removedCode, 0);
    EXPECT_EQ(removed.group.occupants, (Names{kAnna, kCarl}));
    const auto [banned, bannedCode] =
        answerOf<Detail>([&](auto answer) { chat().blockOccupants({kCarl}, id, std::move(answer)); });
    EXPECT_EQ(bannedCode, 0);
    EXPECT_EQ(banned.group.occupants, (Names{kAnna}));
    // Asks afresh at each call, so the same lambda serves before and after the unban.
    const auto bans = [&] {
        return answerOf<Detail>([&](auto answer) { chat().fetchGroupBans(id, std::move(answer)); });
    };
    const auto listedBans = bans();
    EXPECT_EQ(listedBans.second, 0);
    EXPECT_EQ(listedBans.first.bans, (Names{kCarl}));
    EXPECT_EQ(answerOf<Detail>([&](auto answer) { chat().unblockOccupants({kCarl}, id, std::move(answer)); }).second, 0);
    EXPECT_TRUE(bans().first.bans.empty());
    EXPECT_EQ(detailOf(id).first.group.occupants, (Names{kAnna})) << "unbanned is not back in";
}

TEST_P(GroupServicesContract, TheOwnerRenamesTheGroupAMemberIsRefused) {
    world->logIn();
    const auto [created, code] = create("Tulips", 0, {kBob});
    ASSERT_EQ(code, 0);
    // Anna is only a member here, the counterpart to the group she has just created.
    world->serveGroup("b1", kBob, {kAnna});
    struct Case {
        std::string id;
        bool allowed;
    };
    for (const auto& c : {Case{created.group.groupId, true}, Case{"b1", false}}) {
        SCOPED_TRACE(c.id);
        // Both rounds share one listener. Without this, the change kept from the first would end
        // the second wait at once.
        screen->changes.clear();
        // Gives no answer of its own; the outcome, success or refusal, comes through
        // groupDidChange.
        chat().changeGroupSubject("Daisies", c.id);
        ASSERT_TRUE(platform::pumpUntil([&] { return !screen->changes.empty(); }, 30s));
        EXPECT_EQ(screen->changes.back().second == 0, c.allowed);
        // Checked in both directions: the owner's group now has the new subject, while "b1" must
        // not have it.
        EXPECT_EQ(detailOf(c.id).first.group.subject == "Daisies", c.allowed);
    }
}

TEST_P(GroupServicesContract, OnlyTheOwnerReadsBansAndDestroysAMemberLeavesEitherWayTheGroupIsGone) {
    world->logIn();
    world->serveGroup("b1", kBob, {kAnna, kCarl});
    // Any error will do for these refusals; which one is not part of the contract.
    EXPECT_NE(answerOf<Detail>([&](auto answer) { chat().fetchGroupBans("b1", std::move(answer)); }).second, 0);
    EXPECT_NE(answerOf<Detail>([&](auto answer) { chat().destroyGroup("b1", std::move(answer)); }).second, 0);
    // The refused destroy must not have dropped the group from the list.
    EXPECT_TRUE(listed("b1"));
    EXPECT_EQ(answerOf<Detail>([&](auto answer) { chat().leaveGroup("b1", std::move(answer)); }).second, 0);
    EXPECT_FALSE(listed("b1"));

    const auto [created, code] = create("Irises", 0, {kBob});
    ASSERT_EQ(code, 0);
    const auto id = created.group.groupId;
    EXPECT_TRUE(listed(id));
    EXPECT_NE(answerOf<Detail>([&](auto answer) { chat().leaveGroup(id, std::move(answer)); }).second, 0)
        << "the owner destroys, never leaves";
    EXPECT_EQ(answerOf<Detail>([&](auto answer) { chat().destroyGroup(id, std::move(answer)); }).second, 0);
    EXPECT_FALSE(listed(id));
}

TEST_P(GroupServicesContract, AMemberBlocksTheGroupsMessagesTheOwnerMayNotAndPushesAreIgnoredByGroup) {
    world->logIn();
    world->serveGroup("b1", kBob, {kAnna});
    const auto blockedBy = [&](const std::string& id, bool block) {
        return answerOf<Detail>([&](auto answer) { chat().blockGroupMessages(id, block, std::move(answer)); });
    };
    const auto blocked = blockedBy("b1", true);
    EXPECT_EQ(blocked.second, 0);
    EXPECT_TRUE(blocked.first.isBlocked);
    const auto unblocked = blockedBy("b1", false);
    EXPECT_EQ(unblocked.second, 0);
    EXPECT_FALSE(unblocked.first.isBlocked);
    const auto [own, code] = create("Poppies", 0, {kBob});
    ASSERT_EQ(code, 0);
    // Here the code itself is part of the contract, unlike the refusals of leaving and destroying.
    EXPECT_EQ(blockedBy(own.group.groupId, true).second, int(QKErrorInsufficientPrivilege));

    // Answers with the ids of the groups being ignored, not with a group: {"b1"} after ignoring
    // it, empty after taking that back.
    const auto ignoring = [&](const std::string& id, bool ignore) {
        return answerOf<Names>([&](auto answer) { chat().ignoreGroupPushNotification(id, ignore, std::move(answer)); });
    };
    const auto [ignored, ignoredCode] = ignoring("b1", true);
    EXPECT_EQ(ignoredCode, 0);
    EXPECT_EQ(ignored, Names{"b1"});
    // The detail's flag is the opposite of ignoring: ignored means not enabled.
    EXPECT_FALSE(detailOf("b1").first.isPushNotificationEnabled);
    EXPECT_TRUE(ignoring("b1", false).first.empty());
    EXPECT_TRUE(detailOf("b1").first.isPushNotificationEnabled);
}

TEST_P(GroupServicesContract, WhileLoggedOutAGroupOperationFailsWithoutAGroup) {
    // No logIn before this: the fake is not ready and the real side has no group part attached.
    // The failure must still come later and on the main queue, as answerOf demands.
    const auto [detail, code] = create("Nobody's", 0, {kBob});
    EXPECT_EQ(code, int(QKErrorNotLogin));
    EXPECT_TRUE(detail.group.groupId.empty());
}

CHAT_SERVICES_CONTRACT(GroupServicesContract);

}  // namespace
