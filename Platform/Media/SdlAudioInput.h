#pragma once

#include <cstdint>

#include "Platform/Media/AudioRecorder.h"

namespace platform::media {

// The microphone of the desktop run: SDL2 audio capture delivers on SDL's audio thread in the
// wanted format. A machine without a capture device fails start() with kNoMicrophone.
class SdlAudioInput : public AudioInput {
public:
    ~SdlAudioInput() override;
    bool start(const PcmFormat& format, Deliver deliver, std::string* error) override;
    void stop() override;

private:
    static void captureThunk(void* self, std::uint8_t* stream, int length);
    std::uint32_t device_ = 0;
    Deliver deliver_;
};

}  // namespace platform::media
