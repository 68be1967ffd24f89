/*
 * Exercises the listener list and the override test it depends on, using real listener classes
 * that each override only some of the protocol's operations. Events are sent through invoke(),
 * cross to each listener's dispatch queue and are noted there with the queue they ran on. Because
 * delivery is asynchronous, the tests pump the main run loop until the expected events are in, and
 * only then look at what was recorded.
 */
#include "ChatService/QKChatManager/internal/QKMulticastDelegate.h"

#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "ChatService/QKChatManager/QKChatManagerDelegate.h"
#include "Platform/Core/RunLoop.h"

namespace {

using namespace std::chrono_literals;

// One delivered event together with where it ran, so a test can check both the content and the
// queue.
struct Recorded {
    std::string event;
    std::string queueLabel;
    bool onMainThread = false;
};

// Implements two events; records the queue each arrives on.
class LoginListener : public QKChatManagerDelegate {
public:
    void didLoginWithInfo(const platform::Json& info, const QKErrorPtr& error) override {
        // Name and error code are folded into one string, with 0 standing for a null error:
        // username "anna" with code 1004 gives "login:anna:1004".
        record("login:" + info.value("username", std::string()) + ":" +
               std::to_string(error ? error->errorCode() : 0));
    }
    void didConnectionStateChanged(QKConnectionState state) override {
        record("state:" + std::to_string(state));
    }
    std::vector<Recorded> events() const {
        std::lock_guard lock(mutex);
        return recorded;
    }

private:
    void record(std::string event) {
        // The queue has to be read here, inside the callback, because only the delivering thread
        // knows it. Outside a dispatch queue the label is left empty.
        auto current = platform::DispatchQueue::current();
        std::lock_guard lock(mutex);
        recorded.push_back({std::move(event), current ? current->label() : "", platform::isMainThread()});
    }
    // Guards the recorded events, which a queue's thread appends to while the test thread polls
    // events(); that is also why events() returns a copy.
    mutable std::mutex mutex;
    std::vector<Recorded> recorded;
};

// Implements only the push events.
class PushListener : public QKChatManagerDelegate {
public:
    void didBindDeviceWithError(const QKErrorPtr&) override { ++binds; }
    // Atomic because callbacks run on the listener's queue while the test thread reads the count.
    std::atomic<int> binds{0};
};

TEST(QKRespondsToTest, TellsOverriddenOperationsFromDefaults) {
    LoginListener login;
    PushListener push;
    QKChatManagerDelegate plain;
    // The protocol is spelled out because it would otherwise be deduced as LoginListener. The
    // reference object would then be a LoginListener too, both overriders would be the same, and
    // the answer would be false even for an overridden operation.
    EXPECT_TRUE(QKRespondsTo<QKChatManagerDelegate>(login, &QKChatManagerLoginDelegate::didLoginWithInfo));
    EXPECT_TRUE(QKRespondsTo<QKChatManagerDelegate>(login, &QKChatManagerUtilDelegate::didConnectionStateChanged));
    EXPECT_FALSE(QKRespondsTo<QKChatManagerDelegate>(login, &QKChatManagerPushNotificationDelegate::didBindDeviceWithError));
    EXPECT_FALSE(QKRespondsTo<QKChatManagerDelegate>(login, &QKChatManagerLoginDelegate::didLoginFromOtherDevice));
    EXPECT_TRUE(QKRespondsTo<QKChatManagerDelegate>(push, &QKChatManagerPushNotificationDelegate::didBindDeviceWithError));
    EXPECT_FALSE(QKRespondsTo<QKChatManagerDelegate>(push, &QKChatManagerLoginDelegate::didLoginWithInfo));
    // An object of the protocol class itself has nothing but default bodies, so it responds to
    // nothing.
    EXPECT_FALSE(QKRespondsTo<QKChatManagerDelegate>(plain, &QKChatManagerLoginDelegate::didLoginWithInfo));
}

TEST(QKMulticastDelegateTest, DeliversOnEachListenersQueueAndOnlyToImplementers) {
    QKMulticastDelegate<QKChatManagerDelegate> delegates;
    auto onMain = std::make_shared<LoginListener>();
    auto onQueue = std::make_shared<LoginListener>();
    auto push = std::make_shared<PushListener>();
    auto queue = platform::DispatchQueue::create("listener_queue");
    // A null queue stands for the main queue, which is why this listener's events are expected on
    // the main thread.
    delegates.addDelegate(onMain, nullptr);
    delegates.addDelegate(onQueue, queue);
    delegates.addDelegate(push, queue);

    delegates.invoke(&QKChatManagerLoginDelegate::didLoginWithInfo, platform::Json{{"username", "anna"}},
                     QKError::errorWithCode(QKErrorServerTimeout));
    delegates.invoke(&QKChatManagerUtilDelegate::didConnectionStateChanged, QKConnectionDisconnected);

    // Delivery is asynchronous: nothing has reached the main-queue listener yet.
    EXPECT_TRUE(onMain->events().empty());
    // Both listeners have to be awaited, as the main queue and "listener_queue" progress
    // independently. Pumping is what lets the main-queue deliveries run, since this thread is the
    // main one.
    ASSERT_TRUE(platform::pumpUntil([&] { return onMain->events().size() == 2 && onQueue->events().size() == 2; }, 5s));
    for (const auto& event : onMain->events()) EXPECT_TRUE(event.onMainThread) << event.event;
    for (const auto& event : onQueue->events()) {
        EXPECT_EQ(event.queueLabel, "listener_queue");
        EXPECT_FALSE(event.onMainThread);
    }
    // Events on one queue arrive in the order they were invoked: the login first, then the state
    // change.
    EXPECT_EQ(onQueue->events()[0].event, "login:anna:1004");
    EXPECT_EQ(onQueue->events()[1].event, "state:1");
    EXPECT_EQ(push->binds, 0);

    // The push listener alone makes this true, while no registered listener overrides
    // didRemovedFromServer.
    EXPECT_TRUE(delegates.hasDelegateThatRespondsTo(&QKChatManagerPushNotificationDelegate::didBindDeviceWithError));
    EXPECT_FALSE(delegates.hasDelegateThatRespondsTo(&QKChatManagerLoginDelegate::didRemovedFromServer));
}

TEST(QKMulticastDelegateTest, RemovedAndDeadListenersGetNothing) {
    QKMulticastDelegate<QKChatManagerDelegate> delegates;
    auto kept = std::make_shared<LoginListener>();
    auto removed = std::make_shared<LoginListener>();
    auto dying = std::make_shared<LoginListener>();
    delegates.addDelegate(kept, nullptr);
    delegates.addDelegate(kept, nullptr);  // the same registration is kept once
    delegates.addDelegate(removed, nullptr);
    delegates.addDelegate(dying, nullptr);
    delegates.removeDelegate(removed.get());
    delegates.removeDelegate(nullptr);
    // The list must not keep its listeners alive: once the test drops its only strong reference,
    // the weak pointer has to expire although the listener was never removed.
    std::weak_ptr<LoginListener> dyingWeak = dying;
    dying.reset();
    EXPECT_TRUE(dyingWeak.expired());
    // Of four registrations one counts: the repeated one is merged, one was removed and one has
    // died.
    EXPECT_EQ(delegates.count(), 1u);

    delegates.invoke(&QKChatManagerUtilDelegate::didConnectionStateChanged, QKConnectionConnected);
    ASSERT_TRUE(platform::pumpUntil([&] { return kept->events().size() == 1; }, 5s));
    // The pump stops at the first event, so a duplicate delivery could still be queued. Draining
    // the main loop lets it arrive before the exact count is checked.
    platform::RunLoop::main().drain();
    EXPECT_EQ(kept->events().size(), 1u);
    EXPECT_TRUE(removed->events().empty());
}

TEST(QKMulticastDelegateTest, EnumeratesListenersWithTheirQueues) {
    QKMulticastDelegate<QKChatManagerDelegate> delegates;
    auto first = std::make_shared<LoginListener>();
    auto second = std::make_shared<PushListener>();
    auto queue = platform::DispatchQueue::create("q2");
    delegates.addDelegate(first, nullptr);
    delegates.addDelegate(second, queue);
    std::vector<std::pair<QKChatManagerDelegate*, std::string>> seen;
    // The callback gets a usable queue even for a listener registered with null, so its label can
    // be read without a check.
    delegates.enumerate([&](const auto& listener, const auto& listenerQueue) {
        seen.emplace_back(listener.get(), listenerQueue->label());
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, first.get());
    EXPECT_EQ(seen[0].second, platform::DispatchQueue::main()->label());
    EXPECT_EQ(seen[1].first, second.get());
    EXPECT_EQ(seen[1].second, "q2");
}

}  // namespace
