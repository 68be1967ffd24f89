/*
 * Drives playback of one input: opens it on a background queue, runs the decoder's read loop on a
 * queue of its own, and shows pictures from a tick on the main thread that reschedules itself
 * while playing. Sound goes another way: the audio manager calls a block on the render thread,
 * which fills its buffer from the decoder through the audio feed. Prepare comes first, its open
 * ends in setMovieDecoder, and play and pause work on the decoder stored there. A generation
 * number ties each open to its prepare, so a stop or newer prepare makes older opens come to
 * nothing. Teardown ends the readers before it closes the input.
 */
#include "LiveVideo/player/LivePlayerController.h"

#include <chrono>
#include <cmath>
#include <map>

#include "LiveVideo/media/LiveLog.h"
#include "LiveVideo/player/LiveAudioManager.h"
#include "LiveVideo/player/LivePlayerDecoder.h"
#include "LiveVideo/player/LivePlayerGLView.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Window.h"

using platform::DispatchQueue;

namespace {

// The decoder sizes its resampler from the process-wide output.
class AudioManagerFormat : public LiveAudioOutputFormat {
public:
    explicit AudioManagerFormat(std::shared_ptr<LiveAudioManager> manager)
        : manager_(std::move(manager)) {}
    // Asks the manager on each call instead of keeping a copy, so a changed output rate or channel
    // count is seen by the next reader.
    double samplingRate() const override { return manager_->samplingRate(); }
    int numOutputChannels() const override { return static_cast<int>(manager_->numOutputChannels()); }

private:
    std::shared_ptr<LiveAudioManager> manager_;
};

// The feed's view of the decoder.
class DecoderAudioSource : public LiveAudioSource {
public:
    explicit DecoderAudioSource(LivePlayerDecoder& decoder) : decoder_(decoder) {}
    std::shared_ptr<LiveAudioFrame> getAudioFrame() override { return decoder_.getAudioFrame(); }
    int getAudioDropByte() const override { return decoder_.getAudioDropByte(); }
    void setAudioClock(std::int64_t bytesLeft) override { decoder_.setAudioClock(bytesLeft); }
    void setAudioShrinkTime(int bytes) override { decoder_.setAudioShrinkTime(bytes); }
    int getVideoQueueSize() const override { return decoder_.getVideoQueueSize(); }
    int getAudioQueueSize() const override { return decoder_.getAudioQueueSize(); }

private:
    LivePlayerDecoder& decoder_;
};

// Saved positions of inputs that are not network inputs, by path.
std::mutex& savedPositionsMutex() {
    static std::mutex mutex;
    return mutex;
}
// Shared by the controllers of the process. Hold savedPositionsMutex() for as long as the map or
// an iterator into it is in use.
std::map<std::string, float>& savedPositions() {
    static std::map<std::string, float> positions;
    return positions;
}

// A wait that only its event ends (the read loop ends promptly once the decoder is aborted).
constexpr auto kWithoutLimit = std::chrono::hours(24 * 365);

void post(const char* name) {
    platform::NotificationCenter::defaultCenter().post(name);
}

}  // namespace

std::shared_ptr<LivePlayerController> LivePlayerController::create() {
    // Whoever lets the controller go last (a tick, the audio block on the render thread, an
    // open on a global queue), it is destroyed on the main thread, where its teardown waits.
    return std::shared_ptr<LivePlayerController>(new LivePlayerController(), [](LivePlayerController* c) {
        if (platform::isMainThread()) {
            delete c;
        } else {
            DispatchQueue::main()->async([c] { delete c; });
        }
    });
}

LivePlayerController::LivePlayerController()
    : audioManager_(LiveAudioManager::audioManager()) {
    resetPinch();
    // The session is activated before a decoder is opened, because the decoder takes its output
    // rate and channel count from the audio manager.
    audioManager_->activateAudioSession();
    // The GL display gets ready while the screen is built, long before a picture comes.
    DispatchQueue::global()->async([] { LivePlayerGLView::prepareDisplay(); });
    shouldAutoplay_ = true;
    validAudio_ = true;
    playbackState_ = kStateMade;
    slidervalue_ = 0;
    observing_ = true;
}

LivePlayerController::~LivePlayerController() {
    // From here the state setters post nothing, so observers are not called on behalf of a
    // controller that is being destroyed.
    observing_ = false;
    teardown();
    contentURL_.clear();
    glView_.reset();
    liveLog().debug("{} dealloc", static_cast<const void*>(this));
}

// Stop and destruction: end the read loop and any audio fill inside the decoder before its
// input is closed; an open still under way is closed when it completes.
void LivePlayerController::teardown() {
    // Both are changed first because the decoder's interrupt callback reads them: an open or read
    // in progress then gives up, and the waits below can end.
    interrupted_ = true;
    ++generation_;
    if (decoder_) {
        decoder_->freeQueue();
        decoder_->abort();
    }
    pause();
    // Must come before the decoder is closed and the feed reset, since a fill on the render thread
    // uses both.
    closeAudioFeed();
    // The queue and group exist only after a successful open. Clearing them, like decoder_ below,
    // makes a second teardown harmless, as when stop() is followed by destruction.
    if (networkQueue_ && dispatchGroupQueue_) {
        dispatchGroupQueue_->waitFor(kWithoutLimit);
        networkQueue_.reset();
        dispatchGroupQueue_.reset();
    }
    if (dispatchQueue_ && decoder_) {
        // Synchronous, so the input is closed before the decoder and the queue are let go.
        dispatchQueue_->sync([decoder = decoder_] { decoder->closeFile(); });
    }
    audioManager_->deactivateAudioSession();
    freeBufferedFrames();
    decoder_.reset();
    imageView_.reset();
    dispatchQueue_.reset();
}

void LivePlayerController::closeAudioFeed() {
    // A fill holds this mutex from start to end. Taking it therefore waits for a running fill, and
    // later fills find no decoder and write silence.
    std::lock_guard lock(audioMutex_);
    audioDecoder_.store(nullptr);
}

void LivePlayerController::setPlaybackState(std::int64_t state) {
    playbackState_ = state;
    // Both notifications go out whichever of the two states changed, here and in setShouldCached.
    // The new value is stored first, so an observer that reads it back sees the new one.
    if (!observing_) return;
    post(kLivePlayerPlaybackStateDidChangeNotification);
    post(kLivePlayerShouldCachedStateChangeNotification);
}

void LivePlayerController::setShouldCached(bool cached) {
    shouldCached_ = cached;
    if (!observing_) return;
    post(kLivePlayerPlaybackStateDidChangeNotification);
    post(kLivePlayerShouldCachedStateChangeNotification);
}

std::shared_ptr<platform::View> LivePlayerController::frameView() const {
    // The GL view wins over the image view. The result is null until setupPresentView has run, so
    // callers have to check it.
    if (glView_) return glView_;
    return imageView_;
}

bool LivePlayerController::viewInWindow() const {
    const auto view = viewIfLoaded();
    return view && view->window() != nullptr;
}

void LivePlayerController::loadView() {
    auto view = std::make_shared<platform::View>(platform::Screen::main().applicationFrame());
    view->setBackgroundColor(platform::Color::black());
    setView(view);
    // Covers an open that finished before the view was loaded: setMovieDecoder then left the
    // picture view out.
    if (decoder_) setupPresentView();
}

bool LivePlayerController::interruptDecoder(std::uint64_t generation) const {
    // True tells the decoder to give up. The generation is needed besides the flag because a later
    // prepare clears the flag: an open started as generation 3 and stopped (4) still sees a
    // mismatch after the next prepare (5).
    return interrupted_ || generation_ != generation;
}

void LivePlayerController::prepareToPlayWithParameters(const platform::Json& parameters) {
    liveLog().debug("prepareToPlayWithParameters ----------->");
    // Cleared even when the call returns just below, so a prepare on a prepared controller lifts
    // an earlier interruption and play() can work again.
    interrupted_ = false;
    if (isPreparedToPlay_ || shouldCached_) {
        liveLog().debug("prepareToPlayWithParameters end1-----------> prepareplay[{}] shouldcache[{}]",
                        isPreparedToPlay_ ? 1 : 0, shouldCached_ ? 1 : 0);
        return;
    }
    // Doubles as the mark for "preparing": a second prepare before the open completes returns at
    // the check above.
    setShouldCached(true);
    if (contentURL_.empty()) {
        post(kLivePlayerDecoderErrorNotification);
        // Not preparing any more: a later prepare with an address must not be ignored.
        setShouldCached(false);
        liveLog().debug("prepareToPlayWithParameters end2-----------<");
        return;
    }
    moviePosition_ = 0;
    // -1 stands for no seek target; presentVideoFrame tests for it.
    tempPosition_ = -1.0;
    parameters_ = parameters;
    const std::uint64_t generation = ++generation_;
    auto decoder = std::make_shared<LivePlayerDecoder>(std::make_shared<AudioManagerFormat>(audioManager_));
    // Weak, because the decoder keeps the callback and the controller keeps the decoder: a strong
    // reference would tie the two together for good. If the controller is gone, the callback
    // answers true and the open ends.
    const std::weak_ptr<LivePlayerController> weak =
        std::static_pointer_cast<LivePlayerController>(sharedController());
    decoder->setInterruptCallback([weak, generation] {
        const auto self = weak.lock();
        return !self || self->interruptDecoder(generation);
    });
    // The address is copied into the task, since the member may change on the main thread while
    // the open is running.
    DispatchQueue::global()->async([weak, decoder, generation, url = contentURL_] {
        // The open starts the pictures' timer: the display is ready before, so the first view's
        // set-up cannot hold the first pictures back against it (a lag the timer then keeps).
        LivePlayerGLView::prepareDisplay();
        LivePlayerError error;
        const bool opened = decoder->openFile(url, &error);
        auto self = weak.lock();
        if (!self) return;
        // The captures by reference are valid because sync returns only after the main thread has
        // run the block. Teardown does not wait for an open, so the two threads cannot block each
        // other here.
        DispatchQueue::main()->sync([&] {
            self->setMovieDecoder(opened ? decoder : nullptr, opened ? 0 : error.code, generation);
        });
        // Let go of the controller here, on this thread: its deleter moves it to the main thread.
        self.reset();
    });
    liveLog().debug("prepareToPlayWithParameters end");
}

void LivePlayerController::setMovieDecoder(std::shared_ptr<LivePlayerDecoder> decoder,
                                           int errorCode, std::uint64_t generation) {
    liveLog().debug("setMovieDecoder");
    // Checked on the main thread, where the generation is also advanced, so no stop can slip in
    // between this check and the set-up below.
    if (generation != generation_) {
        // Stopped (or prepared again) while this open was under way: the decoder is dropped
        // (closing its input) and nothing is started.
        liveLog().debug("setMovieDecoder: prepare cancelled");
        return;
    }
    if (errorCode != 0 || !decoder) {
        liveLog().warn("open failed, code {}", errorCode);
        // Ends the preparing mark, so the next prepare is not ignored.
        setShouldCached(false);
        if (viewInWindow() && !interrupted_) post(kLivePlayerDecoderErrorNotification);
        return;
    }
    decoder_ = decoder;
    duration_ = static_cast<float>(decoder->duration());
    dispatchQueue_ = DispatchQueue::create("LivePlayer");
    networkQueue_ = DispatchQueue::create("NetWork");
    dispatchGroupQueue_ = std::make_shared<platform::DispatchGroup>();
    frames_.reset(decoder->subtitleStreamsCount() != 0);

    if (decoder->isNetwork()) {
        minBufferedDuration_ = 1.0;
        maxBufferedDuration_ = 4.0;
    } else {
        minBufferedDuration_ = 0.2;
        maxBufferedDuration_ = 0.4;
    }
    // Without pictures the lower limit is ten times larger: 0.2 becomes 2.0 for a local input.
    if (!decoder->validVideo()) minBufferedDuration_ *= 10.0;
    if (parameters_.is_object() && !parameters_.empty()) {
        // A missing key or a value that is not a number yields nothing, and the default chosen
        // above stays.
        const auto numberAt = [this](const char* key) -> std::optional<double> {
            const platform::Json* value = platform::json::value(parameters_, key);
            if (value == nullptr || !value->is_number()) return std::nullopt;
            return value->get<double>();
        };
        if (const auto min = numberAt(kLivePlayerParameterMinBufferedDuration))
            minBufferedDuration_ = static_cast<float>(*min);
        if (const auto max = numberAt(kLivePlayerParameterMaxBufferedDuration))
            maxBufferedDuration_ = static_cast<float>(*max);
        if (const auto disable = numberAt(kLivePlayerParameterDisableDeinterlacing))
            decoder->setDisableDeinterlacing(*disable != 0);
        // Keeps the range in order. A local input given only a minimum of 3 would have 0.4 as its
        // maximum, so the maximum becomes 6.
        if (maxBufferedDuration_ < minBufferedDuration_) maxBufferedDuration_ = minBufferedDuration_ * 2;
    }
    liveLog().debug("buffered limit: {:.1f} - {:.1f}", minBufferedDuration_, maxBufferedDuration_);

    // The read loop needs only the decoder; stop and destruction wait for it.
    dispatchGroupQueue_->async(networkQueue_, [decoder] {
        liveLog().debug("start network task");
        decoder->decodeFrames(0);
    });

    // The view is built before the prepared state is announced, so observers find it in place.
    // Playback starts last, which makes the states go from prepared to playing.
    if (isViewLoaded()) {
        setupPresentView();
        if (shouldCached_) setShouldCached(false);
        setPlaybackState(kStatePrepared);
        isPreparedToPlay_ = true;
        post(kLivePlayerLoadDidPreparedNotification);
        if (shouldAutoplay_) restorePlay();
    }
}

void LivePlayerController::setupPresentView() {
    const auto root = view();
    // A GL view is bound to the decoder it was made with, so one left from an earlier input is
    // replaced.
    if (glView_ && glView_->superview() == root) {
        glView_->removeFromSuperview();
        glView_.reset();
    }
    if (decoder_->validVideo()) {
        glView_ = LivePlayerGLView::initWithFrame(
            {0, 0, static_cast<double>(decoder_->frameWidth()), static_cast<double>(decoder_->frameHeight())},
            decoder_);
    }
    // Reached when there is no video or when the GL view could not be made. The decoder is
    // switched to another picture format because presentVideoFrame needs RGB pictures for the
    // image view.
    if (!glView_) {
        liveLog().debug("fallback to use RGB video frame and UIKit");
        decoder_->setupVideoFrameFormat(0);
        imageView_ = std::make_shared<platform::ImageView>(root->bounds());
    }
    const auto frameView = this->frameView();
    frameView->setContentMode(platform::ContentMode::scaleAspectFit);
    using platform::AutoresizingMask;
    frameView->setAutoresizingMask(AutoresizingMask::flexibleLeftMargin | AutoresizingMask::flexibleWidth |
                                   AutoresizingMask::flexibleRightMargin | AutoresizingMask::flexibleTopMargin |
                                   AutoresizingMask::flexibleHeight | AutoresizingMask::flexibleBottomMargin);
    frameView->setFrame(root->bounds());
    // Index 0 puts the picture behind whatever else the root view shows.
    root->insertSubviewAt(frameView, 0);
    // For input without video, a centred icon replaces the aspect-fit mode set above.
    if (!decoder_->validVideo() && imageView_) {
        imageView_->setImage(platform::Image::named("music_icon"));
        imageView_->setContentMode(platform::ContentMode::center);
    }
    root->setBackgroundColor(platform::Color::clear());
}

void LivePlayerController::restorePlay() {
    std::optional<float> saved;
    if (decoder_) {
        // The position is copied out under the lock and the lock ends with this block, so neither
        // updatePosition() nor play() runs while it is held.
        std::lock_guard lock(savedPositionsMutex());
        const auto found = savedPositions().find(decoder_->path());
        if (found != savedPositions().end()) saved = found->second;
    }
    if (saved) {
        updatePosition(*saved, true);
    } else {
        play();
    }
}

void LivePlayerController::play() {
    // Playing already, no decoder, no usable stream or an interruption makes this a no-op. The
    // first test also prevents a second chain of ticks from a repeated call.
    if (playing_ || !decoder_ || (!decoder_->validVideo() && !decoder_->validAudio()) || interrupted_)
        return;
    // Set before the tick is scheduled, because a tick that finds it false does not schedule
    // another.
    playing_ = true;
    disableUpdateHUD_ = false;
    tickCorrectionTime_ = 0;
    tickCounter_ = 0;
    setPlaybackState(kStatePlaying);
    scheduleTick(0.001);
    if (decoder_->validAudio() && validAudio_) enableAudio(true);
    liveLog().debug("play movie");
}

void LivePlayerController::scheduleTick(double seconds) {
    // The pending tick owns the controller, so a playing controller stays alive until pause() ends
    // the chain.
    auto self = std::static_pointer_cast<LivePlayerController>(sharedController());
    DispatchQueue::main()->after(platform::seconds(seconds), [self] { self->tick(); });
}

void LivePlayerController::tick() {
    // A live audio stream can open after play, when its first packet came after the video's: the
    // sound starts with it, or its packets would pile up until the read loop stops for good.
    if (playing_ && validAudio_ && !audioOn_ && decoder_ && decoder_->validAudio()) enableAudio(true);
    // Read once, so the decision to leave buffering and the decision to present rest on the same
    // count.
    const int queued = decoder_ ? decoder_->getVideoQueueSize() : 0;
    // Buffering ends as soon as a picture is queued. The end of the input ends it as well, since
    // nothing more would arrive and the finish below must be reached.
    if (buffered_ && (queued > 0 || (decoder_ && decoder_->isEOF()))) {
        tickCorrectionTime_ = 0;
        buffered_ = false;
        setShouldCached(false);
    }
    if (playing_ && decoder_) {
        if (decoder_->validVideo() && queued >= 1) {
            if (!buffered_) presentFrame();
        } else {
            // Finished means that no picture is left and the input is at its end. Returning
            // without a new tick ends the chain; the display values are refreshed once here
            // because the line at the bottom is skipped.
            if (decoder_->isEOF()) {
                post(kLivePlayerPlaybackDidFinishNotification);
                pause();
                getUIvalue();
                liveLog().debug("notice play finish: tick task finish");
                return;
            }
            // buffered_ lets this run once per shortage, so observers are notified when it starts
            // and not on every tick.
            if (minBufferedDuration_ > 0 && !buffered_) {
                buffered_ = true;
                setShouldCached(true);
            }
        }
        // The interval is fixed and the wait returned by presentFrame() is not used: a picture
        // goes out on the first tick at or after its due time.
        scheduleTick(0.01);
    }
    // The count starts at 0 in play(), so ticks 0, 3, 6 and so on update the display values, about
    // every 30 ms.
    if (tickCounter_++ % 3 == 0) getUIvalue();
}

double LivePlayerController::presentFrame() {
    if (!decoder_) return 0;
    if (!decoder_->validVideo()) {
        if (decoder_->validAudio()) {
            if (auto artwork = frames_.takeArtwork(); artwork && imageView_)
                imageView_->setImage(platform::Image::decode(artwork->picture));
        }
        return 0;
    }
    // A picture that was not yet due is kept from the previous tick. Fetching anew each time would
    // take further pictures off the decoder and lose this one.
    std::shared_ptr<LiveVideoFrame> frame = frames_.waitingVideoFrame();
    if (!frame) {
        frame = decoder_->getVideoFrame();
        if (!frame) return 0.016;
        frames_.keepVideoFrame(frame);
    }
    const double delay = decoder_->computeTargetDelay();
    const double recomputed = decoder_->recomputeTargetDelay(delay);
    const double now = std::floor(livePlayerNow() * 1e6) / 1e6;
    const double due = recomputed + decoder_->getFrameTimer();
    // With a frame timer of 10.00 and a delay of 0.04 the picture is due at 10.04. At 10.03 this
    // returns about 0.01 and leaves the picture kept for the next tick.
    if (now < due) return due - now;
    decoder_->setFrameTimer(now, recomputed);
    presentVideoFrame(frame);
    decoder_->updateVideoClock();
    decoder_->setVideoShrinkTime(delay, recomputed);
    // Released only after it was shown, so the next call fetches a new picture.
    frames_.dropVideoFrame(frame);
    return recomputed;
}

double LivePlayerController::presentVideoFrame(const std::shared_ptr<LiveVideoFrame>& frame) {
    if (glView_) {
        glView_->render(frame);
    } else if (imageView_) {
        const auto* rgb = dynamic_cast<const LiveVideoFrameRGB*>(frame.get());
        // A picture of another type than RGB clears the image.
        imageView_->setImage(rgb != nullptr ? rgb->asImage() : platform::Image{});
    }
    // While a seek is pending moviePosition_ is left alone, so the shown time does not jump back
    // to pictures from before it. The wait ends once the decoder is near the target: for a target
    // of 50 and a position of 48.5 the gap is 1.5, under 20.
    if (seekWait_) {
        if (tempPosition_ != -1.0) {
            const float gap = static_cast<float>(tempPosition_ - decoder_->position());
            if (gap != 0 && std::fabs(gap) < 20.0f) {
                seekWait_ = false;
                setShouldCached(false);
                disableUpdateHUD_ = false;
            }
        }
    } else {
        moviePosition_ = frame->position;
    }
    return frame->duration;
}

void LivePlayerController::getUIvalue() {
    if (disableUpdateHUD_ || !decoder_) return;
    // Positions are counted from the input's start time. With a start of 2, a picture at 32 and a
    // duration of 120, the position is 30, the slider 0.25 and the playable rest 90.
    const double position = moviePosition_ - decoder_->startTime();
    // The slider stands still while buffering.
    if (!buffered_) slidervalue_ = static_cast<float>(position / decoder_->duration());
    currentPlaybackTime_ = position;
    if (decoder_->duration() != kUnknownDuration) playableDuration_ = decoder_->duration() - position;
}

void LivePlayerController::pause() {
    // Makes repeated calls harmless: teardown() calls this whether or not something is playing.
    if (!playing_) return;
    playing_ = false;
    setPlaybackState(kStatePaused);
    // Also drops the output block, and with it the block's reference to this controller.
    enableAudio(false);
    liveLog().debug("pause movie");
}

void LivePlayerController::stop() {
    interrupted_ = true;
    // Without this the next prepare would return early as already prepared.
    isPreparedToPlay_ = false;
    setShouldCached(false);
    teardown();
}

void LivePlayerController::freeBufferedFrames() {
    frames_.clear();
    // The feed is reset without taking audioMutex_, so no fill may be using it: teardown closes
    // the feed first.
    audioFeed_.reset();
}

void LivePlayerController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (const auto frameView = this->frameView()) frameView->setFrame(view()->bounds());
    if (presentingViewController()) fullscreenMode(true);
    if (infoMode_) savedIdleTimer_ = platform::Application::shared().idleTimerDisabled;
    if (decoder_ && shouldAutoplay_) restorePlay();
}

void LivePlayerController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (decoder_) {
        pause();
        std::lock_guard lock(savedPositionsMutex());
        // At the start or the end there is nothing to resume, so an older entry is removed and the
        // next showing begins from the start.
        if (moviePosition_ == 0 || decoder_->isEOF()) {
            savedPositions().erase(decoder_->path());
        } else if (!decoder_->isNetwork()) {
            savedPositions()[decoder_->path()] = static_cast<float>(moviePosition_);
        }
    }
    if (fullscreen_) fullscreenMode(false);
    platform::Application::shared().idleTimerDisabled = savedIdleTimer_;
    buffered_ = false;
    interrupted_ = true;
    liveLog().debug("viewWillDisappear {}", static_cast<const void*>(this));
}

void LivePlayerController::fullscreenMode(bool on) {
    fullscreen_ = on;
    platform::Application::shared().statusBarHidden = on;
}

unsigned LivePlayerController::supportedInterfaceOrientations() const {
    return platform::orientation::allButUpsideDown;
}

void LivePlayerController::didReceiveMemoryWarning() {
    ViewController::didReceiveMemoryWarning();
    liveLog().debug("didReceiveMemoryWarning......");
    if (playing_) {
        liveLog().debug("playing, ignore memory warning");
        return;
    }
    // Closing the input under a read loop that may still run would free what it reads:
    // stop aborts the loop and waits for it before closing.
    if (decoder_) {
        // The input is closed for good here, so playing again takes a new prepare.
        stop();
    } else {
        freeBufferedFrames();
    }
}

void LivePlayerController::enableAudio(bool on) {
    // Asking for sound on input without audio takes the switch-off path, so the flag is true only
    // while the block is installed.
    audioOn_ = on && decoder_ && decoder_->validAudio();
    if (audioOn_) {
        // Stored before the block is installed and the device started, so the first fill already
        // finds the decoder.
        audioDecoder_.store(decoder_);
        auto self = std::static_pointer_cast<LivePlayerController>(sharedController());
        // The block owns the controller, so the render thread cannot call into a destroyed one.
        // The cycle with the manager lasts until the block is replaced by null below.
        audioManager_->setOutputBlock([self](float* data, std::uint32_t frames, std::uint32_t channels) {
            self->audioCallbackFillData(data, frames, channels);
        });
        audioManager_->play();
        liveLog().debug("audio device smr: {} fmt: {} chn: {}",
                        static_cast<int>(audioManager_->samplingRate()),
                        audioManager_->numBytesPerSample(), audioManager_->numOutputChannels());
    } else {
        // The output is paused before its block is taken away.
        audioManager_->pause();
        audioManager_->setOutputBlock(nullptr);
    }
}

void LivePlayerController::setValidAudio(bool valid) {
    // Stored as well as applied: tick() turns the sound on whenever this flag is set and audio is
    // off, so disabling only the output would last one tick.
    validAudio_ = valid;
    enableAudio(valid);
}

void LivePlayerController::audioCallbackFillData(float* data, std::uint32_t numFrames,
                                                 std::uint32_t numChannels) {
    // Held for the whole fill; closeAudioFeed() relies on this to wait for the fill to end.
    std::lock_guard lock(audioMutex_);
    // This local pointer keeps the decoder alive for the fill, which the reference inside source
    // depends on.
    const auto decoder = audioDecoder_.load();
    if (!decoder) {
        // The whole buffer has to be written, since the output plays whatever is in it. The
        // product is formed in size_t so that it cannot wrap at 32 bits.
        std::fill(data, data + static_cast<std::size_t>(numFrames) * numChannels, 0.0f);
        return;
    }
    DecoderAudioSource source(*decoder);
    audioFeed_.fill(source, data, numFrames, numChannels, buffered_);
}
