// Media a player is pointed at besides RTMP (HLS playlists with their segments, MPEG-TS, MP4)
// as outside bytes, through the player's own opening path: its format and protocol lists, the
// stream information and the codecs, then closing. The input's first byte picks the file name
// (the HLS demuxer takes only names ending in .m3u8); for a playlist, the bytes after a line
// "#SEGMENT" are the segment "segment.ts" beside it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "LiveVideo/media/LiveLog.h"
#include "LiveVideo/player/LivePlayerDecoder.h"
#include "Testing/testkit/FuzzInput.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr const char* kNames[] = {"input.m3u8", "input.ts", "input.mp4"};
constexpr std::string_view kSegmentLine = "\n#SEGMENT\n";

void write(const std::string& path, std::string_view bytes) {
    platform::writeFuzzInput(path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const platform::FuzzScratchFolder scratch("player_input_fuzz");
    av_log_set_level(AV_LOG_QUIET);
    liveLog().setLevel(platform::log::Level::off);
    if (size < 1) return 0;
    const std::size_t kind = data[0] % std::size(kNames);
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string_view segment;
    if (kind == 0) {
        if (const auto split = input.find(kSegmentLine); split != std::string_view::npos) {
            segment = input.substr(split + kSegmentLine.size());
            input = input.substr(0, split + 1);
        }
        // A live playlist (no end line) is read again and again for its next segments, which a
        // file never brings, until the player is stopped.
        if (input.find("\n#EXT-X-ENDLIST") == std::string_view::npos) return 0;
        write(scratch.path() + "/segment.ts", segment);
    }
    const std::string path = scratch.path() + "/" + kNames[kind];
    write(path, input);

    LivePlayerDecoder decoder(std::make_shared<FixedAudioOutputFormat>(44100.0, 2));
    // A playlist can still make the demuxer wait for segments it cannot open; the player's stop
    // ends such an opening through the interrupt, here a second after it began.
    decoder.setInterruptCallback([begun = std::chrono::steady_clock::now()] {
        return std::chrono::steady_clock::now() - begun > std::chrono::seconds(1);
    });
    LivePlayerError error;
    if (decoder.openFile(path, &error)) {
        if (!decoder.validVideo() && !decoder.validAudio()) __builtin_trap();  // opened with nothing to play
    } else if (error.code == 0) {
        __builtin_trap();  // a failure must say why
    }
    decoder.closeFile();
    return 0;
}
