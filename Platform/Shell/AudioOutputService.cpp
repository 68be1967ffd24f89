/*
 * Saves the shared audio output and input, puts SDL ones in their place, and moves the saved ones
 * back on stop, so each stop() must be paired with an earlier start().
 */
#include "Platform/Shell/AudioOutputService.h"

#include "Platform/Media/SdlAudioDevice.h"
#include "Platform/Media/SdlAudioInput.h"

namespace platform {

bool AudioOutputService::start() {
    previous_ = media::AudioDevice::shared();
    media::AudioDevice::setShared(std::make_shared<media::SdlAudioDevice>());
    previousInput_ = media::AudioInput::shared();
    media::AudioInput::setShared(std::make_shared<media::SdlAudioInput>());
    return true;
}

void AudioOutputService::stop() {
    media::AudioDevice::setShared(std::move(previous_));
    media::AudioInput::setShared(std::move(previousInput_));
}

}  // namespace platform
