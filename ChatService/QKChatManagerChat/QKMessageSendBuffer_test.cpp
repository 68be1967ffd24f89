// The send buffer: which events release parked senders, and the settings of the waits.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include "ChatService/Messages/QKMessage.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "ChatService/QKChatManagerChat/QKMessageSendBuffer.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/RunLoop.h"

namespace {

// The id is set after init, so an empty string gives a message that exists but has an empty id,
// the second refused input beside null.
std::shared_ptr<QKMessage> messageWithId(const std::string& id) {
    auto message = QKMessage::init();
    message->setMessageId(id);
    return message;
}

TEST(QKMessageSendBufferTest, MessagesWithoutIdAreNotParked) {
    platform::ScopedVirtualClock clock;
    auto buffer = QKMessageSendBuffer::create();
    // Would block on the virtual clock if they were parked.
    buffer->addMessageToBuffer(nullptr, std::chrono::seconds(60));
    buffer->addMessageToBuffer(messageWithId(""), std::chrono::seconds(60));
    // Both calls have returned by now, so a count of zero shows that neither left an entry behind.
    EXPECT_EQ(buffer->parkedCount(), 0u);
}

TEST(QKMessageSendBufferTest, EventsThatReleaseEveryParkedSender) {
    struct Case {
        const char* name;
        std::function<void(QKMessageSendBuffer&)> event;
        bool releases;
    };
    // For login and reconnect the error decides: null releases, an error keeps the senders parked.
    // For the connection state it is the loss that releases; the return of the connection alone
    // does not.
    const std::vector<Case> cases = {
        {"login", [](QKMessageSendBuffer& b) { b.didLoginWithInfo(platform::Json(), nullptr); }, true},
        {"failed login",
         [](QKMessageSendBuffer& b) { b.didLoginWithInfo(platform::Json(), QKError::errorWithCode(QKErrorServerTimeout)); },
         false},
        {"reconnect", [](QKMessageSendBuffer& b) { b.didAutoReconnectFinishedWithError(nullptr); }, true},
        {"failed reconnect",
         [](QKMessageSendBuffer& b) { b.didAutoReconnectFinishedWithError(QKError::errorWithCode(QKErrorServerTimeout)); },
         false},
        {"network gone", [](QKMessageSendBuffer& b) { b.didConnectionStateChanged(QKConnectionDisconnected); }, true},
        {"network back", [](QKMessageSendBuffer& b) { b.didConnectionStateChanged(QKConnectionConnected); }, false},
        {"reconnect starts", [](QKMessageSendBuffer& b) { b.willAutoReconnect(); }, false},
        {"log-off", [](QKMessageSendBuffer& b) { b.clearAllBuffer(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clock and buffer are new for each case, so the 60 seconds advanced in one case cannot
        // expire the waits of the next.
        platform::ScopedVirtualClock clock;
        auto buffer = QKMessageSendBuffer::create();
        std::atomic<int> released{0};
        // addMessageToBuffer blocks its thread, so the queue has to be concurrent: on a serial one
        // the second sender would never start and parkedCount would stay at 1.
        auto queue = platform::DispatchQueue::create("test.parked", platform::DispatchQueue::Kind::concurrent);
        for (const char* id : {"a", "b"}) {
            // The id is copied because the loop variable moves on before the block runs. The
            // counter rises only after addMessageToBuffer returns, so it counts senders that were
            // let go.
            queue->async([&, id] {
                buffer->addMessageToBuffer(messageWithId(id), std::chrono::seconds(60));
                ++released;
            });
        }
        // Being counted as parked and sleeping on the clock are separate conditions. Both must
        // hold for "a" and "b" before the event, or a later advance could miss a thread that is
        // not waiting yet.
        ASSERT_TRUE(platform::pumpUntil([&] { return buffer->parkedCount() == 2 && clock->waitingThreads() == 2; }));
        c.event(*buffer);
        if (c.releases) {
            // Read without pumping: the event itself must empty the buffer before it returns. The
            // threads need time to wake, so only their counter is waited for.
            EXPECT_EQ(buffer->parkedCount(), 0u);
            ASSERT_TRUE(platform::pumpUntil([&] { return released.load() == 2; }));
        } else {
            EXPECT_EQ(buffer->parkedCount(), 2u);
            EXPECT_EQ(released.load(), 0);
            // Advancing by exactly the parking timeout reaches the deadline, which shows that
            // senders kept by the event still leave by themselves.
            clock->advance(std::chrono::seconds(60));
            ASSERT_TRUE(platform::pumpUntil([&] { return released.load() == 2; }));
            EXPECT_EQ(buffer->parkedCount(), 0u);
        }
    }
}

TEST(QKChatManagerChatSettingsTest, WaitsComeFromTheDeploymentWithTheirDefaults) {
    auto defaults = QKChatManagerChat::Settings::fromDeployment();
    EXPECT_EQ(defaults.parkingTimeout, std::chrono::seconds(60));
    EXPECT_EQ(defaults.ackTimeout, std::chrono::seconds(120));
    // A fractional setting keeps its fraction: 1.5 seconds must become 1500 ms, not 1 second.
    platform::ScopedSetting parking("chat.waits.sendParkingSeconds", 1.5);
    platform::ScopedSetting ack("chat.waits.sendAckSeconds", 7);
    auto configured = QKChatManagerChat::Settings::fromDeployment();
    EXPECT_EQ(configured.parkingTimeout, std::chrono::milliseconds(1500));
    EXPECT_EQ(configured.ackTimeout, std::chrono::seconds(7));
    // This overrides the 7 set above. A negative wait falls back to the default of 120 seconds,
    // not to the 7 it hides.
    platform::ScopedSetting broken("chat.waits.sendAckSeconds", -3);
    EXPECT_EQ(QKChatManagerChat::Settings::fromDeployment().ackTimeout, std::chrono::seconds(120));
}

}  // namespace
