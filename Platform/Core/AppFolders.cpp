/*
 * Hands out the paths of the app's folders under one root, which is chosen and created on first
 * use. The root and its change counter sit in one shared state behind a mutex. ScopedAppRoot swaps
 * in a temporary root for its lifetime and then puts the earlier state back.
 */
#include "Platform/Core/AppFolders.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "Platform/Core/FileSystem.h"

namespace platform {
namespace {

struct RootState {
    std::mutex mutex;
    std::string root;  // empty until first use
    // Goes up with each change of root, so a caller holding something built on an old path can
    // notice.
    std::uint64_t generation = 0;
};

RootState& state() {
    // A function-local static is initialised once, even when several threads arrive first
    // together.
    static RootState instance;
    return instance;
}

// An empty variable counts as unset. APP_HOME_DIR is taken as it stands, while the others get a
// suffix: HOME=/home/u gives /home/u/.local/share/kindergarten-app.
std::string defaultRoot() {
    if (const char* configured = std::getenv("APP_HOME_DIR"); configured && *configured)
        return configured;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/kindergarten-app";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/kindergarten-app";
}

// The app's files are its user's alone, whichever library creates them (SQLite and its
// journals, the log files, downloads): files 0600, folders 0700. Folders of an older install
// are closed too.
void createFolders(const std::string& root) {
    ::umask(077);
    // Parents come before their children, with "" standing for the root itself.
    for (const char* sub : {"", "/Documents", "/Library", "/Library/Caches", "/Library/Preferences", "/tmp"}) {
        files::createDirectories(root + sub);
        ::chmod((root + sub).c_str(), 0700);
    }
}

std::string currentRoot() {
    auto& s = state();
    // Held through the creation too, so simultaneous first callers choose and create the root
    // once.
    std::lock_guard lock(s.mutex);
    if (s.root.empty()) {
        s.root = defaultRoot();
        createFolders(s.root);
        ++s.generation;
    }
    return s.root;
}

}  // namespace

std::string AppFolders::home() {
    return currentRoot();
}
std::string AppFolders::documents() {
    return currentRoot() + "/Documents";
}
std::string AppFolders::library() {
    return currentRoot() + "/Library";
}
std::string AppFolders::caches() {
    return currentRoot() + "/Library/Caches";
}
std::string AppFolders::preferences() {
    return currentRoot() + "/Library/Preferences";
}
std::string AppFolders::temporary() {
    return currentRoot() + "/tmp";
}

void AppFolders::setRoot(const std::string& root) {
    std::string cleaned = root;
    while (cleaned.size() > 1 && cleaned.back() == '/') cleaned.pop_back();
    // Done before the lock is taken, so if creation throws, the old root stays in force. Trailing
    // slashes are already gone: "/data//" becomes "/data", but "/" is kept.
    createFolders(cleaned);
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.root = cleaned;
    ++s.generation;
}

std::uint64_t AppFolders::generation() {
    // Settles the root first, so the count is at least 1. It must precede the lock, as the mutex
    // is not recursive.
    currentRoot();
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.generation;
}

// The previous root is restored as it was, even when none was chosen yet, so tests never create
// the default folders.
ScopedAppRoot::ScopedAppRoot() {
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        previous_ = s.root;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/app-root-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place. A failure throws before the root has
    // been touched.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary app root");
    path_ = pattern;
    AppFolders::setRoot(path_);
}

ScopedAppRoot::~ScopedAppRoot() {
    // An empty root is cleared directly, because setRoot("") would try to create "/Documents" and
    // its siblings at the top of the file system.
    if (previous_.empty()) {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        s.root.clear();
        ++s.generation;
    } else {
        AppFolders::setRoot(previous_);
    }
    // Deleted only after the switch, so paths handed out from then on do not point into it.
    files::removeItem(path_);
}

}  // namespace platform
