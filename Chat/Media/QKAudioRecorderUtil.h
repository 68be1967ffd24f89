#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Chat/Media/QKVoiceError.h"

namespace platform::media {
class AudioRecorder;
}

// Owns at most one recorder of the process's microphone, writing 8 kHz 16-bit mono WAV. Main
// thread.
class QKAudioRecorderUtil {
public:
    // The recorded WAV path, or nullopt when the recording did not end successfully.
    using Finish = std::function<void(std::optional<std::string> path)>;

    static std::shared_ptr<QKAudioRecorderUtil> sharedInstance();
    QKAudioRecorderUtil();
    ~QKAudioRecorderUtil();

    // Set from a successful start until the end is reported or the recording is cancelled.
    bool isRecording() const { return recorder_ != nullptr; }
    // Records into `path` with the extension "wav"; finishes before it returns. 1035 when the
    // file or the microphone cannot be opened.
    void asyncStartRecordingWithPreparePath(const std::string& path, const std::function<void(QKVoiceResult)>& completion);
    // Stops the recorder and reports its end to `finish` (which replaces an earlier one).
    void asyncStopRecordingWithCompletion(Finish finish);
    // Drops the recording without reporting its end; the file written so far stays.
    void cancelCurrentRecording();
    // The recorder while one is set (the level meter reads it).
    platform::media::AudioRecorder* recorder() const { return recorder_.get(); }

private:
    std::unique_ptr<platform::media::AudioRecorder> recorder_;
};
