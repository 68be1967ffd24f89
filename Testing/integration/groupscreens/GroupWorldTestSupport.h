/*
 * Gives the tests a ready fixture: three users logged in, the group part connected to the library,
 * and a listener that records group changes. Tests start a service call through await, which runs
 * the main loop until the answer comes, and then compare that answer with the room read straight
 * from the simulator by roomOf. bobsRoom supplies the opposite case, a group in which anna is no
 * more than a member. Part of the set-up is static state of the library, so TearDown has to undo
 * it before the next test.
 */
#pragma once
// The world of the group screens' end-to-end tests: the simulator's room service, anna as the
// chat library (with its group part installed) behind the screens' services, bob and carl as raw
// clients who record the invitations they receive.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "Chat/Kit/Quorvix/QuorvixChatServices.h"
#include "ChatService/Groups/QKChatManagerGroup.h"
#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/Groups/internal/QKGroupsXmppEvents.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/integration/messaging/MessagingHarness.h"

namespace groupworld {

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
        // An invitation without a text still gives a line, one that ends with the bar, so a search
        // for the room finds it.
        log.add(room + "|" + message.value_or(""));
    }
    platform::EventRecorder<std::string> log;
};

// What the services pass on to a listening screen.
struct Listener : ChatEvents {
    void groupDidChange(const ChatGroupSnapshot& group, const QKErrorPtr& error) override {
        // A null error becomes code 0, the same convention that await uses for its answers.
        changes.push_back({group, error ? error->errorCode() : 0});
    }
    std::vector<std::pair<ChatGroupSnapshot, int>> changes;
};

class GroupWorld : public ::testing::Test {
protected:
    // The order matters: carl's account must exist before he logs in, and the group part is
    // created from a manager whose user is already logged in. A failed ASSERT here keeps the
    // test's body from running.
    void SetUp() override {
        harness.sim.state->addUser(kCarl, msgtest::kPassword);
        ASSERT_EQ(harness.loginAnna(), 0);
        ASSERT_TRUE(harness.loginBob());
        // The stream's account name joins the app key and the user with an underscore; the
        // service's calls use the bare "carl".
        carl->login(harness.sim.state->appKey() + "_" + kCarl, harness.sim.state->chatDomain(),
                    harness.imPort);
        ASSERT_TRUE(carl->waitLoggedIn());
        // The recorders are called on the global queue, so invitations can be noted while the
        // test's own thread is waiting.
        harness.bob->xmpp()->addDelegate(bobInvitations, platform::DispatchQueue::global());
        carl->xmpp()->addDelegate(carlInvitations, platform::DispatchQueue::global());
        // These two settings are static and outlive the fixture. TearDown sets them back to null
        // and 0, so that the next test does not start with this harness's manager.
        QKGroupInternal::setXMPPManager(harness.annaXmpp);
        QKGroupInternal::setWaitSeconds(10);
        groups = QKChatManagerGroup::create(harness.manager);
        harness.annaXmpp->addDelegate(QKChatManagerGroup::XmppEvents::listenerOf(groups), harness.manager->chatQueue());
        harness.manager->setGroups(groups, qkLibraryKey());
        // Added last, so nothing reported during the set-up lands in the list of changes.
        services->addListener(screen);
    }
    // Takes the delegates off before their objects go, and detaches the group part from the
    // manager before letting go of it.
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
        // Shared with the callback and not kept on the stack: an answer that comes after the wait
        // has given up still has a valid place to be written to.
        auto answer = std::make_shared<std::optional<std::pair<Result, int>>>();
        start([answer](const Result& result, const QKErrorPtr& error) {
            EXPECT_TRUE(platform::isMainThread());
            *answer = std::pair<Result, int>{result, error ? error->errorCode() : 0};
        });
        // Checked before the loop is pumped, so a value here means that the service answered
        // inside the call itself.
        EXPECT_FALSE(answer->has_value()) << "answered before the call returned";
        EXPECT_TRUE(platform::pumpUntil([&] { return answer->has_value(); }, 30s));
        // After 30 s without an answer the result is an empty one with code -1, which differs from
        // the 0 of a success.
        return answer->value_or(std::pair<Result, int>{Result{}, -1});
    }
    std::pair<Detail, int> create(const std::string& subject, std::int64_t style,
                                  const Names& invitees, std::int64_t maxUsers = 200) {
        // For the subject "Roses" the description is "class Roses" and the welcome "anna invites
        // you to Roses", which the tests look for in the recorded invitations.
        ChatServices::NewGroup group{subject, "class " + subject, invitees,
                                     "anna invites you to " + subject, style, maxUsers};
        return await<Detail>([&](auto answer) { services->createGroup(group, std::move(answer)); });
    }
    chatsim::SimRoom roomOf(const std::string& id) {
        // Returns a copy of the room as it is now, so call it again after each change. An unknown
        // id gives a default room and not a failure.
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
        // The room was added behind the library's back; fetching anna's groups is what makes the
        // services learn of it.
        ASSERT_EQ(await<ChatServices::Groups>([&](auto answer) {
                      services->fetchMyGroups(std::move(answer));
                  }).second, 0);
    }
    static bool has(const Names& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    // Must stay the first member: carl is built from its settings, and members are destroyed in
    // reverse order, so the harness outlives the others.
    msgtest::MessagingHarness harness;
    std::shared_ptr<msgtest::RawPeer> carl = msgtest::RawPeer::create(harness.xmppSettings);
    std::shared_ptr<Invitations> bobInvitations = std::make_shared<Invitations>();
    std::shared_ptr<Invitations> carlInvitations = std::make_shared<Invitations>();
    std::shared_ptr<QKChatManagerGroup> groups;
    std::shared_ptr<ChatServices> services = makeQuorvixChatServices();
    std::shared_ptr<Listener> screen = std::make_shared<Listener>();
};

}  // namespace groupworld
