/*
 * Plays the notes of a list through one player and mirrors its callbacks into playing_, asking for
 * a redraw of the row after each change. play() ends the note before, records the new one and
 * starts it. finish() is the common way out for an end, a failure or a stop.
 */
#include "App/Community/Instructions/ListNotePlayback.h"

#include "App/Community/Voice/VoiceNoteReference.h"
#include "App/UIHelpers/ToastBar.h"

ListNotePlayback::ListNotePlayback(std::shared_ptr<platform::HttpClient> client, Redraw redraw)
    : player_(std::make_shared<voice::VoiceNotePlayer>(std::move(client))), redraw_(std::move(redraw)) {}

ListNotePlayback::~ListNotePlayback() {
    *alive_ = false;
    player_->stop();
}

void ListNotePlayback::play(std::size_t row, int slot, const std::string& reference) {
    stop();
    const auto parsed = voice::parseReference(reference);
    playing_ = Playing{.row = row, .slot = slot, .seconds = parsed ? parsed->seconds : ""};
    std::weak_ptr<bool> alive = alive_;
    // Makes a callback do nothing once alive_ is gone or nothing plays, so the changes below may
    // use playing_ unchecked.
    auto guarded = [this, alive](auto change) {
        return [this, alive, change](auto... args) {
            if (alive.lock() && playing_) change(args...);
        };
    };
    player_->play(reference,
                  {.started = guarded([this] {
                       playing_->started = true;
                       redraw_(playing_->row);
                   }),
                   .tick = guarded([this](long left) {
                       playing_->seconds = std::to_string(left);
                       redraw_(playing_->row);
                   }),
                   .progress = guarded([this](double fraction) {
                       playing_->fraction = fraction;
                       redraw_(playing_->row);
                   }),
                   .ended = guarded([this] { finish(); }),
                   .failed = guarded([this] {
                       finish();
                       showLogoToastBar("无法播放");
                   })});
    redraw_(row);
}

void ListNotePlayback::finish() {
    // The row is copied before the reset, because redraw_ must find playing_ already empty.
    const auto row = playing_->row;
    playing_.reset();
    redraw_(row);
}

void ListNotePlayback::stop() {
    player_->stop();
    if (playing_) finish();
}
