#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "LiveVideo/media/LiveStreamInfo.h"
#include "LiveVideo/media/RtmpErrors.h"
#include "LiveVideo/media/RtmpReader.h"
#include "LiveVideo/player/LivePlayerFrame.h"
#include "LiveVideo/player/VideoState.h"

struct AVPacket;

// What the decoder needs to know of the audio output: its rate and channel count. The
// process-wide audio output implements it; tests and tools use FixedAudioOutputFormat.
class LiveAudioOutputFormat {
public:
    virtual ~LiveAudioOutputFormat() = default;
    virtual double samplingRate() const = 0;
    virtual int numOutputChannels() const = 0;
};

class FixedAudioOutputFormat : public LiveAudioOutputFormat {
public:
    FixedAudioOutputFormat(double rate, int channels) : rate_(rate), channels_(channels) {}
    double samplingRate() const override { return rate_; }
    int numOutputChannels() const override { return channels_; }

private:
    double rate_;
    int channels_;
};

// Error of opening: code 0 none, 1 to 9 as livePlayerErrorText lists them; the text is the
// main string table's entry for the English text when it has one.
struct LivePlayerError {
    int code = 0;
    std::string text;
    // Why the input failed (codes 1 and 2): lets a caller renew an expired token instead of
    // reporting a wrong address. inputError is the input's own negative code.
    live::RtmpFailure cause = live::RtmpFailure::none;
    int inputError = 0;
};
std::string livePlayerErrorText(int code);
inline constexpr const char* kLivePlayerErrorDomain = "LivePlayerDecoderErrorDomain";

// The live player's demuxer and decoder over libavformat/libavcodec.
// Threads: openFile on one background thread; the read loop (decodeFrames) on the "NetWork"
// queue; video decoding and the video timing calls on the main thread; audio decoding and
// the audio timing calls on the audio render thread; closeFile only after the read loop
// returned. abort() may come from any thread.
class LivePlayerDecoder {
public:
    explicit LivePlayerDecoder(std::shared_ptr<const LiveAudioOutputFormat> audioOutput = nullptr);
    ~LivePlayerDecoder();
    LivePlayerDecoder(const LivePlayerDecoder&) = delete;
    LivePlayerDecoder& operator=(const LivePlayerDecoder&) = delete;

    // Settings, before openFile.
    void setInterruptCallback(std::function<bool()> callback);
    std::function<bool()> interruptCallback() const;
    void setRtmpCallbacks(live::RtmpCallbacks callbacks);
    void setLiveStreamInfoLimits(live::LiveStreamInfoLimits limits);

    bool openFile(const std::string& path, LivePlayerError* error);
    int openInput(const std::string& path);
    int openVideoStream();
    int openAudioStream();
    int openVideoStream(int index);
    int openAudioStream(int index);
    int openSubtitleStream(int index);

    // The read loop. nullopt at once when neither a video nor an audio stream is open.
    std::optional<std::vector<LivePlayerFramePtr>> decodeFrames(double unused = 0);
    bool interruptDecoder() const;
    void abort();
    void freeQueue();
    void closeFile();
    void setSeeKInfo(int request, double target);
    void setPosition(double position);
    void setSelectedAudioStream(int index);
    int selectedAudioStream() const;
    void setSelectedSubtitleStream(int index);
    int selectedSubtitleStream() const;

    bool validVideo() const;
    bool validAudio() const;
    bool validSubtitles() const;
    int audioStreamsCount() const;
    int subtitleStreamsCount() const;
    double duration() const;
    double startTime() const;
    int frameWidth() const;
    int frameHeight() const;
    int sampleRate() const;
    std::optional<std::string> videoStreamFormatName() const;
    const nlohmann::ordered_json& info();
    const std::string& path() const;
    bool isEOF() const;
    bool isNetwork() const;
    bool isLive() const;
    double fps() const;
    double position() const;
    std::int64_t videoStream() const;
    std::int64_t audioStream() const;
    std::int64_t artworkStream() const;

    // Main thread.
    std::shared_ptr<LiveVideoFrame> getVideoFrame();
    double computeTargetDelay();
    double recomputeTargetDelay(double delay);
    double getFrameTimer() const;
    void setFrameTimer(double now, double delay);
    void updateVideoClock();
    void setVideoShrinkTime(double delay, double recomputedDelay);
    int getVideoQueueSize() const;
    int getAudioQueueSize() const;
    bool setupVideoFrameFormat(int format);
    void setDisableDeinterlacing(bool disable);
    double getLastDuration() const;
    void dumpClock() const;
    // Logs a packet's fields, one a line (debug).
    void dumpPacket(const AVPacket* packet) const;

    // Audio render thread.
    std::shared_ptr<LiveAudioFrame> getAudioFrame();
    int getAudioDropByte() const;
    void setAudioShrinkTime(int bytes);
    void setAudioClock(std::int64_t bytesLeft);

    // The timing record (for the controller and tests); null before open.
    VideoState* vs() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
