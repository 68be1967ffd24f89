// The loss test on a group conversation: anna (the chat library), bob and carl (raw peers) talk
// in one group of the simulator's room service while connections are cut, by the simulator at
// moments of the message flow and by a proxy at random byte positions. Fixed seeds, bounded cuts.
//
// Always asserted: every message anna sends ends delivered or failed; each one she saw delivered
// reached both other members; every message bob or carl saw acknowledged reached the other two,
// and is in anna's database exactly once; anna's own messages are stored once each. Duplicates
// at a member and messages shown failed that a member received are counted and reported, and
// asserted to be zero only with MESSAGE_LOSS_STRICT=1 (as in the one-to-one loss test).
//
// Every member answers each group message with a delivery receipt to the sending occupant; the
// simulator keeps a member's copy until that answer and delivers it again when the member is back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ChatService/Groups/QKChatManagerGroup.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/ChatServiceSim/ChatServiceRest.h"
#include "Testing/XmppSim/XmppSimReceipts.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/integration/messaging/CuttingProxy.h"
#include "Testing/integration/messaging/MessagingHarness.h"
#include "Utility/database/DXDBManager.h"

namespace {

using namespace std::chrono_literals;
using msgtest::kAnna;
using msgtest::kBob;

constexpr const char* kCarl = "carl";
constexpr const char* kGroup = "class1";
constexpr int kPerMember = 150;
constexpr int kWindow = 16;  // sends in flight per member

std::string textOf(const std::string& member, std::size_t index) { return member + " says #" + std::to_string(index); }

QKMessagePtr groupMessage(const std::string& from, const std::string& text) {
    auto message = msgtest::textMessage(kGroup, from, text);
    message->setMessageType(QKMessageTypeGroupChat);
    return message;
}

// How often each text of `member` reached a peer.
std::map<std::string, int> textsAt(const msgtest::RawPeer& peer, const std::string& member) {
    return msgtest::textCountsAt(peer, member + " says #");
}

// A member of the group behind a raw connection: its sends and what it acknowledged.
struct Peer {
    std::string name;
    std::shared_ptr<msgtest::RawPeer> client;
    std::vector<std::string> clientIds;
    void send() { clientIds.push_back(client->send(groupMessage(name, textOf(name, clientIds.size())))); }
    bool hasRoom() const { return clientIds.size() < kPerMember && client->unacknowledgedCount() < kWindow; }
    bool settled() const { return client->acknowledgedCount() == kPerMember; }
};

TEST(GroupMessageLoss, ThreeMembersUnderCuts) {
    msgtest::MessagingHarness harness(msgtest::MessagingHarness::Options::underCuts());
    CuttingProxy proxy(harness.server->port());
    harness.sim.rest->setImHost("127.0.0.1", proxy.port());
    harness.imPort = proxy.port();
    harness.sim.state->addUser(kCarl, msgtest::kPassword);
    chatsim::SimRoom room;
    room.id = kGroup;
    room.name = "Sunflowers";
    room.owner = kAnna;
    room.members = {kBob, kCarl};
    ASSERT_TRUE(harness.sim.state->rooms().addRoom(room));
    ASSERT_EQ(harness.loginAnna(), 0);
    ASSERT_TRUE(harness.loginBob());
    auto carl = msgtest::RawPeer::create(harness.xmppSettings);
    carl->login(harness.sim.state->appKey() + "_" + kCarl, harness.sim.state->chatDomain(), harness.imPort);
    ASSERT_TRUE(carl->waitLoggedIn());
    auto groups = QKChatManagerGroup::create(harness.manager);
    QKErrorPtr error;
    ASSERT_TRUE(groups->fetchMyGroupsListWithError(&error));
    ASSERT_TRUE(groups->loginGroupById(kGroup));

    Peer bob{kBob, harness.bob};
    Peer carlPeer{kCarl, carl};
    std::vector<Peer*> peers{&bob, &carlPeer};
    for (auto* peer : peers) peer->client->setResendOnReconnect(true);
    std::vector<QKMessagePtr> annaMessages;
    struct Outcomes {
        std::vector<QKErrorPtr> errors = std::vector<QKErrorPtr>(kPerMember);
        std::size_t done = 0;
    };
    auto outcomes = std::make_shared<Outcomes>();
    auto sendAsAnna = [&] {
        const std::size_t index = annaMessages.size();
        auto message = groupMessage("", textOf(kAnna, index));
        annaMessages.push_back(message);
        harness.chat->asyncSendMessage(message, nullptr, nullptr, nullptr,
                                       [outcomes, index](const QKMessagePtr&, const QKErrorPtr& failure) {
                                           outcomes->errors[index] = failure;
                                           ++outcomes->done;
                                       },
                                       nullptr);
    };
    auto annaHasRoom = [&] { return annaMessages.size() < kPerMember && annaMessages.size() - outcomes->done < kWindow; };

    // Each member answers a first message before the cuts: from then on the server keeps what a
    // client has not answered.
    sendAsAnna();
    for (auto* peer : peers) peer->send();
    ASSERT_TRUE(platform::pumpUntil([&] {
        return outcomes->done == 1 && bob.client->acknowledgedCount() == 1 && carlPeer.client->acknowledgedCount() == 1;
    })) << "anna " << outcomes->done << " (" << (outcomes->errors[0] ? outcomes->errors[0]->errorCode() : 0) << "), bob "
        << bob.client->acknowledgedCount() << ", carl " << carlPeer.client->acknowledgedCount() << ", receipt answers "
        << harness.server->receipts().receiptAnswers();
    harness.server->cutConnectionsAtRandom({.seed = 20261228, .minGap = 15, .maxGap = 60, .maxCuts = 20});
    proxy.cutAtRandom({.seed = 20261228, .minGapBytes = 4000, .maxGapBytes = 40000, .maxCuts = 15});

    const auto deadline = std::chrono::steady_clock::now() + 150s;
    while (outcomes->done < kPerMember || !bob.settled() || !carlPeer.settled()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "anna settled " << outcomes->done << ", bob " << bob.client->acknowledgedCount() << ", carl "
            << carlPeer.client->acknowledgedCount();
        if (annaHasRoom()) sendAsAnna();
        for (auto* peer : peers) {
            if (peer->hasRoom()) peer->send();
        }
        platform::pumpUntil([&] { return annaHasRoom() || bob.hasRoom() || carlPeer.hasRoom(); }, 200ms);
    }
    harness.server->stopRandomCuts();
    proxy.stopCutting();
    EXPECT_GT(harness.server->randomCutsMade() + proxy.cutsMade(), 5) << "connections were cut";

    // Anna's messages: settled; the delivered ones reached both peers.
    std::set<std::string> annaDelivered;
    int annaFailedButReceived = 0;
    for (std::size_t i = 0; i < annaMessages.size(); ++i) {
        const auto state = annaMessages[i]->deliveryState();
        ASSERT_TRUE(state == QKMessageDeliveryStateDelivered || state == QKMessageDeliveryStateFailure) << i;
        if (state == QKMessageDeliveryStateDelivered) annaDelivered.insert(textOf(kAnna, i));
    }
    for (auto* peer : peers) {
        ASSERT_TRUE(platform::pumpUntil([&] {
            const auto got = textsAt(*peer->client, kAnna);
            return std::all_of(annaDelivered.begin(), annaDelivered.end(), [&](const auto& text) { return got.count(text); });
        }, 30s)) << "a message anna saw delivered never reached " << peer->name;
        const auto got = textsAt(*peer->client, kAnna);
        for (std::size_t i = 0; i < annaMessages.size(); ++i) {
            if (annaMessages[i]->deliveryState() == QKMessageDeliveryStateFailure && got.count(textOf(kAnna, i)))
                ++annaFailedButReceived;
        }
    }

    // The peers' acknowledged messages reached the other peer, and anna's database once each.
    std::set<std::string> peerServerIds;
    for (auto* peer : peers) {
        for (const auto& clientId : peer->clientIds) {
            auto serverId = peer->client->serverIdFor(clientId);
            ASSERT_TRUE(serverId) << peer->name << " " << clientId;
            peerServerIds.insert(*serverId);
        }
    }
    EXPECT_EQ(peerServerIds.size(), 2u * kPerMember) << "one server id per message";
    std::map<std::string, int> fromPeers;
    std::map<std::string, int> own;
    ASSERT_TRUE(platform::pumpUntil([&] {
        fromPeers.clear();
        own.clear();
        auto rows = DXDBManager::sharedInstance().fetchAllMessagesForChatter(kGroup, kAnna);
        if (!rows) return false;
        for (const auto& row : *rows) ++(row.from == kAnna ? own : fromPeers)[row.messageId];
        return std::all_of(peerServerIds.begin(), peerServerIds.end(), [&](const auto& id) { return fromPeers.count(id); });
    }, 30s)) << "a message a member saw acknowledged is missing from anna's database";
    for (const auto& [id, count] : fromPeers) {
        EXPECT_EQ(count, 1) << id;
        EXPECT_TRUE(peerServerIds.count(id)) << "a row no member sent: " << id;
    }
    EXPECT_EQ(own.size(), annaMessages.size());
    for (const auto& message : annaMessages) EXPECT_EQ(own[message->messageId()], 1) << message->messageId();
    int duplicatesAtPeers = 0;
    for (auto* receiver : peers) {
        for (auto* sender : peers) {
            if (sender == receiver) continue;
            // Acknowledged by the server is not yet delivered to the other member: wait for it.
            const auto allArrived = [&] {
                const auto got = textsAt(*receiver->client, sender->name);
                for (std::size_t i = 0; i < kPerMember; ++i) {
                    if (!got.count(textOf(sender->name, i))) return false;
                }
                return true;
            };
            EXPECT_TRUE(platform::pumpUntil(allArrived, 30s)) << sender->name << "'s messages at " << receiver->name;
            const auto got = textsAt(*receiver->client, sender->name);
            for (std::size_t i = 0; i < kPerMember; ++i) {
                EXPECT_TRUE(got.count(textOf(sender->name, i))) << textOf(sender->name, i) << " at " << receiver->name;
            }
            duplicatesAtPeers += msgtest::surplusCopies(got);
        }
        duplicatesAtPeers += msgtest::surplusCopies(textsAt(*receiver->client, kAnna));
    }
    ::testing::Test::RecordProperty("duplicates_at_peers", duplicatesAtPeers);
    ::testing::Test::RecordProperty("failed_but_received", annaFailedButReceived);
    std::printf("group loss counts: simulator_cuts=%d proxy_cuts=%d duplicates_at_peers=%d failed_but_received=%d\n",
                harness.server->randomCutsMade(), proxy.cutsMade(), duplicatesAtPeers, annaFailedButReceived);
    if (std::getenv("MESSAGE_LOSS_STRICT")) {
        EXPECT_EQ(duplicatesAtPeers, 0);
        EXPECT_EQ(annaFailedButReceived, 0);
    }
    carl->logoff();
}

}  // namespace
