/*
 * Records the microphone to a time-stamped file, turns it into an MP3 and uploads that, keeping
 * the reference built from the server's reply. begin() opens the recorder; cancel() or finish()
 * closes it, and recorder_ is set only in between. finish() encodes on the calling thread and
 * hands the MP3 to upload(), whose response handler removes the file and calls done. Results known
 * before any upload are posted to the main queue instead.
 */
#include "App/Community/Voice/VoiceNoteRecorder.h"

#include "App/Backend/FileUpload.h"
#include "App/Community/Voice/Mp3Encoder.h"
#include "App/Community/Voice/VoiceNoteReference.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Dates.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Log.h"
#include "Platform/Media/AudioRecorder.h"
#include "Platform/Net/HttpClient.h"

namespace voice {

namespace {

constexpr const char* kSendFailed = "语音上传失败";
constexpr const char* kNothingRecorded = "录音失败";

platform::log::Logger& log() {
    static const auto logger = platform::log::logger("voice");
    return *logger;
}

void removeLogged(const std::string& path) {
    if (path.empty()) return;
    // An error counts only while the file is still there; a file that was already gone is logged
    // as removed.
    if (auto error = platform::files::removeItem(path); error && platform::files::exists(path))
        log().warn("error={}", error.message());
    else
        log().info("文件移除成功");
}

// Posting the call means done never runs inside finish(), so the caller can complete its own work
// first.
void later(VoiceNoteRecorder::Done done, VoiceNoteRecorder::Outcome outcome) {
    platform::DispatchQueue::main()->async([done = std::move(done), outcome = std::move(outcome)] { done(outcome); });
}

}  // namespace

std::string documentPathWith(const std::string& name) {
    const auto folder = platform::AppFolders::documents() + "/audio";
    if (!platform::files::isDirectory(folder)) platform::files::createDirectories(folder);
    return folder + "/" + name;
}

VoiceNoteRecorder::VoiceNoteRecorder(std::shared_ptr<platform::HttpClient> client, platform::media::PcmFormat format)
    : client_(client ? std::move(client) : platform::HttpClient::shared()), format_(format) {}

VoiceNoteRecorder::~VoiceNoteRecorder() { cancel(); }

bool VoiceNoteRecorder::begin(std::string* message) {
    cancel();
    platform::DateFormatter stamp("yyyyMMddHHmmss");
    pcmPath_ = documentPathWith("rec_" + stamp.string(platform::Date::now()));
    log().info("{}", pcmPath_);
    recorder_ = std::make_unique<platform::media::AudioRecorder>(pcmPath_, format_);
    if (!recorder_->record()) {
        log().warn("recording did not start: {}", recorder_->lastError());
        // Only the missing-microphone text is shown to the person; other recorder errors stay in
        // the log and become the general message.
        if (message) *message = recorder_->lastError() == platform::media::kNoMicrophone ? recorder_->lastError() : kNothingRecorded;
        recorder_.reset();
        removeLogged(pcmPath_);
        pcmPath_.clear();
        return false;
    }
    return true;
}

bool VoiceNoteRecorder::isRecording() const { return recorder_ && recorder_->isRecording(); }

void VoiceNoteRecorder::cancel() {
    // After finish() there is no recorder, so a later cancel() or the destructor leaves an upload
    // in progress alone.
    if (!recorder_) return;
    recorder_->stop();
    recorder_.reset();
    removeLogged(pcmPath_);
    pcmPath_.clear();
}

void VoiceNoteRecorder::finish(Done done) {
    if (!recorder_) return later(std::move(done), {.message = kNothingRecorded});
    // The recorder is stopped and released before the encoder reads its file.
    recorder_->stop();
    recorder_.reset();
    const auto pcm = std::exchange(pcmPath_, {});
    // A recording ".../audio/rec_1" becomes "rec_1.mp3" in the same folder.
    const auto mp3 = documentPathWith(pcm.substr(pcm.rfind('/') + 1) + ".mp3");
    const auto encoded = encodeWavToMp3(pcm, mp3);
    removeLogged(pcm);
    if (!encoded.ok) {
        log().warn("MP3 encoding failed: {}", encoded.error);
        return later(std::move(done), {.message = kNothingRecorded});
    }
    // 1.05 s gives 2.05 and is sent as 2; 0.2 s gives 1. It is set before upload(), which sends it
    // as "filelength".
    durationSeconds_ = static_cast<std::int64_t>(encoded.seconds() + 1.0);
    log().info("MP3生成成功: {},时间 {}  {}", mp3, durationSeconds_, encoded.seconds());
    upload(mp3, std::move(done));
}

void VoiceNoteRecorder::upload(const std::string& mp3Path, Done done) {
    auto request = backend::uploadRequest(
        {platform::MultipartPart::fileAtPath("file", mp3Path.substr(mp3Path.rfind('/') + 1), "audio/mpeg", mp3Path)},
        {platform::MultipartPart::field("filelength", std::to_string(durationSeconds_))});
    std::weak_ptr<VoiceNoteRecorder> weak = weak_from_this();
    // The handler holds its own path and done, so the MP3 is removed and done is called even if
    // the recorder has been destroyed by then.
    client_->send(std::move(request), [weak, mp3Path, done = std::move(done)](platform::HttpResponse response) {
        removeLogged(mp3Path);
        const auto stored = backend::uploadedFiles(response);
        // A reply without a file list, with an empty list or with a blank address counts as a
        // failed upload, and the earlier reference stays.
        if (!stored || stored->empty() || (*stored)[0].fileurl.empty()) {
            log().warn("voice note upload failed");
            done({.message = kSendFailed});
            return;
        }
        Outcome outcome{.ok = true, .reference = formatReference((*stored)[0].fileurl, (*stored)[0].filelength)};
        // Stored before done runs, so the handler already sees the new value through reference().
        if (auto self = weak.lock()) self->reference_ = outcome.reference;
        done(outcome);
    });
}

std::string VoiceNoteRecorder::referenceOrNone() const { return reference_.value_or(std::string(kNoNote)); }

}  // namespace voice
