#pragma once

#include <optional>
#include <string>

#include "Platform/Graphics/Image.h"

namespace platform::media {

// What a chat video's cover and duration need from a video file.
struct VideoProbeResult {
    // The picture at time 0, turned the way the track's display matrix asks (so a portrait
    // recording comes out portrait).
    Image firstFrame;
    // Seconds, with fractions; 0 when the container does not say.
    double durationSeconds = 0;
    // Clockwise quarter turns applied to the decoded picture: 0, 90, 180 or 270.
    int rotationDegrees = 0;
};

// Opens the file, finds its video stream and decodes its first picture. Empty, with the reason
// in `error` when given, for a missing file, a file without a video stream or one whose first
// picture cannot be decoded. Any thread; the file is closed before it returns.
std::optional<VideoProbeResult> probeVideo(const std::string& path, std::string* error = nullptr);

}  // namespace platform::media
