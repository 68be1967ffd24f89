/*
 * Lets libavformat pull an RTMP stream through its custom I/O: open() connects the reader first,
 * then wraps it in an AVIOContext whose read callback forwards to the reader. The context and its
 * buffer belong to the RtmpInput.
 */
#include "LiveVideo/media/RtmpInput.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace live {
namespace {
constexpr int kIoBufferSize = 32768;
}

RtmpInput::RtmpInput(RtmpReaderOptions options) : reader_(std::move(options)) {}

// avio_context_free leaves the buffer alone, and libavformat may have replaced the one from
// open(), so the current io_->buffer is freed first.
RtmpInput::~RtmpInput() {
    if (io_ != nullptr) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    reader_.close();
}

int RtmpInput::readPacket(void* opaque, unsigned char* buffer, int size) {
    return static_cast<RtmpInput*>(opaque)->reader_.read(buffer, size);
}

std::unique_ptr<RtmpInput> RtmpInput::open(const std::string& url, RtmpReaderOptions options,
                                           int& error) {
    std::unique_ptr<RtmpInput> input(new RtmpInput(std::move(options)));
    error = input->reader_.open(url);
    if (error < 0) return nullptr;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (buffer == nullptr) {
        error = AVERROR(ENOMEM);
        return nullptr;
    }
    input->io_ = avio_alloc_context(buffer, kIoBufferSize, 0, input.get(), &RtmpInput::readPacket,
                                    nullptr, nullptr);
    if (input->io_ == nullptr) {
        // No context owns the buffer yet, so the destructor would not find it.
        av_free(buffer);
        error = AVERROR(ENOMEM);
        return nullptr;
    }
    input->io_->seekable = 0;
    return input;
}

}  // namespace live
