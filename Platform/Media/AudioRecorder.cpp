/*
 * Records 16-bit sound from a process-wide input into a WAV file, and provides an input that
 * generates its samples from a function and the clock. The recorder passes the input a callback;
 * each delivered block goes through it to the file writer and resets the peak meter. Deliveries
 * may come from another thread, so the writer and peaks are used under a mutex. Stopping must end
 * the deliveries before the file is completed.
 */
#include "Platform/Media/AudioRecorder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "Platform/Core/Timer.h"

namespace platform::media {

namespace {

std::mutex sharedInputMutex;
std::shared_ptr<AudioInput>& sharedInput() {
    static std::shared_ptr<AudioInput> input;
    return input;
}

// How often generated input catches up with the clock.
constexpr double kDeliveryPeriod = 0.02;

}  // namespace

// Hands out a shared_ptr copy, so a caller keeps its input alive even if another is installed
// meanwhile.
std::shared_ptr<AudioInput> AudioInput::shared() {
    std::lock_guard lock(sharedInputMutex);
    return sharedInput();
}

void AudioInput::setShared(std::shared_ptr<AudioInput> input) {
    std::lock_guard lock(sharedInputMutex);
    sharedInput() = std::move(input);
}

GeneratedAudioInput::GeneratedAudioInput(Sample sample) : sample_(std::move(sample)) {}

GeneratedAudioInput::~GeneratedAudioInput() { stop(); }

std::shared_ptr<GeneratedAudioInput> GeneratedAudioInput::tone(double hertz, double amplitude) {
    return std::make_shared<GeneratedAudioInput>([hertz, amplitude](std::uint64_t frame, std::uint32_t, std::uint32_t rate) {
        // The phase comes from the absolute frame number, so the wave runs on unbroken between
        // blocks. For 1,000 Hz at 8,000 frames a second, frame 2 is the crest: amplitude 0.5 gives
        // 16384.
        const double phase = 2 * std::numbers::pi * hertz * static_cast<double>(frame) / rate;
        return static_cast<std::int16_t>(std::lround(amplitude * 32767 * std::sin(phase)));
    });
}

bool GeneratedAudioInput::start(const PcmFormat& format, Deliver deliver, std::string*) {
    // Ends an earlier run first, so its remaining samples go to the old receiver in the old
    // format.
    stop();
    format_ = format;
    deliver_ = std::move(deliver);
    started_ = Clock::shared().now();
    delivered_ = 0;
    timer_ = Timer::scheduled(seconds(kDeliveryPeriod), true, [this](Timer&) { deliverUntil(Clock::shared().now()); });
    return true;
}

void GeneratedAudioInput::stop() {
    if (!timer_) return;
    timer_->invalidate();
    timer_.reset();
    // Delivers the part since the last tick; this must happen before deliver_ is cleared, or those
    // samples would be lost.
    deliverUntil(Clock::shared().now());
    deliver_ = nullptr;
}

void GeneratedAudioInput::deliverUntil(Clock::TimePoint now) {
    if (!deliver_) return;
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    // Counted from the start, not tick by tick, so rounding does not add up: 0.5 seconds at 8,000
    // Hz is 4,000 frames due, less those already delivered.
    const auto due = static_cast<std::uint64_t>(elapsed * format_.sampleRate);
    if (due <= delivered_) return;
    std::vector<std::int16_t> samples;
    samples.reserve((due - delivered_) * format_.channels);
    for (std::uint64_t frame = delivered_; frame < due; ++frame)
        for (std::uint32_t channel = 0; channel < format_.channels; ++channel) samples.push_back(sample_(frame, channel, format_.sampleRate));
    delivered_ = due;
    deliver_(samples);
}

ScopedAudioInput::ScopedAudioInput(std::shared_ptr<AudioInput> input) : previous_(AudioInput::shared()) {
    AudioInput::setShared(std::move(input));
}

ScopedAudioInput::~ScopedAudioInput() { AudioInput::setShared(std::move(previous_)); }

AudioRecorder::AudioRecorder(std::string path, PcmFormat format) : path_(std::move(path)), format_(format) {
    // Deliveries are 16-bit samples, so the file's format is set to match whatever the caller
    // asked for.
    format_.bitsPerSample = 16;
}

AudioRecorder::~AudioRecorder() { stop(); }

bool AudioRecorder::prepareToRecord() {
    if (prepared_) return true;
    std::lock_guard lock(mutex_);
    if (!writer_.open(path_, format_)) {
        error_ = "the recording file cannot be written";
        return false;
    }
    prepared_ = true;
    return true;
}

bool AudioRecorder::record() {
    if (recording_) return true;
    if (!prepareToRecord()) return false;
    // Kept for the whole recording, so stop() reaches the input that was started even if the
    // shared one has changed.
    input_ = AudioInput::shared();
    if (!input_) {
        error_ = kNoMicrophone;
        return false;
    }
    std::string reason;
    if (!input_->start(format_, [this](std::span<const std::int16_t> samples) { receive(samples); }, &reason)) {
        error_ = reason.empty() ? "the microphone cannot be opened" : reason;
        input_.reset();
        return false;
    }
    recording_ = true;
    return true;
}

bool AudioRecorder::stop() {
    if (recording_) {
        // Called without holding mutex_: the input may deliver its last block from inside stop(),
        // and receive() takes that mutex, so locking earlier would deadlock.
        input_->stop();
        input_.reset();
        recording_ = false;
    }
    std::lock_guard lock(mutex_);
    const bool complete = prepared_ && writer_.finish();
    prepared_ = false;
    return complete;
}

double AudioRecorder::currentTime() const {
    std::lock_guard lock(mutex_);
    return static_cast<double>(writer_.framesWritten()) / format_.sampleRate;
}

float AudioRecorder::peakPower(std::uint32_t channel) const {
    std::lock_guard lock(mutex_);
    // Silence is answered here because the logarithm of 0 has no finite value.
    if (channel >= format_.channels || channel >= std::size(peaks_) || peaks_[channel] == 0) return -160.0f;
    // Half scale, 16384, gives about -6 dB.
    return static_cast<float>(20.0 * std::log10(peaks_[channel] / 32768.0));
}

void AudioRecorder::receive(std::span<const std::int16_t> samples) {
    std::lock_guard lock(mutex_);
    // Drops an incomplete last frame: 7 stereo samples count as 6.
    const std::size_t whole = samples.size() - samples.size() % format_.channels;
    writer_.append(samples.first(whole));
    std::fill(std::begin(peaks_), std::end(peaks_), std::int16_t{0});
    for (std::size_t i = 0; i < whole; ++i) {
        // Channels past the eighth share the last slot.
        auto& peak = peaks_[std::min<std::size_t>(i % format_.channels, std::size(peaks_) - 1)];
        // Worked out as int, since -32768 has no positive 16-bit counterpart; its magnitude is
        // capped at 32767.
        const int magnitude = std::min(32767, std::abs(static_cast<int>(samples[i])));
        peak = static_cast<std::int16_t>(std::max<int>(peak, magnitude));
    }
}

}  // namespace platform::media
