/*
 * Exercises the multicast delegate with real dispatch queues: delivery on the right queue, weak
 * ownership, removal and enumeration. Recording listeners note the queue and thread of every event
 * they implement, and the tests compare those notes afterwards. Since delivery is asynchronous, a
 * test pumps until the expected events have arrived, then flushes the queues before claiming that
 * nothing more came.
 */
#include "ChatService/Base/QKMulticastDelegate.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Core/RunLoop.h"

namespace {

using namespace std::chrono_literals;

// A listener protocol as the library writes them: every operation has an empty default body.
class Protocol {
public:
    virtual ~Protocol() = default;
    virtual void didLogin(const std::string& /*username*/, int /*code*/) {}
    virtual void didChangeState(int /*state*/) {}
    virtual void didBind() {}
};

struct Recorded {
    std::string event;
    std::string queueLabel;
    bool onMainThread = false;
};

// Implements two events; records the queue each arrives on.
class LoginListener : public Protocol {
public:
    // Runs on the queue the listener was registered with, so the record made here shows where the
    // delegate delivered.
    void didLogin(const std::string& username, int code) override {
        record("login:" + username + ":" + std::to_string(code));
    }
    void didChangeState(int state) override { record("state:" + std::to_string(state)); }
    // Returns a copy made under the lock, because a delivery queue may be appending while the test
    // thread reads.
    std::vector<Recorded> events() const {
        std::lock_guard lock(mutex);
        return recorded;
    }

private:
    void record(std::string event) {
        // Code running outside any dispatch queue has no current one; the label is then left
        // empty.
        auto current = platform::DispatchQueue::current();
        std::lock_guard lock(mutex);
        recorded.push_back({std::move(event), current ? current->label() : "", platform::isMainThread()});
    }
    mutable std::mutex mutex;
    std::vector<Recorded> recorded;
};

// Implements only the bind event.
class BindListener : public Protocol {
public:
    void didBind() override { ++binds; }
    // Atomic because it is incremented on the listener's queue while the test thread polls it.
    std::atomic<int> binds{0};
};

TEST(QKMulticastDelegateTest, DeliversOnEachListenersQueue) {
    QKMulticastDelegate<Protocol> delegates;
    auto onMain = std::make_shared<LoginListener>();
    auto onQueue = std::make_shared<LoginListener>();
    auto bind = std::make_shared<BindListener>();
    auto queue = platform::DispatchQueue::create("listener_queue");
    // A null queue stands for the main queue; the other two listeners share one background queue.
    delegates.addDelegate(onMain, nullptr);
    delegates.addDelegate(onQueue, queue);
    delegates.addDelegate(bind, queue);

    delegates.invoke(&Protocol::didLogin, std::string("anna"), 1004);
    delegates.invoke(&Protocol::didChangeState, 1);

    // Delivery is asynchronous: nothing has reached the main-queue listener yet.
    EXPECT_TRUE(onMain->events().empty());
    // Pumping lets the main queue run its deliveries on this thread. The wait covers both
    // listeners, as their queues progress independently, and gives up after five seconds.
    ASSERT_TRUE(platform::pumpUntil([&] { return onMain->events().size() == 2 && onQueue->events().size() == 2; }, 5s));
    for (const auto& event : onMain->events()) EXPECT_TRUE(event.onMainThread) << event.event;
    for (const auto& event : onQueue->events()) {
        EXPECT_EQ(event.queueLabel, "listener_queue");
        EXPECT_FALSE(event.onMainThread);
    }
    // Both events went to the same queue, so they must arrive in the order they were sent.
    EXPECT_EQ(onQueue->events()[0].event, "login:anna:1004");
    EXPECT_EQ(onQueue->events()[1].event, "state:1");
    EXPECT_EQ(bind->binds, 0);

    // A listener that does not implement an event gets its empty default, nothing else.
    delegates.invoke(&Protocol::didBind);
    // The bind event can arrive before the other queue has run its own copy, so this wait alone
    // doesn't prove the login listeners stayed quiet.
    ASSERT_TRUE(platform::pumpUntil([&] { return bind->binds == 1; }, 5s));
    // The empty block waits behind work already on the listener queue, and the drain does the same
    // for the main queue. Without both, a late extra event could slip past the size checks below.
    queue->sync([] {});
    platform::RunLoop::main().drain();
    EXPECT_EQ(onMain->events().size(), 2u);
    EXPECT_EQ(onQueue->events().size(), 2u);
}

TEST(QKMulticastDelegateTest, RemovedAndDeadListenersGetNothing) {
    QKMulticastDelegate<Protocol> delegates;
    auto kept = std::make_shared<LoginListener>();
    auto removed = std::make_shared<LoginListener>();
    auto dying = std::make_shared<LoginListener>();
    delegates.addDelegate(kept, nullptr);
    delegates.addDelegate(kept, nullptr);  // the same registration is kept once
    delegates.addDelegate(removed, nullptr);
    delegates.addDelegate(dying, nullptr);
    delegates.removeDelegate(removed.get());
    // Removing null must be a no-op and leave the other registrations alone.
    delegates.removeDelegate(nullptr);
    std::weak_ptr<LoginListener> dyingWeak = dying;
    dying.reset();
    // Expiry right after the reset proves that registering a listener doesn't keep it alive.
    EXPECT_TRUE(dyingWeak.expired());
    // Four registrations come down to one: the repeat was dropped, one listener was removed and
    // one has died.
    EXPECT_EQ(delegates.count(), 1u);

    delegates.invoke(&Protocol::didChangeState, 0);
    ASSERT_TRUE(platform::pumpUntil([&] { return kept->events().size() == 1; }, 5s));
    // Runs whatever is still queued, so a second delivery caused by the repeated registration
    // would show up in the count below.
    platform::RunLoop::main().drain();
    EXPECT_EQ(kept->events().size(), 1u);
    EXPECT_TRUE(removed->events().empty());
}

TEST(QKMulticastDelegateTest, EnumeratesListenersWithTheirQueues) {
    QKMulticastDelegate<Protocol> delegates;
    auto first = std::make_shared<LoginListener>();
    auto second = std::make_shared<BindListener>();
    auto queue = platform::DispatchQueue::create("q2");
    delegates.addDelegate(first, nullptr);
    delegates.addDelegate(second, queue);
    std::vector<std::pair<Protocol*, std::string>> seen;
    // Enumeration calls the visitor on this thread before it returns, so the results can be
    // checked without pumping.
    delegates.enumerate([&](const auto& listener, const auto& listenerQueue) {
        seen.emplace_back(listener.get(), listenerQueue->label());
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, first.get());
    // The null queue was replaced at registration, so the visitor is handed the real main queue
    // and can use its label.
    EXPECT_EQ(seen[0].second, platform::DispatchQueue::main()->label());
    EXPECT_EQ(seen[1].first, second.get());
    EXPECT_EQ(seen[1].second, "q2");
}

}  // namespace
