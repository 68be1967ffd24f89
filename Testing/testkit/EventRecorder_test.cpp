/*
 * Checks the recorder's promises: reading and taking differ, waits see events from other threads
 * and the main queue, and a wait without a match ends.
 */
#include "Testing/testkit/EventRecorder.h"

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/Core/DispatchQueue.h"

namespace {

using namespace std::chrono_literals;

TEST(EventRecorderTest, SnapshotKeepsAndTakeForgets) {
    platform::EventRecorder<std::string> recorder;
    recorder.add("a");
    recorder.add("b");
    EXPECT_EQ(recorder.snapshot(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(recorder.snapshot().empty());
    recorder.add("c");
    EXPECT_EQ(recorder.count(), 1u);
}

TEST(EventRecorderTest, WaitsForEventsFromOtherQueuesAndFromTheMainQueue) {
    platform::EventRecorder<std::string> recorder;
    auto queue = platform::DispatchQueue::create("recorder.test");
    queue->async([&] { recorder.add("from queue"); });
    // Delivered only while the wait pumps the main run loop.
    platform::DispatchQueue::main()->async([&] { recorder.add("from main"); });
    EXPECT_TRUE(recorder.waitFor("from main"));
    // Waits do not consume events, so it does not matter which of the two arrived first, and both
    // still count at the end.
    EXPECT_TRUE(recorder.waitFor("from queue"));
    auto found =
        recorder.waitFor([](const std::string& event) { return event.starts_with("from q"); });
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, "from queue");
    EXPECT_TRUE(recorder.waitForCount(2));
}

// The recorded 1 must satisfy none of the three waits. The 20 ms limits replace the ten-second
// default, which each failing wait would otherwise use up.
TEST(EventRecorderTest, AWaitForWhatNeverComesEndsEmpty) {
    platform::EventRecorder<int> recorder;
    recorder.add(1);
    EXPECT_FALSE(recorder.waitFor(2, 20ms));
    EXPECT_FALSE(recorder.waitFor([](int event) { return event > 1; }, 20ms).has_value());
    EXPECT_FALSE(recorder.waitForCount(2, 20ms));
}

}  // namespace
