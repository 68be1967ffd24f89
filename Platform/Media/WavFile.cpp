/*
 * Finds where the samples of a WAV file lie and writes 16-bit PCM WAV files. The three parse entry
 * points share one chunk walk: the span and path versions only supply a reader and a total size.
 * The walk keeps the last format chunk it met and stops at the first data chunk. The writer puts
 * down a header with a zero data size, appends samples while counting their bytes, and overwrites
 * that header in finish(), so the sizes are right only after finish() succeeds.
 */
#include "Platform/Media/WavFile.h"

#include <array>
#include <cstring>
#include <limits>

namespace platform::media {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// 12 bytes of RIFF and WAVE tags with the size, 8 + 16 for the format chunk and 8 for the head of
// the data chunk.
constexpr std::size_t kHeaderBytes = 44;
// Walking past this many chunks before `data` means the file is not a recording.
constexpr int kMaxChunks = 1024;

// Reads byte by byte, so neither alignment nor the machine's byte order matters: 11 2B 00 00 (hex)
// gives 11025. The casts come before the shifts because p[3] << 24 could overflow a signed int.
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::optional<WavLayout> fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return std::nullopt;
}

// Builds the fixed header for a known amount of data. The sizes are 32-bit fields and the RIFF
// size is 36 + data (the 44 bytes less the first 8), so data is clamped to keep that sum from
// wrapping. With 24 bytes of samples the fields hold 60 and 24, and the file has 68 bytes.
std::array<std::uint8_t, kHeaderBytes> header(const PcmFormat& format, std::uint64_t dataBytes) {
    std::array<std::uint8_t, kHeaderBytes> h{};
    const auto data = static_cast<std::uint32_t>(std::min<std::uint64_t>(dataBytes, 0xFFFFFFFFu - 36));
    std::memcpy(h.data(), "RIFF", 4);
    put32(h.data() + 4, 36 + data);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(h.data() + 16, 16);
    put16(h.data() + 20, kFormatPcm);
    put16(h.data() + 22, format.channels);
    put32(h.data() + 24, format.sampleRate);
    put32(h.data() + 28, format.sampleRate * format.bytesPerFrame());
    put16(h.data() + 32, static_cast<std::uint16_t>(format.bytesPerFrame()));
    put16(h.data() + 34, format.bitsPerSample);
    std::memcpy(h.data() + 36, "data", 4);
    put32(h.data() + 40, data);
    return h;
}

}  // namespace

// The size in the RIFF header is not consulted; totalBytes is the bound for every read. A short
// read from the reader is treated like the end of the file.
std::optional<WavLayout> parseWavLayout(const ByteReader& read, std::uint64_t totalBytes, std::string* error) {
    std::uint8_t riff[12];
    if (totalBytes < sizeof riff || read(0, riff, sizeof riff) != sizeof riff) return fail(error, "too short for a WAV header");
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return fail(error, "not a RIFF WAVE file");
    std::optional<PcmFormat> format;
    std::uint64_t offset = sizeof riff;
    for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
        std::uint8_t head[8];
        if (offset + sizeof head > totalBytes || read(offset, head, sizeof head) != sizeof head)
            return fail(error, "no data chunk");
        // Held in 64 bits so that adding a chunk size near 4 GB to the offset does not wrap round
        // to an earlier position.
        const std::uint64_t size = le32(head + 4);
        const std::uint64_t body = offset + sizeof head;
        if (std::memcmp(head, "fmt ", 4) == 0) {
            std::uint8_t fmt[40] = {};
            if (size < 16 || body + 16 > totalBytes) return fail(error, "format chunk cut short");
            // Reads at most the 40 bytes of the extensible form; a longer chunk is still skipped
            // by its full size further down.
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof fmt));
            if (body + wanted > totalBytes || read(body, fmt, wanted) != wanted) return fail(error, "format chunk cut short");
            std::uint16_t tag = le16(fmt);
            if (tag == kFormatExtensible) {
                // The sub-format's first two bytes carry the plain format tag.
                if (size < 40) return fail(error, "extensible format chunk cut short");
                // The sub-format follows the 16 basic bytes, a 2-byte extension size, 2 bytes of
                // valid bits and a 4-byte channel mask: 16 + 2 + 2 + 4 = 24.
                tag = le16(fmt + 24);
            }
            if (tag != kFormatPcm) return fail(error, "not integer PCM");
            PcmFormat f;
            f.channels = le16(fmt + 2);
            f.sampleRate = le32(fmt + 4);
            f.bitsPerSample = le16(fmt + 14);
            // These limits also keep bytesPerFrame() between 1 and 32, so the divisions by it
            // below and in frames() cannot be by zero.
            if (f.channels < 1 || f.channels > 8) return fail(error, "unsupported channel count");
            if (f.bitsPerSample % 8 != 0 || f.bitsPerSample < 8 || f.bitsPerSample > 32)
                return fail(error, "unsupported sample size");
            if (f.sampleRate == 0) return fail(error, "sample rate 0");
            format = f;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!format) return fail(error, "data chunk before the format chunk");
            WavLayout layout;
            layout.format = *format;
            layout.dataOffset = body;
            // Example: a chunk that declares 400 bytes with 397 left in the file, at 4 bytes a
            // frame, gives 397 - 397 % 4 = 396.
            const std::uint64_t available = totalBytes - std::min(totalBytes, body);
            const std::uint64_t bytes = std::min(size, available);
            layout.dataBytes = bytes - bytes % format->bytesPerFrame();
            return layout;
        }
        // Chunks are padded to an even size.
        offset = body + size + (size & 1);
    }
    return fail(error, "too many chunks before the data");
}

std::optional<WavLayout> parseWavLayout(std::span<const std::uint8_t> bytes, std::string* error) {
    // Answers 0 past the end and a short count across it, which the walk reports as a cut-short
    // file. The span is only borrowed for the length of the call.
    auto read = [bytes](std::uint64_t offset, void* into, std::size_t size) -> std::size_t {
        if (offset >= bytes.size()) return 0;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes.size() - offset));
        std::memcpy(into, bytes.data() + offset, n);
        return n;
    };
    return parseWavLayout(read, bytes.size(), error);
}

// Once the file is open, every outcome is stored in layout rather than returned at once, so the
// single fclose below is reached.
std::optional<WavLayout> readWavLayout(const std::string& path, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return fail(error, "cannot open the file");
    std::optional<WavLayout> layout;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        auto read = [file](std::uint64_t offset, void* into, std::size_t n) -> std::size_t {
            // fseek takes a long, which is 32 bits on some platforms; a larger offset counts as
            // unreadable instead of being narrowed.
            if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
                std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0)
                return 0;
            return std::fread(into, 1, n, file);
        };
        // ftell answers -1 on failure, which would turn into an enormous size if cast to unsigned
        // before this test.
        layout = size < 0 ? fail(error, "cannot size the file") : parseWavLayout(read, static_cast<std::uint64_t>(size), error);
    } else {
        layout = fail(error, "cannot size the file");
    }
    std::fclose(file);
    return layout;
}

// The result is lost here; call finish() directly to learn whether the file is complete.
WavWriter::~WavWriter() { finish(); }

// Completes any file still open first. Whatever sample size the caller passes, 16 bits is
// recorded, because append() takes only 16-bit samples. If the header cannot be written the file
// stays open but failed, and finish() or the destructor closes it.
bool WavWriter::open(const std::string& path, PcmFormat format) {
    finish();
    format_ = format;
    format_.bitsPerSample = 16;
    dataBytes_ = 0;
    failed_ = false;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    const auto h = header(format_, 0);
    failed_ = std::fwrite(h.data(), 1, h.size(), file_) != h.size();
    return !failed_;
}

// A failed write is final for this file: later calls answer false, and finish() then leaves the
// header's sizes at zero. dataBytes_ grows only after the whole span was written.
bool WavWriter::append(std::span<const std::int16_t> samples) {
    if (!file_ || failed_) return false;
    // Samples are stored little-endian whatever the machine.
    std::uint8_t bytes[4096];
    std::size_t done = 0;
    while (done < samples.size()) {
        // The buffer holds 2048 samples, so 5000 samples go out as 2048, 2048 and 904.
        const std::size_t n = std::min(samples.size() - done, sizeof bytes / 2);
        for (std::size_t i = 0; i < n; ++i) put16(bytes + 2 * i, static_cast<std::uint16_t>(samples[done + i]));
        if (std::fwrite(bytes, 1, 2 * n, file_) != 2 * n) {
            failed_ = true;
            return false;
        }
        done += n;
    }
    dataBytes_ += 2 * samples.size();
    return true;
}

// Answers false when no file is open, so a second call does too.
bool WavWriter::finish() {
    if (!file_) return false;
    const auto h = header(format_, dataBytes_);
    bool ok = !failed_ && std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h.data(), 1, h.size(), file_) == h.size();
    // fclose stands first so that it runs even after a failure; it also flushes buffered bytes, so
    // its own failure means an incomplete file.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

}  // namespace platform::media
