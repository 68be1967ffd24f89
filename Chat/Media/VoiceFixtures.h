#pragma once

// Voice files built byte by byte for the codec's and the device manager's tests, benchmarks and
// fuzz seeds: tones, WAV files of any shape, AMR files of chosen frames.
#include <fcntl.h>
#include <opencore-amrnb/interf_enc.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace voicefixtures {

using Bytes = std::vector<std::uint8_t>;

inline void putLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

inline Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `count` samples of a sine at 8000 Hz, amplitude 0 to 1.
inline std::vector<std::int16_t> tone(std::size_t count, double hertz, double amplitude) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * hertz * static_cast<double>(i) / 8000)));
    return samples;
}

// Something like speech: a voiced buzz whose pitch and loudness wander, with pauses.
inline std::vector<std::int16_t> speechLike(std::size_t count) {
    std::vector<std::int16_t> samples(count);
    double phase = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / 8000;
        const double pitch = 120 + 40 * std::sin(2 * M_PI * 0.7 * t);
        phase += 2 * M_PI * pitch / 8000;
        const double envelope = std::max(0.0, std::sin(2 * M_PI * 1.3 * t));
        const double voice = 0.5 * std::sin(phase) + 0.25 * std::sin(2 * phase) + 0.12 * std::sin(3 * phase);
        samples[i] = static_cast<std::int16_t>(std::lround(20000 * envelope * voice));
    }
    return samples;
}

struct WavShape {
    int channels = 1;
    std::uint32_t formatBytes = 16;      // the format chunk's declared body size
    const char* extraChunk = nullptr;    // a chunk between the format and the data
    std::uint32_t extraBytes = 0;
};

inline void appendChunk(Bytes& out, const char* id, const Bytes& body) {
    out.insert(out.end(), id, id + 4);
    out.resize(out.size() + 4);
    putLe32(out.data() + out.size() - 4, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2) out.push_back(0);
}

// A PCM WAV file at 8000 Hz around raw sample bytes.
inline Bytes rawWavFile(const Bytes& data, int channels, int bits, const WavShape& shape = {}) {
    Bytes fmt(shape.formatBytes, 0);
    const auto put16 = [&](std::size_t at, int v) {
        fmt[at] = static_cast<std::uint8_t>(v);
        fmt[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put16(0, 1);
    put16(2, channels);
    putLe32(fmt.data() + 4, 8000);
    putLe32(fmt.data() + 8, static_cast<std::uint32_t>(8000 * channels * bits / 8));
    put16(12, channels * bits / 8);
    put16(14, bits);
    Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    appendChunk(out, "fmt ", fmt);
    if (shape.extraChunk) appendChunk(out, shape.extraChunk, Bytes(shape.extraBytes, 0x55));
    appendChunk(out, "data", data);
    putLe32(out.data() + 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

// A 16-bit WAV file of interleaved samples.
inline Bytes wavFile(const std::vector<std::int16_t>& samples, const WavShape& shape = {}) {
    Bytes data(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        data[2 * i] = static_cast<std::uint8_t>(samples[i]);
        data[2 * i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(samples[i]) >> 8);
    }
    return rawWavFile(data, shape.channels, 16, shape);
}

// The 16-bit samples of a WAV file's data that starts at `offset`.
inline std::vector<std::int16_t> wavSamples(const Bytes& file, std::size_t offset) {
    std::vector<std::int16_t> samples;
    for (std::size_t i = offset; i + 1 < file.size(); i += 2)
        samples.push_back(static_cast<std::int16_t>(file[i] | file[i + 1] << 8));
    return samples;
}

inline Bytes amrFile(const std::vector<Bytes>& frames) {
    Bytes out = {'#', '!', 'A', 'M', 'R', '\n'};
    for (const auto& f : frames) out.insert(out.end(), f.begin(), f.end());
    return out;
}

// Frames as one encoder makes them, 160 samples each, frame i in modes[i % modes.size()].
inline std::vector<Bytes> encodeFrames(const std::vector<std::int16_t>& samples, const std::vector<Mode>& modes, bool dtx) {
    void* encoder = Encoder_Interface_init(dtx ? 1 : 0);
    std::vector<Bytes> frames;
    for (std::size_t i = 0; i + 160 <= samples.size(); i += 160) {
        unsigned char out[64];
        const int n = Encoder_Interface_Encode(encoder, modes[frames.size() % modes.size()], samples.data() + i, out, 0);
        frames.emplace_back(out, out + std::max(n, 0));
    }
    Encoder_Interface_exit(encoder);
    return frames;
}

// The highest normalised correlation of `decoded` against `original` over the codec's delays
// (0 to 100 samples).
inline double bestCorrelation(const std::vector<std::int16_t>& original, const std::vector<std::int16_t>& decoded) {
    double best = -1;
    for (std::size_t lag = 0; lag <= 100; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (std::size_t i = 0; i + lag < decoded.size() && i < original.size(); ++i) {
            const double x = original[i], y = decoded[i + lag];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
    }
    return best;
}

// Runs a program found on PATH with these arguments, no shell, its output into `outputPath`;
// answers its exit status, -1 when it could not run.
inline int runProgram(const std::vector<std::string>& arguments, const std::string& outputPath = "/dev/null") {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the ffmpeg tool lists a codec of this name among its decoders or encoders.
inline bool ffmpegHas(const std::string& listing, const std::string& codec, const std::string& scratch) {
    if (runProgram({"ffmpeg", "-hide_banner", listing}, scratch) != 0) return false;
    std::ifstream in(scratch);
    for (std::string line; std::getline(in, line);) {
        if ((" " + line + " ").find(" " + codec + " ") != std::string::npos) return true;
    }
    return false;
}

}  // namespace voicefixtures
