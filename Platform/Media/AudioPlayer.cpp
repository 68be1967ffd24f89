/*
 * Decodes a whole sound file into interleaved floats and plays them through the shared audio
 * device. FFmpeg reads packets, the decoder turns them into frames, and a converter resamples each
 * frame and appends it to one vector. Playing gives the device a callback that reads this vector
 * from a shared atomic cursor, while the reported time and the end of playback come from the clock
 * and a timer. The callback sees the samples without owning them, so the device must let go of it
 * before the player's memory goes.
 */
#include "Platform/Media/AudioPlayer.h"

#include <algorithm>
#include <cstring>
#include <span>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/Timer.h"
#include "Platform/Media/AudioDevice.h"
#include "Platform/Media/FfmpegHandles.h"

namespace platform::media {

namespace {

// swr_free() wants the address of the pointer and nulls it; here that is the by-value parameter,
// which is enough for a deleter.
struct ResampleCloser {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

// Lets a caller record the reason and return an empty optional in one statement; a null `error`
// drops the text.
std::nullopt_t fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return std::nullopt;
}

// Rates and channel counts beyond any recording: a resampler built for them takes seconds and
// gigabytes, and the output would be as large.
constexpr int kLowestSampleRate = 4000;
constexpr int kHighestSampleRate = 384000;
constexpr int kMostChannels = 8;

// Applied to the decoder's announced format, where a failure refuses the file, and again to each
// frame, where it skips the frame.
bool playableFormat(int sampleRate, int channels) {
    return sampleRate >= kLowestSampleRate && sampleRate <= kHighestSampleRate && channels > 0 &&
           channels <= kMostChannels;
}

// Turns decoded frames into interleaved floats of one output format. A stream may change its
// rate or channels between frames (joined recordings do), so the resampler follows each frame's
// own format; a frame of an unplayable format is skipped like a damaged packet.
class SoundConverter {
public:
    // `out` is held by reference and grows with each conversion, so the vector must outlive the
    // converter's use.
    SoundConverter(std::uint32_t rate, std::uint32_t channels, std::vector<float>& out)
        : rate_(rate), channels_(channels), out_(out) {}
    ~SoundConverter() { av_channel_layout_uninit(&inLayout_); }
    SoundConverter(const SoundConverter&) = delete;
    SoundConverter& operator=(const SoundConverter&) = delete;

    // False when a frame of a playable format cannot be converted.
    bool add(const AVFrame& frame) {
        if (!playableFormat(frame.sample_rate, frame.ch_layout.nb_channels)) return true;
        if (!resampler_ || frame.sample_rate != inRate_ || frame.format != inFormat_ ||
            av_channel_layout_compare(&frame.ch_layout, &inLayout_) != 0) {
            // finish() comes before rebuild(): the old resampler may still hold the tail of the
            // previous format, and rebuilding discards it.
            if (!finish() || !rebuild(frame)) return false;
        }
        return convert(&frame);
    }

    // Appends what the resampler still holds.
    bool finish() { return !resampler_ || convert(nullptr); }

private:
    // On failure no resampler is left behind, so finish() then has nothing to flush and a later
    // frame would try to build one again.
    bool rebuild(const AVFrame& frame) {
        resampler_.reset();
        av_channel_layout_uninit(&inLayout_);
        if (av_channel_layout_copy(&inLayout_, &frame.ch_layout) < 0) return false;
        inRate_ = frame.sample_rate;
        inFormat_ = frame.format;
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, static_cast<int>(channels_));
        SwrContext* raw = nullptr;
        const int made = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_FLT, static_cast<int>(rate_), &inLayout_,
                                             static_cast<AVSampleFormat>(inFormat_), inRate_, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        // Ownership is taken before the result is checked, so a context that fails to initialize
        // is freed too.
        resampler_.reset(raw);
        if (made < 0 || swr_init(resampler_.get()) < 0) {
            resampler_.reset();
            return false;
        }
        return true;
    }

    // Converts one frame (or, with null, what the resampler still holds) and appends it.
    bool convert(const AVFrame* frame) {
        const int inFrames = frame ? frame->nb_samples : 0;
        // An upper bound, not the exact count. The vector grows by this much and is then cut to
        // what was made: with 2 channels, 100 floats present, room for 50 frames and 40 made, it
        // goes to 200 and back to 180.
        const int room = swr_get_out_samples(resampler_.get(), inFrames);
        if (room < 0) return false;
        if (room == 0) return true;
        const std::size_t before = out_.size();
        out_.resize(before + static_cast<std::size_t>(room) * channels_);
        // Taken after the resize, which may have moved the vector's storage.
        auto* target = reinterpret_cast<std::uint8_t*>(out_.data() + before);
        const int made = swr_convert(resampler_.get(), &target, room,
                                     frame ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr, inFrames);
        if (made < 0) {
            // Drops the space reserved for this frame, leaving the earlier samples as they were.
            out_.resize(before);
            return false;
        }
        out_.resize(before + static_cast<std::size_t>(made) * channels_);
        return true;
    }

    std::uint32_t rate_;
    std::uint32_t channels_;
    std::vector<float>& out_;
    std::unique_ptr<SwrContext, ResampleCloser> resampler_;
    int inRate_ = 0;
    int inFormat_ = -1;
    AVChannelLayout inLayout_{};
};

// The containers voice notes and recordings come in.
constexpr const char* kSoundFormats = "aac,amr,amrnb,amrwb,mov,mp3,ogg,wav";

}  // namespace

// Opens the container, picks the best audio stream, then feeds its packets through decoder and
// converter until the file ends. The handles release the FFmpeg objects on every early return.
std::optional<DecodedAudio> decodeAudioFile(const std::string& path, std::uint32_t rate, std::uint32_t channels,
                                            std::string* error) {
    FormatHandle format = openLocalMediaFile(path, kSoundFormats);
    if (!format) return fail(error, "cannot open " + path);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return fail(error, "no stream information");
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) return fail(error, "no audio stream");
    CodecHandle decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return fail(error, "cannot open the audio decoder");
    if (!playableFormat(decoder->sample_rate, decoder->ch_layout.nb_channels))
        return fail(error, "audio of an unplayable format");

    DecodedAudio audio;
    // Rate and channels are chosen separately: a mono file at 8,000 Hz asked for with rate 0 and 2
    // channels becomes stereo at 8,000 Hz.
    audio.sampleRate = rate ? rate : static_cast<std::uint32_t>(decoder->sample_rate);
    audio.channels = channels ? channels : static_cast<std::uint32_t>(decoder->ch_layout.nb_channels);
    SoundConverter converter(audio.sampleRate, audio.channels, audio.samples);

    PacketHandle packet(av_packet_alloc());
    FrameHandle frame(av_frame_alloc());
    // One packet may give no frame or several, so this takes frames until the decoder has no more
    // to give. It returns false only when a conversion fails.
    auto drain = [&]() {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const bool ok = converter.add(*frame);
            av_frame_unref(frame.get());
            if (!ok) return false;
        }
        return true;
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream) {
            // A damaged packet is skipped, as players do; the rest of the file still plays.
            avcodec_send_packet(decoder.get(), packet.get());
            if (!drain()) return fail(error, "cannot convert the audio");
        }
        av_packet_unref(packet.get());
    }
    // A null packet tells the decoder that the input has ended, so it releases delayed frames.
    // They must pass through the converter before finish() flushes the resampler, or the end of
    // the sound would be lost.
    avcodec_send_packet(decoder.get(), nullptr);
    if (!drain() || !converter.finish())
        return fail(error, "cannot convert the audio");
    if (audio.samples.empty()) return fail(error, "no decodable sound");
    return audio;
}

std::shared_ptr<AudioPlayer> AudioPlayer::open(const std::string& path, std::string* error) {
    // Decoded at the hardware's rate and channel count, so the device plays the samples as they are.
    auto device = AudioDevice::shared();
    // Starting values, which the device's answers may replace.
    double rate = 44100;
    std::uint32_t channels = 2;
    device->hardwareSampleRate(&rate);
    device->hardwareOutputChannels(&channels);
    auto audio = decodeAudioFile(path, static_cast<std::uint32_t>(rate), channels, error);
    if (!audio) return nullptr;
    // The constructor is private, so make_shared cannot reach it. A shared_ptr must own the player
    // because play() calls weak_from_this().
    return std::shared_ptr<AudioPlayer>(new AudioPlayer(std::move(*audio)));
}

AudioPlayer::AudioPlayer(DecodedAudio audio)
    : audio_(std::move(audio)), cursor_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

// The device is released in the destructor body, before audio_ is destroyed, because the render
// callback still points into its samples.
AudioPlayer::~AudioPlayer() {
    if (endTimer_) endTimer_->invalidate();
    releaseDevice();
}

// Follows the clock rather than the cursor, so it does not jump by whole device requests. It is
// capped at the duration: 2.1 seconds into a 2-second file still reads 2.
double AudioPlayer::currentTime() const {
    if (!playing_) return offset_;
    const double run = std::chrono::duration<double>(Clock::shared().now() - runStarted_).count();
    return std::min(duration(), offset_ + run);
}

bool AudioPlayer::play() {
    if (playing_) return true;
    if (offset_ >= duration()) offset_ = 0;
    auto device = AudioDevice::shared();
    AudioStreamFormat format;
    if (device->createUnit() != 0 || device->streamFormat(&format) != 0) return false;
    holdsDevice_ = true;
    cursor_->store(static_cast<std::uint64_t>(offset_ * audio_.sampleRate));
    const std::uint32_t bits = format.bitsPerChannel;
    // Captures a view of the samples, not a copy, and shares the cursor; the player itself is not
    // captured.
    auto render = [samples = std::span<const float>(audio_.samples), channels = audio_.channels, bits,
                   cursor = cursor_](std::uint32_t frames, std::span<AudioBuffer> buffers) {
        if (buffers.empty()) return;
        const std::uint64_t total = samples.size() / channels;
        // Claims the whole request at once, even past the end. With 10 frames in all, a request
        // for 4 at frame 8 writes frames 8 and 9 and leaves the other two as the zeros set below.
        const std::uint64_t first = cursor->fetch_add(frames);
        auto& buffer = buffers[0];
        std::memset(buffer.data, 0, buffer.byteSize);
        const std::uint32_t outChannels = std::max<std::uint32_t>(1, buffer.numberChannels);
        for (std::uint32_t f = 0; f < frames && first + f < total; ++f) {
            for (std::uint32_t c = 0; c < outChannels; ++c) {
                // Output channels beyond the file's own repeat its last one, so a mono file sounds
                // on both sides of a stereo device.
                const float value = samples[(first + f) * channels + std::min(c, channels - 1)];
                const std::size_t index = static_cast<std::size_t>(f) * outChannels + c;
                if (bits == 16) {
                    // Stops before writing past the buffer: in 16 bytes of 16-bit samples, index 7
                    // ends exactly at 16 and index 8 would need 18.
                    if ((index + 1) * 2 > buffer.byteSize) return;
                    // Clamped first, since a decoded float may exceed full scale and overflow 16
                    // bits: 1.5 becomes 32767.
                    static_cast<std::int16_t*>(buffer.data)[index] =
                        static_cast<std::int16_t>(std::clamp(value, -1.0f, 1.0f) * 32767);
                } else {
                    if ((index + 1) * 4 > buffer.byteSize) return;
                    static_cast<float*>(buffer.data)[index] = value;
                }
            }
        }
    };
    // The first refusal skips the remaining steps, and the unit is given back.
    if (device->setRenderCallback(render) != 0 || device->initializeUnit() != 0 || device->startUnit() != 0) {
        releaseDevice();
        return false;
    }
    playing_ = true;
    runStarted_ = Clock::shared().now();
    // The player owns the timer, so a strong reference here would form a cycle. Locking it keeps
    // the player alive through finished(), even if onFinish drops the last outside reference.
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    endTimer_ = Timer::scheduled(seconds(duration() - offset_), false, [weak](Timer&) {
        if (auto self = weak.lock()) self->finished();
    });
    return true;
}

void AudioPlayer::stop() {
    if (endTimer_) endTimer_->invalidate();
    endTimer_.reset();
    playing_ = false;
    offset_ = 0;
    releaseDevice();
}

// State is reset and the device released before the callback, so onFinish may call play() again.
// It is called through a copy, so the handler may also replace onFinish while it runs.
void AudioPlayer::finished() {
    endTimer_.reset();
    playing_ = false;
    offset_ = 0;
    releaseDevice();
    if (auto finish = onFinish) finish(true);
}

// The flag makes repeated calls harmless, as when the destructor follows stop(). Pulling stops
// first, then the callback is dropped, then the unit goes.
void AudioPlayer::releaseDevice() {
    if (!holdsDevice_) return;
    holdsDevice_ = false;
    auto device = AudioDevice::shared();
    device->stopUnit();
    device->setRenderCallback(nullptr);
    device->disposeUnit();
}

}  // namespace platform::media
