/*
 * Runs the publishing side of an RTMP connection from two directions: callers open, publish and
 * send media, while a hook thread wakes at intervals to read and answer the server. Reading from
 * the connection happens under the read mutex and sending under the write mutex. Where both are
 * held, the read mutex is taken first, and a new path must keep that order or risk a deadlock.
 */
#include "LiveVideo/media/RtmpPublisher.h"

#include <poll.h>

#include <chrono>

#include "LiveVideo/media/LiveLog.h"
#include "Platform/Core/Clock.h"

extern "C" {
#include <libavutil/error.h>
}

namespace live {
namespace {

constexpr auto kHookInterval = std::chrono::milliseconds(800);

RtmpReaderOptions forPublishing(RtmpReaderOptions options) {
    if (!options.publishing) options.publishing = RtmpPublishSettings::fromSettings();
    return options;
}

}  // namespace

RtmpPublisher::RtmpPublisher(RtmpReaderOptions options)
    : connection_(forPublishing(std::move(options))) {}

RtmpPublisher::~RtmpPublisher() {
    close();
}

int RtmpPublisher::state() const {
    return connection_.state();
}

int RtmpPublisher::open(const std::string& url) {
    const int rc = connection_.open(url);
    if (rc < 0) return rc;
    // Cleared before the thread starts, since a true value left by close() would end hookLoop() at
    // its first wait.
    stopping_ = false;
    hook_ = std::thread([this] { hookLoop(); });
    return 0;
}

// Sends createStream only; handling its answer sends the publish command, and the loop ends once
// the server's status moves the state to publishing.
int RtmpPublisher::publish() {
    std::lock_guard read(readMutex_);
    {
        std::lock_guard write(writeMutex_);
        if (const int rc = connection_.requestPublishStream(); rc < 0) return rc;
    }
    // The answers come quickly; reading them here spares a wait for the hook thread's turn.
    while (connection_.state() != kRtmpPublishing) {
        RtmpMessage message;
        // Waits without the write mutex, which is needed just for handling, because handlePacket()
        // may send.
        int rc = connection_.readPacket(message);
        if (rc < 0) return rc;
        std::lock_guard write(writeMutex_);
        rc = connection_.handlePacket(message);
        if (rc < 0) return rc;
        if (connection_.state() == kRtmpStopped) return AVERROR_EOF;
    }
    return 0;
}

int RtmpPublisher::write(std::uint8_t type, std::uint32_t timestamp, const std::uint8_t* data,
                         std::size_t size) {
    std::lock_guard write(writeMutex_);
    return connection_.sendMedia(type, timestamp, data, size);
}

int RtmpPublisher::handleReceived() {
    for (;;) {
        RtmpMessage message;
        const auto result = connection_.parser_.next(message);
        if (result == RtmpChunkParser::Result::needMore) return 0;
        if (result == RtmpChunkParser::Result::error) {
            liveLog().warn("hookthread read internal < 0 {}", AVERROR(EIO));
            return AVERROR(EIO);
        }
        liveLog().debug("hookthread rpacket type {}", message.type);
        std::lock_guard write(writeMutex_);
        // A message that cannot be handled is logged and the next one is taken; broken chunk data
        // above ends the loop.
        if (const int rc = connection_.handlePacket(message); rc < 0)
            liveLog().warn("hookthread handling failed: {}", rc);
    }
}

void RtmpPublisher::hookLoop() {
    for (;;) {
        {
            std::unique_lock lock(hookMutex_);
            platform::Clock& clock = platform::Clock::shared();
            if (clock.waitUntil(hookWake_, lock, clock.now() + kHookInterval,
                                [this] { return stopping_; }))
                break;
        }
        // Up to the handshaked state there is no usable connection, for example after the server
        // stopped the stream.
        if (connection_.state() <= kRtmpHandshaked) {
            liveLog().debug("state={}!", connection_.state());
            break;
        }
        std::unique_lock read(readMutex_);
        // What publish() received after its answer comes first.
        if (handleReceived() < 0) break;
        std::unique_lock write(writeMutex_);
        pollfd waiter{connection_.fileHandle(), POLLIN, 0};
        if (::poll(&waiter, 1, 0) <= 0) continue;  // nothing yet: next turn
        // Released because handleReceived() locks this non-recursive mutex again for each message.
        write.unlock();
        if (const int rc = connection_.receiveSome(); rc < 0) {
            liveLog().warn("url read return {}!", rc);
            break;
        }
        if (handleReceived() < 0) break;
    }
    liveLog().debug("stop hook_thread!");
}

void RtmpPublisher::close() {
    {
        std::lock_guard lock(hookMutex_);
        stopping_ = true;
    }
    hookWake_.notify_all();
    // Joined before the mutexes are taken: the hook thread may need them to finish its turn.
    if (hook_.joinable()) hook_.join();
    std::scoped_lock both(readMutex_, writeMutex_);
    // A second close, such as the destructor's after an explicit one, does not report the stopped
    // state again.
    if (connection_.state() != kRtmpStopped || connection_.fileHandle() >= 0) connection_.close();
}

}  // namespace live
