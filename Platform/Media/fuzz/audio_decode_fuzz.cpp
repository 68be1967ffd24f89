// A sound file a peer sends (voice notes, chat audio): decoding any bytes gives whole frames of
// a finite duration, or an error.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "Platform/Media/AudioPlayer.h"
#include "Testing/testkit/FuzzInput.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const platform::FuzzScratchFolder folder("audio_decode_fuzz");
    static const std::string path = [] {
        av_log_set_level(AV_LOG_QUIET);
        return folder.path() + "/sound";
    }();
    platform::writeFuzzInput(path, data, size);
    // The player's own conversion (fixed rate and channels) and the file's own format.
    for (const auto& [rate, channels] : {std::pair<std::uint32_t, std::uint32_t>{44100, 2}, {0, 0}}) {
        const auto audio = platform::media::decodeAudioFile(path, rate, channels);
        if (!audio) continue;
        if (audio->channels == 0 || audio->samples.size() % audio->channels != 0) __builtin_trap();
        if (!std::isfinite(audio->seconds())) __builtin_trap();
    }
    return 0;
}
