// The loss test: 1,000 messages, half each way between the chat library (anna) and the raw peer
// (bob), while the simulator cuts connections at random moments of the flow (fixed seed, a
// bounded number of cuts). Every message anna sends ends delivered or failed, never still
// delivering, and each one she saw delivered reached bob; every message bob saw acknowledged is
// in anna's database exactly once.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ChatService/Messages/QKMessage.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/XmppSim/XmppSimReceipts.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/integration/messaging/MessagingHarness.h"
#include "Utility/database/DXDBManager.h"

namespace {

using namespace std::chrono_literals;
using msgtest::kAnna;
using msgtest::kBob;

constexpr int kPerDirection = 500;
constexpr int kWindow = 24;  // sends in flight per side

using msgtest::textMessage;

msgtest::MessagingHarness::Options lossWaits() {
    msgtest::MessagingHarness::Options options;
    options.parkingTimeout = 3s;
    options.ackTimeout = 3s;
    options.offlineTickSeconds = 0.1;
    return options;
}

TEST(MessageLoss, EveryMessageEndsSettledAndNoAcknowledgedMessageIsLostOrDoubled) {
    msgtest::MessagingHarness harness(lossWaits());
    ASSERT_EQ(harness.loginAnna(), 0);
    ASSERT_TRUE(harness.loginBob());
    harness.bob->setResendOnReconnect(true);
    harness.server->cutConnectionsAtRandom({.seed = 20261227, .minGap = 15, .maxGap = 60, .maxCuts = 25});

    std::vector<QKMessagePtr> annaMessages;
    // Shared with the completions: sends still under way when an assertion ends the test early
    // complete after this frame is gone.
    struct Outcomes {
        std::vector<QKErrorPtr> errors = std::vector<QKErrorPtr>(kPerDirection);
        int done = 0;
    };
    auto outcomes = std::make_shared<Outcomes>();
    auto& annaOutcomes = outcomes->errors;
    int& annaDone = outcomes->done;
    std::vector<std::string> bobClientIds;

    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (annaDone < kPerDirection || harness.bob->acknowledgedCount() < static_cast<std::size_t>(kPerDirection)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "anna settled " << annaDone << ", bob acknowledged " << harness.bob->acknowledgedCount();
        const int inFlight = static_cast<int>(annaMessages.size()) - annaDone;
        if (annaMessages.size() < static_cast<std::size_t>(kPerDirection) && inFlight < kWindow) {
            const std::size_t index = annaMessages.size();
            auto message = textMessage(kBob, "", "from anna #" + std::to_string(index));
            annaMessages.push_back(message);
            harness.chat->asyncSendMessage(message, nullptr, nullptr, nullptr,
                                           [outcomes, index](const QKMessagePtr&, const QKErrorPtr& error) {
                                               outcomes->errors[index] = error;
                                               ++outcomes->done;
                                           },
                                           nullptr);
        }
        if (bobClientIds.size() < static_cast<std::size_t>(kPerDirection) && harness.bob->unacknowledgedCount() < kWindow) {
            bobClientIds.push_back(
                harness.bob->send(textMessage(kAnna, kBob, "from bob #" + std::to_string(bobClientIds.size()))));
        }
        // Until either side has room again (completions come in on this thread).
        platform::pumpUntil([&] {
            const bool annaRoom = annaMessages.size() < static_cast<std::size_t>(kPerDirection)
                                      ? static_cast<int>(annaMessages.size()) - annaDone < kWindow
                                      : annaDone == kPerDirection;
            const bool bobRoom = bobClientIds.size() < static_cast<std::size_t>(kPerDirection)
                                     ? harness.bob->unacknowledgedCount() < kWindow
                                     : harness.bob->acknowledgedCount() == static_cast<std::size_t>(kPerDirection);
            return annaRoom || bobRoom;
        }, 200ms);
    }
    harness.server->stopRandomCuts();
    const int cuts = harness.server->randomCutsMade();
    EXPECT_GT(cuts, 5) << "the connections were cut";

    // Anna's side: every message settled, none still delivering, in memory and in the database.
    std::set<std::string> annaDelivered;
    int failed = 0;
    for (std::size_t i = 0; i < annaMessages.size(); ++i) {
        const auto& message = annaMessages[i];
        const auto state = message->deliveryState();
        ASSERT_TRUE(state == QKMessageDeliveryStateDelivered || state == QKMessageDeliveryStateFailure)
            << "message " << i << " ended in state " << state;
        EXPECT_EQ(state == QKMessageDeliveryStateDelivered, annaOutcomes[i] == nullptr) << "message " << i;
        auto row = DXDBManager::sharedInstance().fetchMessageForID(message->messageId());
        ASSERT_TRUE(row) << "message " << i << " stored under " << message->messageId();
        EXPECT_EQ(row->deliveryState, state) << "message " << i;
        if (state == QKMessageDeliveryStateDelivered) annaDelivered.insert(message->messageId());
        else ++failed;
    }
    EXPECT_EQ(harness.chat->waitingSendCount(), 0u);

    // What anna saw delivered reached bob (under the id she now knows it by).
    ASSERT_TRUE(platform::pumpUntil([&] {
        std::set<std::string> got;
        for (const auto& record : harness.bob->received()) got.insert(record.chatId);
        return std::includes(got.begin(), got.end(), annaDelivered.begin(), annaDelivered.end());
    }, 30s)) << "a message anna saw delivered never reached bob";

    // Bob's side: each acknowledged message is in anna's database exactly once.
    std::set<std::string> bobServerIds;
    for (const auto& clientId : bobClientIds) {
        auto serverId = harness.bob->serverIdFor(clientId);
        ASSERT_TRUE(serverId) << clientId;
        bobServerIds.insert(*serverId);
    }
    EXPECT_EQ(bobServerIds.size(), static_cast<std::size_t>(kPerDirection)) << "one server id per message";
    std::map<std::string, int> stored;
    ASSERT_TRUE(platform::pumpUntil([&] {
        stored.clear();
        auto rows = DXDBManager::sharedInstance().fetchAllMessagesForChatter(kBob, kAnna);
        if (!rows) return false;
        for (const auto& row : *rows) {
            if (row.from == kBob) ++stored[row.messageId];
        }
        return std::all_of(bobServerIds.begin(), bobServerIds.end(), [&](const auto& id) { return stored.count(id) > 0; });
    }, 30s)) << "a message bob saw acknowledged is missing from anna's database";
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
    for (const auto& message : annaMessages) EXPECT_EQ(own[message->messageId()], 1) << message->messageId();

    RecordProperty("cuts", cuts);
    RecordProperty("anna_failed", failed);
    RecordProperty("redelivered", static_cast<int>(harness.server->redeliveredCount()));
    RecordProperty("repeated", static_cast<int>(harness.server->receipts().repeatedMessages()));
}

}  // namespace
