/*
 * Streams a 16-bit PCM WAV into an MP3 file through LAME, one block at a time, so memory use does
 * not grow with the recording. The WAV layout is read first and decides whether the input is
 * accepted and where its samples begin. Blocks are then read, encoded and written until the data
 * runs out, after which LAME's tail is flushed and its info tag written. Failures leave through
 * one helper that also removes the output path, so a result with ok set is the only one that comes
 * with a file.
 */
#include "App/Community/Voice/Mp3Encoder.h"

#include <lame/lame.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "Platform/Core/FileSystem.h"
#include "Platform/Media/WavFile.h"

namespace voice {

namespace {

// Frames read and encoded per step.
constexpr std::size_t kFramesPerRead = 8192;

struct FileCloser {
    // unique_ptr does not call its deleter on null, so a failed fopen never reaches fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
struct LameCloser {
    void operator()(lame_global_flags* l) const { lame_close(l); }
};

// The path is removed even before this call has opened it, so an MP3 left there by an earlier call
// goes as well.
Mp3Encoding failed(const std::string& mp3Path, std::string why) {
    platform::files::removeItem(mp3Path);
    Mp3Encoding result;
    result.error = std::move(why);
    return result;
}

}  // namespace

Mp3Encoding encodeWavToMp3(const std::string& wavPath, const std::string& mp3Path) {
    std::string reason;
    const auto layout = platform::media::readWavLayout(wavPath, &reason);
    if (!layout) return failed(mp3Path, "recording unreadable: " + reason);
    const auto& format = layout->format;
    // The sample buffer holds shorts and the encode calls below cover one or two channels.
    if (format.bitsPerSample != 16 || format.channels > 2) return failed(mp3Path, "recording is not 16-bit mono or stereo");

    File pcm(std::fopen(wavPath.c_str(), "rb"));
    if (!pcm || std::fseek(pcm.get(), static_cast<long>(layout->dataOffset), SEEK_SET) != 0)
        return failed(mp3Path, "recording unreadable");
    // Opened for reading too, because lame_mp3_tags_fid goes back into the finished file.
    File mp3(std::fopen(mp3Path.c_str(), "wb+"));
    if (!mp3) return failed(mp3Path, "the MP3 file cannot be written");

    std::unique_ptr<lame_global_flags, LameCloser> lame(lame_init());
    if (!lame) return failed(mp3Path, "lame_init failed");
    // LAME takes these settings into account in lame_init_params, so they have to come before it.
    lame_set_in_samplerate(lame.get(), static_cast<int>(format.sampleRate));
    lame_set_num_channels(lame.get(), format.channels);
    lame_set_VBR(lame.get(), vbr_default);
    if (lame_init_params(lame.get()) < 0) return failed(mp3Path, "lame_init_params failed");

    std::vector<short> samples(kFramesPerRead * format.channels);
    // For 8192 frames the bound is 8192 * 5 / 4 + 7200 = 17440 bytes.
    std::vector<unsigned char> out(mp3BufferBound(kFramesPerRead));
    std::uint64_t left = layout->frames();
    Mp3Encoding result;
    result.sampleRate = format.sampleRate;
    while (left > 0) {
        // 11025 frames are read as 8192 and then 2833.
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, kFramesPerRead));
        const std::size_t got = std::fread(samples.data(), format.bytesPerFrame(), wanted, pcm.get());
        // The file may end before the length its header gives; what was read still counts, and
        // result.frames holds the real number.
        if (got == 0) break;
        left -= got;
        result.frames += got;
        const int written =
            format.channels == 2
                ? lame_encode_buffer_interleaved(lame.get(), samples.data(), static_cast<int>(got), out.data(),
                                                 static_cast<int>(out.size()))
                : lame_encode_buffer(lame.get(), samples.data(), nullptr, static_cast<int>(got), out.data(),
                                     static_cast<int>(out.size()));
        // Zero is a normal return, since LAME holds samples back until it can fill an MP3 frame.
        if (written < 0) return failed(mp3Path, "the encoder failed (" + std::to_string(written) + ")");
        if (std::fwrite(out.data(), 1, static_cast<std::size_t>(written), mp3.get()) != static_cast<std::size_t>(written))
            return failed(mp3Path, "the MP3 file cannot be written");
    }
    // Writes out what LAME still holds; without it the end of the recording would be lost.
    const int flushed = lame_encode_flush(lame.get(), out.data(), static_cast<int>(out.size()));
    if (flushed < 0) return failed(mp3Path, "the encoder failed (" + std::to_string(flushed) + ")");
    if (std::fwrite(out.data(), 1, static_cast<std::size_t>(flushed), mp3.get()) != static_cast<std::size_t>(flushed))
        return failed(mp3Path, "the MP3 file cannot be written");
    lame_mp3_tags_fid(lame.get(), mp3.get());
    // Flushing here brings out a write error that stdio's buffer would otherwise hide until the
    // file is closed.
    if (std::fflush(mp3.get()) != 0 || std::ferror(mp3.get())) return failed(mp3Path, "the MP3 file cannot be written");
    if (result.frames == 0) return failed(mp3Path, "the recording holds no sound");
    result.ok = true;
    return result;
}

}  // namespace voice
