// Seeking, the tick correction, the background decode pass, subtitle lookup and the zoom and
// pan gestures of the live player controller: operations the live path does not use.
#include <algorithm>
#include <cmath>

#include "LiveVideo/media/LiveLog.h"
#include "LiveVideo/player/LivePlayerController.h"
#include "LiveVideo/player/LivePlayerDecoder.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/View.h"

namespace {

// The pinch's scales, shared by every controller (main thread).
double gZoomScale = 1.0;
// Zoom the running pinch started from. handleScale sets it on began and measures later events
// against it, so it holds for the length of one gesture.
double gPinchBaseScale = 1.0;

constexpr double kMaxZoom = 3.0;
constexpr double kMinZoom = 0.3;

}  // namespace

// Resets only the base; the zoom itself, gZoomScale, stays as it is.
void LivePlayerController::resetPinch() {
    gPinchBaseScale = 1.0;
}

double LivePlayerController::zoomScale() {
    return gZoomScale;
}

// Starts playback if needed, raises the waiting flags at once, and leaves the seek itself to
// updatePosition 0.1 s later on the main queue.
void LivePlayerController::setMoviePosition(double position) {
    if (!playing_) play();
    disableUpdateHUD_ = true;
    seekWait_ = true;
    setShouldCached(true);
    // The delayed block holds a weak pointer, so a pending seek does not keep the controller
    // alive; if the controller is gone by then, the seek is dropped.
    const std::weak_ptr<LivePlayerController> weak =
        std::static_pointer_cast<LivePlayerController>(sharedController());
    platform::DispatchQueue::main()->after(platform::seconds(0.1), [weak, position] {
        if (const auto self = weak.lock()) self->updatePosition(position, true);
    });
}

// Drops the buffered frames first, since they belong to the old position; this happens even
// without a decoder. The second argument is ignored.
void LivePlayerController::updatePosition(double position, bool) {
    freeBufferedFrames();
    if (!decoder_) return;
    // Only a position past the end moves back a second; one inside the last second stays.
    const double duration = decoder_->duration();
    // For a 10 s input whose start time is 1.5: position -5 gives 0 and is stored as 1.5, position
    // 10 stays 10 and is stored as 11.5, and position 12 gives 9 and is stored as 10.5.
    const double target = position < 0 ? 0 : position > duration ? duration - 1 : position;
    tempPosition_ = target + decoder_->startTime();
    liveLog().debug("update pos: tmp[{:f}] pos[{:f}]", tempPosition_, position);
    decoder_->setSeeKInfo(1, tempPosition_);
}

void LivePlayerController::setMoviePositionFromDecoder() {
    if (decoder_) moviePosition_ = decoder_->position();
}

void LivePlayerController::setDecoderPosition(double position) {
    if (decoder_) decoder_->setPosition(position);
}

// Returns how far the movie position has moved since a reference point, minus the clock time
// passed since then. If the position moved 2.0 s while the clock moved 2.3 s, the result is -0.3:
// the pictures lag. While buffering it returns 0 and leaves the reference alone.
double LivePlayerController::tickCorrection() {
    if (buffered_) return 0;
    const double now = platform::Clock::shared().secondsSince1970();
    // A time of 0 means that no reference is set, so this call records one and has nothing to
    // compare yet.
    if (tickCorrectionTime_ == 0) {
        tickCorrectionTime_ = now;
        tickCorrectionPosition_ = moviePosition_;
        return 0;
    }
    const double correction =
        (moviePosition_ - tickCorrectionPosition_) - (now - tickCorrectionTime_);
    // A gap of more than a second, in either direction, counts as a jump and not as drift. Only
    // the time is cleared here; the next call takes the new reference.
    if (std::fabs(correction) > 1.0) {
        liveLog().debug("tick correction reset {:.2f}", correction);
        tickCorrectionTime_ = 0;
        return 0;
    }
    return correction;
}

bool LivePlayerController::addFrames(const std::vector<LivePlayerFramePtr>& frames) {
    return decoder_ && addFramesOf(*decoder_, frames);
}

// Takes the decoder as an argument so that the background pass can use the one it has locked, not
// decoder_, which the main thread may replace meanwhile. True asks the caller to decode more:
// still playing and below the upper buffer limit.
bool LivePlayerController::addFramesOf(const LivePlayerDecoder& decoder,
                                       const std::vector<LivePlayerFramePtr>& frames) {
    const double buffered = frames_.add(frames, decoder.validVideo(), decoder.validSubtitles());
    return playing_ && buffered < maxBufferedDuration_;
}

// One decoding step on the caller's thread. False covers several cases: no decoder, no valid
// stream, nothing decoded, not playing, or a full buffer.
bool LivePlayerController::decodeFrames() {
    if (!decoder_ || (!decoder_->validVideo() && !decoder_->validAudio())) return false;
    const auto frames = decoder_->decodeFrames(0);
    if (!frames || frames->empty()) return false;
    return addFrames(*frames);
}

// Runs at most one pass at a time: decoding_ is set here before the block is queued and cleared by
// the block when it ends.
void LivePlayerController::asyncDecodeFrames() {
    if (decoding_ || !dispatchQueue_ || !dispatchGroupQueue_) return;
    decoding_ = true;
    const std::weak_ptr<LivePlayerController> weakSelf =
        std::static_pointer_cast<LivePlayerController>(sharedController());
    const std::weak_ptr<LivePlayerDecoder> weakDecoder = decoder_;
    // The pass holds neither the controller nor the decoder while it decodes.
    dispatchGroupQueue_->async(dispatchQueue_, [weakSelf, weakDecoder] {
        // Goes round again only if frames arrived and addFramesOf asked for more; whatever else
        // happens ends the pass.
        for (bool more = true; more;) {
            more = false;
            // Locked anew each turn and held until the turn ends, so the decoder stays alive
            // during decodeFrames and can be let go between turns.
            const auto decoder = weakDecoder.lock();
            if (!decoder) break;
            if (const auto self = weakSelf.lock(); !self || !self->playing_) break;
            const auto frames = decoder->decodeFrames(0);
            if (const auto self = weakSelf.lock(); self && frames && !frames->empty())
                more = self->addFramesOf(*decoder, *frames);
        }
        // Reached from each way out of the loop; if the flag stayed set, later calls would return
        // without decoding.
        if (const auto self = weakSelf.lock()) self->decoding_ = false;
    });
}

bool LivePlayerController::subtitleForPosition(double position,
                                               std::vector<std::shared_ptr<LiveSubtitleFrame>>* actual,
                                               std::vector<std::shared_ptr<LiveSubtitleFrame>>* outdated) {
    return frames_.subtitleForPosition(position, actual, outdated);
}

double LivePlayerController::bufferedDuration() const {
    return frames_.bufferedDuration();
}

std::shared_ptr<LiveArtworkFrame> LivePlayerController::artworkFrame() const {
    return frames_.artwork();
}

// Needs the frame view, so it does nothing before set-up.
void LivePlayerController::setupUserInteraction() {
    const auto frameView = this->frameView();
    if (!frameView) return;
    const auto self = std::static_pointer_cast<LivePlayerController>(sharedController());
    frameView->setUserInteractionEnabled(true);
    auto tap = std::make_shared<platform::TapGestureRecognizer>();
    auto doubleTap = std::make_shared<platform::TapGestureRecognizer>();
    doubleTap->numberOfTapsRequired = 2;
    tap->addTarget(self, &LivePlayerController::handleTap);
    doubleTap->addTarget(self, &LivePlayerController::handleTap);
    // Without this, the first tap of a double tap would already be recognized as a single tap.
    tap->requireGestureRecognizerToFail(doubleTap);
    auto pan = std::make_shared<platform::PanGestureRecognizer>();
    pan->addTarget(self, &LivePlayerController::handlePan);
    // Panning makes sense only on an enlarged picture; handleScale enables it when a pinch ends
    // above 1.0.
    pan->enabled = false;
    auto pinch = std::make_shared<platform::PinchGestureRecognizer>();
    pinch->addTarget(self, &LivePlayerController::handleScale);
    pinch->delegate = std::static_pointer_cast<platform::GestureRecognizerDelegate>(self);
    for (const auto& recognizer : {std::static_pointer_cast<platform::GestureRecognizer>(tap),
                                   std::static_pointer_cast<platform::GestureRecognizer>(doubleTap),
                                   std::static_pointer_cast<platform::GestureRecognizer>(pan),
                                   std::static_pointer_cast<platform::GestureRecognizer>(pinch)})
        frameView->addGestureRecognizer(recognizer);
    // Kept because handleTap tells the double tap by its address and the zoom handlers switch the
    // pan on and off.
    tapGestureRecognizer_ = tap;
    doubleTapGestureRecognizer_ = doubleTap;
    panGestureRecognizer_ = pan;
    pinchRecognizer_ = pinch;
}

void LivePlayerController::handleTap(platform::GestureRecognizer& recognizer) {
    if (recognizer.state() != platform::GestureRecognizer::State::ended) return;
    // Both tap recognizers arrive here; only the double tap acts, and only when there is a zoom to
    // undo.
    if (&recognizer != doubleTapGestureRecognizer_.get() || gZoomScale == 1.0) return;
    gZoomScale = 1.0;
    if (panGestureRecognizer_) panGestureRecognizer_->enabled = false;
    if (const auto frameView = this->frameView()) {
        frameView->setTransform(platform::AffineTransform::identity());
        // Taking the frame from the controller's view also undoes the panning, which moved the
        // centre.
        frameView->setFrame(view()->frame());
    }
}

void LivePlayerController::handlePan(platform::GestureRecognizer& recognizer) {
    using State = platform::GestureRecognizer::State;
    if (recognizer.state() != State::began && recognizer.state() != State::changed) return;
    auto& pan = static_cast<platform::PanGestureRecognizer&>(recognizer);
    const auto panned = pan.view();
    if (!panned) return;
    const auto superview = panned->superview();
    const platform::Point translation = pan.translationInView(superview.get());
    const platform::Point center = panned->center();
    panned->setCenter({center.x + translation.x, center.y + translation.y});
    // Setting the translation back to zero makes each event report only the movement since the
    // last one. If a finger moves 5 and then 7 points, the centre moves 12; without the reset it
    // would move 5 + 12 = 17.
    pan.setTranslation({0, 0}, superview.get());
}

void LivePlayerController::handleScale(platform::GestureRecognizer& recognizer) {
    using State = platform::GestureRecognizer::State;
    auto& pinch = static_cast<platform::PinchGestureRecognizer&>(recognizer);
    // Base 2.0 and a gesture scale of 1.5 give 2.0 - 1 + 1.5 = 2.5: the gesture's change is added
    // to the base, not multiplied with it.
    if (pinch.state() == State::began) gPinchBaseScale = gZoomScale == 1.0 ? pinch.scale : gZoomScale;
    gZoomScale = std::clamp(gPinchBaseScale - 1 + pinch.scale, kMinZoom, kMaxZoom);
    // During the pinch the picture may shrink to 0.3, but on release anything at or below 1.0
    // returns to exactly 1.0, the value the other handlers compare with.
    if (pinch.state() == State::ended) {
        const bool zoomed = gZoomScale > 1.0;
        if (!zoomed) gZoomScale = 1.0;
        if (panGestureRecognizer_) panGestureRecognizer_->enabled = zoomed;
    }
    // Built from identity each time, because gZoomScale is already the full zoom; scaling the
    // current transform would compound it.
    if (const auto frameView = this->frameView())
        frameView->setTransform(platform::AffineTransform::identity().scaled(gZoomScale, gZoomScale));
}
