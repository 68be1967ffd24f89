#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Media/WavFile.h"

namespace platform {
class HttpClient;
namespace media {
class AudioRecorder;
}
}  // namespace platform

namespace voice {

// The folder of the recordings, Documents/audio, made when missing; `name` inside it.
std::string documentPathWith(const std::string& name);

// One screen's voice note: hold to record (begin), lift inside to keep it (finish: the
// recording is encoded to MP3, uploaded to the backend's upload endpoint and its reference
// kept), lift outside or lose the touch to drop it (cancel). The recording and the MP3 are
// removed once they are no longer needed, whatever the outcome. Main thread.
class VoiceNoteRecorder : public std::enable_shared_from_this<VoiceNoteRecorder> {
public:
    struct Outcome {
        bool ok = false;
        std::string reference;  // the new note's reference
        std::string message;    // for the person, when it failed
    };
    using Done = std::function<void(const Outcome&)>;

    explicit VoiceNoteRecorder(std::shared_ptr<platform::HttpClient> client = nullptr,
                               platform::media::PcmFormat format = {.sampleRate = 11025, .channels = 2});
    ~VoiceNoteRecorder();

    // Starts a new recording, replacing one still running; false with the person's message
    // when the microphone or the file cannot be opened.
    bool begin(std::string* message = nullptr);
    bool isRecording() const;
    // Stops and throws the recording away; nothing is uploaded.
    void cancel();
    // Stops, encodes and uploads; `done` comes on the main queue, at once when there was
    // nothing recorded or the encoding failed. A success replaces the kept reference.
    void finish(Done done);

    // The last uploaded note's reference; nullopt until one was uploaded.
    const std::optional<std::string>& reference() const { return reference_; }
    // What a message carries in `files`: the reference, or the word null in parentheses.
    std::string referenceOrNone() const;
    // Seconds sent with the last upload: the recording's length plus one, truncated.
    std::int64_t lastDurationSeconds() const { return durationSeconds_; }

private:
    void upload(const std::string& mp3Path, Done done);

    std::shared_ptr<platform::HttpClient> client_;
    platform::media::PcmFormat format_;
    std::unique_ptr<platform::media::AudioRecorder> recorder_;
    std::string pcmPath_;
    std::optional<std::string> reference_;
    std::int64_t durationSeconds_ = 0;
};

}  // namespace voice
