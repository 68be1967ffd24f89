#pragma once

#include <cstdint>

#include "Platform/Media/AudioDevice.h"

namespace platform::media {

// The audio device of the desktop run: SDL2 audio pulls the unit's render requests on SDL's
// audio thread in the unit's format (32-bit float or 16-bit, interleaved); SDL converts to
// what the sound card takes. Under tests SDL's dummy audio driver pulls without a sound card.
class SdlAudioDevice : public AudioDevice {
public:
    explicit SdlAudioDevice(Hardware hardware = {});
    ~SdlAudioDevice() override;

protected:
    AudioStatus startHardware(const AudioStreamFormat& format) override;
    void stopHardware() override;

private:
    static void pullThunk(void* self, std::uint8_t* stream, int length);
    std::uint32_t device_ = 0;
    std::uint32_t channels_ = 0;
    std::uint32_t bytesPerFrame_ = 0;
};

}  // namespace platform::media
