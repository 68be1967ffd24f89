#pragma once
// How the conversation opens media messages: pictures in the full-screen photo browser, and
// which voice message plays now. One per process; main thread only. The screen draws its rows'
// playing flags from playingMessageId() and stores the played flag it is told of.

#include <optional>
#include <string>
#include <vector>

#include "Chat/Cells/MessageRow.h"
#include "Platform/UI/PhotoBrowser.h"
#include "Platform/UI/ViewController.h"

class MessageReadManager {
public:
    static MessageReadManager& defaultManager();

    // Presents the browser over `from` with these pictures. With none there is nothing to show:
    // nothing is presented (false), never the pictures of an earlier showing.
    bool showBrowserWithImages(platform::ViewController& from,
                               std::vector<platform::PhotoBrowser::Photo> photos);

    struct AudioDecision {
        bool play = false;                     // the caller starts playing the model
        std::optional<std::string> previous;  // the voice message that played before, if any
        std::optional<std::string> current;   // the one playing now, if any
        bool firstPlay = false;                // the model had never been played
    };
    // A tap on a voice bubble: the playing one stops; any other starts (and the one playing
    // before stops). Not a voice model: nothing.
    AudioDecision prepareMessageAudioModel(const chatui::MessageRow& model);
    // Ends the playing state (the player itself is the caller's); the id that was playing.
    std::optional<std::string> stopMessageAudioModel();
    const std::optional<std::string>& playingMessageId() const { return playing_; }

private:
    std::optional<std::string> playing_;
};
