// A video file a peer sends: probing any bytes gives a picture and a duration or an error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Media/VideoProbe.h"
#include "Testing/testkit/FuzzInput.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const platform::FuzzScratchFolder folder("video_probe_fuzz");
    static const std::string path = [] {
        av_log_set_level(AV_LOG_QUIET);
        return folder.path() + "/video.mp4";
    }();
    platform::writeFuzzInput(path, data, size);
    if (const auto probed = platform::media::probeVideo(path)) {
        if (probed->rotationDegrees % 90 != 0) __builtin_trap();
    }
    return 0;
}
