#pragma once

#include <cstdint>
#include <string>

// Encodes a 16-bit PCM WAV recording (one or two channels) to MP3 with LAME, streaming it
// through fixed buffers. The samples are found by reading the container, whatever chunks the
// recorder put before them. LAME keeps its defaults but for the input rate (the recording's)
// and the default variable-bitrate mode; the VBR info frame is written so that players read
// the right duration.
namespace voice {

struct Mp3Encoding {
    bool ok = false;
    std::string error;          // why it failed
    std::uint64_t frames = 0;   // PCM frames encoded
    std::uint32_t sampleRate = 0;
    double seconds() const { return sampleRate ? static_cast<double>(frames) / sampleRate : 0; }
};

// Any failure (unreadable recording, an encoder error, a write error) removes the MP3 file.
Mp3Encoding encodeWavToMp3(const std::string& wavPath, const std::string& mp3Path);

// LAME's documented worst case for the MP3 bytes of `frames` input frames.
constexpr std::size_t mp3BufferBound(std::size_t frames) { return frames * 5 / 4 + 7200; }

}  // namespace voice
