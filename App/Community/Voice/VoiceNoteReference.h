#pragma once

#include <optional>
#include <string>
#include <string_view>

// The voice-note reference that instructions, letters and replies carry in `files`: the
// uploaded MP3's address (ending ".mp3"), a minus sign and the note's whole seconds. A message
// without a note carries the word null in parentheses.
namespace voice {

inline constexpr std::string_view kNoNote = "(null)";

std::string formatReference(std::string_view address, std::string_view seconds);

struct VoiceNoteReference {
    std::string address;  // up to and including ".mp3"
    std::string seconds;  // the text after ".mp3-"
};

// The parts of a reference holding ".mp3-"; nullopt for anything else.
std::optional<VoiceNoteReference> parseReference(std::string_view files);
// Only plain-HTTP addresses of the backend are played.
bool isPlayableAddress(std::string_view files);
// The seconds shown for a note, as its title: the digits and a double-quote sign.
std::string secondsTitle(std::string_view seconds);

}  // namespace voice
