/*
 * Checks the search on a real dispatch queue. The fixture has its own search object, apart from
 * currentUtil(); collect() makes result blocks that append to a vector under a mutex, and drain()
 * waits until the queued jobs have run. Two tests park the queue on a semaphore, so that requests
 * pile up behind it or prove that they do not need it. The tests at the end do without the fixture
 * and look at the static match and the shared instance.
 */
#include "Chat/Text/RealtimeSearchUtil.h"

#include <gtest/gtest.h>

#include <mutex>

namespace chatui {
namespace {

using Names = std::vector<std::string>;

// Does not convert to a string view, so without a name operation textOf has no text for it.
struct Buddy {
    std::string username;
    std::optional<std::string> nickname;
};

// Collects what the result blocks deliver, in delivery order, and whether they ran on the queue.
class SearchFixture : public ::testing::Test {
protected:
    template <class Item>
    RealtimeSearchUtil::ResultBlock<Item> collect(std::vector<std::optional<std::vector<Item>>>& into) {
        // The block holds a reference to the vector, so the vector must outlive the queued jobs;
        // the tests drain the queue before it goes out of scope.
        return [this, &into](const std::optional<std::vector<Item>>& results) {
            std::lock_guard lock(mutex_);
            into.push_back(results);
            // One delivery off the queue turns this false for good, whatever the later ones do.
            onQueue_ = onQueue_ && util_.searchQueue()->isCurrent();
        };
    }
    // The queue is serial, so an empty block run synchronously returns only after the jobs queued
    // before it have delivered.
    void drain() { util_.searchQueue()->sync([] {}); }

    RealtimeSearchUtil util_;
    std::mutex mutex_;
    bool onQueue_ = true;
};

TEST_F(SearchFixture, FastTypingDeliversEveryResultInRequestOrderOverTheSourceAsItWasAsked) {
    // Hold the queue so that all three requests wait together, as when typing outruns the search.
    platform::DispatchSemaphore release;
    util_.searchQueue()->async([&] { release.wait(); });

    std::vector<std::optional<Names>> results;
    Names source{"Alice", "xAbY", "bob", "abc"};
    // The item type is spelled out because it cannot be deduced from a plain vector, a literal and
    // an empty operation.
    util_.realtimeSearchWithSource<std::string>(source, "a", {}, collect(results));
    source.push_back("ABCD");  // the list reloads while the search runs
    util_.realtimeSearchWithSource<std::string>(source, "ab", {}, collect(results));
    source.clear();
    source = {"cabca", "abc"};
    util_.realtimeSearchWithSource<std::string>(source, "abc", {}, collect(results));
    source.clear();
    // Must come before drain(), which would otherwise wait forever behind the parked job.
    release.signal();
    drain();

    ASSERT_EQ(3u, results.size());
    // "bob" has no "a", and "ABCD" joined the source after this request had taken its copy.
    EXPECT_EQ((Names{"Alice", "xAbY", "abc"}), results[0]);
    // This copy was taken after "ABCD" was added and before the list was cleared; "Alice" drops
    // out for want of "ab".
    EXPECT_EQ((Names{"xAbY", "abc", "ABCD"}), results[1]);
    EXPECT_EQ((Names{"cabca", "abc"}), results[2]);
    EXPECT_TRUE(onQueue_);
}

TEST_F(SearchFixture, MatchesByTheNameOperationCaseInsensitivelyAnywhere) {
    // The user "ab" has no nickname and so turns up only for the empty text: the match reads the
    // nickname, not the username. The last nickname has its match in the middle, between
    // multi-byte characters.
    const std::vector<Buddy> buddies{
        {"u1", "xaby"}, {"u2", "xAbY"}, {"u3", std::nullopt}, {"u4", "zzz"}, {"ab", std::nullopt}, {"u6", "张AB三"}};
    const RealtimeSearchUtil::NameOf<Buddy> nickname = [](const Buddy& b) { return b.nickname; };
    struct Case {
        std::string text;
        std::vector<std::string> usernames;
    } cases[] = {
        {"AB", {"u1", "u2", "u6"}},
        {"ab", {"u1", "u2", "u6"}},
        {"张", {"u6"}},
        {"", {"u1", "u2", "u3", "u4", "ab", "u6"}},  // an empty text gives the source unfiltered
        {"q", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::optional<std::vector<Buddy>>> results;
        // The optional wrappers let the item type be deduced as Buddy.
        util_.realtimeSearchWithSource(std::optional(buddies), std::optional(c.text), nickname,
                                       collect(results));
        drain();
        ASSERT_EQ(1u, results.size());
        ASSERT_TRUE(results[0]);
        std::vector<std::string> usernames;
        for (const auto& b : *results[0]) usernames.push_back(b.username);
        EXPECT_EQ(c.usernames, usernames) << c.text;
    }
}

TEST_F(SearchFixture, WithoutANameOperationOnlyTextItemsMatch) {
    std::vector<std::optional<std::vector<Buddy>>> results;
    util_.realtimeSearchWithSource<Buddy>(std::vector<Buddy>{{"ab", "ab"}}, "ab", {}, collect(results));
    drain();
    ASSERT_EQ(1u, results.size());
    // The job still answers, with an empty list rather than a missing one.
    EXPECT_EQ(0u, results[0]->size());
}

TEST_F(SearchFixture, MissingSourceOrTextAnswersAtOnceAndMissingBlockDoesNothing) {
    std::vector<std::optional<Names>> results;
    // Hold the queue: an answer given at once must not wait for it.
    platform::DispatchSemaphore release;
    util_.searchQueue()->async([&] { release.wait(); });
    util_.realtimeSearchWithSource<std::string>(std::nullopt, "a", {}, collect(results));
    util_.realtimeSearchWithSource<std::string>(Names{"a", "b"}, std::nullopt, {}, collect(results));
    util_.realtimeSearchWithSource<std::string>(Names{"a"}, "a", {}, {});
    // Copied while the queue is still parked, so it holds only what was delivered on this thread.
    const auto answeredAtOnce = results;
    release.signal();
    drain();
    EXPECT_EQ((std::vector<std::optional<Names>>{std::nullopt, Names{"a", "b"}}), answeredAtOnce);
    // Still equal after the drain, so none of the three requests left a job behind that answered a
    // second time.
    EXPECT_EQ(answeredAtOnce, results);
}

TEST_F(SearchFixture, ResultsStillArriveAfterStop) {
    std::vector<std::optional<Names>> results;
    util_.realtimeSearchWithSource<std::string>(Names{"a"}, "a", {}, collect(results));
    util_.realtimeSearchStop();
    drain();
    EXPECT_EQ(1u, results.size());
}

TEST(RealtimeSearchUtil, SearchString) {
    using S = std::optional<std::string>;
    // The row with two empty texts matches because the search text is looked at first; the "ÄB"
    // row needs lower-casing beyond ASCII.
    struct Case {
        S searchText, text;
        bool found;
    } cases[] = {
        {"", "abc", true},  {"a", "", false},       {"B", "abc", true},
        {std::nullopt, "abc", false}, {"a", std::nullopt, false}, {"", "", true},
        {"d", "abc", false}, {"ÄB", "xäbc", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.found, RealtimeSearchUtil::realtimeSearchString(c.searchText, c.text))
            << c.searchText.value_or("nil") << " in " << c.text.value_or("nil");
    }
}

TEST(RealtimeSearchUtil, OneSharedInstanceWithTheNamedQueue) {
    EXPECT_EQ(&RealtimeSearchUtil::currentUtil(), &RealtimeSearchUtil::currentUtil());
    EXPECT_EQ("cn.realtimeSearch.queue", RealtimeSearchUtil::currentUtil().searchQueue()->label());
    EXPECT_EQ(platform::DispatchQueue::Kind::serial, RealtimeSearchUtil::currentUtil().searchQueue()->kind());
}

}  // namespace
}  // namespace chatui
