#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "LiveVideo/player/LiveAudioFeed.h"
#include "LiveVideo/player/LivePlayerFrame.h"
#include "LiveVideo/player/LivePlayerFrameArrays.h"
#include "Platform/Core/Json.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/ViewController.h"

namespace platform {
class DispatchGroup;
class DispatchQueue;
class GestureRecognizer;
class ImageView;
class View;
}  // namespace platform

class LivePlayerDecoder;
class LivePlayerGLView;
class LiveAudioManager;

inline constexpr const char* kLivePlayerLoadDidPreparedNotification =
    "LivePlayerLoadDidPreparedNotification";
inline constexpr const char* kLivePlayerPlaybackDidFinishNotification =
    "LivePlayerPlaybackDidFinishNotification";
inline constexpr const char* kLivePlayerDecoderErrorNotification =
    "LivePlayerDecoderErrorNotification";
inline constexpr const char* kLivePlayerPlaybackStateDidChangeNotification =
    "LivePlayerPlaybackStateDidChangeNotification";
inline constexpr const char* kLivePlayerShouldCachedStateChangeNotification =
    "LivePlayerShouldCachedStateChangeNotification";
inline constexpr const char* kLivePlayerParameterMinBufferedDuration =
    "LivePlayerParameterMinBufferedDuration";
inline constexpr const char* kLivePlayerParameterMaxBufferedDuration =
    "LivePlayerParameterMaxBufferedDuration";
inline constexpr const char* kLivePlayerParameterDisableDeinterlacing =
    "LivePlayerParameterDisableDeinterlacing";

// The live player's controller: opens the input off the main thread, runs the decoder's read
// loop on the serial queue "NetWork", and presents video from a 10 ms tick on the main queue
// through the GL view (or an image view when GL cannot be had); audio is pulled by the audio
// output's render thread through the audio feed.
// Threads: every public operation, installation, the tick and the notifications on the main
// thread; the fill callback on the render thread. Made with create(); it is always destroyed
// on the main thread, whichever holder lets it go last (tick, audio block, open).
// Holders while it plays: its tick block and the audio output's block; the read loop holds
// only the decoder.
class LivePlayerController : public platform::ViewController, public platform::GestureRecognizerDelegate {
public:
    // playbackState values.
    static constexpr std::int64_t kStateMade = 0, kStatePlaying = 1, kStatePaused = 2,
                                  kStatePrepared = 4;
    // The duration of an input whose length is unknown.
    static constexpr double kUnknownDuration = 3.4028234663852886e38;

    static std::shared_ptr<LivePlayerController> create();
    ~LivePlayerController() override;
    std::string className() const override { return "LivePlayerController"; }

    void setContentURL(std::string url) { contentURL_ = std::move(url); }
    const std::string& contentURL() const { return contentURL_; }
    bool shouldAutoplay() const { return shouldAutoplay_; }
    void setShouldAutoplay(bool autoplay) { shouldAutoplay_ = autoplay; }

    // Returns at once; the outcome arrives as a notification. Keys: the three parameter names.
    void prepareToPlayWithParameters(const platform::Json& parameters = platform::Json());
    void play();
    void pause();
    void stop();

    std::int64_t playbackState() const { return playbackState_; }
    bool isPreparedToPlay() const { return isPreparedToPlay_; }
    bool shouldCached() const { return shouldCached_; }
    bool playing() const { return playing_; }
    double currentPlaybackTime() const { return currentPlaybackTime_; }
    float duration() const { return duration_; }
    double playableDuration() const { return playableDuration_; }
    float slidervalue() const { return slidervalue_; }
    double moviePosition() const { return moviePosition_; }
    bool buffered() const { return buffered_; }
    double minBufferedDuration() const { return minBufferedDuration_; }
    double maxBufferedDuration() const { return maxBufferedDuration_; }
    bool fullscreen() const { return fullscreen_; }
    // The GL view when there is one, else the image view; null before set-up.
    std::shared_ptr<platform::View> frameView() const;
    std::shared_ptr<LivePlayerGLView> glView() const { return glView_; }
    std::shared_ptr<platform::ImageView> imageView() const { return imageView_; }
    std::shared_ptr<LivePlayerDecoder> decoder() const { return decoder_; }

    // View controller events.
    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;
    unsigned supportedInterfaceOrientations() const override;
    void fullscreenMode(bool on);

    // The audio feed.
    void enableAudio(bool on);
    bool validAudio() const { return validAudio_; }
    void setValidAudio(bool valid);
    void audioCallbackFillData(float* data, std::uint32_t numFrames, std::uint32_t numChannels);

    // Seeking, gestures and background decoding (unused by live inputs).
    void setMoviePosition(double position);
    void updatePosition(double position, bool playMode);
    void setMoviePositionFromDecoder();
    void setDecoderPosition(double position);
    void enableUpdateHUD() { disableUpdateHUD_ = false; }
    double tempPosition() const { return tempPosition_; }
    bool seekWait() const { return seekWait_; }
    double tickCorrection();
    bool decodeFrames();
    void asyncDecodeFrames();
    bool addFrames(const std::vector<LivePlayerFramePtr>& frames);
    bool decoding() const { return decoding_; }
    bool subtitleForPosition(double position, std::vector<std::shared_ptr<LiveSubtitleFrame>>* actual,
                             std::vector<std::shared_ptr<LiveSubtitleFrame>>* outdated);
    double bufferedDuration() const;
    std::shared_ptr<LiveArtworkFrame> artworkFrame() const;
    void setupUserInteraction();
    void handleTap(platform::GestureRecognizer& recognizer);
    void handlePan(platform::GestureRecognizer& recognizer);
    void handleScale(platform::GestureRecognizer& recognizer);
    // The pinch's zoom scale, shared by every controller.
    static double zoomScale();

private:
    LivePlayerController();

    void setPlaybackState(std::int64_t state);
    void setShouldCached(bool cached);
    void setMovieDecoder(std::shared_ptr<LivePlayerDecoder> decoder, int errorCode,
                         std::uint64_t generation);
    void setupPresentView();
    void restorePlay();
    void tick();
    void scheduleTick(double seconds);
    double presentFrame();
    double presentVideoFrame(const std::shared_ptr<LiveVideoFrame>& frame);
    void getUIvalue();
    void freeBufferedFrames();
    bool interruptDecoder(std::uint64_t generation) const;
    bool viewInWindow() const;
    void closeAudioFeed();
    bool addFramesOf(const LivePlayerDecoder& decoder, const std::vector<LivePlayerFramePtr>& frames);
    static void resetPinch();
    void teardown();

    std::shared_ptr<LivePlayerDecoder> decoder_;
    std::shared_ptr<platform::DispatchQueue> dispatchQueue_;  // "LivePlayer"
    std::shared_ptr<platform::DispatchQueue> networkQueue_;   // "NetWork"
    std::shared_ptr<platform::DispatchGroup> dispatchGroupQueue_;
    std::shared_ptr<LiveAudioManager> audioManager_;
    LivePlayerFrameArrays frames_;
    // The render thread fills under this lock with the decoder it took when audio was
    // enabled; stop takes the lock (after aborting the decoder, which ends any wait for a
    // packet) before the input is closed, so no fill is left inside the decoder.
    std::mutex audioMutex_;
    std::atomic<std::shared_ptr<LivePlayerDecoder>> audioDecoder_;
    LiveAudioFeed audioFeed_;

    std::atomic<double> moviePosition_{0};
    double tempPosition_ = -1.0;
    bool disableUpdateHUD_ = false;
    double tickCorrectionTime_ = 0;
    double tickCorrectionPosition_ = 0;
    std::uint64_t tickCounter_ = 0;
    bool fullscreen_ = false;
    bool infoMode_ = false;
    bool savedIdleTimer_ = false;
    std::atomic<bool> interrupted_{false};
    // Each prepare takes a new generation and stop moves it on, so an open that completes
    // after a stop (or a newer prepare) is closed instead of installed.
    std::atomic<std::uint64_t> generation_{0};
    std::shared_ptr<LivePlayerGLView> glView_;
    std::shared_ptr<platform::ImageView> imageView_;
    double minBufferedDuration_ = 0;
    double maxBufferedDuration_ = 0;
    std::atomic<bool> buffered_{false};
    bool audioOn_ = false;  // the audio output pulls from this controller (main thread)
    bool seekWait_ = false;
    platform::Json parameters_;

    std::atomic<bool> playing_{false};
    bool shouldAutoplay_ = false;
    bool isPreparedToPlay_ = false;
    bool shouldCached_ = false;
    std::atomic<bool> validAudio_{false};
    std::atomic<bool> decoding_{false};
    float slidervalue_ = 0;
    float duration_ = 0;
    std::int64_t playbackState_ = kStateMade;
    std::string contentURL_;
    double currentPlaybackTime_ = 0;
    double playableDuration_ = 0;
    bool observing_ = false;  // the change notifications start once made
    std::shared_ptr<platform::GestureRecognizer> tapGestureRecognizer_, doubleTapGestureRecognizer_,
        panGestureRecognizer_, pinchRecognizer_;
};
