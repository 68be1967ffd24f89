#include "Testing/PeerProcess/Subprocess.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace peerprocess {
namespace {

using std::chrono::milliseconds;

// A child that ignores SIGTERM (the disposition survives exec), like a server stuck on its way out.
const std::vector<std::string> kDeafToTerm = {"/bin/sh", "-c", "trap '' TERM; exec sleep 60"};

TEST(Subprocess, StopKillsAChildThatIgnoresTerminationAfterTheGrace) {
    Subprocess child;
    ASSERT_TRUE(child.start(kDeafToTerm));
    EXPECT_FALSE(child.wait(milliseconds(50)));  // a wait that runs out leaves it running
    EXPECT_TRUE(child.running());

    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(child.stop(milliseconds(200)));  // had to be killed
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(child.running());
    int status = 0;
    EXPECT_TRUE(child.wait(milliseconds(0), &status));
    EXPECT_EQ(status, 128 + SIGKILL);
}

TEST(Subprocess, StopReportsAChildThatEndedOnTermination) {
    Subprocess child;
    ASSERT_TRUE(child.start({"/bin/sleep", "60"}));
    EXPECT_TRUE(child.stop(milliseconds(5000)));
    int status = 0;
    EXPECT_TRUE(child.wait(milliseconds(0), &status));
    EXPECT_EQ(status, 128 + SIGTERM);
}

TEST(Subprocess, RunCommandEndsAnOverrunningCommand) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(runCommand(kDeafToTerm, milliseconds(100)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_TRUE(runCommand({"/bin/true"}, milliseconds(5000)));
    EXPECT_FALSE(runCommand({"/bin/false"}, milliseconds(5000)));
}

}  // namespace
}  // namespace peerprocess
