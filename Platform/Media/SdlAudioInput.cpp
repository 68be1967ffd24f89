/*
 * Captures 16-bit sound from the default SDL recording device and hands it to the callback given
 * to start(). SDL calls captureThunk on its audio thread until stop() closes the device. Each
 * failure in start() undoes what it had set up, so the object can be started again.
 */
#include "Platform/Media/SdlAudioInput.h"

#include <SDL.h>

namespace platform::media {

SdlAudioInput::~SdlAudioInput() { stop(); }

bool SdlAudioInput::start(const PcmFormat& format, Deliver deliver, std::string* error) {
    // Ends a capture still running, so that deliver_ is not replaced while SDL's thread may be
    // calling it.
    stop();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = kNoMicrophone;
        return false;
    }
    if (SDL_GetNumAudioDevices(1) <= 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (error) *error = kNoMicrophone;
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(format.sampleRate);
    wanted.format = AUDIO_S16LSB;
    wanted.channels = static_cast<Uint8>(format.channels);
    wanted.samples = 1024;
    wanted.callback = captureThunk;
    wanted.userdata = this;
    deliver_ = std::move(deliver);
    // No changes allowed: SDL converts whatever the card records into the wanted format.
    device_ = SDL_OpenAudioDevice(nullptr, 1, &wanted, nullptr, 0);
    if (device_ == 0) {
        deliver_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (error) *error = kNoMicrophone;
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioInput::stop() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);  // waits for a callback under way
    device_ = 0;
    // Cleared only after the close, when no callback can still be using it.
    deliver_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioInput::captureThunk(void* opaque, std::uint8_t* stream, int length) {
    auto* self = static_cast<SdlAudioInput*>(opaque);
    if (!self->deliver_ || length <= 0) return;
    // The count is in samples, not frames: 4,096 bytes are 2,048 samples, or 1,024 stereo frames.
    self->deliver_({reinterpret_cast<const std::int16_t*>(stream), static_cast<std::size_t>(length) / 2});
}

}  // namespace platform::media
