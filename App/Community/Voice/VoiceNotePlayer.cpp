/*
 * Plays a voice note by downloading its MP3, opening it and running two timers beside the sound,
 * one for the countdown and one for progress. Control passes from play() to downloaded() and then
 * to the timers and the finish callback, which meet in end(). Both end() and play() go through
 * stop(), which returns the object to its idle state. Callbacks hold the object weakly and do
 * nothing once it is gone.
 */
#include "App/Community/Voice/VoiceNotePlayer.h"

#include <charconv>

#include "App/Community/Voice/VoiceNoteReference.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/Timer.h"
#include "Platform/Media/AudioPlayer.h"

namespace voice {

namespace {

// Reads the leading digits and gives 0 when there are none: "12" is 12 and "3.mp3-4" is 3.
long secondsOf(const std::string& text) {
    long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

VoiceNotePlayer::VoiceNotePlayer(std::shared_ptr<platform::HttpClient> client)
    : client_(client ? std::move(client) : platform::HttpClient::shared()) {}

VoiceNotePlayer::~VoiceNotePlayer() { stop(); }

void VoiceNotePlayer::play(const std::string& reference, Events events) {
    stop();
    events_ = std::move(events);
    active_ = true;
    const auto parsed = parseReference(reference);
    if (!isPlayableAddress(reference) || !parsed) {
        // Reported after the caller has set up, as a download failure would be.
        platform::DispatchQueue::main()->async([weak = weak_from_this()] {
            // stop() clears active_, so a note stopped before this runs reports no failure.
            if (auto self = weak.lock(); self && self->active_) self->end(true);
        });
        return;
    }
    const auto target = platform::AppFolders::documents() + "/temp.mp3";
    std::weak_ptr<VoiceNotePlayer> weak = weak_from_this();
    download_ = client_->send(platform::HttpRequest::download(parsed->address, target),
                              [weak, seconds = secondsOf(parsed->seconds)](platform::HttpResponse response) {
                                  if (auto self = weak.lock()) self->downloaded(std::move(response), seconds);
                              });
}

void VoiceNotePlayer::downloaded(platform::HttpResponse response, long seconds) {
    download_ = {};
    // A response that still arrives after stop() is dropped here.
    if (!active_) return;
    if (!response.succeeded()) return end(true);
    player_ = platform::media::AudioPlayer::open(response.filePath);
    if (!player_) return end(true);
    // player_ and the timers belong to this object, so a strong capture in their callbacks would
    // keep it alive in a cycle.
    std::weak_ptr<VoiceNotePlayer> weak = weak_from_this();
    player_->onFinish = [weak](bool) {
        if (auto self = weak.lock()) self->end(false);
    };
    if (!player_->play()) return end(true);
    remaining_ = seconds;
    countdown_ = platform::Timer::scheduled(platform::seconds(1.0), true, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->countDown();
    });
    progress_ = platform::Timer::scheduled(platform::seconds(kProgressPeriod), true, [weak](platform::Timer&) {
        auto self = weak.lock();
        // A duration of zero would make the fraction below a division by zero.
        if (!self || !self->player_ || self->player_->duration() <= 0) return;
        if (self->events_.progress) self->events_.progress(self->player_->currentTime() / self->player_->duration());
    });
    if (events_.started) events_.started();
}

void VoiceNotePlayer::countDown() {
    // With 3 seconds the firings report 2, 1 and 0, and the fourth ends the note if the sound has
    // not ended it already.
    if (remaining_ <= 0) return end(false);
    --remaining_;
    if (events_.tick) events_.tick(remaining_);
}

void VoiceNotePlayer::end(bool failed) {
    // stop() clears events_, so they are moved out first. Calling them last lets a handler start
    // another note without it being stopped here.
    auto events = std::move(events_);
    stop();
    if (failed && events.failed) events.failed();
    if (!failed && events.ended) events.ended();
}

void VoiceNotePlayer::stopTimers() {
    if (countdown_) countdown_->invalidate();
    if (progress_) progress_->invalidate();
    countdown_.reset();
    progress_.reset();
}

void VoiceNotePlayer::stop() {
    active_ = false;
    download_.cancel();
    download_ = {};
    stopTimers();
    if (player_) player_->stop();
    player_.reset();
    events_ = {};
}

}  // namespace voice
