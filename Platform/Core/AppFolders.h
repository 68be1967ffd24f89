#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

// The app's own folders, all below one root that stands for the app's home on the phone:
//   <root>/Documents, <root>/Library, <root>/Library/Caches, <root>/Library/Preferences,
//   <root>/tmp.
// The root comes from the environment variable APP_HOME_DIR, else
// $XDG_DATA_HOME/kindergarten-app (or ~/.local/share/kindergarten-app); setRoot() replaces it.
// The folders are created when the root is chosen. From then on everything the process creates
// is private to its user (file-creation mask 077), like the app's sandbox on the phone.
// Thread-safe.
class AppFolders {
public:
    static std::string home();
    static std::string documents();
    static std::string library();
    static std::string caches();
    static std::string preferences();
    static std::string temporary();

    // Creates the folders below the new root.
    static void setRoot(const std::string& root);
    // Changes on every setRoot(); objects bound to one root (user defaults, secure store) use it
    // to notice that the root moved.
    static std::uint64_t generation();
};

// One shared object bound to the current app root: made by `make` when first asked for and made
// again once the root has moved. Thread-safe.
template <typename T>
class PerRootInstance {
public:
    template <typename Make>
    std::shared_ptr<T> get(Make&& make) {
        std::lock_guard lock(mutex_);
        const auto current = AppFolders::generation();
        if (!instance_ || generation_ != current) {
            instance_ = make();
            generation_ = current;
        }
        return instance_;
    }
    // The next get() makes a new object.
    void reset() {
        std::lock_guard lock(mutex_);
        instance_.reset();
    }

private:
    std::mutex mutex_;
    std::shared_ptr<T> instance_;  // guarded by mutex_
    std::uint64_t generation_ = 0;
};

// Test helper: a fresh, empty root in the system's temporary folder for the lifetime of the
// scope; the previous root comes back and the folder is deleted at the end.
class ScopedAppRoot {
public:
    ScopedAppRoot();
    ~ScopedAppRoot();
    ScopedAppRoot(const ScopedAppRoot&) = delete;
    ScopedAppRoot& operator=(const ScopedAppRoot&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

}  // namespace platform
