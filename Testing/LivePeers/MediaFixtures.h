#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace livepeers {

// Small media files generated with the ffmpeg command-line tool once per test process
// (test pattern and tone, H.264 without B-frames, AAC), kept in a temporary folder.
enum class MediaFixture {
    flvVideoFirst,  // FLV, video stream first
    flvAudioFirst,  // FLV, audio stream first
    flvAudioOnly,   // FLV without video
    mp4,
    mpegts,
    mp4Subtitles,  // MP4 with a timed-text subtitle stream
    mp4OddWidth,   // MP4, video only, 641x121 4:2:0 (MPEG-4 visual)
    mp4Yuv444,     // MP4, video only, 4:4:4
    mp4Cover,      // MP4, audio with a JPEG cover picture
    mp4CoverOnly,  // MP4 whose only stream is a cover picture
    // MPEG-TS, audio only (MP2): 0.5 s at 44,100 Hz stereo, then 0.5 s at 22,050 Hz mono.
    mpegtsRateChange,
};

bool ffmpegAvailable();
// The file's path, or empty when ffmpeg is missing or failed.
std::string mediaFixturePath(MediaFixture fixture);
std::vector<std::uint8_t> mediaFixtureBytes(MediaFixture fixture);

// FLV tags of a file (after the header), for servers that send them as RTMP messages.
struct FlvTag {
    std::uint8_t type = 0;
    std::uint32_t timestamp = 0;
    std::vector<std::uint8_t> data;
};
std::vector<FlvTag> parseFlvTags(const std::vector<std::uint8_t>& file);
std::vector<std::uint8_t> writeFlv(const std::vector<FlvTag>& tags);

// The tags of the video-first fixture reordered the way a live server without a key-frame
// cache sends them to a new player: metadata and audio first, `audioTags` audio frames, and
// only then the video headers and the first video key frame.
std::vector<FlvTag> audioBeforeVideoTags(int audioTags);

// The video-first fixture as a player sees it that joins `leadMs` before the next key frame:
// metadata, the clip's audio at its own times (from 0), then the clip's video and audio again
// `leadMs` later, in time order. The audio header comes once, first.
std::vector<FlvTag> audioLeadingVideoTags(std::uint32_t leadMs);

}  // namespace livepeers
