#pragma once

#include <memory>
#include <string>

#include "Testing/PeerProcess/Subprocess.h"

namespace livepeers {

// nginx with its RTMP module on a free loopback port, in its own prefix and configuration
// (default live settings: no GOP cache, audio may come before the first video key frame), and
// the ffmpeg command-line tool publishing a generated live stream to it.
class NginxRtmpFixture {
public:
    struct Options {
        int keyFrameInterval = 25;  // frames at 25 fps
        int width = 320;
        int height = 240;
    };

    // Why the fixture cannot run here (a missing binary or module), or empty.
    static std::string unavailableReason();

    NginxRtmpFixture();
    ~NginxRtmpFixture();
    // Starts both and waits (bounded) until the stream is published. False with a reason.
    bool start(const Options& options, std::string* why = nullptr);
    void stop();

    std::string url(const std::string& stream = "test") const;  // rtmp://127.0.0.1:port/live/test
    int port() const { return port_; }

private:
    std::unique_ptr<peerprocess::TempFolder> folder_;
    peerprocess::Subprocess nginx_;
    peerprocess::Subprocess publisher_;
    int port_ = 0;
};

}  // namespace livepeers
