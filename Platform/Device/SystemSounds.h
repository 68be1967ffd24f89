#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

using SystemSoundID = std::uint32_t;
// The id that plays the phone's vibration instead of a sound.
inline constexpr SystemSoundID kSystemSoundVibrate = 4095;

// Short alert sounds and the vibration, as the phone's system-sound service offers them: a sound
// is made from a file, played, and disposed of; a completion routine registered for an id runs
// on the main queue when a play of it ends. The stand-in plays nothing: it records what was
// played, so tests and the tour can see it. Main thread.
class SystemSounds {
public:
    static SystemSounds& shared();

    // A new id for a readable sound file; 0 when the file cannot be read.
    SystemSoundID create(const std::string& path);
    void dispose(SystemSoundID id);
    bool exists(SystemSoundID id) const { return sounds_.count(id) != 0; }
    void setCompletion(SystemSoundID id, std::function<void(SystemSoundID)> completion);
    // Plays a sound made here, or the vibration; anything else is ignored.
    void play(SystemSoundID id);

    // Every id played, in order (vibrations as kSystemSoundVibrate).
    const std::vector<SystemSoundID>& played() const { return played_; }
    void reset();

private:
    std::map<SystemSoundID, std::string> sounds_;
    std::map<SystemSoundID, std::function<void(SystemSoundID)>> completions_;
    std::vector<SystemSoundID> played_;
    SystemSoundID next_ = 1;
};

}  // namespace platform
