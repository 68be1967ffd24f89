#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/Community/Voice/VoiceNotePlayer.h"
#include "App/Kit/BackendListScreen.h"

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

private:
    void finish();
    std::shared_ptr<voice::VoiceNotePlayer> player_;
    Redraw redraw_;
    std::optional<Playing> playing_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A backend list whose rows carry voice notes: it plays them through one ListNotePlayback,
// stopped when the screen leaves, and each visible row's cell shows what of it plays
// (`Cell::showPlayback(const Playing*)`, null when nothing of the row plays).
template <class Traits>
class NoteListScreen : public BackendListScreen<Traits> {
    using Base = BackendListScreen<Traits>;

public:
    using Cell = typename Traits::Cell;
    using Base::Base;

    void viewDidLoad() override {
        std::weak_ptr<NoteListScreen> weak = std::static_pointer_cast<NoteListScreen>(this->sharedController());
        playback_ = std::make_unique<ListNotePlayback>(this->services()->backendClient, [weak](std::size_t row) {
            if (auto self = weak.lock()) self->redraw(row);
        });
        Base::viewDidLoad();
    }
    void viewWillDisappear(bool animated) override {
        Base::viewWillDisappear(animated);
        playback_->stop();
    }
    const ListNotePlayback& playback() const { return *playback_; }

protected:
    ListNotePlayback& notes() { return *playback_; }
    // What of `row` plays, for its cell.
    const ListNotePlayback::Playing* playingIn(std::size_t row) const {
        const auto& playing = playback_->playing();
        return playing && playing->row == row ? &*playing : nullptr;
    }
    // The screen itself, as the derived class, held weakly by the cells' buttons.
    template <class Derived>
    std::weak_ptr<Derived> weakAs() {
        return std::static_pointer_cast<Derived>(this->sharedController());
    }

private:
    void redraw(std::size_t row) {
        if (auto cell = std::dynamic_pointer_cast<Cell>(this->tableView()->cellForRowAtIndexPath({0, row})))
            cell->showPlayback(playingIn(row));
    }
    std::unique_ptr<ListNotePlayback> playback_;
};
