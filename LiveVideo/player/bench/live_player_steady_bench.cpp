// Steady play: the player's controller plays nginx-rtmp's stream of the ffmpeg tool (test
// pattern and tone at 25 fps, published in real time) for a while, on the silent audio device
// that pulls at the hardware's pace. Each second it samples the lag of the picture behind the
// wall clock (its growth is latency growth), the process's resident memory and the audio
// clock's distance from the video clock; it counts the pictures shown against those published.
//
//   live_player_steady_bench [seconds, default 600]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "LiveVideo/player/LivePlayerController.h"
#include "LiveVideo/player/LivePlayerDecoder.h"
#include "LiveVideo/player/LivePlayerGLView.h"
#include "LiveVideo/player/VideoState.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/UI/Window.h"
#include "Testing/LivePeers/NginxRtmpFixture.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using SteadyClock = std::chrono::steady_clock;

// The second field of statm is the resident set, counted in pages, so it is multiplied by the page
// size and divided by 1e6 for decimal megabytes. If the file cannot be read, the result is 0.
double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// Takes its own copy, so sorting leaves the caller's samples in time order. With an even count it
// returns the upper of the two middle values: for ten samples, the sixth smallest. An empty list
// gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number becomes 0 and is raised to 20. That floor guarantees enough lag
    // and memory samples for both ten-second windows below; at 20 s they share seconds 11 and 12.
    const int seconds = argc > 1 ? std::max(20, std::atoi(argv[1])) : 600;
    av_log_set_level(AV_LOG_ERROR);
    platform::RunLoop::main().bindToCurrentThread();
    if (const std::string why = livepeers::NginxRtmpFixture::unavailableReason(); !why.empty()) {
        std::printf("steady play: skipped, %s\n", why.c_str());
        return 0;
    }
    livepeers::NginxRtmpFixture nginx;
    std::string why;
    if (!nginx.start({}, &why)) {
        std::printf("steady play: nginx did not start: %s\n", why.c_str());
        return 1;
    }
    auto controller = LivePlayerController::create();
    auto window = std::make_shared<platform::Window>(platform::Rect{0, 0, 320, 568});
    window->addSubview(controller->view());
    controller->setContentURL(nginx.url());
    controller->prepareToPlayWithParameters();
    if (!platform::pumpUntil([&] { return controller->moviePosition() > 0; }, std::chrono::seconds(20))) {
        std::printf("steady play: no picture within 20 s\n");
        return 1;
    }
    // Both baselines are taken once playback has moved, so start-up time is not part of the lag:
    // the samples show only how it changes from here.
    const auto started = SteadyClock::now();
    const double firstPosition = controller->moviePosition();
    const void* lastPicture = nullptr;
    long shown = 0;
    // Returning false keeps pumpUntil going until its time runs out, so the condition serves only
    // to look at the view repeatedly. A picture counts when its identity differs from the one seen
    // last; an empty view clears that memory.
    const auto countPictures = [&] {
        const auto view = controller->glView();
        const void* picture = view ? view->image().identity() : nullptr;
        if (picture != nullptr && picture != lastPicture) ++shown;
        lastPicture = picture;
        return false;
    };
    std::vector<double> lags, memory, avGaps;
    for (int second = 1; second <= seconds; ++second) {
        // Each deadline is measured from the start, not from the previous sample, so the time
        // spent sampling does not add up over a long run.
        const auto until = started + std::chrono::seconds(second);
        platform::pumpUntil(countPictures, std::chrono::duration_cast<std::chrono::milliseconds>(
                                               until - SteadyClock::now()));
        const double wall = std::chrono::duration<double>(SteadyClock::now() - started).count();
        // If 10.0 s have passed and the position went from 0.4 to 10.2, the lag is 10.0 - 9.8 =
        // 0.2 s. A steady player keeps this level; a growing value means it is falling behind.
        lags.push_back(wall - (controller->moviePosition() - firstPosition));
        memory.push_back(residentMegabytes());
        if (const auto decoder = controller->decoder(); decoder && decoder->vs()) {
            const VideoState* vs = decoder->vs();
            avGaps.push_back(clock_read(&vs->audclk) - clock_read(&vs->vidclk));
        }
    }
    controller->stop();
    // Medians of seconds 3 to 12 and of the last ten seconds.
    const auto window10 = [](const std::vector<double>& v, bool last) {
        if (v.size() < 12) return median(v);
        return median(last ? std::vector<double>(v.end() - 10, v.end())
                           : std::vector<double>(v.begin() + 2, v.begin() + 12));
    };
    double worstGap = 0;
    int within40 = 0;
    for (const double gap : avGaps) {
        // A gap that is not finite counts neither as within 40 ms nor as the largest distance, but
        // it remains in the total printed beside them.
        if (std::isfinite(gap)) {
            worstGap = std::max(worstGap, std::fabs(gap));
            within40 += std::fabs(gap) <= 0.040 ? 1 : 0;
        }
    }
    const long published = std::lround(seconds * 25.0);
    std::printf("steady play, nginx-rtmp, 640x360 at 25 fps with AAC, %d s\n", seconds);
    std::printf("| measure                                   | start   | end     |\n");
    std::printf("|-------------------------------------------|---------|---------|\n");
    std::printf("| picture lag behind the wall clock (s)     | %7.3f | %7.3f |\n", window10(lags, false),
                window10(lags, true));
    std::printf("| resident memory (MB)                      | %7.1f | %7.1f |\n", window10(memory, false),
                window10(memory, true));
    std::printf("| audio clock - video clock (s)             | %7.3f | %7.3f |\n", window10(avGaps, false),
                window10(avGaps, true));
    std::printf("audio and video within 40 ms in %d of %zu samples; largest distance %.3f s\n", within40,
                avGaps.size(), worstGap);
    // The published number is worked out from the duration, 15000 for 600 s, not counted at the
    // source, so shown may exceed it; the floor at 0 avoids a negative remainder.
    std::printf("pictures shown %ld of about %ld published (%ld not shown)\n", shown, published,
                std::max(0L, published - shown));
    return 0;
}
