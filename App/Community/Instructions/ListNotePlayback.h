#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/Community/Voice/VoiceNotePlayer.h"

// The one voice note a list plays: which row and which of its notes (its own, or a reply's),
// the seconds left and how far it is. A new play stops the last one; the row that played is
// redrawn on every change so its cell shows the countdown and the progress, and restored when
// the note ends, fails ("无法播放") or is stopped. Main thread.
class ListNotePlayback {
public:
    struct Playing {
        std::size_t row = 0;
        int slot = 0;          // which note of the row
        std::string seconds;   // the countdown's text
        double fraction = 0;   // progress
        bool started = false;  // the download is done and the note sounds
    };
    using Redraw = std::function<void(std::size_t row)>;

    ListNotePlayback(std::shared_ptr<platform::HttpClient> client, Redraw redraw);
    ~ListNotePlayback();

    void play(std::size_t row, int slot, const std::string& reference);
    void stop();
    const std::optional<Playing>& playing() const { return playing_; }
    // The playing note of this row and slot, if it is the one.
    const Playing* playingAt(std::size_t row, int slot) const;

private:
    void finish();
    std::shared_ptr<voice::VoiceNotePlayer> player_;
    Redraw redraw_;
    std::optional<Playing> playing_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
