// Time from open to the first decoded video frame of a live RTMP stream: the player core beside
// the best-tuned ffmpeg command-line tool (less its start-up) and the stock one, against the
// same nginx-rtmp stream, with 1 s and 0.2 s key-frame intervals; decode time per frame; and
// the core against the scripted server whose stream starts with a cached key frame, paced in
// real time and all at once (the difference is the server's pacing, the rest the client's).
//
// nginx-rtmp keeps no key frame, so a new player waits for the next one: uniform over one
// interval, which swamps the clients' own differences. Each run of the core and of tuned ffmpeg
// therefore starts at the same random phase of the key-frame rhythm, which a monitoring player
// observes (tuned ffmpeg is launched its mean start-up earlier, so it connects at that phase).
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
#include "LiveVideo/media/RtmpReader.h"

#include "LiveVideo/player/LivePlayerDecoder.h"
#include "Testing/LivePeers/MediaFixtures.h"
#include "Testing/LivePeers/NginxRtmpFixture.h"
#include "Testing/LivePeers/ScriptedRtmpServer.h"
#include "Testing/PeerProcess/Subprocess.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using SteadyClock = std::chrono::steady_clock;

double seconds(SteadyClock::duration d) {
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
    const auto started = SteadyClock::now();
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
    while (SteadyClock::now() < deadline && !finished) {
        if (decoder->getVideoQueueSize() == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        const auto before = SteadyClock::now();
        auto frame = decoder->getVideoFrame();
        const auto after = SteadyClock::now();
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

// Watches a live stream with its own connection and notes when its video key frames arrive.
class KeyFrameMonitor {
public:
    KeyFrameMonitor(const std::string& url, double interval)
        : interval_(interval), reader_([this] {
              live::RtmpReaderOptions options;
              options.interrupt = [this] { return stopping_.load(); };
              return options;
          }()) {
        if (reader_.open(url) != 0) return;
        thread_ = std::thread([this] { watch(); });
    }
    ~KeyFrameMonitor() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        reader_.close();
    }
    // Sleeps until `phase` seconds after a key frame's arrival (the next such moment at least
    // `lead` seconds away); false when no key frame was seen yet.
    bool waitForPhase(double phase, double lead = 0.05) {
        const double last = lastKeyFrame_.load();
        if (last <= 0) return false;
        const double now = seconds(SteadyClock::now().time_since_epoch());
        double target = last + phase;
        while (target < now + lead) target += interval_;
        std::this_thread::sleep_for(std::chrono::duration<double>(target - now));
        return true;
    }

private:
    bool readExactly(std::uint8_t* out, int size) {
        for (int got = 0; got < size;) {
            const int n = reader_.read(out + got, size - got);
            if (n <= 0) return false;
            got += n;
        }
        return true;
    }
    void watch() {
        std::uint8_t header[13];
        if (!readExactly(header, sizeof header)) return;
        std::vector<std::uint8_t> data;
        for (;;) {
            std::uint8_t tag[11];
            if (!readExactly(tag, sizeof tag)) return;
            data.resize((std::size_t{tag[1]} << 16) | (tag[2] << 8) | tag[3]);
            std::uint8_t back[4];
            if (!readExactly(data.data(), static_cast<int>(data.size())) ||
                !readExactly(back, sizeof back))
                return;
            // A video tag of an H.264 key frame with picture data (not its sequence header).
            if ((tag[0] & 0x1F) == 9 && data.size() > 1 && (data[0] >> 4) == 1 && data[1] == 1)
                lastKeyFrame_ = seconds(SteadyClock::now().time_since_epoch());
        }
    }

    double interval_;
    std::atomic<bool> stopping_{false};
    std::atomic<double> lastKeyFrame_{0};
    live::RtmpReader reader_;
    std::thread thread_;
};

double runProcess(const std::vector<std::string>& argv) {
    const auto started = SteadyClock::now();
    peerprocess::Subprocess process;
    if (!process.start(argv)) return -1;
    int status = -1;
    if (!process.wait(std::chrono::seconds(10), &status)) {
        process.stop();
        return -1;
    }
    return status == 0 ? seconds(SteadyClock::now() - started) : -1;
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
    struct Summary {
        double interval, core, tuned, stock;
    };
    std::vector<Summary> summary;

    for (const int gop : {25, 5}) {
        livepeers::NginxRtmpFixture fixture;
        std::string why;
        if (!fixture.start({gop, 640, 360}, &why)) {
            std::printf("nginx fixture failed: %s\n", why.c_str());
            return 1;
        }
        const std::string url = fixture.url();
        const double interval = gop / 25.0;
        openToFirstFrame(url);  // warm-up: the publisher's first key frame has reached the server
        KeyFrameMonitor monitor(url, interval);
        Stats base, ours, stock, tuned, decode, connect;
        const std::vector<std::string> noNetwork = {ffmpeg,      "-hide_banner",
                                                    "-loglevel", "error",
                                                    "-f",        "lavfi",
                                                    "-i",        "testsrc2=size=640x360:rate=25",
                                                    "-frames:v", "1",
                                                    "-f",        "null",
                                                    "-"};
        Stats estimate;  // start-up before the runs, for the launch lead
        for (int run = 0; run < 3; ++run) add(estimate, runProcess(noNetwork));
        // Phases away from the key frame itself, so start-up jitter rarely moves tuned ffmpeg
        // across it into the next interval.
        std::uniform_real_distribution<double> phaseOf(0.15 * interval, 0.85 * interval);
        for (int run = 0; run < runs; ++run) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            add(base, runProcess(noNetwork));
            const double phase = phaseOf(random);
            if (!monitor.waitForPhase(phase)) {
                std::printf("no key frame seen on %s\n", url.c_str());
                return 1;
            }
            add(ours, openToFirstFrame(url, run == 0 ? 50 : 0, &decode));
            std::vector<std::string> best = {
                ffmpeg, "-hide_banner",  "-loglevel", "error",  "-tcp_nodelay", "1",  "-f",
                "flv",  "-fpsprobesize", "0",         "-flags", "low_delay",    "-i", url};
            best.insert(best.end(), tail.begin(), tail.end());
            monitor.waitForPhase(phase - estimate.mean());
            add(tuned, runProcess(best));
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            std::vector<std::string> plain = {ffmpeg,  "-hide_banner", "-loglevel",
                                              "error", "-i",           url};
            plain.insert(plain.end(), tail.begin(), tail.end());
            add(stock, runProcess(plain));
            // The connection alone: connect, handshake and commands up to the play start.
            live::RtmpReader reader;
            const auto started = SteadyClock::now();
            add(connect, reader.open(url) == 0 ? seconds(SteadyClock::now() - started) : -1);
        }
        std::printf(
            "\nnginx-rtmp default configuration, 640x360 at 25 fps, key frame every %d frames "
            "(%.1f s), %d runs\n\n",
            gop, interval, runs);
        std::printf("| %-34s | median | min    | max    | mean   | ok    |\n", "variant (seconds)");
        std::printf("|%s|--------|--------|--------|--------|-------|\n",
                    std::string(36, '-').c_str());
        print("process start-up (no network)", base);
        print("player core", ours);
        print("ffmpeg tuned", tuned);
        const double startup = base.mean();
        print("ffmpeg tuned minus start-up", tuned, startup);
        print("ffmpeg -i (stock, unpaired)", stock);
        print("core: connect to play start", connect);
        std::printf(
            "decode time per frame (YUV out, 640x360, %zu frames): median %.2f ms, mean %.2f ms, "
            "max %.2f ms\n",
            decode.values.size(), decode.median(), decode.mean(), decode.max());
        summary.push_back({interval, ours.mean(), tuned.mean() - startup, stock.mean()});
        fixture.stop();
    }
    std::printf(
        "\nside by side (means, seconds; goal: core <= 0.90 x (tuned ffmpeg - start-up))\n\n");
    std::printf("| key frames | core  | tuned - start-up | core / tuned | stock / core |\n");
    std::printf("|------------|-------|------------------|--------------|--------------|\n");
    for (const Summary& row : summary) {
        std::printf("| %4.1f s     | %.3f | %.3f            | %.2f         | %.2f         |\n",
                    row.interval, row.core, row.tuned, row.core / row.tuned, row.stock / row.core);
    }

    // Scripted server that starts every stream with its cached key frame, then plays on in real
    // time.
    const std::string clip = livepeers::mediaFixturePath(livepeers::MediaFixture::flvVideoFirst);
    if (clip.empty()) return 1;
    const auto clipTags = livepeers::parseFlvTags(
        livepeers::mediaFixtureBytes(livepeers::MediaFixture::flvVideoFirst));
    std::printf(
        "\nscripted server, stream starting with a cached key frame, %d runs (goal: mean <= 0.150 "
        "s)\n\n",
        runs);
    std::printf("| %-34s | median | min    | max    | mean   | ok    |\n", "variant (seconds)");
    std::printf("|%s|--------|--------|--------|--------|-------|\n", std::string(36, '-').c_str());
    for (const bool paced : {true, false}) {
        livepeers::ScriptedRtmpServer::Options options;
        options.afterPlay = {
            livepeers::ScriptedRtmpServer::status("status", "NetStream.Play.Start"),
            livepeers::ScriptedRtmpServer::media(clipTags, paced)};
        Stats cached, connect;
        for (int run = 0; run < runs; ++run) {
            livepeers::ScriptedRtmpServer server(options);
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random) / 10));
            add(cached, openToFirstFrame(server.url()));
            livepeers::ScriptedRtmpServer again(options);
            live::RtmpReader reader;
            const auto started = SteadyClock::now();
            add(connect,
                reader.open(again.url()) == 0 ? seconds(SteadyClock::now() - started) : -1);
        }
        print(paced ? "player core, media paced" : "player core, media at once", cached);
        print("  of which connect to play start", connect);
    }
    return 0;
}
