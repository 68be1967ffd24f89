// Encoding and decoding a 60-second voice message, ours against the ffmpeg tool's AMR-NB codec
// on the same files in the same run (the tool's times include starting the program, as they
// would for anyone calling it). Wall time, since the tool runs as a child process.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "Chat/Media/AmrWavCodec.h"
#include "Chat/Media/VoiceFixtures.h"

namespace {

using namespace voicefixtures;

// Both the length of the made recording and the factor in label(), so the two stay in step; the
// "60 s" label at the end is a literal and doesn't follow it.
constexpr int kSeconds = 60;

// The order of construction matters: the WAV is encoded to make the AMR file, and the AMR file is
// cut to make the one-frame file.
struct Files {
    std::string dir, wav, amr, oneFrame, out;
    bool hasDecoder = false;
    const char* encoder = nullptr;
    Files() {
        // The process id keeps two runs at once apart, as the destructor removes the whole
        // directory.
        dir = (std::filesystem::temp_directory_path() / ("voice_codec_bench_" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(dir);
        wav = dir + "/speech.wav";
        amr = dir + "/speech.amr";
        out = dir + "/out";
        // 8000 samples a second for 60 seconds makes 480000 samples.
        writeBytes(wav, wavFile(speechLike(8000 * kSeconds)));
        wavToAmrFile(wav.c_str(), amr.c_str(), 1, 16);
        oneFrame = dir + "/one.amr";
        Bytes whole = readBytes(amr);
        // The 6-byte AMR magic and one 32-byte frame: 38 bytes.
        whole.resize(6 + 32);
        writeBytes(oneFrame, whole);
        const std::string scratch = dir + "/list";
        hasDecoder = ffmpegHas("-decoders", "amrnb", scratch);
        // The first name the tool knows wins; null makes the encoding benchmark skip itself.
        encoder = ffmpegHas("-encoders", "libopencore_amrnb", scratch) ? "libopencore_amrnb"
                  : ffmpegHas("-encoders", "amr_nb", scratch)          ? "amr_nb"
                                                                       : nullptr;
    }
    ~Files() { std::filesystem::remove_all(dir); }
};

Files& files() {
    // Built on the first call, which each benchmark makes before its timed loop, so the setup
    // isn't measured; removed at program exit.
    static Files f;
    return f;
}

void label(benchmark::State& state) {
    // The rate divides by the elapsed time: 10 passes in 0.5 s give 60 * 10 / 0.5 = 1200 times
    // real time. Call it after the loop, when the count is complete.
    state.counters["x_realtime"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EncodeOurs(benchmark::State& state) {
    auto& f = files();
    for (auto _ : state) benchmark::DoNotOptimize(wavToAmrFile(f.wav.c_str(), (f.out + ".amr").c_str(), 1, 16));
    label(state);
}
BENCHMARK(BM_EncodeOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeFfmpegTool(benchmark::State& state) {
    auto& f = files();
    if (!f.encoder) {
        state.SkipWithError("the ffmpeg tool has no AMR-NB encoder");
        // After SkipWithError the loop ends without running its body; the return then keeps the
        // null encoder out of the argument list.
        for (auto _ : state) {
        }
        return;
    }
    // One thread keeps the comparison even, and -y lets every pass after the first overwrite the
    // output without a prompt.
    for (auto _ : state)
        runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-threads", "1", "-y", "-i", f.wav, "-c:a", f.encoder,
                    "-b:a", "12.2k", f.out + "_tool.amr"});
    label(state);
}
BENCHMARK(BM_EncodeFfmpegTool)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeOurs(benchmark::State& state) {
    auto& f = files();
    for (auto _ : state) benchmark::DoNotOptimize(amrToWavFile(f.amr.c_str(), (f.out + ".wav").c_str()));
    label(state);
}
BENCHMARK(BM_DecodeOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg 0: the 60-second file; arg 1: a file of one frame, which measures the tool's start alone.
void BM_DecodeFfmpegTool(benchmark::State& state) {
    auto& f = files();
    if (!f.hasDecoder) {
        state.SkipWithError("the ffmpeg tool has no AMR-NB decoder");
        for (auto _ : state) {
        }
        return;
    }
    const std::string& input = state.range(0) == 0 ? f.amr : f.oneFrame;
    for (auto _ : state)
        runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-threads", "1", "-y", "-i", input, "-c:a", "pcm_s16le",
                    f.out + "_tool.wav"});
    // The one-frame run gets no rate, since label() would credit it with 60 seconds of speech.
    if (state.range(0) == 0) label(state);
    state.SetLabel(state.range(0) == 0 ? "60 s" : "one frame: the start alone");
}
BENCHMARK(BM_DecodeFfmpegTool)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
