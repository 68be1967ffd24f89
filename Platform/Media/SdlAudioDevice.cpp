/*
 * Plays the sound that render() produces through an SDL output device. startHardware() opens the
 * device in the caller's format and lets it run; from then on SDL calls pullThunk on its audio
 * thread, which turns a byte count into frames and asks render() to fill the buffer.
 * stopHardware() closes the device, and device_ being 0 means stopped.
 */
#include "Platform/Media/SdlAudioDevice.h"

#include <SDL.h>

namespace platform::media {

namespace {
constexpr AudioStatus kCannotOpen = fourCharCode("!dev");
}

SdlAudioDevice::SdlAudioDevice(Hardware hardware) : AudioDevice(std::move(hardware)) {}

SdlAudioDevice::~SdlAudioDevice() {
    // The device must be closed while this object is whole, because the callback holds a plain
    // pointer to it.
    stopHardware();
}

AudioStatus SdlAudioDevice::startHardware(const AudioStreamFormat& format) {
    if (device_ != 0) return 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return kCannotOpen;
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(format.sampleRate);
    wanted.format = format.bitsPerChannel == 16 ? AUDIO_S16SYS : AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(format.channelsPerFrame);
    // About the platform's preferred IO buffer of 0.0232 s: a small buffer keeps the audio
    // clock close to what is heard.
    wanted.samples = 1024;
    wanted.callback = pullThunk;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return kCannotOpen;
    }
    // Set before the device is unpaused, since the callback reads both on SDL's thread.
    channels_ = format.channelsPerFrame;
    bytesPerFrame_ = format.bytesPerFrame();
    SDL_PauseAudioDevice(device_, 0);
    return 0;
}

void SdlAudioDevice::stopHardware() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);  // waits for a callback under way
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioDevice::pullThunk(void* opaque, std::uint8_t* stream, int length) {
    auto* self = static_cast<SdlAudioDevice*>(opaque);
    AudioBuffer buffer{stream, static_cast<std::uint32_t>(length), self->channels_};
    // With stereo 32-bit floats a frame is 8 bytes, so a request of 8,192 bytes asks for 1,024
    // frames.
    const std::uint32_t frames =
        self->bytesPerFrame_ == 0 ? 0 : static_cast<std::uint32_t>(length) / self->bytesPerFrame_;
    self->render(frames, {&buffer, 1});
}

}  // namespace platform::media
