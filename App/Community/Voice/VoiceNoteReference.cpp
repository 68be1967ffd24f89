/*
 * Builds and splits the text that joins an MP3 address to its seconds.
 */
#include "App/Community/Voice/VoiceNoteReference.h"

namespace voice {

namespace {
constexpr std::string_view kMarker = ".mp3-";
}

std::string formatReference(std::string_view address, std::string_view seconds) {
    return std::string(address) + "-" + std::string(seconds);
}

std::optional<VoiceNoteReference> parseReference(std::string_view files) {
    const auto at = files.find(kMarker);
    if (at == std::string_view::npos) return std::nullopt;
    // The 4 keeps ".mp3" in the address, while the full marker length also skips the minus sign.
    return VoiceNoteReference{std::string(files.substr(0, at + 4)), std::string(files.substr(at + kMarker.size()))};
}

bool isPlayableAddress(std::string_view files) { return files.starts_with("http://"); }

std::string secondsTitle(std::string_view seconds) { return std::string(seconds) + "\""; }

}  // namespace voice
