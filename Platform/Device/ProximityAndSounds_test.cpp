#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Device/ProximitySensor.h"
#include "Platform/Device/SystemSounds.h"

namespace {

using namespace platform;

struct ProximitySensorTest : ::testing::Test {
    ProximitySensor& sensor = ProximitySensor::shared();
    int posted = 0;
    // The observer writes to posted through this, so posted is declared first and is already
    // initialised when the observer is added.
    std::shared_ptr<NotificationObserverToken> token = NotificationCenter::defaultCenter().addObserverForName(
        kProximityStateDidChangeNotification, {}, nullptr, [this](const Notification&) { ++posted; });
    ~ProximitySensorTest() override { sensor.reset(); }
};

TEST_F(ProximitySensorTest, WithoutASensorMonitoringStaysOffAndNothingIsPosted) {
    sensor.setMonitoringEnabled(true);
    EXPECT_FALSE(sensor.monitoringEnabled());
    // Ignored because monitoring is off; draining afterwards would expose a notification queued by
    // mistake.
    sensor.setState(true);
    RunLoop::main().drain();
    EXPECT_FALSE(sensor.state());
    EXPECT_EQ(posted, 0);
}

TEST_F(ProximitySensorTest, WhileMonitoringEachChangeIsPostedOnTheMainQueue) {
    sensor.setPresent(true);
    sensor.setMonitoringEnabled(true);
    ASSERT_TRUE(sensor.monitoringEnabled());
    sensor.setState(true);
    EXPECT_EQ(posted, 0);  // not before the main queue runs
    RunLoop::main().drain();
    EXPECT_TRUE(sensor.state());
    EXPECT_EQ(posted, 1);
    sensor.setState(true);  // no change
    // Switching off clears the state directly without posting, and the next setState is ignored,
    // so the count stays at 1.
    sensor.setMonitoringEnabled(false);
    sensor.setState(true);
    RunLoop::main().drain();
    EXPECT_FALSE(sensor.state());
    EXPECT_EQ(posted, 1);
}

struct SystemSoundsTest : ::testing::Test {
    ScopedAppRoot root;
    SystemSounds& sounds = SystemSounds::shared();
    ~SystemSoundsTest() override { sounds.reset(); }
};

TEST_F(SystemSoundsTest, APlayedSoundRunsItsCompletionOnTheMainQueueWhichMayDisposeOfIt) {
    const std::string file = AppFolders::temporary() + "/in.caf";
    ASSERT_FALSE(files::writeFileAtomically(file, "sound"));
    EXPECT_EQ(sounds.create(AppFolders::temporary() + "/missing.caf"), 0u);
    const SystemSoundID id = sounds.create(file);
    ASSERT_NE(id, 0u);
    std::vector<SystemSoundID> completed;
    sounds.setCompletion(id, [&](SystemSoundID finished) {
        completed.push_back(finished);
        // Disposing of the sound inside its own completion has to work, since callers may clean up
        // there.
        sounds.dispose(finished);
    });
    sounds.play(id);
    sounds.play(kSystemSoundVibrate);
    sounds.play(id + 100);  // never made
    EXPECT_TRUE(completed.empty());
    RunLoop::main().drain();
    EXPECT_EQ(completed, std::vector<SystemSoundID>{id});
    EXPECT_FALSE(sounds.exists(id));
    // The vibrate id is recorded without having been created, while the unknown id leaves no
    // entry.
    EXPECT_EQ(sounds.played(), (std::vector<SystemSoundID>{id, kSystemSoundVibrate}));
}

}  // namespace
