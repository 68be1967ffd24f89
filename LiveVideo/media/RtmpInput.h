#pragma once

#include <memory>
#include <string>

#include "LiveVideo/media/RtmpReader.h"

struct AVIOContext;

namespace live {

// An RTMP stream as libavformat input: the reader's FLV bytes behind a read-only, unseekable
// AVIOContext, to be set as AVFormatContext::pb (which marks the context as custom I/O).
// The RtmpInput must outlive the format context that reads from it.
class RtmpInput {
public:
    // Connects and starts playing; on failure answers nullptr and stores the reader's code.
    static std::unique_ptr<RtmpInput> open(const std::string& url, RtmpReaderOptions options,
                                           int& error);
    ~RtmpInput();
    RtmpInput(const RtmpInput&) = delete;
    RtmpInput& operator=(const RtmpInput&) = delete;

    AVIOContext* io() const { return io_; }
    RtmpReader& reader() { return reader_; }

private:
    explicit RtmpInput(RtmpReaderOptions options);
    static int readPacket(void* opaque, unsigned char* buffer, int size);

    RtmpReader reader_;
    AVIOContext* io_ = nullptr;
};

}  // namespace live
