#include "Platform/Shell/AudioOutputService.h"

#include "Platform/Media/SdlAudioDevice.h"

namespace platform {

bool AudioOutputService::start() {
    previous_ = media::AudioDevice::shared();
    media::AudioDevice::setShared(std::make_shared<media::SdlAudioDevice>());
    return true;
}

void AudioOutputService::stop() {
    media::AudioDevice::setShared(std::move(previous_));
}

}  // namespace platform
