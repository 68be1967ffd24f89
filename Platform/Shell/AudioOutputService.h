#pragma once

#include <memory>

#include "Platform/Media/AudioDevice.h"
#include "Platform/Shell/DesktopRunner.h"

namespace platform {

// The desktop session's sound: SDL2 audio becomes the process's audio device while the window
// is open, and the device it replaced comes back when it closes.
class AudioOutputService : public DesktopRunner::Service {
public:
    bool start() override;
    void stop() override;

private:
    std::shared_ptr<media::AudioDevice> previous_;
};

}  // namespace platform
