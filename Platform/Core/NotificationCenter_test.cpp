/*
 * Checks delivery, filtering, lifetime and threading of notifications, mostly with local centres
 * so that tests do not share observers. Callbacks record their calls in local variables, and the
 * tests compare these with the exact sequence or count expected. Deliveries without a queue can be
 * checked as soon as post() returns, while queued ones first need the main loop pumped or the
 * background queue synchronised.
 */
#include "Platform/Core/NotificationCenter.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/RunLoop.h"

namespace platform {
namespace {

struct Screen {
    std::vector<std::string> seen;
};

// The first post reaches all three observers in the order they were added. The second has another
// sender, so the sender-bound observer is skipped, and it has no user info, so "LoginOK" falls
// back to "-". The third has a different name and reaches only the observer with the empty name.
// That makes 3 + 2 + 1 = 6 entries.
TEST(NotificationCenter, DeliversSynchronouslyByNameAndSenderWithUserInfo) {
    NotificationCenter center;
    auto owner = std::make_shared<Screen>();
    int sender = 0;
    int otherSender = 0;
    // The callbacks capture a raw pointer because a captured shared_ptr would keep the owner alive
    // through its own observer, and it would never expire.
    center.addObserver(
        owner, "LoginOrLogout", nullptr, [owner = owner.get()](const Notification& n) {
            owner->seen.push_back("any:" + json::string(n.info(), "LoginOK").value_or("-"));
        });
    center.addObserver(owner, "LoginOrLogout", &sender,
                       [owner = owner.get()](const Notification& n) {
                           owner->seen.push_back(n.object.identity() ? "fromSender" : "none");
                       });
    center.addObserver(owner, "", nullptr, [owner = owner.get()](const Notification& n) {
        owner->seen.push_back("all:" + n.name);
    });

    center.post("LoginOrLogout", &sender, Json{{"LoginOK", "YES"}});
    center.post("LoginOrLogout", &otherSender);
    center.post("yididenglu");
    EXPECT_EQ(owner->seen,
              (std::vector<std::string>{"any:YES", "fromSender", "all:LoginOrLogout", "any:-",
                                        "all:LoginOrLogout", "all:yididenglu"}));
}

TEST(NotificationCenter, SharedSenderObjectReachesTheObserver) {
    NotificationCenter center;
    auto sender = std::make_shared<std::string>("player");
    std::string received;
    // The same shared pointer serves as filter here and as sender in the post; both reduce to the
    // address it holds. The cast in the callback is unchecked, so its type has to match what was
    // posted.
    auto token = center.addObserverForName("finished", sender, nullptr, [&](const Notification& n) {
        received = *n.object.as<std::string>();
    });
    center.post("finished", sender);
    EXPECT_EQ(received, "player");
}

TEST(NotificationCenter, AnObserverWhoseOwnerIsDestroyedIsNeverCalledAndIsPurged) {
    NotificationCenter center;
    int calls = 0;
    auto owner = std::make_shared<Screen>();
    center.addObserver(owner, "n", nullptr, [&](const Notification&) { ++calls; });
    center.post("n");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(center.observerCount(), 1u);
    // Drops the last strong reference. The observer is not removed explicitly, so the next post
    // has to notice the expiry by itself.
    owner.reset();
    center.post("n");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(center.observerCount(), 0u);
}

// Both observers share one owner. Removing by name takes away "a" only, so "b" is heard once,
// before the removal by owner silences it too.
TEST(NotificationCenter, RemoveObserverByOwnerAndByName) {
    NotificationCenter center;
    auto owner = std::make_shared<Screen>();
    center.addObserver(owner, "a", nullptr,
                       [&](const Notification& n) { owner->seen.push_back(n.name); });
    center.addObserver(owner, "b", nullptr,
                       [&](const Notification& n) { owner->seen.push_back(n.name); });
    center.removeObserver(owner.get(), "a");
    center.post("a");
    center.post("b");
    center.removeObserver(owner.get());
    center.post("b");
    EXPECT_EQ(owner->seen, (std::vector<std::string>{"b"}));
}

// All three entries are copied when the first post starts. "self" removes itself, then "remover"
// drops the token of "later", which is skipped although it was already copied. The second post
// finds only "remover", hence two "remover" entries and no "later".
TEST(NotificationCenter, ObserversMayRemoveThemselvesAndOthersDuringAPost) {
    NotificationCenter center;
    std::vector<std::string> calls;
    // Declared ahead of the callbacks, which capture these variables by reference and reset them
    // during the post.
    std::shared_ptr<NotificationObserverToken> self, later;
    self = center.addObserverForName("n", nullptr, nullptr, [&](const Notification&) {
        calls.push_back("self");
        center.removeObserver(self);
        self.reset();  // destroying the token from inside its own call is fine too
    });
    auto remover = center.addObserverForName("n", nullptr, nullptr, [&](const Notification&) {
        calls.push_back("remover");
        later.reset();
    });
    later = center.addObserverForName("n", nullptr, nullptr,
                                      [&](const Notification&) { calls.push_back("later"); });
    center.post("n");
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "remover", "remover"}));
}

// The first post made its copy of the list before the new observer joined, so the count stays 0.
// The second post calls that observer once and adds another, which again has to wait.
TEST(NotificationCenter, AnObserverAddedDuringAPostWaitsForTheNextPost) {
    NotificationCenter center;
    std::vector<std::shared_ptr<NotificationObserverToken>> added;
    int addedCalls = 0;
    auto adder = center.addObserverForName("n", nullptr, nullptr, [&](const Notification&) {
        added.push_back(center.addObserverForName("n", nullptr, nullptr,
                                                  [&](const Notification&) { ++addedCalls; }));
    });
    center.post("n");
    EXPECT_EQ(addedCalls, 0);
    center.post("n");
    EXPECT_EQ(addedCalls, 1);
}

// Covers both orders of destruction. The first token goes while the centre lives, so only the
// first of two posts counts. The second outlives the centre, and its destructor must cope with a
// list that no longer exists.
TEST(NotificationCenter, TokensRemoveTheirObserverWhenDestroyedEvenAfterTheCentre) {
    int calls = 0;
    std::shared_ptr<NotificationObserverToken> outliving;
    {
        NotificationCenter center;
        auto token =
            center.addObserverForName("n", nullptr, nullptr, [&](const Notification&) { ++calls; });
        center.post("n");
        token.reset();
        center.post("n");
        EXPECT_EQ(center.observerCount(), 0u);
        outliving =
            center.addObserverForName("n", nullptr, nullptr, [&](const Notification&) { ++calls; });
    }
    outliving.reset();
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, QueuedObserversAreCalledOnTheirQueueAndSkippedOnceRemoved) {
    NotificationCenter center;
    std::vector<std::string> calls;
    auto token =
        center.addObserverForName("n", nullptr, DispatchQueue::main(), [&](const Notification& n) {
            EXPECT_TRUE(isMainThread());
            calls.push_back(json::string(n.info(), "k").value_or(""));
        });
    center.post("n", nullptr, Json{{"k", "first"}});
    // Posting only queues the call, even from the thread that will later run it.
    EXPECT_TRUE(calls.empty());
    ASSERT_TRUE(pumpUntil([&] { return calls.size() == 1; }));
    EXPECT_EQ(calls.front(), "first");

    center.post("n", nullptr, Json{{"k", "second"}});
    // The second delivery is already queued when the token goes. The drain still runs its block,
    // which finds the entry removed and leaves the count at 1.
    token.reset();
    RunLoop::main().drain();
    EXPECT_EQ(calls.size(), 1u);
}

TEST(NotificationCenter, BackgroundQueueDelivery) {
    NotificationCenter center;
    auto queue = DispatchQueue::create("notification.test");
    std::atomic<bool> onQueue{false};
    auto token = center.addObserverForName(
        "n", nullptr, queue, [&](const Notification&) { onQueue = queue->isCurrent(); });
    center.post("n");
    // Works as a barrier: the delivery was queued first, so it has finished once this empty block
    // has run. It also keeps the captured locals valid for the callback.
    queue->sync([] {});
    EXPECT_TRUE(onQueue);
}

// Four threads post 200 times each while a fifth adds and drops observers. The steady observer
// must hear every post, 4 * 200 = 800, however the list changes meanwhile.
TEST(NotificationCenter, PostingFromManyThreadsWhileObserversComeAndGo) {
    NotificationCenter center;
    std::atomic<int> calls{0};
    auto steady =
        center.addObserverForName("n", nullptr, nullptr, [&](const Notification&) { ++calls; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) center.post("n");
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
            // The owner and the token both die at the end of each pass, so neither observer
            // outlives it and only the steady one is counted at the end.
            auto owner = std::make_shared<int>(i);
            center.addObserver(owner, "n", nullptr, [](const Notification&) {});
            auto token =
                center.addObserverForName("n", nullptr, nullptr, [](const Notification&) {});
        }
    });
    // Joining comes before the checks so that the counts are final, and before the locals used by
    // the threads are destroyed.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(calls.load(), 800);
    EXPECT_EQ(center.observerCount(), 1u);
}

// Dropping a dead observer destroys its callback, and with it whatever the callback owned:
// here a holder whose destructor removes another observer of the same centre.
TEST(NotificationCenter, PurgingAnObserverWhoseCallbackOwnsATokenDoesNotDeadlock) {
    NotificationCenter center;
    struct Holder {
        std::shared_ptr<NotificationObserverToken> token;
    };
    auto holder = std::make_shared<Holder>();
    holder->token =
        center.addObserverForName("other", nullptr, nullptr, [](const Notification&) {});
    auto owner = std::make_shared<int>(0);
    center.addObserver(owner, "n", nullptr, [holder](const Notification&) {});
    // Leaves the callback as the sole owner of the holder, and so of the token for "other".
    holder.reset();
    owner.reset();
    // This post purges the expired entry, and freeing its callback destroys the token, which locks
    // the same mutex to remove "other". It works only because the purged entries are freed after
    // unlocking. Both observers are then gone.
    center.post("n");
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, DefaultCenterIsOneInstance) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

}  // namespace
}  // namespace platform
