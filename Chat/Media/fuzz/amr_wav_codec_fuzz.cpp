// Voice files from peers and recordings read back: any bytes decode as AMR frames and encode as
// a WAV recording without reading out of bounds, and the decoded WAV holds exactly its frames.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

#include "Chat/Media/AmrWavCodec.h"

namespace {

struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, Closer>;

File input(const std::uint8_t* data, std::size_t size) {
    return File(fmemopen(const_cast<std::uint8_t*>(data), size, "rb"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;  // fmemopen takes no empty buffer; the tests cover empty files
    {
        File amr = input(data, size);
        File wav(std::tmpfile());
        if (!amr || !wav) return 0;
        // Without the magic the bytes are read as frames all the same, so every input reaches the
        // frame parser.
        if (!readAmrMagic(amr.get())) std::rewind(amr.get());
        const int frames = decodeAmrStream(amr.get(), wav.get());
        std::fseek(wav.get(), 0, SEEK_END);
        if (frames < 0 || frames > kMaxDecodedFrames) __builtin_trap();
        if (frames > 0 && std::ftell(wav.get()) != kDecodedWavHeaderBytes + frames * kAmrFrameSamples * 2) __builtin_trap();
    }
    for (const auto& [channels, bits] : {std::pair{1, 16}, std::pair{2, 8}}) {
        File wav = input(data, size);
        File amr(std::tmpfile());
        if (!wav || !amr) return 0;
        const int frames = encodeWavStream(wav.get(), amr.get(), channels, bits);
        std::fseek(amr.get(), 0, SEEK_END);
        if (frames > 0 && std::ftell(amr.get()) != 6 + 32 * frames) __builtin_trap();
    }
    return 0;
}
