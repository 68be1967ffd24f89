// Time from open to the first decoded video frame of a live RTMP stream: the player core beside
// the stock ffmpeg command-line tool, against the same nginx-rtmp stream, with 1 s and 0.2 s
// key-frame intervals; decode time per frame; and the core against the scripted server whose
// stream starts with a cached key frame. Runs are round-robin with a random pause before each.
//
//   live_player_bench [runs per variant, default 20]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LiveVideo/media/LiveLog.h"

#include "LiveVideo/player/LivePlayerDecoder.h"
#include "Testing/LivePeers/MediaFixtures.h"
#include "Testing/LivePeers/NginxRtmpFixture.h"
#include "Testing/LivePeers/ScriptedRtmpServer.h"
#include "Testing/LivePeers/Subprocess.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Stats {
    std::vector<double> values;
    int failures = 0;
    double mean() const {
        return values.empty() ? 0
                              : std::accumulate(values.begin(), values.end(), 0.0) / values.size();
    }
    double median() const {
        if (values.empty()) return 0;
        auto v = values;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    double min() const {
        return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
    }
    double max() const {
        return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    }
};

// Open to first decoded video frame with the player core; also sums decode time per frame
// over `extraFrames` further frames when asked.
double openToFirstFrame(const std::string& url, int extraFrames = 0, Stats* decodeTimes = nullptr) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto decoder = std::make_unique<LivePlayerDecoder>();
    decoder->setInterruptCallback([stop] { return stop->load(); });
    const auto started = Clock::now();
    if (!decoder->openFile(url, nullptr)) return -1;
    decoder->setupVideoFrameFormat(1);
    std::atomic<bool> finished{false};
    std::thread reader([&] {
        decoder->decodeFrames(0);
        finished = true;
    });
    double result = -1;
    int decoded = 0;
    const auto deadline = started + std::chrono::seconds(10);
    while (Clock::now() < deadline && !finished) {
        if (decoder->getVideoQueueSize() == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        const auto before = Clock::now();
        auto frame = decoder->getVideoFrame();
        const auto after = Clock::now();
        if (!frame) continue;
        if (result < 0) {
            result = seconds(after - started);
        } else if (decodeTimes) {
            decodeTimes->values.push_back(seconds(after - before) * 1000.0);
        }
        if (++decoded > extraFrames) break;
    }
    *stop = true;
    decoder->abort();
    reader.join();
    decoder->closeFile();
    return result;
}

double runProcess(const std::vector<std::string>& argv) {
    const auto started = Clock::now();
    peerprocess::Subprocess process;
    if (!process.start(argv)) return -1;
    int status = -1;
    if (!process.wait(std::chrono::seconds(10), &status)) {
        process.stop();
        return -1;
    }
    return status == 0 ? seconds(Clock::now() - started) : -1;
}

void add(Stats& stats, double value) {
    if (value < 0) {
        ++stats.failures;
    } else {
        stats.values.push_back(value);
    }
}

void print(const char* name, const Stats& s, double subtract = 0) {
    std::printf("| %-34s | %6.3f | %6.3f | %6.3f | %6.3f | %2zu/%-2d |\n", name,
                s.median() - subtract, s.min() - subtract, s.max() - subtract, s.mean() - subtract,
                s.values.size(), static_cast<int>(s.values.size()) + s.failures);
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_QUIET);
    liveLog().setLevel(platform::log::Level::off);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    if (const std::string why = livepeers::NginxRtmpFixture::unavailableReason(); !why.empty()) {
        std::printf("skipped: %s\n", why.c_str());
        return 0;
    }
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause(0, 999);
    const std::string ffmpeg = "/usr/bin/ffmpeg";
    const std::vector<std::string> tail = {"-frames:v", "1", "-f", "null", "-"};

    for (const int gop : {25, 5}) {
        livepeers::NginxRtmpFixture fixture;
        std::string why;
        if (!fixture.start({gop, 640, 360}, &why)) {
            std::printf("nginx fixture failed: %s\n", why.c_str());
            return 1;
        }
        const std::string url = fixture.url();
        openToFirstFrame(url);  // warm-up: the publisher's first key frame has reached the server
        Stats base, ours, stock, tuned, decode;
        for (int run = 0; run < runs; ++run) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            add(base,
                runProcess({ffmpeg, "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                            "testsrc2=size=640x360:rate=25", "-frames:v", "1", "-f", "null", "-"}));
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            add(ours, openToFirstFrame(url, run == 0 ? 50 : 0, &decode));
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            std::vector<std::string> plain = {ffmpeg,  "-hide_banner", "-loglevel",
                                              "error", "-i",           url};
            plain.insert(plain.end(), tail.begin(), tail.end());
            add(stock, runProcess(plain));
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            std::vector<std::string> best = {
                ffmpeg, "-hide_banner",  "-loglevel", "error",  "-tcp_nodelay", "1",  "-f",
                "flv",  "-fpsprobesize", "0",         "-flags", "low_delay",    "-i", url};
            best.insert(best.end(), tail.begin(), tail.end());
            add(tuned, runProcess(best));
        }
        const double startup = base.mean();
        std::printf(
            "\nnginx-rtmp default configuration, 640x360 at 25 fps, key frame every %d frames "
            "(%.1f s), %d runs\n\n",
            gop, gop / 25.0, runs);
        std::printf("| %-34s | median | min    | max    | mean   | ok    |\n", "variant (seconds)");
        std::printf("|%s|--------|--------|--------|--------|-------|\n",
                    std::string(36, '-').c_str());
        print("process start-up (no network)", base);
        print("player core", ours);
        print("ffmpeg -i (stock)", stock);
        print("ffmpeg tuned", tuned);
        print("ffmpeg tuned minus start-up", tuned, startup);
        std::printf(
            "\nratios of means: stock / core = %.2f, (tuned - start-up) / core = %.2f; goal for "
            "the core: mean <= %.3f s\n",
            stock.mean() / ours.mean(), (tuned.mean() - startup) / ours.mean(),
            gop / 25.0 / 2 + 0.1);
        std::printf(
            "decode time per frame (YUV out, 640x360, %zu frames): median %.2f ms, mean %.2f ms, "
            "max %.2f ms\n",
            decode.values.size(), decode.median(), decode.mean(), decode.max());
        fixture.stop();
    }

    // Scripted server that starts every stream with its cached key frame, then plays on in real
    // time.
    const std::string clip = livepeers::mediaFixturePath(livepeers::MediaFixture::flvVideoFirst);
    if (clip.empty()) return 1;
    livepeers::ScriptedRtmpServer::Options options;
    options.afterPlay = {
        livepeers::ScriptedRtmpServer::status("status", "NetStream.Play.Start"),
        livepeers::ScriptedRtmpServer::media(livepeers::parseFlvTags(livepeers::mediaFixtureBytes(
                                                 livepeers::MediaFixture::flvVideoFirst)),
                                             true)};
    Stats cached;
    for (int run = 0; run < runs; ++run) {
        livepeers::ScriptedRtmpServer server(options);
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random) / 10));
        add(cached, openToFirstFrame(server.url()));
    }
    std::printf(
        "\nscripted server, stream starting with a cached key frame, %d runs (goal: mean <= 0.150 "
        "s)\n\n",
        runs);
    std::printf("| %-34s | median | min    | max    | mean   | ok    |\n", "variant (seconds)");
    std::printf("|%s|--------|--------|--------|--------|-------|\n", std::string(36, '-').c_str());
    print("player core", cached);
    return 0;
}
