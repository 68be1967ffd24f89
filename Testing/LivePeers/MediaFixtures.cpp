/*
 * Makes small media files by running ffmpeg and hands out their paths, their bytes or their FLV
 * tags. A request goes through mediaFixturePath(), which looks in a process-wide store and runs a
 * command only for a fixture not made yet. The FLV helpers split such a file into tags and join
 * tags into a file again. The two reordering functions build on them to imitate what a player
 * receives when it joins a live stream. A missing tool or a failed command shows up as an empty
 * path, and from there as empty bytes and empty tag lists.
 */
#include "Testing/LivePeers/MediaFixtures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "Testing/PeerProcess/Subprocess.h"

namespace livepeers {
namespace {

using peerprocess::fileExecutable;
using peerprocess::runCommand;
using peerprocess::TempFolder;

constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

// The mutex guards both the folder and the map. The map holds only fixtures whose files were made
// successfully, and its paths point into the folder, so the two must live equally long.
struct Store {
    std::mutex mutex;
    std::unique_ptr<TempFolder> folder;
    std::map<MediaFixture, std::string> made;
};

// Built on first use and destroyed at process exit, so a path stays valid for the whole test run.
Store& store() {
    static Store instance;
    return instance;
}

// Builds the argument list in the order ffmpeg reads it: inputs, then stream maps and codecs, then
// the output file. Options apply to the file that follows them, so `out` has to go last.
std::vector<std::string> commandFor(MediaFixture fixture, const std::string& folder,
                                    std::string& out) {
    // Input 0 is the picture and input 1 the tone, which the "0:v" and "1:a" maps below refer to.
    // Cases below also rely on positions in this list: index 6 starts the first input and index 9
    // is the picture source.
    std::vector<std::string> argv = {
        kFfmpeg,     "-hide_banner",
        "-loglevel", "error",
        "-nostdin",  "-y",
        "-f",        "lavfi",
        "-i",        "testsrc=size=160x120:rate=25:duration=1",
        "-f",        "lavfi",
        "-i",        "sine=frequency=440:sample_rate=44100:duration=1"};
    // At 25 frames a second, "-g 25" allows at most one second between key frames. "-bf 0" leaves
    // out B-frames, so frames are stored in the order they are shown.
    const std::vector<std::string> video = {"-c:v", "libx264", "-preset", "ultrafast", "-bf",
                                            "0",    "-g",      "25",      "-pix_fmt",  "yuv420p"};
    const std::vector<std::string> audio = {"-c:a", "aac", "-b:a", "64k"};
    auto add = [&argv](const std::vector<std::string>& more) {
        argv.insert(argv.end(), more.begin(), more.end());
    };
    switch (fixture) {
        case MediaFixture::flvVideoFirst:
            out = folder + "/video_first.flv";
            add({"-map", "0:v", "-map", "1:a"});
            add(video);
            add(audio);
            add({"-f", "flv"});
            break;
        case MediaFixture::flvAudioFirst:
            out = folder + "/audio_first.flv";
            // The order of the maps sets the order of the streams in the output, which is the only
            // difference from the video-first case.
            add({"-map", "1:a", "-map", "0:v"});
            add(video);
            add(audio);
            add({"-f", "flv"});
            break;
        case MediaFixture::flvAudioOnly:
            out = folder + "/audio_only.flv";
            add({"-map", "1:a"});
            add(audio);
            add({"-f", "flv"});
            break;
        // Without "-f" ffmpeg picks the container from the file extension, so the name must keep
        // ".mp4".
        case MediaFixture::mp4:
            out = folder + "/clip.mp4";
            add({"-map", "0:v", "-map", "1:a"});
            add(video);
            add(audio);
            break;
        case MediaFixture::mpegts:
            out = folder + "/clip.ts";
            add({"-map", "0:v", "-map", "1:a"});
            add(video);
            add(audio);
            add({"-f", "mpegts"});
            break;
        case MediaFixture::mp4OddWidth:
            out = folder + "/odd_width.mp4";
            // Replaces the picture source in place: 0.4 s at 25 frames a second gives 10 frames.
            // The mpeg4 encoder is used because libx264 refuses an odd width or height with
            // yuv420p.
            argv[9] = "testsrc=size=641x121:rate=25:duration=0.4";
            add({"-map", "0:v", "-c:v", "mpeg4", "-pix_fmt", "yuv420p"});
            break;
        case MediaFixture::mp4Yuv444:
            out = folder + "/yuv444.mp4";
            add({"-map", "0:v", "-c:v", "libx264", "-preset", "ultrafast", "-bf", "0", "-pix_fmt",
                 "yuv444p"});
            break;
        case MediaFixture::mp4Cover:
            out = folder + "/cover.mp4";
            add({"-map", "1:a", "-map", "0:v"});
            add(audio);
            // A single JPEG frame marked as attached picture makes the video stream a cover
            // instead of a moving picture.
            add({"-c:v", "mjpeg", "-frames:v", "1", "-disposition:v:0", "attached_pic"});
            break;
        case MediaFixture::mp4CoverOnly:
            out = folder + "/cover_only.mp4";
            add({"-map", "0:v", "-c:v", "mjpeg", "-frames:v", "1", "-disposition:v:0",
                 "attached_pic"});
            break;
        case MediaFixture::mpegtsRateChange:
            break;  // made from two parts, see rateChangeParts
        case MediaFixture::mp4Subtitles: {
            out = folder + "/subtitles.mp4";
            const std::string srt = folder + "/subtitles.srt";
            // The unnamed stream is destroyed at the end of this statement, so the subtitle text
            // is on disk before ffmpeg opens it.
            std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:00,800\n<b>Hello</b> world\n\n";
            // Goes in before the first "-f", ahead of both generated inputs. That moves their
            // numbers up by one, so the maps of this case differ from the others.
            argv.insert(argv.begin() + 6, {"-i", srt});
            // inputs: 0 srt, 1 video, 2 audio
            add({"-map", "1:v", "-map", "2:a", "-map", "0:s"});
            add(video);
            add(audio);
            add({"-c:s", "mov_text"});
            break;
        }
    }
    argv.push_back(out);
    return argv;
}

// The two halves of the rate-change fixture, one command each; their bytes are joined.
std::vector<std::vector<std::string>> rateChangeParts(const std::string& folder) {
    std::vector<std::vector<std::string>> parts;
    for (const auto& [rate, channels] : {std::pair{"44100", "2"}, std::pair{"22050", "1"}}) {
        // The output path has to stay the last argument, since makeRateChange() finds the part
        // through argv.back(). The rate keeps the names apart: part44100.ts and part22050.ts.
        parts.push_back({kFfmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f",
                         "lavfi", "-i",
                         std::string("sine=frequency=440:duration=0.5:sample_rate=") + rate, "-ac",
                         channels, "-c:a", "mp2", "-f", "mpegts", folder + "/part" + rate + ".ts"});
    }
    return parts;
}

// Appending bytes is enough because MPEG-TS is a sequence of self-contained packets with no
// file-wide header. `out` is set even on failure, so callers must go by the result.
bool makeRateChange(const std::string& folder, std::string& out) {
    out = folder + "/rate_change.ts";
    std::ofstream joined(out, std::ios::binary);
    for (const auto& argv : rateChangeParts(folder)) {
        if (!runCommand(argv, std::chrono::seconds(60), folder + "/ffmpeg.log")) return false;
        std::ifstream part(argv.back(), std::ios::binary);
        joined << part.rdbuf();
    }
    return static_cast<bool>(joined);
}

}  // namespace

bool ffmpegAvailable() {
    return fileExecutable(kFfmpeg);
}

// The lock is held while ffmpeg runs, up to 60 seconds per command, so threads asking for the same
// fixture wait and then share one file. A failure is not stored, so the next call tries again.
std::string mediaFixturePath(MediaFixture fixture) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    if (auto found = s.made.find(fixture); found != s.made.end()) return found->second;
    if (!ffmpegAvailable()) return {};
    if (!s.folder) s.folder = std::make_unique<TempFolder>("live-fixtures-");
    std::string out;
    if (fixture == MediaFixture::mpegtsRateChange) {
        if (!makeRateChange(s.folder->path(), out)) return {};
    } else if (!runCommand(commandFor(fixture, s.folder->path(), out), std::chrono::seconds(60),
                           s.folder->path() + "/ffmpeg.log")) {
        return {};
    }
    s.made[fixture] = out;
    return out;
}

std::vector<std::uint8_t> mediaFixtureBytes(MediaFixture fixture) {
    const std::string path = mediaFixturePath(fixture);
    if (path.empty()) return {};
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// Returns the complete tags in file order. The signature is not checked, and a tag cut off at the
// end of the file is dropped.
std::vector<FlvTag> parseFlvTags(const std::vector<std::uint8_t>& file) {
    std::vector<FlvTag> tags;
    // 13 bytes are the 9-byte header and the 4-byte size field before the first tag.
    if (file.size() < 13) return tags;
    // The header states its own length, big-endian in bytes 5 to 8. The usual 9 plus the 4-byte
    // size field puts the first tag at offset 13.
    std::size_t offset = (std::size_t{file[5]} << 24 | file[6] << 16 | file[7] << 8 | file[8]) + 4;
    while (offset + 11 <= file.size()) {
        const std::uint8_t* h = file.data() + offset;
        const std::size_t size = (std::size_t{h[1]} << 16) | (h[2] << 8) | h[3];
        if (offset + 11 + size > file.size()) break;
        FlvTag tag;
        tag.type = h[0] & 0x1F;
        // The fourth timestamp byte holds the top eight bits: h[4..6] = 00 00 05 with h[7] = 01
        // gives 0x01000005.
        tag.timestamp =
            (std::uint32_t{h[7]} << 24) | (std::uint32_t{h[4]} << 16) | (h[5] << 8) | h[6];
        tag.data.assign(h + 11, h + 11 + size);
        tags.push_back(std::move(tag));
        // Skips the tag header, the data and the trailing size field, whose value is not compared.
        offset += 11 + size + 4;
    }
    return tags;
}

// The inverse of parseFlvTags(). The header flags announce both audio and video whatever the tags
// hold. Tag data must stay below 16 MiB because its size has three bytes.
std::vector<std::uint8_t> writeFlv(const std::vector<FlvTag>& tags) {
    std::vector<std::uint8_t> out = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
    for (const FlvTag& tag : tags) {
        const auto n = static_cast<std::uint32_t>(tag.data.size());
        const std::uint32_t t = tag.timestamp;
        out.insert(out.end(),
                   {tag.type, static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                    static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(t >> 16),
                    static_cast<std::uint8_t>(t >> 8), static_cast<std::uint8_t>(t),
                    static_cast<std::uint8_t>(t >> 24), 0, 0, 0});
        out.insert(out.end(), tag.data.begin(), tag.data.end());
        // The trailing size counts the 11-byte tag header too: 300 data bytes give 311, written 00
        // 00 01 37.
        const std::uint32_t back = n + 11;
        out.insert(out.end(),
                   {static_cast<std::uint8_t>(back >> 24), static_cast<std::uint8_t>(back >> 16),
                    static_cast<std::uint8_t>(back >> 8), static_cast<std::uint8_t>(back)});
    }
    return out;
}

// Works in three passes: metadata, then the leading audio, then whatever is not marked used, in
// its old order. Timestamps are left alone, so they step back where the video begins. Without a
// fixture the result is empty.
std::vector<FlvTag> audioBeforeVideoTags(int audioTags) {
    const auto tags = parseFlvTags(mediaFixtureBytes(MediaFixture::flvVideoFirst));
    std::vector<FlvTag> out;
    std::vector<bool> used(tags.size(), false);
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (tags[i].type == 18) {
            out.push_back(tags[i]);
            used[i] = true;
        }
    }
    int audio = 0;
    // The comparison is `<=` because the audio header counts as well: audioTags = 3 moves four
    // audio tags.
    for (std::size_t i = 0; i < tags.size() && audio <= audioTags; ++i) {
        if (tags[i].type == 8) {
            out.push_back(tags[i]);
            used[i] = true;
            ++audio;  // the first is the audio header
        }
    }
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (!used[i]) out.push_back(tags[i]);
    }
    return out;
}

std::vector<FlvTag> audioLeadingVideoTags(std::uint32_t leadMs) {
    const auto tags = parseFlvTags(mediaFixtureBytes(MediaFixture::flvVideoFirst));
    // In AAC audio tags the second byte is 0 for the decoder configuration and 1 for sound.
    auto isAudioHeader = [](const FlvTag& tag) { return tag.type == 8 && tag.data.size() > 1 && tag.data[1] == 0; };
    std::vector<FlvTag> out;
    for (const auto& tag : tags)
        if (tag.type == 18 || isAudioHeader(tag)) out.push_back(tag);
    // Strictly below leadMs, because the shifted copy of the audio starts there. With leadMs =
    // 300, audio from 0 up to 299 is played first, and the tag at 0 returns at 300.
    for (const auto& tag : tags)
        if (tag.type == 8 && !isAudioHeader(tag) && tag.timestamp < leadMs) out.push_back(tag);
    // Takes a copy of each tag so the shift leaves `tags` untouched. The video header is shifted
    // with the frames, so it arrives only after the lead.
    for (auto tag : tags) {
        if (tag.type == 18 || isAudioHeader(tag)) continue;
        tag.timestamp += leadMs;
        out.push_back(std::move(tag));
    }
    // The sort must be stable: tags with equal times keep their insertion order, which holds
    // metadata and the audio header ahead of sound with the same timestamp.
    std::stable_sort(out.begin(), out.end(),
                     [](const FlvTag& a, const FlvTag& b) { return a.timestamp < b.timestamp; });
    return out;
}

}  // namespace livepeers
