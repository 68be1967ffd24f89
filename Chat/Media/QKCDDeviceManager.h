#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Chat/Media/QKVoiceError.h"
#include "Platform/Core/Clock.h"

class QKCDDeviceManagerProximitySensorDelegate {
public:
    virtual ~QKCDDeviceManagerProximitySensorDelegate() = default;
    // True when something is close to the sensor.
    virtual void proximitySensorChanged(bool isCloseToUser) = 0;
};

class QKCDDeviceManagerDelegate : public QKCDDeviceManagerProximitySensorDelegate {};

// Audio-session categories this service applies; the conversation screen adds play-and-record.
inline constexpr const char* kAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline constexpr const char* kAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
inline constexpr const char* kAudioSessionCategoryRecord = "AVAudioSessionCategoryRecord";

// The device service of the chat screens: records voice messages into WAV files under
// "<home>/Library/appdata/chatbuffer" and turns them into AMR files, plays AMR voice files
// through a WAV copy beside them, sets the audio session around both, watches the proximity
// sensor, reports the recording level, and plays the new-message sound and the vibration.
//
// Main thread for every call. A recording's conversion runs on the global queue; the stop
// completion and every other completion come on the main queue.
class QKCDDeviceManager : public std::enable_shared_from_this<QKCDDeviceManager> {
public:
    using StartCompletion = std::function<void(QKVoiceResult)>;
    // The AMR path, the duration in whole seconds and the result.
    using StopCompletion = std::function<void(const std::string& amrPath, int duration, QKVoiceResult)>;
    using PlayCompletion = std::function<void(QKVoiceResult)>;

    // The one manager (one per app root, so each test has its own).
    static std::shared_ptr<QKCDDeviceManager> sharedInstance();
    QKCDDeviceManager();
    ~QKCDDeviceManager();
    QKCDDeviceManager(const QKCDDeviceManager&) = delete;
    QKCDDeviceManager& operator=(const QKCDDeviceManager&) = delete;

    // Not retained.
    void setDelegate(std::weak_ptr<QKCDDeviceManagerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<QKCDDeviceManagerDelegate> delegate() const { return delegate_.lock(); }

    // Recording.
    static double recordMinDuration() { return 1.0; }
    // The folder the recordings go to.
    static std::string recordingFolder();
    // -102 while a recording runs; 1010 for an empty name or one that is not a plain file name;
    // 1035 when the recorder cannot be made or hears no microphone.
    void asyncStartRecordingWithFileName(const std::string& fileName, StartCompletion completion);
    void asyncStopRecordingWithCompletion(StopCompletion completion);
    void cancelCurrentRecording();
    bool isRecording() const;

    // Playback of an AMR file (through its WAV copy).
    void asyncPlayingWithPath(const std::string& amrPath, PlayCompletion completion);
    void stopPlaying();
    void stopPlayingWithChangeCategory(bool changeCategory);
    bool isPlaying() const;

    // Category kind 2 record, 1 playback, anything else ambient. 1035 when the session cannot be
    // activated or deactivated.
    QKVoiceResult setupAudioSessionCategory(int kind, bool isActive);
    // True once the destination holds the whole conversion, which is written under a temporary
    // name and kept only when frames were converted.
    bool convertAMR(const std::string& amrPath, const std::string& wavPath);
    bool convertWAV(const std::string& wavPath, const std::string& amrPath);

    // Microphone.
    bool qkCheckMicrophoneAvailability();
    // The peak level of the recording, 0 to 1 (10 to the power of dB / 20); 0 while nothing records.
    double qkPeekRecorderVoiceMeter() const;

    // Proximity sensor.
    bool isSupportProximitySensor() const { return isSupportProximitySensor_; }
    bool isCloseToUser() const { return isCloseToUser_; }
    bool isProximitySensorEnabled() const;
    bool enableProximitySensor();
    bool disableProximitySensor();

    // Reminders: the new-message sound's id, and the vibration.
    std::uint32_t playNewMessageSound();
    void playVibration();

private:
    void setupProximitySensor();
    void registerNotifications();
    void unregisterNotifications();
    void sensorStateChanged();
    void finishRecording(std::optional<std::string> wavPath, int duration, StopCompletion completion);

    platform::Clock::TimePoint recorderStartDate_{};
    platform::Clock::TimePoint recorderEndDate_{};
    std::optional<std::string> currCategory_;
    bool currActive_ = false;
    bool isSupportProximitySensor_ = false;
    bool isCloseToUser_ = false;
    std::weak_ptr<QKCDDeviceManagerDelegate> delegate_;
    // Counts recordings started, so a delayed stop ends only the recording it was for.
    std::uint64_t recordingGeneration_ = 0;
};
