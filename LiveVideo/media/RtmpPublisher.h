#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "LiveVideo/media/RtmpReader.h"

namespace live {

// The writing side of the RTMP client: connects for publishing (reading the server's time),
// publishes one stream with the configured token, and sends FLV tags as RTMP messages.
// While connected, a hook thread looks for server messages every 800 ms (acknowledgements,
// pings, the server's publish and user commands) so a writer never has to read.
// write() and close() may come from any thread; the hook thread and the writers share the
// socket under a read mutex and a write mutex.
class RtmpPublisher {
public:
    // `options.publishing` defaults to RtmpPublishSettings::fromSettings().
    explicit RtmpPublisher(RtmpReaderOptions options = {});
    ~RtmpPublisher();
    RtmpPublisher(const RtmpPublisher&) = delete;
    RtmpPublisher& operator=(const RtmpPublisher&) = delete;

    // Connects (state 3) and starts the hook thread; 0 or the reader's negative code.
    int open(const std::string& url);
    // Sends the publish command for the address's stream name and waits (within the open
    // time-out) until the server started it (state 8); 0 or a negative code.
    int publish();
    // One FLV tag (8 audio, 9 video, 18 script data) at `timestamp` ms: 0, -1 unless
    // publishing, or a negative socket code.
    int write(std::uint8_t type, std::uint32_t timestamp, const std::uint8_t* data,
              std::size_t size);
    // State 0, the hook thread joined, the socket closed; sends nothing.
    void close();

    int state() const;
    int serverTimeOffset() const { return connection_.serverTimeOffset(); }
    const RtmpStoredOptions& storedOptions() const { return connection_.storedOptions(); }

private:
    void hookLoop();
    // Handles the complete messages received so far; the caller holds the read mutex.
    int handleReceived();

    RtmpReader connection_;
    std::mutex readMutex_;
    std::mutex writeMutex_;
    std::mutex hookMutex_;
    std::condition_variable hookWake_;
    bool stopping_ = false;
    std::thread hook_;
};

}  // namespace live
