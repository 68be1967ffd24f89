/*
 * Holds a single recorder from a successful start until it is stopped or cancelled; the presence
 * of that object is the recording state. Starting reports through its completion before returning,
 * and stopping hands over the path of the finished WAV.
 */
#include "Chat/Media/QKAudioRecorderUtil.h"

#include <filesystem>

#include "Platform/Core/AppFolders.h"
#include "Platform/Media/AudioRecorder.h"

namespace {
// The recording settings: 8000 Hz, one channel of linear 16-bit PCM.
constexpr platform::media::PcmFormat kVoiceFormat{.sampleRate = 8000, .channels = 1, .bitsPerSample = 16};
}  // namespace

std::shared_ptr<QKAudioRecorderUtil> QKAudioRecorderUtil::sharedInstance() {
    static platform::PerRootInstance<QKAudioRecorderUtil> instance;
    return instance.get([] { return std::make_shared<QKAudioRecorderUtil>(); });
}

QKAudioRecorderUtil::QKAudioRecorderUtil() = default;

QKAudioRecorderUtil::~QKAudioRecorderUtil() = default;

void QKAudioRecorderUtil::asyncStartRecordingWithPreparePath(const std::string& path,
                                                             const std::function<void(QKVoiceResult)>& completion) {
    // Only the extension changes: "a/voice.amr" records into "a/voice.wav".
    const std::string wavPath = std::filesystem::path(path).replace_extension("wav").string();
    recorder_ = std::make_unique<platform::media::AudioRecorder>(wavPath, kVoiceFormat);
    // A recorder that cannot hear the microphone records nothing: it counts as one not made.
    if (!recorder_->prepareToRecord() || !recorder_->record()) {
        // Dropped before the completion runs, so isRecording() is already false when the failure
        // is reported.
        recorder_.reset();
        if (completion) completion(QKVoiceError::make(QKVoiceErrorInitFailed, "error.initRecorderFail"));
        return;
    }
    if (completion) completion(std::nullopt);
}

// With no recorder held it returns without calling finish, so a caller should check isRecording()
// first.
void QKAudioRecorderUtil::asyncStopRecordingWithCompletion(Finish finish) {
    if (!recorder_) return;
    // Taken out of the member first, so finish sees isRecording() as false and may start the next
    // recording, while the local pointer keeps url() readable.
    auto recorder = std::move(recorder_);
    const bool complete = recorder->stop();
    if (finish) finish(complete ? std::optional(recorder->url()) : std::nullopt);
}

void QKAudioRecorderUtil::cancelCurrentRecording() {
    if (recorder_) recorder_->stop();
    recorder_.reset();
}
