#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace platform::media {

// Interleaved signed 16-bit PCM, the one sample layout the recorder writes.
struct PcmFormat {
    std::uint32_t sampleRate = 44100;
    std::uint16_t channels = 2;
    std::uint16_t bitsPerSample = 16;
    std::uint32_t bytesPerFrame() const { return channels * bitsPerSample / 8u; }
};

// Where the samples of a WAV file are: its format and the byte range of the `data` chunk.
struct WavLayout {
    PcmFormat format;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataBytes = 0;  // whole frames only; a truncated tail is left out
    std::uint64_t frames() const { return dataBytes / format.bytesPerFrame(); }
};

// Reads `size` bytes at `offset` into `into`; answers how many it read.
using ByteReader = std::function<std::size_t(std::uint64_t offset, void* into, std::size_t size)>;

// Walks the RIFF chunks of a WAV container of `totalBytes` bytes to its `fmt ` and `data`
// chunks. Only integer PCM (format 1, or the extensible form carrying it) of 8 to 32 bits and
// 1 to 8 channels is accepted; anything else, a `data` chunk before `fmt ` or a header that
// runs past the end answers nullopt with the reason. A `data` size past the end of the file
// (a recording cut short) is clipped to the file.
std::optional<WavLayout> parseWavLayout(const ByteReader& read, std::uint64_t totalBytes, std::string* error = nullptr);
std::optional<WavLayout> parseWavLayout(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
std::optional<WavLayout> readWavLayout(const std::string& path, std::string* error = nullptr);

// Writes a 16-bit PCM WAV file as samples arrive; the sizes in the header are filled in by
// finish() (and by the destructor when finish was not called). Not thread-safe.
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates (or truncates) the file; false when it cannot be written.
    bool open(const std::string& path, PcmFormat format);
    bool isOpen() const { return file_ != nullptr; }
    // Interleaved samples, a whole number of frames.
    bool append(std::span<const std::int16_t> samples);
    bool finish();
    std::uint64_t framesWritten() const { return dataBytes_ / format_.bytesPerFrame(); }
    const PcmFormat& format() const { return format_; }

private:
    std::FILE* file_ = nullptr;
    PcmFormat format_;
    std::uint64_t dataBytes_ = 0;
    bool failed_ = false;
};

}  // namespace platform::media
