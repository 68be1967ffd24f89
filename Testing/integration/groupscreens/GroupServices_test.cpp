// The group screens' services (ChatServices, the "Groups" section) over the real library and the
// simulator's room service: anna (the library) creates, fills, administers and destroys groups;
// bob and carl are raw clients who receive her invitations.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "Chat/Kit/Quorvix/QuorvixChatServices.h"
#include "ChatService/Groups/QKChatManagerGroup.h"
#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/integration/messaging/MessagingHarness.h"

namespace {

using namespace std::chrono_literals;
using msgtest::kAnna;
using msgtest::kBob;
constexpr const char* kCarl = "carl";
using Detail = ChatServices::GroupDetail;
using Names = ChatServices::Names;

// The invitations a raw client receives, as "room jid|welcome text".
struct Invitations : XMPPDelegate {
    void didReceiveGroupInvitationFrom(const std::string& room, const std::string&,
                                       const std::optional<std::string>& message,
                                       const XMPPNoticeError&) override {
        log.add(room + "|" + message.value_or(""));
    }
    platform::EventRecorder<std::string> log;
};

// What the services pass on to a listening screen.
struct Screen : ChatEvents {
    void groupDidChange(const ChatGroupSnapshot& group, const QKErrorPtr& error) override {
        changes.push_back({group, error ? error->errorCode() : 0});
    }
    std::vector<std::pair<ChatGroupSnapshot, int>> changes;
};

class GroupServicesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        harness.sim.state->addUser(kCarl, msgtest::kPassword);
        ASSERT_EQ(harness.loginAnna(), 0);
        ASSERT_TRUE(harness.loginBob());
        carl->login(harness.sim.state->appKey() + "_" + kCarl, harness.sim.state->chatDomain(),
                    harness.imPort);
        ASSERT_TRUE(carl->waitLoggedIn());
        harness.bob->xmpp()->addDelegate(bobInvitations, platform::DispatchQueue::global());
        carl->xmpp()->addDelegate(carlInvitations, platform::DispatchQueue::global());
        QKGroupInternal::setXMPPManager(harness.annaXmpp);
        QKGroupInternal::setWaitSeconds(10);
        groups = QKChatManagerGroup::create(harness.manager);
        harness.annaXmpp->addDelegate(groups, harness.manager->chatQueue());
        harness.manager->setGroups(groups, qkLibraryKey());
        services->addListener(screen);
    }
    void TearDown() override {
        services->removeListener(screen.get());
        harness.bob->xmpp()->removeDelegate(bobInvitations.get());
        carl->xmpp()->removeDelegate(carlInvitations.get());
        carl->logoff();
        harness.manager->setGroups(nullptr, qkLibraryKey());
        groups.reset();
        QKGroupInternal::setXMPPManager(nullptr);
        QKGroupInternal::setWaitSeconds(0);
    }

    // The answer of one call, which must come later on the main queue: (result, error code).
    template <class Result>
    std::pair<Result, int> await(const std::function<void(ChatServices::Answer<Result>)>& start) {
        auto answer = std::make_shared<std::optional<std::pair<Result, int>>>();
        start([answer](const Result& result, const QKErrorPtr& error) {
            EXPECT_TRUE(platform::isMainThread());
            *answer = std::pair<Result, int>{result, error ? error->errorCode() : 0};
        });
        EXPECT_FALSE(answer->has_value()) << "answered before the call returned";
        EXPECT_TRUE(platform::pumpUntil([&] { return answer->has_value(); }, 30s));
        return answer->value_or(std::pair<Result, int>{Result{}, -1});
    }
    std::pair<Detail, int> create(const std::string& subject, std::int64_t style,
                                  const Names& invitees, std::int64_t maxUsers = 200) {
        ChatServices::NewGroup group{subject, "class " + subject, invitees,
                                     "anna invites you to " + subject, style, maxUsers};
        return await<Detail>([&](auto answer) { services->createGroup(group, std::move(answer)); });
    }
    chatsim::SimRoom roomOf(const std::string& id) {
        return harness.sim.state->rooms().room(id).value_or(chatsim::SimRoom{});
    }
    // A room of the service that bob owns, with anna as a member, in anna's group list.
    void bobsRoom(const std::string& id) {
        chatsim::SimRoom room;
        room.id = id;
        room.name = "Bob's class";
        room.owner = kBob;
        room.members = {kAnna};
        ASSERT_TRUE(harness.sim.state->rooms().addRoom(room));
        ASSERT_EQ(await<ChatServices::Groups>([&](auto answer) {
                      services->fetchMyGroups(std::move(answer));
                  }).second, 0);
    }
    static bool has(const Names& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    msgtest::MessagingHarness harness;
    std::shared_ptr<msgtest::RawPeer> carl = msgtest::RawPeer::create(harness.xmppSettings);
    std::shared_ptr<Invitations> bobInvitations = std::make_shared<Invitations>();
    std::shared_ptr<Invitations> carlInvitations = std::make_shared<Invitations>();
    std::shared_ptr<QKChatManagerGroup> groups;
    std::shared_ptr<ChatServices> services = makeQuorvixChatServices();
    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
};

TEST_F(GroupServicesEndToEnd, AGroupOfEachStyleIsMadeWithItsMembersAndTheyGetTheWelcome) {
    for (std::int64_t style = 0; style <= 3; ++style) {
        SCOPED_TRACE(style);
        const auto subject = "Class " + std::to_string(style);
        auto [detail, code] = create(subject, style, {kBob, kCarl});
        ASSERT_EQ(code, 0);
        EXPECT_EQ(detail.group.owner, kAnna);
        EXPECT_EQ(detail.group.subject, subject);
        EXPECT_EQ(detail.style, style);
        EXPECT_EQ(detail.group.isPublic, style >= 2);
        const auto room = roomOf(detail.group.groupId);
        EXPECT_EQ(room.owner, kAnna);
        EXPECT_EQ(room.members, (Names{kBob, kCarl}));
        for (auto* invitations : {bobInvitations.get(), carlInvitations.get()}) {
            auto seen = invitations->log.waitFor([&](const std::string& line) {
                return line.find(detail.group.groupId) != std::string::npos;
            });
            ASSERT_TRUE(seen);
            EXPECT_NE(seen->find("|anna invites you to " + subject), std::string::npos) << *seen;
        }
        // The detail reads the group back with its occupants, owner first.
        auto fetched = await<Detail>([&](auto answer) {
            services->fetchGroupDetail(detail.group.groupId, std::move(answer));
        });
        ASSERT_EQ(fetched.second, 0);
        EXPECT_EQ(fetched.first.group.occupants, (Names{kAnna, kBob, kCarl}));
        EXPECT_EQ(fetched.first.occupantsCount, 3);
        EXPECT_EQ(fetched.first.style, style);
    }
}

TEST_F(GroupServicesEndToEnd, MembersAreAddedUpToTheMaximumAndRefusedPastIt) {
    auto [detail, code] = create("Lilies", 0, {kBob}, 3);
    ASSERT_EQ(code, 0);
    const auto id = detail.group.groupId;
    auto added = await<Detail>([&](auto answer) {
        services->addOccupants({kCarl}, id, "welcome, carl", std::move(answer));
    });
    EXPECT_EQ(added.second, 0);
    EXPECT_TRUE(has(roomOf(id).members, kCarl));
    EXPECT_TRUE(carlInvitations->log.waitFor(
        [&](const std::string& line) { return line.find("|welcome, carl") != std::string::npos; }));

    harness.sim.state->addUser("dave", msgtest::kPassword);
    auto refused = await<Detail>([&](auto answer) {
        services->addOccupants({"dave"}, id, "welcome, dave", std::move(answer));
    });
    EXPECT_EQ(refused.second, int(QKErrorServerMaxCountExceeded));
    EXPECT_EQ(refused.first.group.groupId, id) << "the refusal still carries the group";
    EXPECT_FALSE(has(roomOf(id).members, "dave"));
}

TEST_F(GroupServicesEndToEnd, AMemberIsRemovedAnotherBannedAndUnbanned) {
    auto [detail, code] = create("Roses", 0, {kBob, kCarl});
    ASSERT_EQ(code, 0);
    const auto id = detail.group.groupId;

    auto removed = await<Detail>([&](auto answer) { services->removeOccupants({kBob}, id, std::move(answer)); });
    EXPECT_EQ(removed.second, 0);
    EXPECT_FALSE(has(removed.first.group.occupants, kBob));
    EXPECT_FALSE(roomOf(id).isAffiliated(kBob));

    auto banned = await<Detail>([&](auto answer) { services->blockOccupants({kCarl}, id, std::move(answer)); });
    EXPECT_EQ(banned.second, 0);
    EXPECT_FALSE(has(banned.first.group.occupants, kCarl));
    EXPECT_EQ(roomOf(id).outcasts, Names{kCarl}) << "the room keeps carl out";

    auto bans = await<Detail>([&](auto answer) { services->fetchGroupBans(id, std::move(answer)); });
    EXPECT_EQ(bans.second, 0);
    EXPECT_EQ(bans.first.bans, Names{kCarl});

    auto unbanned = await<Detail>([&](auto answer) { services->unblockOccupants({kCarl}, id, std::move(answer)); });
    EXPECT_EQ(unbanned.second, 0);
    EXPECT_TRUE(roomOf(id).outcasts.empty());
    bans = await<Detail>([&](auto answer) { services->fetchGroupBans(id, std::move(answer)); });
    EXPECT_TRUE(bans.first.bans.empty());
}

TEST_F(GroupServicesEndToEnd, TheOwnerChangesTheSubjectAMemberIsRefused) {
    auto [detail, code] = create("Tulips", 0, {kBob});
    ASSERT_EQ(code, 0);
    services->changeGroupSubject("Daisies", detail.group.groupId);
    ASSERT_TRUE(platform::pumpUntil([&] { return !screen->changes.empty(); }, 30s));
    EXPECT_EQ(screen->changes.back().second, 0);
    EXPECT_EQ(screen->changes.back().first.subject, "Daisies");
    EXPECT_EQ(roomOf(detail.group.groupId).name, "Daisies");

    bobsRoom("b1");
    screen->changes.clear();
    services->changeGroupSubject("Anna's now", "b1");
    ASSERT_TRUE(platform::pumpUntil([&] { return !screen->changes.empty(); }, 30s));
    EXPECT_NE(screen->changes.back().second, 0) << "a member may not rename the group";
    EXPECT_EQ(roomOf("b1").name, "Bob's class");
}

TEST_F(GroupServicesEndToEnd, AMemberLeavesTheOwnerDestroys) {
    bobsRoom("b1");
    auto refused = await<Detail>([&](auto answer) { services->destroyGroup("b1", std::move(answer)); });
    EXPECT_NE(refused.second, 0) << "only the owner destroys";
    EXPECT_TRUE(roomOf("b1").isAffiliated(kAnna));
    auto left = await<Detail>([&](auto answer) { services->leaveGroup("b1", std::move(answer)); });
    EXPECT_EQ(left.second, 0);
    EXPECT_FALSE(roomOf("b1").isAffiliated(kAnna));

    auto [detail, code] = create("Irises", 0, {kBob});
    ASSERT_EQ(code, 0);
    const auto id = detail.group.groupId;
    auto destroyed = await<Detail>([&](auto answer) { services->destroyGroup(id, std::move(answer)); });
    EXPECT_EQ(destroyed.second, 0);
    EXPECT_TRUE(platform::pumpUntil([&] { return !harness.sim.state->rooms().room(id); }));
    const auto bobsGroups = harness.sim.state->rooms().joinedGroups(kBob);
    EXPECT_TRUE(std::none_of(bobsGroups.begin(), bobsGroups.end(),
                             [&](const chatsim::SimRoom& room) { return room.id == id; }))
        << "gone from the member's groups too";
    EXPECT_TRUE(std::none_of(services->groupList().begin(), services->groupList().end(),
                             [&](const ChatGroupSnapshot& group) { return group.groupId == id; }));
}

TEST_F(GroupServicesEndToEnd, AMemberBlocksTheGroupsMessagesAndSilencesItsPushes) {
    bobsRoom("b1");
    auto blocked = await<Detail>([&](auto answer) { services->blockGroupMessages("b1", true, std::move(answer)); });
    EXPECT_EQ(blocked.second, 0);
    EXPECT_TRUE(blocked.first.isBlocked);
    EXPECT_TRUE(has(roomOf("b1").admins, kAnna));
    auto unblocked = await<Detail>([&](auto answer) { services->blockGroupMessages("b1", false, std::move(answer)); });
    EXPECT_EQ(unblocked.second, 0);
    EXPECT_FALSE(unblocked.first.isBlocked);

    auto ignored = await<Names>([&](auto answer) {
        services->ignoreGroupPushNotification("b1", true, std::move(answer));
    });
    EXPECT_EQ(ignored.second, 0);
    EXPECT_TRUE(has(ignored.first, "b1"));
    EXPECT_TRUE(harness.sim.state->user(kAnna)->ignoredGroups.contains("b1"));

    auto [own, code] = create("Poppies", 0, {kBob});
    ASSERT_EQ(code, 0);
    auto ownerBlocks = await<Detail>([&](auto answer) {
        services->blockGroupMessages(own.group.groupId, true, std::move(answer));
    });
    EXPECT_EQ(ownerBlocks.second, int(QKErrorInsufficientPrivilege));
}

}  // namespace
