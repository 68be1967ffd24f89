#pragma once

#include <memory>

#include "Platform/Media/AudioDevice.h"
#include "Platform/Media/AudioRecorder.h"
#include "Platform/Shell/DesktopRunner.h"

namespace platform {

// The desktop session's sound: SDL2 audio becomes the process's audio device and SDL2 capture
// its microphone while the window is open; what they replaced comes back when it closes.
class AudioOutputService : public DesktopRunner::Service {
public:
    bool start() override;
    void stop() override;

private:
    std::shared_ptr<media::AudioDevice> previous_;
    std::shared_ptr<media::AudioInput> previousInput_;
};

}  // namespace platform
