// The loss test: messages both ways between the chat library (anna) and the raw peer (bob)
// while connections are cut: by the simulator at moments of the message flow, and by a proxy
// between the clients and the server at random byte positions (inside TLS records, during
// logins, between a message and its receipt answer). One run restarts the receiving client in
// the middle. Fixed seeds and bounded cuts.
//
// Always asserted: every message anna sends ends delivered or failed, each one she saw delivered
// reached bob, every message bob saw acknowledged is in anna's database exactly once, and anna's
// own messages are stored once each. Counted for both directions and reported as test
// properties: duplicate announcements, duplicates of a sender's messages at the peer, and
// messages shown failed that the peer received. Those counts are asserted to be zero only with
// MESSAGE_LOSS_STRICT=1 in the environment: switch it on for good once the library's mends of
// redelivered messages and late acknowledgements have landed.
//
// The long run (at least 1,000 proxy cuts over many seeds) is opt-in:
//   messaging_integration_tests --gtest_also_run_disabled_tests --gtest_filter='*LongRun*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/QKMessageBodies.h"
#include "ChatService/QKChatManager/QKChatManager.h"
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
using msgtest::textMessage;

constexpr int kWindow = 24;  // sends in flight per side

bool strict() {
    return std::getenv("MESSAGE_LOSS_STRICT") != nullptr;
}

struct LossPlan {
    int perDirection = 500;  // bob sends this many; anna too unless `restartReceiver`
    XmppSimServer::RandomCuts simulatorCuts;
    CuttingProxy::Plan proxyCuts;
    bool restartReceiver = false;  // anna only receives and is logged off and on half way
};

// What a run counted, per direction ("to bob": anna's messages at bob).
struct LossCounts {
    int simulatorCuts = 0;
    int proxyCuts = 0;
    int annaFailed = 0;
    int duplicateAnnouncementsAtAnna = 0;     // bob's messages announced to anna's listeners again
    int duplicatesAtBob = 0;                  // anna's messages bob received again
    int failedButReceivedByBob = 0;           // anna shows failed, bob has it
    int unacknowledgedButReceivedByAnna = 0;  // bob never saw it acknowledged, anna has it

    LossCounts& operator+=(const LossCounts& other) {
        simulatorCuts += other.simulatorCuts;
        proxyCuts += other.proxyCuts;
        annaFailed += other.annaFailed;
        duplicateAnnouncementsAtAnna += other.duplicateAnnouncementsAtAnna;
        duplicatesAtBob += other.duplicatesAtBob;
        failedButReceivedByBob += other.failedButReceivedByBob;
        unacknowledgedButReceivedByAnna += other.unacknowledgedButReceivedByAnna;
        return *this;
    }
};

std::string annaText(std::size_t index) {
    return "from anna #" + std::to_string(index);
}
std::string bobText(std::size_t index) {
    return "from bob #" + std::to_string(index);
}

std::string textOf(const QKMessagePtr& message) {
    for (const auto& body : message->messageBodies()) {
        if (auto text = std::dynamic_pointer_cast<QKTextMessageBody>(body); text && text->text())
            return *text->text();
    }
    return {};
}

// How many times each of anna's texts reached bob.
std::map<std::string, int> annaTextsAtBob(const msgtest::RawPeer& bob) {
    return msgtest::textCountsAt(bob, annaText(0).substr(0, annaText(0).size() - 1));
}

void reportCounts(const LossCounts& counts) {
    const std::pair<const char*, int> properties[] = {
        {"simulator_cuts", counts.simulatorCuts},
        {"proxy_cuts", counts.proxyCuts},
        {"anna_failed", counts.annaFailed},
        {"duplicate_announcements_at_anna", counts.duplicateAnnouncementsAtAnna},
        {"duplicates_at_bob", counts.duplicatesAtBob},
        {"failed_but_received_by_bob", counts.failedButReceivedByBob},
        {"unacknowledged_but_received_by_anna", counts.unacknowledgedButReceivedByAnna},
    };
    std::string line;
    for (const auto& [name, value] : properties) {
        ::testing::Test::RecordProperty(name, value);
        line += std::string(" ") + name + "=" + std::to_string(value);
    }
    std::printf("loss counts:%s\n", line.c_str());
    if (strict()) {
        EXPECT_EQ(counts.duplicateAnnouncementsAtAnna, 0);
        EXPECT_EQ(counts.duplicatesAtBob, 0);
        EXPECT_EQ(counts.failedButReceivedByBob, 0);
        EXPECT_EQ(counts.unacknowledgedButReceivedByAnna, 0);
    }
}

// One run. Adds what it counted to `counts`; the asserted end state is checked on the way.
void runLoss(const LossPlan& plan, LossCounts& counts) {
    msgtest::MessagingHarness harness(msgtest::MessagingHarness::Options::underCuts());
    // Every stream connection, anna's and bob's, goes through the proxy.
    CuttingProxy proxy(harness.server->port());
    harness.sim.rest->setImHost("127.0.0.1", proxy.port());
    harness.imPort = proxy.port();
    ASSERT_EQ(harness.loginAnna(), 0);
    ASSERT_TRUE(harness.loginBob());
    harness.bob->setResendOnReconnect(true);

    const std::size_t annaTotal =
        plan.restartReceiver ? 0 : static_cast<std::size_t>(plan.perDirection);
    const std::size_t bobTotal = static_cast<std::size_t>(plan.perDirection);
    std::vector<QKMessagePtr> annaMessages;
    // Shared with the completions: sends still under way when an assertion ends the test early
    // complete after this frame is gone.
    struct Outcomes {
        std::vector<QKErrorPtr> errors;
        std::size_t done = 0;
    };
    auto outcomes = std::make_shared<Outcomes>();
    outcomes->errors.resize(annaTotal);
    std::vector<std::string> bobClientIds;
    auto sendAsAnna = [&] {
        const std::size_t index = annaMessages.size();
        auto message = textMessage(kBob, "", annaText(index));
        annaMessages.push_back(message);
        harness.chat->asyncSendMessage(
            message, nullptr, nullptr, nullptr,
            [outcomes, index](const QKMessagePtr&, const QKErrorPtr& error) {
                outcomes->errors[index] = error;
                ++outcomes->done;
            },
            nullptr);
    };
    auto sendAsBob = [&] {
        bobClientIds.push_back(
            harness.bob->send(textMessage(kAnna, kBob, bobText(bobClientIds.size()))));
    };

    // Before the cuts each receiving client answers one message: from then on the server keeps
    // what a client has not answered (one that never answered gets each message once).
    sendAsBob();
    if (annaTotal > 0) sendAsAnna();
    const std::size_t receivers = annaTotal > 0 ? 2 : 1;
    ASSERT_TRUE(platform::pumpUntil([&] {
        return harness.server->receipts().receiptAnswers() >= receivers &&
               harness.bob->acknowledgedCount() == 1 && outcomes->done == annaMessages.size();
    }));
    harness.server->cutConnectionsAtRandom(plan.simulatorCuts);
    proxy.cutAtRandom(plan.proxyCuts);
    bool restarted = false;

    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (outcomes->done < annaTotal || harness.bob->acknowledgedCount() < bobTotal) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "anna settled " << outcomes->done << ", bob acknowledged "
            << harness.bob->acknowledgedCount();
        if (plan.restartReceiver && !restarted && bobClientIds.size() >= bobTotal / 2) {
            restarted = true;
            harness.logoffAnna();
            // The cuts go on meanwhile, so a login may fail on a cut connection; as a person
            // would, try again until it succeeds.
            int failure = 0;
            while ((failure = harness.loginAnna()) != 0) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "anna's login failed with " << failure;
                platform::pumpUntil([] { return false; }, 100ms);  // the next try after a breath
            }
        }
        if (annaMessages.size() < annaTotal && annaMessages.size() - outcomes->done < kWindow)
            sendAsAnna();
        if (bobClientIds.size() < bobTotal && harness.bob->unacknowledgedCount() < kWindow)
            sendAsBob();
        // Until either side has room again (completions come in on this thread).
        platform::pumpUntil(
            [&] {
                const bool annaRoom = annaMessages.size() < annaTotal
                                          ? annaMessages.size() - outcomes->done < kWindow
                                          : outcomes->done == annaTotal;
                const bool bobRoom = bobClientIds.size() < bobTotal
                                         ? harness.bob->unacknowledgedCount() < kWindow
                                         : harness.bob->acknowledgedCount() == bobTotal;
                return annaRoom || bobRoom;
            },
            200ms);
    }
    harness.server->stopRandomCuts();
    proxy.stopCutting();
    LossCounts run;
    run.simulatorCuts = harness.server->randomCutsMade();
    run.proxyCuts = proxy.cutsMade();

    // Anna's side: every message settled, none still delivering, in memory and in the database.
    // An acknowledgement that came after its send gave up marks the message delivered on the
    // chat queue and announces it on this thread: the announcement is let in first.
    platform::pumpUntil(
        [&] {
            for (std::size_t i = 0; i < annaMessages.size(); ++i)
                if (outcomes->errors[i] && annaMessages[i]->deliveryState() == QKMessageDeliveryStateDelivered &&
                    !harness.events->announcedDelivered(annaMessages[i]))
                    return false;
            return true;
        },
        5s);
    std::set<std::string> annaDelivered;
    for (std::size_t i = 0; i < annaMessages.size(); ++i) {
        const auto& message = annaMessages[i];
        const auto state = message->deliveryState();
        ASSERT_TRUE(state == QKMessageDeliveryStateDelivered ||
                    state == QKMessageDeliveryStateFailure)
            << "message " << i << " ended in state " << state;
        // Delivered exactly when anna was told so: by the send's completion, or, when the
        // server's acknowledgement came after the send had given up, by the announcement.
        EXPECT_EQ(state == QKMessageDeliveryStateDelivered,
                  outcomes->errors[i] == nullptr || harness.events->announcedDelivered(message))
            << "message " << i;
        auto row = DXDBManager::sharedInstance().fetchMessageForID(message->messageId());
        ASSERT_TRUE(row) << "message " << i << " stored under " << message->messageId();
        EXPECT_EQ(row->deliveryState, state) << "message " << i;
        if (state == QKMessageDeliveryStateDelivered)
            annaDelivered.insert(message->messageId());
        else
            ++run.annaFailed;
    }
    EXPECT_EQ(harness.chat->waitingSendCount(), 0u);

    // What anna saw delivered reached bob (under the id she now knows it by).
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            std::set<std::string> got;
            for (const auto& record : harness.bob->received()) got.insert(record.chatId);
            return std::includes(got.begin(), got.end(), annaDelivered.begin(),
                                 annaDelivered.end());
        },
        30s))
        << "a message anna saw delivered never reached bob";

    // Bob's side: each acknowledged message is in anna's database exactly once.
    std::set<std::string> bobServerIds;
    for (const auto& clientId : bobClientIds) {
        auto serverId = harness.bob->serverIdFor(clientId);
        ASSERT_TRUE(serverId) << clientId;
        bobServerIds.insert(*serverId);
    }
    EXPECT_EQ(bobServerIds.size(), bobTotal) << "one server id per message";
    std::map<std::string, int> stored;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            stored.clear();
            auto rows = DXDBManager::sharedInstance().fetchAllMessagesForChatter(kBob, kAnna);
            if (!rows) return false;
            for (const auto& row : *rows) {
                if (row.from == kBob) ++stored[row.messageId];
            }
            return std::all_of(bobServerIds.begin(), bobServerIds.end(),
                               [&](const auto& id) { return stored.count(id) > 0; });
        },
        30s))
        << "a message bob saw acknowledged is missing from anna's database";
    for (const auto& [id, count] : stored) {
        EXPECT_EQ(count, 1) << id;
        EXPECT_TRUE(bobServerIds.count(id)) << "a row bob never sent: " << id;
    }
    // And anna's own messages: one row each, under the id the send settled on.
    auto rows = DXDBManager::sharedInstance().fetchAllMessagesForChatter(kBob, kAnna);
    ASSERT_TRUE(rows);
    std::map<std::string, int> own;
    for (const auto& row : *rows) {
        if (row.from == kAnna) ++own[row.messageId];
    }
    EXPECT_EQ(own.size(), annaMessages.size());
    for (const auto& message : annaMessages)
        EXPECT_EQ(own[message->messageId()], 1) << message->messageId();

    // Counted, both ways.
    std::map<std::string, int> announced;
    for (const auto& message : harness.events->received()) {
        if (message->from() == std::string(kBob)) ++announced[textOf(message)];
    }
    run.duplicateAnnouncementsAtAnna = msgtest::surplusCopies(announced);
    const auto atBob = annaTextsAtBob(*harness.bob);
    run.duplicatesAtBob = msgtest::surplusCopies(atBob);
    for (std::size_t i = 0; i < annaMessages.size(); ++i) {
        if (annaMessages[i]->deliveryState() == QKMessageDeliveryStateFailure &&
            atBob.count(annaText(i))) {
            ++run.failedButReceivedByBob;
        }
    }
    for (std::size_t i = 0; i < bobClientIds.size(); ++i) {
        if (!harness.bob->serverIdFor(bobClientIds[i]) && announced.count(bobText(i))) {
            ++run.unacknowledgedButReceivedByAnna;
        }
    }
    counts += run;
}

LossPlan bothWays(std::uint32_t seed) {
    LossPlan plan;
    plan.simulatorCuts = {.seed = seed, .minGap = 15, .maxGap = 60, .maxCuts = 25};
    plan.proxyCuts = {.seed = seed, .minGapBytes = 4000, .maxGapBytes = 40000, .maxCuts = 20};
    return plan;
}

TEST(MessageLoss, BothWaysUnderCutsAtMessageMomentsAndByteBoundaries) {
    LossCounts counts;
    runLoss(bothWays(20261227), counts);
    EXPECT_GT(counts.simulatorCuts, 5) << "the simulator cut connections";
    EXPECT_GT(counts.proxyCuts, 5) << "the proxy cut connections";
    reportCounts(counts);
}

TEST(MessageLoss, TheReceivingClientRestartsHalfWay) {
    LossPlan plan;
    plan.perDirection = 300;
    plan.restartReceiver = true;
    plan.simulatorCuts = {.seed = 7, .minGap = 15, .maxGap = 60, .maxCuts = 10};
    plan.proxyCuts = {.seed = 7, .minGapBytes = 4000, .maxGapBytes = 40000, .maxCuts = 10};
    LossCounts counts;
    runLoss(plan, counts);
    reportCounts(counts);
}

// Opt-in: runs of the both-ways test with new seeds until at least 1,000 proxy cuts were made.
TEST(MessageLoss, DISABLED_LongRun) {
    LossCounts counts;
    for (std::uint32_t seed = 1; counts.proxyCuts < 1000 && !::testing::Test::HasFatalFailure();
         ++seed) {
        LossPlan plan = bothWays(seed);
        plan.proxyCuts.maxCuts = 100;
        plan.proxyCuts.minGapBytes = 1000;
        plan.proxyCuts.maxGapBytes = 20000;
        runLoss(plan, counts);
        std::printf("seed %u: %d proxy cuts so far\n", seed, counts.proxyCuts);
    }
    reportCounts(counts);
}

}  // namespace
