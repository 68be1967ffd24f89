/*
 * Stands in for the phone's sound service with an id table and a log: create hands out ids, play
 * logs an id and queues its completion on the main queue, and dispose drops both sound and
 * completion.
 */
#include "Platform/Device/SystemSounds.h"

#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/FileSystem.h"

namespace platform {

SystemSounds& SystemSounds::shared() {
    static SystemSounds sounds;
    return sounds;
}

SystemSoundID SystemSounds::create(const std::string& path) {
    if (!files::isRegularFile(path)) return 0;
    // Steps over the vibration's id: after 4094 comes 4096, so play can't take a file's sound for
    // the vibration.
    if (next_ == kSystemSoundVibrate) ++next_;
    const SystemSoundID id = next_++;
    sounds_[id] = path;
    return id;
}

void SystemSounds::dispose(SystemSoundID id) {
    sounds_.erase(id);
    completions_.erase(id);
}

void SystemSounds::setCompletion(SystemSoundID id, std::function<void(SystemSoundID)> completion) {
    completions_[id] = std::move(completion);
}

void SystemSounds::play(SystemSoundID id) {
    if (id != kSystemSoundVibrate && !exists(id)) return;
    played_.push_back(id);
    // The completion is looked up when the block runs, so one set, replaced or removed after play
    // still counts.
    DispatchQueue::main()->async([this, id] {
        const auto found = completions_.find(id);
        if (found == completions_.end()) return;
        auto completion = found->second;  // the routine may dispose of the sound
        completion(id);
    });
}

void SystemSounds::reset() {
    sounds_.clear();
    completions_.clear();
    played_.clear();
    next_ = 1;
}

}  // namespace platform
