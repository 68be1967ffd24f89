// Recording, playback, the audio session and the conversions of the device manager.
#include <filesystem>

#include "Chat/Media/QKAudioPlayerUtil.h"
#include "Chat/Media/QKAudioRecorderUtil.h"
#include "Chat/Media/QKCDDeviceManager.h"
#include "Chat/Media/QKVoiceConverter.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Media/AudioDevice.h"

namespace files = platform::files;

namespace {

// Swaps the last extension or adds one where there is none: "a/voice.amr" with "wav" gives
// "a/voice.wav". Recording and playback both rely on it to find the AMR and WAV forms of one
// message side by side.
std::string withExtension(const std::string& path, const char* extension) {
    return std::filesystem::path(path).replace_extension(extension).string();
}

// Converts into a temporary file beside `to` and renames it over `to` only when the conversion
// wrote frames, so `to` never holds a partial or empty conversion.
template <class Convert>
bool convertWhole(const std::string& from, const std::string& to, Convert convert) {
    // Checked before anything is written, so a missing source leaves an existing `to` as it was.
    if (!files::isRegularFile(from)) return false;
    // The same folder keeps the rename within one file system, where it replaces `to` in one step.
    const std::string partial = to + ".part";
    std::error_code error;
    if (convert(from, partial) == 0) {
        // The overload with an error code does not throw; a failed rename falls through to the
        // removal below, like a failed conversion.
        std::filesystem::rename(partial, to, error);
        if (!error) return true;
    }
    files::removeItem(partial);
    return false;
}

}  // namespace

std::string QKCDDeviceManager::recordingFolder() { return platform::AppFolders::home() + "/Library/appdata/chatbuffer"; }

bool QKCDDeviceManager::isRecording() const { return QKAudioRecorderUtil::sharedInstance()->isRecording(); }

void QKCDDeviceManager::asyncStartRecordingWithFileName(const std::string& fileName, StartCompletion completion) {
    // This also refuses a start while a too short recording is still running out its delay, since
    // the recorder is busy until then.
    if (isRecording()) {
        if (completion) completion(QKVoiceError::make(QKVoiceErrorRecordStopping, "error.recordStoping"));
        return;
    }
    // The name is one file inside the recording folder, never a path out of it.
    if (!files::isSafeFileName(fileName)) {
        if (completion) completion(QKVoiceError::make(QKVoiceErrorNotFound, "error.notFound"));
        return;
    }
    setupAudioSessionCategory(2, true);
    // The stop measures from here, so a recording's duration is the time on the clock between the
    // two calls, not the length of the audio in the file.
    recorderStartDate_ = platform::Clock::shared().now();
    // Outdates the delayed stop of an earlier too short recording, which compares this number with
    // the one it captured.
    ++recordingGeneration_;
    files::createDirectories(recordingFolder());  // a failure shows as the recorder's
    QKAudioRecorderUtil::sharedInstance()->asyncStartRecordingWithPreparePath(recordingFolder() + "/" + fileName, completion);
}

void QKCDDeviceManager::asyncStopRecordingWithCompletion(StopCompletion completion) {
    auto recorder = QKAudioRecorderUtil::sharedInstance();
    if (completion && !recorder->isRecording()) {
        completion({}, 0, QKVoiceError::make(QKVoiceErrorRecordNotBegun, "error.recordNotBegin"));
        return;
    }
    recorderEndDate_ = platform::Clock::shared().now();
    const double duration = std::chrono::duration<double>(recorderEndDate_ - recorderStartDate_).count();
    if (duration < recordMinDuration()) {
        if (completion) completion({}, 0, QKVoiceError::make(QKVoiceErrorRecordTooShort, "error.recordTooShort"));
        // The recorder keeps going for the rest of the minimum; then it stops and its file,
        // too short to send, is removed. A recording started since is left alone.
        std::weak_ptr<QKCDDeviceManager> weak = weak_from_this();
        const auto generation = recordingGeneration_;
        // The delay is one whole minimum counted from this stop, not from the start. The weak
        // pointer keeps a pending delay from holding the manager alive.
        platform::DispatchQueue::main()->after(platform::seconds(recordMinDuration()), [weak, generation] {
            auto self = weak.lock();
            if (!self || self->recordingGeneration_ != generation) return;
            QKAudioRecorderUtil::sharedInstance()->asyncStopRecordingWithCompletion([self](std::optional<std::string> wavPath) {
                if (wavPath) files::removeItem(*wavPath);
                self->setupAudioSessionCategory(0, false);
            });
        });
        return;
    }
    // Truncates to whole seconds: 2.7 s is reported as 2.
    const int seconds = static_cast<int>(duration);
    recorder->asyncStopRecordingWithCompletion([self = shared_from_this(), seconds, completion](std::optional<std::string> wavPath) {
        if (completion) self->finishRecording(std::move(wavPath), seconds, completion);
    });
}

// Turns the recorder's WAV file into the AMR file handed to the caller. An empty path means the
// recorder could not complete its file, and nothing is converted. The completion is called
// unchecked, so it must not be empty; the stop method tests it first.
void QKCDDeviceManager::finishRecording(std::optional<std::string> wavPath, int duration, StopCompletion completion) {
    if (!wavPath) {
        setupAudioSessionCategory(0, false);
        completion({}, 0, QKVoiceError::make(QKVoiceErrorInitFailed, "error.initRecorderFail"));
        return;
    }
    // The conversion is file work: off the main thread. The recording is removed only once its
    // AMR file is whole; otherwise it stays for another try.
    platform::DispatchQueue::global()->async([self = shared_from_this(), wav = *wavPath, duration, completion] {
        const std::string amr = withExtension(wav, "amr");
        const bool converted = self->convertWAV(wav, amr);
        if (converted) files::removeItem(wav);
        // Back on the main queue, so the worker does not touch the session fields. The session
        // goes to ambient before the completion runs; the other way round, a completion that
        // starts a playback would have its category taken away.
        platform::DispatchQueue::main()->async([self, amr, converted, duration, completion] {
            self->setupAudioSessionCategory(0, false);
            if (converted) {
                completion(amr, duration, std::nullopt);
            } else {
                completion({}, 0, QKVoiceError::make(QKVoiceErrorConversionFailed, "error.initRecorderFail"));
            }
        });
    });
}

void QKCDDeviceManager::cancelCurrentRecording() { QKAudioRecorderUtil::sharedInstance()->cancelCurrentRecording(); }

// Plays the WAV copy beside the AMR file, making it first if needed. That conversion runs inside
// this call, so the first play of a message holds up the caller for as long as it takes.
void QKCDDeviceManager::asyncPlayingWithPath(const std::string& amrPath, PlayCompletion completion) {
    auto player = QKAudioPlayerUtil::sharedInstance();
    // A running playback has already put the session into playback, so only a play from idle sets
    // it up.
    if (player->isPlaying()) {
        player->stopCurrentPlaying();
    } else {
        setupAudioSessionCategory(1, true);
    }
    const std::string wav = withExtension(amrPath, "wav");
    // An existing copy is enough by itself: the AMR file is then not opened and may be gone.
    if (!files::isRegularFile(wav) && !convertAMR(amrPath, wav)) {
        if (completion) completion(QKVoiceError::make(QKVoiceErrorConversionFailed, "error.initRecorderFail"));
        return;
    }
    std::weak_ptr<QKCDDeviceManager> weak = weak_from_this();
    player->asyncPlayingWithPath(wav, [weak, completion](QKVoiceResult result) {
        // Only the session reset depends on the manager still existing; the caller gets its result
        // either way.
        if (auto self = weak.lock()) self->setupAudioSessionCategory(0, false);
        if (completion) completion(std::move(result));
    });
}

void QKCDDeviceManager::stopPlaying() { stopPlayingWithChangeCategory(true); }

// Passing false leaves the session as it is, for a caller that goes straight on to another
// playback or recording.
void QKCDDeviceManager::stopPlayingWithChangeCategory(bool changeCategory) {
    QKAudioPlayerUtil::sharedInstance()->stopCurrentPlaying();
    if (changeCategory) setupAudioSessionCategory(0, false);
}

bool QKCDDeviceManager::isPlaying() const { return QKAudioPlayerUtil::sharedInstance()->isPlaying(); }

// Kind 2 is recording, 1 is playback and any other number is ambient. The device is called only
// for what differs from the last call, so repeating a call with the same arguments after a success
// does nothing.
QKVoiceResult QKCDDeviceManager::setupAudioSessionCategory(int kind, bool isActive) {
    const bool changed = isActive != currActive_;
    if (changed) currActive_ = isActive;
    const std::string category = kind == 2   ? kAudioSessionCategoryRecord
                                 : kind == 1 ? kAudioSessionCategoryPlayback
                                             : kAudioSessionCategoryAmbient;
    auto device = platform::media::AudioDevice::shared();
    // Compared with what this object last applied, not with the session's own category.
    if (currCategory_ != category) device->setCategory(category);
    if (changed && device->setActive(isActive) != 0) return QKVoiceError::make(QKVoiceErrorInitFailed, "error.initPlayerFail");
    // Stored last, so a call that returns early on a failed activation leaves the old value, and
    // the next call sets the category again.
    currCategory_ = category;
    return std::nullopt;
}

bool QKCDDeviceManager::convertAMR(const std::string& amrPath, const std::string& wavPath) {
    return convertWhole(amrPath, wavPath, QKVoiceConverter::amrToWav);
}

bool QKCDDeviceManager::convertWAV(const std::string& wavPath, const std::string& amrPath) {
    return convertWhole(wavPath, amrPath, QKVoiceConverter::wavToAmr);
}
