/*
 * Drives the pinch zoom and the tick correction on a controller that is never prepared, and the
 * frame arrays on their own, so no decoder, server or window is needed. Gestures are passed
 * straight to the handler, and time moves only when a test advances the virtual clock. The zoom is
 * static and outlives a controller, so the order of pinches matters, within a test and across
 * tests in one process.
 */
#include <gtest/gtest.h>

#include "LiveVideo/player/LivePlayerController.h"
#include "LiveVideo/player/LivePlayerFrameArrays.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Media/AudioDevice.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Gesture.h"

namespace {

using State = platform::GestureRecognizer::State;

// A pinch the test moves through its states with chosen scales.
struct ScriptedPinch : platform::PinchGestureRecognizer {
    void move(State state, double gestureScale) {
        scale = gestureScale;
        setState(state);
    }
};

// With nothing prepared, the controller has no frame view or pan recognizer and its movie position
// stays 0; the handlers skip the missing objects and only the numbers change.
class LivePlayerControllerPeriphery : public ::testing::Test {
protected:
    void TearDown() override {
        // Released before the main loop is drained, so that work its release leaves there runs
        // while the virtual clock and audio device still exist.
        controller_.reset();
        platform::RunLoop::main().drain();
    }
    platform::ScopedVirtualClock clock_;
    platform::media::ScopedVirtualAudioDevice audio_;
    std::shared_ptr<LivePlayerController> controller_ = LivePlayerController::create();
};

// The last case starts at 3.0, so a gesture scale of 0.5 gives 3.0 - 1 + 0.5 = 2.5. The shared
// zoom is left at that value when the test ends.
TEST_F(LivePlayerControllerPeriphery, PinchScaleStaysBetweenItsBoundsAndResetsAtOneOrLess) {
    struct Step {
        State state;
        double gestureScale;
        double zoom;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In order: each pinch starts from where the one before left the zoom.
    const Case cases[] = {
        {"below 0.3", {{State::began, 1.0, 1.0}, {State::changed, 0.1, 0.3}, {State::ended, 0.1, 1.0}}},
        {"ending at 1.0", {{State::began, 1.0, 1.0}, {State::changed, 1.5, 1.5}, {State::ended, 1.0, 1.0}}},
        {"beyond 3.0", {{State::began, 1.0, 1.0}, {State::changed, 4.5, 3.0}, {State::ended, 4.5, 3.0}}},
        {"from the current zoom", {{State::began, 1.0, 3.0}, {State::ended, 0.5, 2.5}}},
    };
    auto pinch = std::make_shared<ScriptedPinch>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Step& step : c.steps) {
            pinch->move(step.state, step.gestureScale);
            controller_->handleScale(*pinch);
            EXPECT_DOUBLE_EQ(LivePlayerController::zoomScale(), step.zoom);
        }
        pinch->reset();
    }
}

TEST_F(LivePlayerControllerPeriphery, TickCorrectionFollowsTheClockAndResetsAboveOneSecond) {
    EXPECT_EQ(controller_->tickCorrection(), 0) << "the first call records the reference";
    clock_->advance(platform::seconds(0.5));
    EXPECT_NEAR(controller_->tickCorrection(), -0.5, 1e-5) << "no picture moved in half a second";
    clock_->advance(platform::seconds(0.75));
    // The movie position stayed 0 for 0.5 + 0.75 s. This call only drops the reference and the
    // next one records a new one, hence two zeros in a row before -0.25.
    EXPECT_EQ(controller_->tickCorrection(), 0) << "-1.25 s resets";
    clock_->advance(platform::seconds(0.25));
    EXPECT_EQ(controller_->tickCorrection(), 0) << "a fresh reference";
    clock_->advance(platform::seconds(0.25));
    EXPECT_NEAR(controller_->tickCorrection(), -0.25, 1e-5);
}

std::shared_ptr<LiveSubtitleFrame> subtitle(double position, double duration) {
    auto frame = std::make_shared<LiveSubtitleFrame>();
    frame->position = position;
    frame->duration = duration;
    frame->text = std::to_string(position);
    return frame;
}

TEST(LivePlayerFrameArrays, AddingCountsDurationsByKind) {
    LivePlayerFrameArrays arrays;
    // Prepares the arrays for an input with subtitles; without it the subtitle lookup returns
    // false, as the next test shows.
    arrays.reset(true);
    auto video = std::make_shared<LiveVideoFrameYUV>();
    video->duration = 0.04;
    auto audio = std::make_shared<LiveAudioFrame>();
    audio->duration = 0.02;
    auto artwork = std::make_shared<LiveArtworkFrame>();
    EXPECT_DOUBLE_EQ(arrays.add({video, audio, artwork, subtitle(1, 1)}, true, true), 0.04);
    EXPECT_FALSE(arrays.artwork()) << "artwork only without video";
    // The total carries on from the first add: 0.04 of video plus 0.02 of audio. In the first call
    // the audio frame was stored but not counted, because video was valid.
    EXPECT_DOUBLE_EQ(arrays.add({audio, artwork}, false, true), 0.06) << "audio counts without video";
    EXPECT_EQ(arrays.artwork(), artwork);
    EXPECT_EQ(arrays.audioFrameCount(), 2u);
    arrays.clear();
    EXPECT_EQ(arrays.bufferedDuration(), 0);
    EXPECT_EQ(arrays.audioFrameCount(), 0u);
}

TEST(LivePlayerFrameArrays, SubtitlesUpToThePositionSplitIntoActualAndOutdated) {
    LivePlayerFrameArrays arrays;
    EXPECT_FALSE(arrays.subtitleForPosition(1, nullptr, nullptr)) << "an input without subtitles";
    arrays.reset(true);
    // At 2.5 the first subtitle ended at 1 and is outdated, and the second runs from 1.5 to 3.5
    // and is actual. The one at 3 ends the walk, so the last, from 2 to 7, is not reached although
    // it covers 2.5.
    arrays.add({subtitle(0, 1), subtitle(1.5, 2), subtitle(3, 1), subtitle(2, 5)}, true, true);
    LivePlayerFrameArrays::Subtitles actual, outdated;
    EXPECT_TRUE(arrays.subtitleForPosition(2.5, &actual, &outdated));
    ASSERT_EQ(outdated.size(), 1u);
    EXPECT_EQ(outdated[0]->position, 0);
    ASSERT_EQ(actual.size(), 1u) << "the walk stops at the first subtitle after the position";
    EXPECT_EQ(actual[0]->position, 1.5);
    LivePlayerFrameArrays::Subtitles onlyActual;
    EXPECT_FALSE(arrays.subtitleForPosition(0.5, nullptr, nullptr)) << "neither array asked for";
    EXPECT_TRUE(arrays.subtitleForPosition(0.5, &onlyActual, nullptr));
    // The subtitle from 0 to 1, reported as outdated before, is found again: a lookup does not
    // remove what it returns.
    EXPECT_EQ(onlyActual.size(), 1u);
}

}  // namespace
