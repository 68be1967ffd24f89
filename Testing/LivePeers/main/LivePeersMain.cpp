// nginx-rtmp with the ffmpeg tool publishing a generated stream, as a program for `./dev run`:
// prints the server's base address and runs until it is stopped.
#include <csignal>
#include <iostream>
#include <thread>

#include "Testing/LivePeers/NginxRtmpFixture.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
}  // namespace

int main() {
    if (const auto why = livepeers::NginxRtmpFixture::unavailableReason(); !why.empty()) {
        std::cerr << "live-peers: " << why << "\n";
        return 1;
    }
    livepeers::NginxRtmpFixture nginx;
    std::string why;
    if (!nginx.start({.keyFrameInterval = 25, .width = 640, .height = 360}, &why)) {
        std::cerr << "live-peers: " << why << "\n";
        return 1;
    }
    const auto url = nginx.url();
    std::cout << "live-peers: stream " << url << ", base " << url.substr(0, url.rfind('/')) << std::endl;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (stopRequested == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 0;
}
