/*
 * Runs the whole controller against real inputs: a scripted RTMP server, local media files and an
 * nginx server, with a virtual audio device in place of the hardware. A test prepares an address,
 * pumps the main run loop until a state or notification shows up, and then checks pictures, sound
 * and state. Pumping is essential, because opens complete and ticks run on the main queue. The
 * script's last step decides how an input goes on: a stall keeps the connection open, an unpublish
 * status ends the stream. Except in the timing test, waits run in real time with a timeout.
 */
#include "LiveVideo/player/LivePlayerController.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "LiveVideo/player/LiveAudioManager.h"
#include "LiveVideo/player/LivePlayerDecoder.h"
#include "LiveVideo/player/LivePlayerGLView.h"
#include "LiveVideo/player/VideoState.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Media/AudioDevice.h"
#include "Platform/Media/GLContext.h"
#include "Platform/UI/Window.h"
#include "Testing/LivePeers/MediaFixtures.h"
#include "Testing/LivePeers/NginxRtmpFixture.h"
#include "Testing/LivePeers/ScriptedRtmpServer.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using livepeers::MediaFixture;
using Server = livepeers::ScriptedRtmpServer;
using namespace std::chrono_literals;

// Counts the controller's notifications by name.
class NotificationCounter {
public:
    // The blocks capture this, so a counter must stay where it was built. The notifications are
    // posted on the main thread, where the tests also read the counts, so the map needs no lock.
    NotificationCounter() {
        for (const char* name : {kLivePlayerLoadDidPreparedNotification, kLivePlayerPlaybackDidFinishNotification,
                                 kLivePlayerDecoderErrorNotification})
            tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserverForName(
                name, nullptr, nullptr, [this](const platform::Notification& n) { ++counts_[n.name]; }));
    }
    // A name that has not been posted reads as 0, because the map creates the missing entry.
    int operator[](const std::string& name) { return counts_[name]; }

private:
    std::map<std::string, int> counts_;
    std::vector<std::shared_ptr<platform::NotificationObserverToken>> tokens_;
};

// Scripts a server that accepts the play, sends the whole fixture and then performs the given last
// step, which settles whether the controller sees an open connection or the end of the input.
Server::Options streamThen(MediaFixture fixture, Server::Step last) {
    Server::Options options;
    options.afterPlay = {Server::status("status", "NetStream.Play.Start"),
                         Server::media(livepeers::parseFlvTags(livepeers::mediaFixtureBytes(fixture))),
                         std::move(last)};
    return options;
}

bool anySound(const std::vector<std::uint8_t>& bytes) {
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    for (const float s : samples)
        if (std::fabs(s) > 1e-3f) return true;
    return false;
}

class LivePlayerControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        av_log_set_level(AV_LOG_ERROR);
        // Comes before anything is made. TearDown still runs after a skip, which is why it checks
        // the controller for null.
        if (!livepeers::ffmpegAvailable()) GTEST_SKIP() << "/usr/bin/ffmpeg is missing (package ffmpeg)";
        // Installed before the controller exists and removed last in TearDown, so the controller
        // does not meet a missing device during its life.
        audio_ = std::make_unique<platform::media::ScopedVirtualAudioDevice>();
        controller_ = LivePlayerController::create();
        // 320 points wide; the GL picture check below expects 640 pixels, two for each point.
        window_ = std::make_shared<platform::Window>(platform::Rect{0, 0, 320, 568});
        window_->addSubview(controller_->view());
    }
    void TearDown() override {
        // Stopping first ends the reading and lets go of the tick and audio blocks that hold the
        // controller while it plays; only then can the reset below be the last release.
        if (controller_) controller_->stop();
        controller_.reset();
        window_.reset();
        platform::RunLoop::main().drain();  // a controller released off the main thread
        audio_.reset();
    }
    // Runs the main loop until the condition holds or the time is up. Given a condition that is
    // false throughout, it just lets that much time pass with the loop running.
    bool pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
        return platform::pumpUntil(done, timeout);
    }
    // Leaves autoplay as create() set it; a test that must not start playing turns it off before
    // calling this.
    void prepare(const std::string& url) {
        controller_->setContentURL(url);
        controller_->prepareToPlayWithParameters();
    }
    platform::media::VirtualAudioDevice& device() { return audio_->device(); }

    std::unique_ptr<platform::media::ScopedVirtualAudioDevice> audio_;
    std::shared_ptr<LivePlayerController> controller_;
    std::shared_ptr<platform::Window> window_;
    NotificationCounter notifications_;
};

// Walks through one life of the controller. The server stalls after the clip, so playback is ended
// by stop and not by the input.
TEST_F(LivePlayerControllerTest, PreparesPlaysShowsPicturesAndSoundThenStops) {
    Server server(streamThen(MediaFixture::flvVideoFirst, Server::stall()));
    prepare(server.url());
    // Checked before any pumping: prepare returns at once, and the waiting flag is already up
    // while the open still runs.
    EXPECT_TRUE(controller_->shouldCached()) << "preparing";
    ASSERT_TRUE(pump([&] { return controller_->isPreparedToPlay(); }));
    EXPECT_EQ(notifications_[kLivePlayerLoadDidPreparedNotification], 1);
    EXPECT_FALSE(controller_->shouldCached());
    // The limits for a live input with video when no parameters are given.
    EXPECT_EQ(controller_->minBufferedDuration(), 1.0);
    EXPECT_EQ(controller_->maxBufferedDuration(), 4.0);
    // Autoplay: playing at once, pictures from the tick, sound from the render thread.
    EXPECT_TRUE(controller_->playing());
    EXPECT_EQ(controller_->playbackState(), LivePlayerController::kStatePlaying);
    ASSERT_TRUE(controller_->frameView());
    EXPECT_EQ(controller_->frameView()->superview(), controller_->view());
    // The zoom gestures go on the frame view; the pinch asks the controller.
    controller_->setupUserInteraction();
    const auto& gestures = controller_->frameView()->gestureRecognizers();
    const auto pinch = std::find_if(gestures.begin(), gestures.end(), [](const auto& g) {
        return std::dynamic_pointer_cast<platform::PinchGestureRecognizer>(g) != nullptr;
    });
    ASSERT_NE(pinch, gestures.end());
    EXPECT_EQ((*pinch)->delegate.lock(), std::static_pointer_cast<platform::GestureRecognizerDelegate>(controller_));
    // A position beyond 0.2 s takes more than the first picture, so it shows that the tick keeps
    // presenting.
    ASSERT_TRUE(pump([&] { return controller_->moviePosition() > 0.2; }));
    // Without GL the controller falls back to the image view, and these checks do not apply.
    if (platform::media::GLContext::create()) {
        // Made while the live decoder's size is still 0 x 0, the GL view still draws.
        ASSERT_TRUE(controller_->glView());
        EXPECT_TRUE(controller_->glView()->usesYUV());
        EXPECT_EQ(controller_->glView()->image().pixelWidth(), 640) << "the view's width in pixels";
    }
    // One pull may come before any sound is decoded, so it is repeated until a buffer holds some.
    ASSERT_TRUE(pump([&] { return anySound(device().pull(1024)); }));

    // A second prepare while prepared changes nothing.
    controller_->prepareToPlayWithParameters();
    EXPECT_EQ(controller_->playbackState(), LivePlayerController::kStatePlaying);

    controller_->stop();
    // There is no separate stopped state: stop leaves the controller paused, and the missing
    // decoder is what tells it from a pause.
    EXPECT_EQ(controller_->playbackState(), LivePlayerController::kStatePaused);
    EXPECT_FALSE(controller_->isPreparedToPlay());
    EXPECT_FALSE(controller_->decoder());
    EXPECT_FALSE(device().sessionState().active);
    EXPECT_FALSE(anySound(device().pull(1024)));
    // With the decoder gone there is nothing to play, so the call must not set the playing flag.
    controller_->play();  // nothing until the next prepare
    EXPECT_FALSE(controller_->playing());
}

TEST_F(LivePlayerControllerTest, SoundStartsWhenTheAudioStreamOpensAfterPlay) {
    // The first 600 ms of video before any audio, as a live server sends a stream whose audio
    // comes late: the open and the play are over before the audio stream exists. The rest, the
    // audio with it, follows only once playing began, however slow the machine.
    std::vector<livepeers::FlvTag> videoFirst, rest;
    // Type 8 is audio in FLV. A video tag at 40 ms goes to the first part; an audio tag at 40 ms
    // goes to the rest, as does everything from 600 ms on.
    for (const auto& tag : livepeers::parseFlvTags(livepeers::mediaFixtureBytes(MediaFixture::flvVideoFirst)))
        (tag.type != 8 && tag.timestamp < 600 ? videoFirst : rest).push_back(tag);
    Server::Options options;
    options.afterPlay = {Server::status("status", "NetStream.Play.Start"), Server::media(videoFirst, true)};
    Server server(options);
    prepare(server.url());
    ASSERT_TRUE(pump([&] { return controller_->playing(); }));
    ASSERT_TRUE(controller_->decoder());
    // Guards the premise: if audio were already there, the sound check below would prove nothing
    // about a late stream.
    EXPECT_FALSE(controller_->decoder()->validAudio()) << "no audio stream yet when playing began";
    server.push(Server::media(rest, true));
    server.push(Server::stall());
    EXPECT_TRUE(pump([&] { return anySound(device().pull(1024)); }));
    EXPECT_TRUE(controller_->decoder()->validAudio());
}

// The pictures follow the timer the open starts. A first GL set-up that takes long (a scripted
// 0.3 s on the virtual clock) done only once the open completed would hold the second picture
// so late against that timer that it starts again, and the lag would stay for good.
TEST(LivePlayerControllerTiming, ASlowFirstGLSetUpLeavesNoLagBehindTheOpen) {
    if (!livepeers::ffmpegAvailable()) GTEST_SKIP() << "/usr/bin/ffmpeg is missing (package ffmpeg)";
    av_log_set_level(AV_LOG_ERROR);
    // Comes before the controller is made, so that the open's timer and the ticks read the same
    // virtual time.
    platform::ScopedVirtualClock time;
    platform::media::ScopedVirtualAudioDevice audio;
    // Makes the GL set-up cost exactly 0.3 s of virtual time, whatever the machine's speed.
    LivePlayerGLView::setDisplaySetupHook([&time] { time->advance(platform::seconds(0.3)); });
    // The hook refers to the local clock. This object is declared after the clock and so destroyed
    // before it, which removes the hook while the clock still exists.
    struct HookRemoval {
        ~HookRemoval() { LivePlayerGLView::setDisplaySetupHook({}); }
    } removeHook;  // also when an assertion ends the test early
    // Audio tags are dropped, so the measurement rests on the pictures alone.
    std::vector<livepeers::FlvTag> videoOnly;
    for (const auto& tag : livepeers::parseFlvTags(livepeers::mediaFixtureBytes(MediaFixture::flvVideoFirst)))
        if (tag.type != 8) videoOnly.push_back(tag);
    Server::Options options;
    options.afterPlay = {Server::status("status", "NetStream.Play.Start"), Server::media(videoOnly),
                         Server::stall()};
    Server server(options);
    auto controller = LivePlayerController::create();
    auto window = std::make_shared<platform::Window>(platform::Rect{0, 0, 320, 568});
    window->addSubview(controller->view());
    controller->setContentURL(server.url());
    controller->prepareToPlayWithParameters();
    ASSERT_TRUE(platform::pumpUntil([&] { return controller->isPreparedToPlay(); }));
    // The server delivers in real time while the virtual clock stands still. Waiting for the queue
    // keeps a slow delivery from looking like a lag once the clock moves.
    ASSERT_TRUE(platform::pumpUntil([&] { return controller->decoder()->getVideoQueueSize() >= 20; }))
        << "the clip is queued before the clock moves";
    // The timer as the open left it, read before the clock moves; both checks at the end are
    // measured from it.
    const double opened = controller->decoder()->getFrameTimer();
    std::vector<double> shown;
    double timerAtSecondPicture = 0;
    // Each step is one 10 ms tick period. A position is recorded only when it changes, so shown
    // holds one entry for each picture seen.
    for (int step = 0; step < 60; ++step) {  // 0.6 s of the clip's second
        time->advance(platform::seconds(0.01));
        const double position = controller->moviePosition();
        if (position > 0 && (shown.empty() || position != shown.back())) {
            shown.push_back(position);
            // Read at the moment the second picture appears, because later pictures move the timer
            // on.
            if (shown.size() == 2) timerAtSecondPicture = controller->decoder()->getFrameTimer();
        }
    }
    ASSERT_GE(shown.size(), 2u);
    // With pictures at 0.04 and 0.08, for example, the timer must have moved by 0.04. A timer
    // started again at the current time would be further on.
    EXPECT_NEAR(timerAtSecondPicture, opened + (shown[1] - shown[0]), 1e-6) << "the second picture keeps the open's timer";
    const double elapsed = livePlayerNow() - opened;
    // The tolerance of 0.05 s is far below the scripted 0.3 s, so a lag left by the set-up fails
    // here.
    EXPECT_NEAR(shown.back() - shown.front(), elapsed, 0.05) << "pictures keep pace with the open";
    // The same order as the fixture's TearDown: stop, release, then drain while the clock and the
    // audio device are still there.
    controller->stop();
    controller.reset();
    window.reset();
    platform::RunLoop::main().drain();
}

// The unpublish status ends the input while pictures are still queued; the finish may be reported
// only after they have been shown.
TEST_F(LivePlayerControllerTest, EndOfInputFinishesOncePausesAndEndsTheTicks) {
    Server server(streamThen(MediaFixture::flvVideoFirst, Server::status("status", "NetStream.Play.UnpublishNotify")));
    prepare(server.url());
    ASSERT_TRUE(pump([&] { return notifications_[kLivePlayerPlaybackDidFinishNotification] > 0; }, 20s));
    EXPECT_EQ(controller_->playbackState(), LivePlayerController::kStatePaused);
    EXPECT_FALSE(controller_->playing());
    EXPECT_GT(controller_->moviePosition(), 0.5) << "the second of pictures was shown first";
    // About ten tick periods: a tick that went on after the end could report the finish a second
    // time in this span.
    pump([] { return false; }, 100ms);
    EXPECT_EQ(notifications_[kLivePlayerPlaybackDidFinishNotification], 1);
}

TEST_F(LivePlayerControllerTest, AnEmptyQueueBuffersWithSilenceUntilVideoArrives) {
    // A stream whose video stops while the connection stays: the tick enters buffering. A
    // fifth of a second of it, as the pictures play in real time before the queue runs empty.
    std::vector<livepeers::FlvTag> start;
    // Keeps audio and video tags below 200 ms, so both run out together shortly after playback
    // begins.
    for (const auto& tag : livepeers::parseFlvTags(livepeers::mediaFixtureBytes(MediaFixture::flvVideoFirst)))
        if (tag.timestamp < 200) start.push_back(tag);
    Server::Options options;
    options.afterPlay = {Server::status("status", "NetStream.Play.Start"), Server::media(start), Server::stall()};
    Server server(options);
    prepare(server.url());
    ASSERT_TRUE(pump([&] { return controller_->buffered(); }, 20s));
    // The same flag that is raised while preparing; here it has gone up again because of the
    // buffering.
    EXPECT_TRUE(controller_->shouldCached());
    EXPECT_FALSE(anySound(device().pull(1024))) << "the fill plays silence while buffering";
}

TEST_F(LivePlayerControllerTest, AnEmptyAddressReportsAndALaterPrepareStillRuns) {
    prepare("");
    // Read without pumping, so the error for an empty address has to be posted before prepare
    // returns.
    EXPECT_EQ(notifications_[kLivePlayerDecoderErrorNotification], 1);
    EXPECT_FALSE(controller_->shouldCached()) << "not preparing any more";
    // A prepare is ignored while the controller is prepared, so this shows that the failure left
    // no such state behind.
    Server server(streamThen(MediaFixture::flvVideoFirst, Server::stall()));
    prepare(server.url());
    EXPECT_TRUE(pump([&] { return controller_->isPreparedToPlay(); }));
}

TEST_F(LivePlayerControllerTest, AFailedOpenReportsAndALaterPrepareStillRuns) {
    std::string refused;
    {
        // Made only to get an address: the server is destroyed at the end of this block, so
        // nothing listens there when the prepare runs.
        Server gone(Server::Options{});
        refused = gone.url();
    }
    prepare(refused);
    // Unlike an empty address, this failure comes from the open off the main thread, so the
    // notification needs pumping.
    ASSERT_TRUE(pump([&] { return notifications_[kLivePlayerDecoderErrorNotification] > 0; }));
    EXPECT_FALSE(controller_->shouldCached());
    Server server(streamThen(MediaFixture::flvVideoFirst, Server::stall()));
    prepare(server.url());
    EXPECT_TRUE(pump([&] { return controller_->isPreparedToPlay(); }));
}

TEST_F(LivePlayerControllerTest, AnOpenCancelledByStopIsNeverInstalled) {
    // A prepare, a stop while its open is under way, and a prepare of another address: the
    // first open must neither be installed nor left reading.
    Server first(streamThen(MediaFixture::flvVideoFirst, Server::stall()));
    Server second(streamThen(MediaFixture::flvVideoFirst, Server::stall()));
    // These three calls run without pumping in between, so the first open cannot be installed
    // before the stop. If the first prepare takes generation 1, for instance, stop moves it on and
    // the second prepare takes a later one; a result still carrying 1 is then closed.
    prepare(first.url());
    controller_->stop();
    prepare(second.url());
    ASSERT_TRUE(pump([&] { return controller_->isPreparedToPlay(); }, 20s));
    pump([] { return false; }, 300ms);  // time for a late first open to arrive
    EXPECT_EQ(notifications_[kLivePlayerLoadDidPreparedNotification], 1);
    // One notification alone could have come from either open; the path shows which one was
    // installed.
    EXPECT_EQ(controller_->decoder()->path(), second.url());
}

// Takes both branches on one input: first while playing, then after a pause, when the same warning
// gives the input up.
TEST_F(LivePlayerControllerTest, MemoryWarningWhilePlayingIsIgnoredOtherwiseStops) {
    Server server(streamThen(MediaFixture::flvVideoFirst, Server::stall()));
    prepare(server.url());
    ASSERT_TRUE(pump([&] { return controller_->isPreparedToPlay(); }));
    controller_->didReceiveMemoryWarning();
    EXPECT_TRUE(controller_->decoder());
    controller_->pause();
    EXPECT_EQ(controller_->playbackState(), LivePlayerController::kStatePaused);
    // Not playing, but the read loop still runs: the input is released through stop.
    controller_->didReceiveMemoryWarning();
    EXPECT_FALSE(controller_->decoder());
    EXPECT_FALSE(controller_->isPreparedToPlay());
}

// In the audio-only case without parameters the maximum, 0.4, stays below the minimum, 2.0; the
// limits are put in order only in the case that passes parameters.
TEST_F(LivePlayerControllerTest, BufferLimitsByInputAndParameters) {
    struct Case {
        MediaFixture fixture;
        platform::Json parameters;
        double min, max;
    };
    // These two contradict each other, a minimum of 5 above a maximum of 2. The expected maximum
    // is twice the minimum: 5 x 2 = 10.
    const platform::Json minFiveMaxTwo{{kLivePlayerParameterMinBufferedDuration, 5},
                                       {kLivePlayerParameterMaxBufferedDuration, 2}};
    // Local inputs (a live input without video does not open).
    const Case cases[] = {
        {MediaFixture::mp4, platform::Json(), 0.2, 0.4},
        {MediaFixture::flvAudioOnly, platform::Json(), 2.0, 0.4},
        {MediaFixture::flvAudioOnly, minFiveMaxTwo, 5.0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.min);
        // Keeps the input prepared but idle, so that the limits are read without playback running.
        controller_->setShouldAutoplay(false);
        controller_->setContentURL(livepeers::mediaFixturePath(c.fixture));
        controller_->prepareToPlayWithParameters(c.parameters);
        ASSERT_TRUE(pump([&] { return controller_->isPreparedToPlay(); }));
        EXPECT_EQ(controller_->minBufferedDuration(), c.min);
        EXPECT_EQ(controller_->maxBufferedDuration(), c.max);
        EXPECT_FALSE(controller_->playing());
        // Needed between cases: a prepare on a controller that is still prepared changes nothing,
        // and the next case would read the old limits.
        controller_->stop();
    }
}

// Calls updatePosition directly, which avoids the 0.1 s delay and the play that setMoviePosition
// brings.
TEST_F(LivePlayerControllerTest, SeekTargetsStayInsideTheInput) {
    controller_->setShouldAutoplay(false);
    prepare(livepeers::mediaFixturePath(MediaFixture::mp4));
    ASSERT_TRUE(pump([&] { return controller_->isPreparedToPlay(); }));
    const double duration = controller_->decoder()->duration();
    const double start = controller_->decoder()->startTime();
    // Keeps the case at duration - 0.25 above zero, where the lower bound would otherwise change
    // it.
    ASSERT_GT(duration, 0.5);
    struct Case {
        const char* name;
        double position;
        double target;  // from the start of the input
    };
    // A position equal to the duration stays, because only one strictly beyond it moves back; 10 s
    // past the end gives duration - 1.
    const Case cases[] = {
        {"negative", -5, 0},
        {"inside", duration / 2, duration / 2},
        {"inside the last second", duration - 0.25, duration - 0.25},
        {"at the end", duration, duration},
        {"past the end", duration + 10, duration - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller_->updatePosition(c.position, true);
        // The stored target includes the input's start time, which the table leaves out, so it is
        // added here.
        EXPECT_DOUBLE_EQ(controller_->tempPosition(), c.target + start);
    }
}

// The whole road against nginx-rtmp fed by the ffmpeg tool.
TEST_F(LivePlayerControllerTest, PlaysTheLiveStreamOfNginx) {
    // A machine without the needed tools skips the test and shows the reason instead of failing.
    if (const std::string why = livepeers::NginxRtmpFixture::unavailableReason(); !why.empty())
        GTEST_SKIP() << why;
    livepeers::NginxRtmpFixture nginx;
    std::string why;
    // The server has to be running before the prepare; a failed start ends the test here with its
    // reason.
    ASSERT_TRUE(nginx.start({}, &why)) << why;
    prepare(nginx.url());
    ASSERT_TRUE(pump([&] { return controller_->isPreparedToPlay(); }, 20s));
    // Half a second of movement shows that pictures keep coming from the live stream after the
    // open.
    ASSERT_TRUE(pump([&] { return controller_->moviePosition() > 0.5; }, 20s));
    EXPECT_TRUE(pump([&] { return anySound(device().pull(1024)); }, 20s));
    controller_->stop();
    EXPECT_FALSE(controller_->decoder());
}

}  // namespace
