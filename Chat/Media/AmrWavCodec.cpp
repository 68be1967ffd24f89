#include "Chat/Media/AmrWavCodec.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <array>
#include <cstring>
#include <limits>
#include <memory>

#include "Platform/Media/WavFile.h"

namespace {

constexpr char kAmrMagic[] = "#!AMR\n";
constexpr std::size_t kAmrMagicBytes = 6;
// Header byte plus the speech bits padded to bytes, by frame type: modes 0 to 7, AMR comfort
// noise (8), three other codecs' comfort noise and three reserved types that an AMR-NB file
// cannot carry (0), no data (15).
constexpr std::array<std::uint8_t, 16> kFrameBytes = {13, 14, 16, 18, 20, 21, 27, 32, 6, 0, 0, 0, 0, 0, 0, 1};
constexpr std::size_t kLargestFrame = 32;

struct EncoderDeleter {
    void operator()(void* state) const { Encoder_Interface_exit(state); }
};
struct DecoderDeleter {
    void operator()(void* state) const { Decoder_Interface_exit(state); }
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openFile(const char* path, const char* mode) { return File(path ? std::fopen(path, mode) : nullptr); }

void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::int16_t le16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | p[1] << 8); }

// Reads one frame's samples in the file's layout and turns them into 160 mono 16-bit samples:
// 8-bit samples are unsigned and shifted up by 7, the first channel of 8-bit stereo is kept,
// 16-bit stereo is the mean of the pair (the sum halved by an arithmetic shift).
bool readFrame(std::FILE* wav, int channels, int bitsPerSample, std::int16_t* speech) {
    std::uint8_t raw[kAmrFrameSamples * 2 * 2];
    const std::size_t bytes = static_cast<std::size_t>(kAmrFrameSamples * channels * bitsPerSample / 8);
    if (std::fread(raw, 1, bytes, wav) != bytes) return false;
    for (int i = 0; i < kAmrFrameSamples; ++i) {
        if (bitsPerSample == 8) {
            speech[i] = static_cast<std::int16_t>(raw[i * channels] << 7);
        } else if (channels == 1) {
            speech[i] = le16(raw + 2 * i);
        } else {
            const int sum = le16(raw + 4 * i) + le16(raw + 4 * i + 2);
            speech[i] = static_cast<std::int16_t>(sum >> 1);
        }
    }
    return true;
}

int startsWith(const char* path, const char* prefix, std::size_t bytes) {
    const File file = openFile(path, "rb");
    char head[8];
    return file && std::fread(head, 1, bytes, file.get()) == bytes && std::memcmp(head, prefix, bytes) == 0 ? 1 : 0;
}

}  // namespace

std::size_t amrFrameBytes(int frameType) {
    return frameType >= 0 && frameType < 16 ? kFrameBytes[static_cast<std::size_t>(frameType)] : 0;
}

void writeWavHeader(std::FILE* file, int frameCount) {
    const auto data = static_cast<std::uint32_t>(frameCount) * kAmrFrameSamples * 2;
    std::uint8_t h[kDecodedWavHeaderBytes] = {};
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 40 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 20);
    put16(h + 20, 1);      // PCM
    put16(h + 22, 1);      // one channel
    put32(h + 24, 8000);   // samples per second
    put32(h + 28, 16000);  // bytes per second
    put16(h + 32, 2);      // bytes per sample
    put16(h + 34, 16);     // bits per sample
    // h + 36: four zero bytes end the 20-byte format body.
    std::memcpy(h + 40, "data", 4);
    put32(h + 44, data);
    std::fwrite(h, 1, sizeof h, file);
}

int encodeWavStream(std::FILE* wav, std::FILE* amr, int channels, int bitsPerSample) {
    if (std::fwrite(kAmrMagic, 1, kAmrMagicBytes, amr) != kAmrMagicBytes) return 0;
    if ((channels != 1 && channels != 2) || (bitsPerSample != 8 && bitsPerSample != 16)) return 0;
    if (std::fseek(wav, 0, SEEK_END) != 0) return 0;
    const long size = std::ftell(wav);
    if (size < 0) return 0;
    const platform::media::ByteReader read = [wav](std::uint64_t offset, void* into, std::size_t n) -> std::size_t {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
            std::fseek(wav, static_cast<long>(offset), SEEK_SET) != 0)
            return 0;
        return std::fread(into, 1, n, wav);
    };
    const auto layout = platform::media::parseWavLayout(read, static_cast<std::uint64_t>(size));
    if (!layout || layout->format.channels != channels || layout->format.bitsPerSample != bitsPerSample) return 0;
    if (std::fseek(wav, static_cast<long>(layout->dataOffset), SEEK_SET) != 0) return 0;

    const std::unique_ptr<void, EncoderDeleter> encoder(Encoder_Interface_init(0));
    if (!encoder) return 0;
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(kAmrFrameSamples * channels * bitsPerSample / 8);
    const std::uint64_t frames = layout->dataBytes / frameBytes;  // a last partial frame is dropped
    int written = 0;
    for (std::uint64_t f = 0; f < frames && written < std::numeric_limits<int>::max(); ++f) {
        std::int16_t speech[kAmrFrameSamples];
        if (!readFrame(wav, channels, bitsPerSample, speech)) break;
        unsigned char out[64];
        const int n = Encoder_Interface_Encode(encoder.get(), MR122, speech, out, 0);
        if (n <= 0 || std::fwrite(out, 1, static_cast<std::size_t>(n), amr) != static_cast<std::size_t>(n)) return 0;
        ++written;
    }
    return std::fflush(amr) == 0 ? written : 0;
}

bool readAmrMagic(std::FILE* amr) {
    char magic[kAmrMagicBytes];
    return std::fread(magic, 1, sizeof magic, amr) == sizeof magic && std::memcmp(magic, kAmrMagic, sizeof magic) == 0;
}

int decodeAmrStream(std::FILE* amr, std::FILE* wav) {
    writeWavHeader(wav, 0);
    const std::unique_ptr<void, DecoderDeleter> decoder(Decoder_Interface_init());
    if (!decoder) return 0;
    int frames = 0;
    bool failed = false;
    while (frames < kMaxDecodedFrames) {
        // The decoder may look at a whole mode-7 frame whatever the type: the rest stays zero.
        unsigned char frame[kLargestFrame] = {};
        if (std::fread(frame, 1, 1, amr) != 1) break;
        // A byte with the first bit or the padding bits set cannot begin a frame: a stray byte
        // between frames, skipped.
        if ((frame[0] & 0x83) != 0) continue;
        const std::size_t bytes = amrFrameBytes((frame[0] >> 3) & 0x0F);
        // A type that cannot be sized leaves no way to find the next frame.
        if (bytes == 0 || std::fread(frame + 1, 1, bytes - 1, amr) != bytes - 1) break;
        short pcm[kAmrFrameSamples];
        Decoder_Interface_Decode(decoder.get(), frame, pcm, 0);
        std::uint8_t out[kAmrFrameSamples * 2];
        for (int i = 0; i < kAmrFrameSamples; ++i) put16(out + 2 * i, static_cast<std::uint16_t>(pcm[i]));
        if (std::fwrite(out, 1, sizeof out, wav) != sizeof out) {
            failed = true;
            break;
        }
        ++frames;
    }
    if (std::fseek(wav, 0, SEEK_SET) != 0) return 0;
    writeWavHeader(wav, frames);
    if (std::fflush(wav) != 0 || failed) return 0;
    return frames;
}

int wavToAmrFile(const char* wavPath, const char* amrPath, int channels, int bitsPerSample) {
    const File wav = openFile(wavPath, "rb");
    if (!wav) return 0;
    File amr = openFile(amrPath, "wb");
    if (!amr) return 0;
    const int frames = encodeWavStream(wav.get(), amr.get(), channels, bitsPerSample);
    return std::fclose(amr.release()) == 0 ? frames : 0;
}

int amrToWavFile(const char* amrPath, const char* wavPath) {
    const File amr = openFile(amrPath, "rb");
    if (!amr || !readAmrMagic(amr.get())) return 0;
    File wav = openFile(wavPath, "w+b");
    if (!wav) return 0;
    const int frames = decodeAmrStream(amr.get(), wav.get());
    return std::fclose(wav.release()) == 0 ? frames : 0;
}

int isMp3FileAtPath(const char* path) { return startsWith(path, "ID3", 3); }
int isAmrFileAtPath(const char* path) { return startsWith(path, kAmrMagic, kAmrMagicBytes); }
