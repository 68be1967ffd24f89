/*
 * Exercises the pool through its static functions, and so on the one instance that the whole test
 * process shares. The tests compare pointers rather than contents, because the point is which
 * object an id leads to. They cover rejected input and replacement, concurrent removal and adding,
 * the merging of database rows, the matching of chatters and the order of enumeration.
 */
#include "ChatService/Messages/QKMessagePool.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChatService/Messages/QKMessagesTestSupport.h"

using qkmsgtest::MessagesTest;

namespace {

// Sets the chatter explicitly, since initMessageWithID leaves it empty and the chatter operations
// match on it.
std::shared_ptr<QKMessage> message(const std::string& id, const std::string& chatter = "bob") {
    auto m = QKMessage::initMessageWithID(id, "a", "b", {});
    m->setConversationChatter(chatter);
    return m;
}

class PoolTest : public MessagesTest {};

TEST_F(PoolTest, KeepsOneObjectPerIdAndNeverEvicts) {
    QKMessagePool::addMessageToPool(message(""));
    QKMessagePool::addMessageToPool(nullptr);
    EXPECT_EQ(QKMessagePool::sharedInstance().count(), 0u);
    EXPECT_EQ(QKMessagePool::messageWithMessageId(""), nullptr);

    std::vector<std::shared_ptr<QKMessage>> added;
    for (int i = 0; i < 1000; ++i) {
        added.push_back(message("m" + std::to_string(i)));
        QKMessagePool::addMessageToPool(added.back());
    }
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(QKMessagePool::messageWithMessageId("m" + std::to_string(i)), added[i]);
    auto replacement = message("m1");
    QKMessagePool::addMessageToPool(replacement);
    EXPECT_EQ(QKMessagePool::messageWithMessageId("m1"), replacement);
    // Replacing m1 reuses its entry, so the size stays at 1000 instead of growing to 1001.
    EXPECT_EQ(QKMessagePool::allCachedMessages().size(), 1000u);
}

TEST_F(PoolTest, RemoveThenAddEndsPooledOnEveryThread) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    std::vector<std::thread> threads;
    // Each thread writes only its own slot and the main thread reads after the joins, so plain
    // ints need no lock.
    std::vector<int> misses(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &misses] {
            for (int r = 0; r < kRounds; ++r) {
                // Each thread reuses its own few ids while the others change the pool around it.
                std::string id = "t" + std::to_string(t) + "-" + std::to_string(r % 10);
                // Ids come round every ten rounds, so from round 10 on the removal hits an object
                // of an earlier round. Comparing with this new pointer tells a stale entry from
                // the right one.
                auto m = message(id);
                QKMessagePool::removeMessageWithMessageId(id);
                QKMessagePool::addMessageToPool(m);
                if (QKMessagePool::messageWithMessageId(id) != m) ++misses[t];
                // No message here has this chatter: the call walks the whole map under the
                // exclusive lock and removes nothing, which adds contention without disturbing the
                // other threads' ids.
                if (r % 7 == 0) QKMessagePool::removeAllMessagesForChatter("nobody");
                if (r % 11 == 0) QKMessagePool::handleMessagesFromDB({message("t" + std::to_string(t) + "-db")});
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(misses[t], 0) << t;
}

TEST_F(PoolTest, RowsFromTheDatabaseBecomeTheLiveObjects) {
    EXPECT_TRUE(QKMessagePool::handleMessagesFromDB({}).empty());
    auto live = message("a");
    QKMessagePool::addMessageToPool(live);
    // A different object with the id of the pooled one, so the pointer checks show which of the
    // two comes back.
    auto rowA = message("a");
    auto rowB = message("b");
    auto out = QKMessagePool::handleMessagesFromDB({rowA, rowB});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], live);
    EXPECT_EQ(out[1], rowB);
    EXPECT_EQ(QKMessagePool::messageWithMessageId("b"), rowB);
}

TEST_F(PoolTest, ChatterOperationsCompareExactly) {
    auto lower = message("1", "bob");
    auto other = message("2", "anna");
    QKMessagePool::addMessageToPool(lower);
    QKMessagePool::addMessageToPool(other);

    QKMessagePool::markAllMessagesForChatter("Bob", true);
    EXPECT_FALSE(lower->isRead());
    QKMessagePool::markAllMessagesForChatter("bob", true);
    EXPECT_TRUE(lower->isRead());
    EXPECT_FALSE(other->isRead());

    QKMessagePool::removeAllMessagesForChatter("BOB");
    EXPECT_EQ(QKMessagePool::messageWithMessageId("1"), lower);
    QKMessagePool::removeAllMessagesForChatter("bob");
    EXPECT_EQ(QKMessagePool::messageWithMessageId("1"), nullptr);
    EXPECT_EQ(QKMessagePool::messageWithMessageId("2"), other);
}

TEST_F(PoolTest, EnumeratesOldestAccessFirst) {
    for (const char* id : {"x", "y", "z"}) QKMessagePool::addMessageToPool(message(id));
    // If the adds stamped x, y and z with n, n+1 and n+2, this look-up restamps x with n+3, which
    // gives the order y, z, x.
    QKMessagePool::messageWithMessageId("x");  // x is now the most recent
    std::vector<std::string> order;
    bool completed = false;
    QKMessagePool::enumerateObjectsWithBlock(
        [&](QKMessagePool&, const std::shared_ptr<QKMessage>& m) { order.push_back(m->messageId()); },
        [&](QKMessagePool&) { completed = true; });
    EXPECT_EQ(order, (std::vector<std::string>{"y", "z", "x"}));
    EXPECT_TRUE(completed);
    completed = false;
    // A null block skips the walk over the messages, but the completion still runs.
    QKMessagePool::enumerateObjectsWithBlock(nullptr, [&](QKMessagePool&) { completed = true; });
    EXPECT_TRUE(completed);
    QKMessagePool::clearPool();
    EXPECT_TRUE(QKMessagePool::allCachedMessages().empty());
}

}  // namespace
