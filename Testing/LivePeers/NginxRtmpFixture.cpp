/*
 * Runs a private nginx with the RTMP module and an ffmpeg process that publishes an endless test
 * stream to it. start() works in a strict order: check the binaries, write the configuration,
 * start nginx, wait for its port, start the publisher, and wait until nginx logs the publication.
 * Both processes write logs into the temporary folder, and those logs supply both the success
 * signal and the text of most failures. stop() or the destructor ends the processes.
 */
#include "Testing/LivePeers/NginxRtmpFixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace livepeers {
namespace {

using peerprocess::fileExecutable;
using peerprocess::freeLoopbackPort;
using peerprocess::TempFolder;
using peerprocess::waitForPort;

constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr const char* kModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";
constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

// Gives an empty string for a file that cannot be opened, so the wait loop can poll a log that
// does not exist yet.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace

std::string NginxRtmpFixture::unavailableReason() {
    if (!fileExecutable(kNginx)) return std::string(kNginx) + " is missing (package nginx)";
    if (!std::filesystem::exists(kModule))
        return std::string(kModule) + " is missing (package libnginx-mod-rtmp)";
    if (!fileExecutable(kFfmpeg)) return std::string(kFfmpeg) + " is missing (package ffmpeg)";
    return {};
}

NginxRtmpFixture::NginxRtmpFixture() = default;
NginxRtmpFixture::~NginxRtmpFixture() {
    stop();
}

// Usable only after start() has chosen the port; before that the port in it is 0.
std::string NginxRtmpFixture::url(const std::string& stream) const {
    return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live/" + stream;
}

// A false result can leave nginx or the publisher running; they end with stop() or the destructor.
// `why` may be null.
bool NginxRtmpFixture::start(const Options& options, std::string* why) {
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    if (const std::string reason = unavailableReason(); !reason.empty()) return fail(reason);
    folder_ = std::make_unique<TempFolder>("live-nginx-");
    const std::string prefix = folder_->path();
    std::filesystem::create_directories(prefix + "/conf");
    std::filesystem::create_directories(prefix + "/logs");
    port_ = freeLoopbackPort();
    {
        // The inner scope closes the file, so the whole configuration is on disk before nginx
        // reads it. Running in the foreground without a master process keeps nginx a single child
        // that nginx_ can watch and stop. The log level must stay at info, since the wait below
        // looks for the publish line in that log.
        std::ofstream conf(prefix + "/conf/nginx.conf");
        conf << "load_module " << kModule << ";\n"
             << "daemon off; master_process off; worker_processes 1;\n"
             << "pid " << prefix << "/logs/nginx.pid;\n"
             << "error_log " << prefix << "/logs/error.log info;\n"
             << "events { worker_connections 256; }\n"
             << "rtmp { server { listen 127.0.0.1:" << port_ << "; chunk_size 4096;\n"
             << "    application live { live on; record off; } } }\n";
    }
    if (!nginx_.start({kNginx, "-p", prefix, "-e", prefix + "/logs/error.log", "-c",
                       prefix + "/conf/nginx.conf"},
                      prefix + "/logs/nginx.out")) {
        return fail("nginx did not start");
    }
    // The publisher connects once and ends if refused, so it may start only when the port accepts
    // connections. Passing nginx_ ties the wait to that process.
    if (!waitForPort(port_, std::chrono::seconds(10), &nginx_)) {
        return fail("nginx did not listen: " + readFile(prefix + "/logs/error.log"));
    }
    // Used as both the largest and the smallest key-frame distance. With scene detection off, key
    // frames come at exactly this interval: 25 frames at 25 a second is one each second.
    const std::string g = std::to_string(options.keyFrameInterval);
    const std::string size = std::to_string(options.width) + "x" + std::to_string(options.height);
    // "-re" feeds the sources at real-time speed, and neither source has a duration, so the stream
    // runs until it is stopped.
    if (!publisher_.start({kFfmpeg,
                           "-hide_banner",
                           "-loglevel",
                           "warning",
                           "-nostdin",
                           "-re",
                           "-f",
                           "lavfi",
                           "-i",
                           "testsrc2=size=" + size + ":rate=25",
                           "-f",
                           "lavfi",
                           "-i",
                           "sine=frequency=440:sample_rate=44100",
                           "-c:v",
                           "libx264",
                           "-preset",
                           "veryfast",
                           "-tune",
                           "zerolatency",
                           "-bf",
                           "0",
                           "-g",
                           g,
                           "-keyint_min",
                           g,
                           "-sc_threshold",
                           "0",
                           "-pix_fmt",
                           "yuv420p",
                           "-c:a",
                           "aac",
                           "-b:a",
                           "128k",
                           "-f",
                           "flv",
                           url()},
                          prefix + "/logs/publisher.log")) {
        return fail("ffmpeg did not start");
    }
    // Published once nginx logs the publish command; wait on that with a deadline, watching
    // both processes so a failure ends the wait at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        // The name in the log is the default stream of url(), which the publisher was given;
        // changing one means changing the other.
        if (readFile(prefix + "/logs/error.log").find("publish: name='test'") != std::string::npos)
            return true;
        // Waiting up to 20 ms for the publisher's end also sets the pace of this loop.
        if (publisher_.wait(std::chrono::milliseconds(20))) {
            return fail("the publisher ended: " + readFile(prefix + "/logs/publisher.log"));
        }
        if (!nginx_.running()) return fail("nginx ended: " + readFile(prefix + "/logs/error.log"));
    }
    return fail("the stream was not published in time");
}

// The publisher goes first, so its server is still there while it ends.
void NginxRtmpFixture::stop() {
    publisher_.stop();
    nginx_.stop();
}

}  // namespace livepeers
