// Groups over loopback through the chat-service simulator: how long a group message takes from
// the chat library's send to its announcement at the last of 200 members, and how long joining
// the rooms of 50 groups takes after a login.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ChatService/Groups/QKChatManagerGroup.h"
#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/integration/messaging/MessagingHarness.h"
#include "Testing/integration/messaging/bench/BenchMain.h"

namespace {

using namespace std::chrono_literals;

std::string memberName(int index) { return "member" + std::to_string(index); }

// A room of the simulator that anna owns with the given members.
bool addGroup(msgtest::MessagingHarness& harness, const std::string& id, std::vector<std::string> members) {
    chatsim::SimRoom room;
    room.id = id;
    room.name = "Group " + id;
    room.owner = msgtest::kAnna;
    room.maxUsers = 500;
    room.members = std::move(members);
    return harness.sim.state->rooms().addRoom(room);
}

// Send to the last announcement: anna sends into a group of `members` (herself included), every
// other member on line behind its own connection.
void BM_GroupFanOut(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    msgtest::MessagingHarness harness;
    std::vector<std::string> names;
    std::vector<std::shared_ptr<msgtest::RawPeer>> peers;
    for (int i = 1; i < members; ++i) {
        names.push_back(memberName(i));
        harness.sim.state->addUser(names.back(), msgtest::kPassword);
    }
    if (!addGroup(harness, "fanout", names) || harness.loginAnna() != 0) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (const auto& name : names) {
        peers.push_back(msgtest::RawPeer::create(harness.xmppSettings));
        peers.back()->login(harness.sim.state->appKey() + "_" + name, harness.sim.state->chatDomain(), harness.imPort);
    }
    for (const auto& peer : peers) {
        if (!peer->waitLoggedIn(60s)) {
            state.SkipWithError("a member's login failed");
            return;
        }
    }
    std::size_t sent = 0;
    for (auto _ : state) {
        auto message = msgtest::textMessage("fanout", "", "hello #" + std::to_string(sent++));
        message->setMessageType(QKMessageTypeGroupChat);
        harness.chat->asyncSendMessage(message, nullptr, nullptr, nullptr, nullptr, nullptr);
        const bool all = platform::pumpUntil([&] {
            return std::all_of(peers.begin(), peers.end(), [&](const auto& peer) { return peer->received().size() >= sent; });
        }, 30s);
        if (!all) {
            state.SkipWithError("a member never got the message");
            break;
        }
    }
    state.counters["members"] = members;
    for (const auto& peer : peers) peer->logoff();
}
BENCHMARK(BM_GroupFanOut)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// After a login, the user's 50 groups listed from the service and their rooms joined one after
// the other.
void BM_JoinGroupsAfterLogin(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    msgtest::MessagingHarness harness;
    for (int i = 0; i < count; ++i) {
        if (!addGroup(harness, "g" + std::to_string(i), {})) {
            state.SkipWithError("set-up failed");
            return;
        }
    }
    QKGroupInternal::setXMPPManager(harness.annaXmpp);
    QKGroupInternal::setWaitSeconds(20);
    int failures = 0;
    for (auto _ : state) {
        if (harness.loginAnna() != 0) {
            state.SkipWithError("login failed");
            break;
        }
        auto groups = QKChatManagerGroup::create(harness.manager);
        QKErrorPtr error;
        auto listed = groups->fetchMyGroupsListWithError(&error);
        for (const auto& group : listed.value_or(QKChatManagerGroup::Groups{})) {
            if (group->internal()->joinWithNick("")) ++failures;
        }
        state.PauseTiming();
        groups.reset();
        harness.logoffAnna();
        state.ResumeTiming();
    }
    QKGroupInternal::setXMPPManager(nullptr);
    QKGroupInternal::setWaitSeconds(0);
    state.counters["groups"] = count;
    state.counters["failed"] = failures;
}
BENCHMARK(BM_JoinGroupsAfterLogin)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return msgtest::runBenchmarks(argc, argv); }
