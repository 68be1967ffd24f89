/*
 * Builds named loggers on spdlog that all write into one shared distributing sink. A line passes
 * from Logger::log() through the logger's own level check to that root sink, which hands it to the
 * console and file sinks attached at the time. Because loggers hold the root and not the real
 * outputs, switching an output on or off reaches the existing loggers at once. The shared state
 * sits in one Outputs object, and the free functions lock its mutex before they touch it. The two
 * redaction functions at the end use none of this state and only cut down text.
 */
#include "Platform/Core/Log.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include <spdlog/logger.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"

namespace platform::log {
namespace {

// %n is the logger's name, %l the level and %v the text, so a line ends like "[chat] info: text".
// spdlog spells the warn level "warning".
constexpr const char* kPattern = "%Y-%m-%d %H:%M:%S.%e [%n] %l: %v";

spdlog::level::level_enum toSpdlog(Level level) {
    switch (level) {
        case Level::trace:
            return spdlog::level::trace;
        case Level::debug:
            return spdlog::level::debug;
        case Level::info:
            return spdlog::level::info;
        case Level::warn:
            return spdlog::level::warn;
        case Level::error:
            return spdlog::level::err;
        case Level::critical:
            return spdlog::level::critical;
        case Level::off:
            return spdlog::level::off;
    }
    // Reached only by a value outside the enum, for instance one cast from an integer.
    return spdlog::level::info;
}

Level fromSpdlog(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace:
            return Level::trace;
        case spdlog::level::debug:
            return Level::debug;
        case spdlog::level::info:
            return Level::info;
        case spdlog::level::warn:
            return Level::warn;
        case spdlog::level::err:
            return Level::error;
        case spdlog::level::critical:
            return Level::critical;
        // Takes in spdlog's off and its level count, which is no real level.
        default:
            return Level::off;
    }
}

// Every logger writes into `root`; the console and file sinks come and go inside it.
struct Outputs {
    // Guards the members below. Logger::log() doesn't take it: writing while a sink is added or
    // removed relies on the lock inside dist_sink_mt.
    std::mutex mutex;
    std::shared_ptr<spdlog::sinks::dist_sink_mt> root =
        std::make_shared<spdlog::sinks::dist_sink_mt>();
    // Null while the console is off; the same holds for `files` below.
    std::shared_ptr<spdlog::sinks::sink> console;
    std::shared_ptr<spdlog::sinks::sink> files;
    std::string filesFolder;
    Level defaultLevel = Level::info;
    // Entries are never removed, so a name keeps its logger and level for the life of the process.
    // std::less<> allows a search by string_view without building a string.
    std::map<std::string, std::shared_ptr<Logger>, std::less<>> loggers;

    Outputs() {
        const char* console = std::getenv("APP_LOG_CONSOLE");
        // The null test comes first because a string_view can't be made from a null pointer. Only
        // exactly "1" counts; "true" leaves the console off.
        if (console && std::string_view(console) == "1") enableConsoleLocked(true);
    }
    // The caller holds the mutex, except for the constructor, whose object no other thread can see
    // yet. Repeating a call changes nothing; a second sink would print each line twice.
    void enableConsoleLocked(bool enabled) {
        if (enabled && !console) {
            console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
            console->set_pattern(kPattern);
            root->add_sink(console);
        } else if (!enabled && console) {
            root->remove_sink(console);
            console.reset();
        }
    }
};

// The first call makes the object, and the language ensures this happens once even when several
// threads arrive together.
Outputs& outputs() {
    static Outputs* instance = new Outputs();  // loggers may still write while statics go away
    return *instance;
}

}  // namespace

struct Logger::Impl {
    std::shared_ptr<spdlog::logger> logger;
};

Logger::Logger(std::string name, std::unique_ptr<Impl> impl)
    : name_(std::move(name)), impl_(std::move(impl)) {}
// Defined here because deleting impl_ needs the complete Impl, which the header only declares.
Logger::~Logger() = default;

void Logger::setLevel(Level level) {
    impl_->logger->set_level(toSpdlog(level));
}
Level Logger::level() const {
    return fromSpdlog(impl_->logger->level());
}
bool Logger::shouldLog(Level level) const {
    // spdlog passes a message whose level is at or above the logger's. Off is its highest level,
    // so without the first test it would count as loggable even on a logger that is switched off.
    return level != Level::off && impl_->logger->should_log(toSpdlog(level));
}

void Logger::log(Level level, std::string_view text) {
    if (level == Level::off) return;
    // The text goes in as a finished message, so braces in it aren't read as placeholders. Pointer
    // and length are passed because a string_view needn't end in NUL.
    impl_->logger->log(toSpdlog(level), spdlog::string_view_t(text.data(), text.size()));
}

std::shared_ptr<Logger> logger(std::string_view name) {
    auto& out = outputs();
    // Held from the search to the insertion, so two threads asking for the same new name get the
    // same logger.
    std::lock_guard lock(out.mutex);
    if (const auto found = out.loggers.find(name); found != out.loggers.end()) return found->second;
    auto impl = std::make_unique<Logger::Impl>();
    impl->logger = std::make_shared<spdlog::logger>(std::string(name), out.root);
    impl->logger->set_level(toSpdlog(out.defaultLevel));
    // Error and critical lines are flushed at once; lower ones may stay buffered until such a line
    // or flushAll().
    impl->logger->flush_on(spdlog::level::err);
    auto made = std::make_shared<Logger>(std::string(name), std::move(impl));
    out.loggers.emplace(std::string(name), made);
    return made;
}

void setDefaultLevel(Level level) {
    auto& out = outputs();
    std::lock_guard lock(out.mutex);
    out.defaultLevel = level;
}

void setAllLevels(Level level) {
    auto& out = outputs();
    std::lock_guard lock(out.mutex);
    out.defaultLevel = level;
    // Safe under the lock because Logger::setLevel() doesn't take it.
    for (auto& [name, made] : out.loggers) made->setLevel(level);
}

void setConsoleEnabled(bool enabled) {
    auto& out = outputs();
    std::lock_guard lock(out.mutex);
    out.enableConsoleLocked(enabled);
}

bool isConsoleEnabled() {
    auto& out = outputs();
    std::lock_guard lock(out.mutex);
    return out.console != nullptr;
}

std::error_code enableRollingFiles(std::string_view folderName, std::size_t maxFileBytes,
                                   std::size_t maxFiles) {
    // Zero files must be refused here, since maxFiles - 1 below would wrap round to a huge count.
    if (!files::isSafeFileName(folderName) || maxFileBytes == 0 || maxFiles == 0)
        return std::make_error_code(std::errc::invalid_argument);
    const std::string folder = AppFolders::caches() + "/" + std::string(folderName);
    if (auto error = files::createDirectories(folder)) return error;
    std::shared_ptr<spdlog::sinks::sink> sink;
    try {
        // spdlog counts only the rolled files, not the one being written: maxFiles 3 passes 2,
        // giving name.log, name.1.log and name.2.log.
        sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            folder + "/" + std::string(folderName) + ".log", maxFileBytes, maxFiles - 1);
    } catch (const spdlog::spdlog_ex&) {
        return std::make_error_code(std::errc::io_error);
    }
    // The sink is complete before the shared state is touched, so any failure above leaves earlier
    // file output running.
    sink->set_pattern(kPattern);
    auto& out = outputs();
    std::lock_guard lock(out.mutex);
    if (out.files) out.root->remove_sink(out.files);
    out.files = sink;
    out.filesFolder = folder;
    out.root->add_sink(sink);
    return {};
}

void disableRollingFiles() {
    auto& out = outputs();
    std::lock_guard lock(out.mutex);
    if (out.files) {
        // Lines still buffered are written out before the sink is let go.
        out.files->flush();
        out.root->remove_sink(out.files);
    }
    out.files.reset();
    out.filesFolder.clear();
}

std::string rollingFilesFolder() {
    auto& out = outputs();
    std::lock_guard lock(out.mutex);
    return out.filesFolder;
}

void flushAll() {
    auto& out = outputs();
    std::lock_guard lock(out.mutex);
    out.root->flush();
}

std::string redacted(std::string_view secret) {
    return secret.empty() ? std::string() : "<redacted>";
}

std::string redactedUrl(std::string_view url) {
    const auto cut = url.find_first_of("?#");
    // A bare "?" or "#" at the very end hides nothing, so it is dropped without a marker.
    const bool hadMore = cut != std::string_view::npos && cut + 1 < url.size();
    std::string_view kept = url.substr(0, cut);
    std::string result;
    if (const auto scheme = kept.find("://"); scheme != std::string_view::npos) {
        const auto authorityStart = scheme + 3;
        // The search starts behind "://", whose own slashes would otherwise be taken for the start
        // of the path.
        const auto pathStart = kept.find('/', authorityStart);
        const auto authority = kept.substr(authorityStart, pathStart == std::string_view::npos
                                                               ? std::string_view::npos
                                                               : pathStart - authorityStart);
        const auto at = authority.rfind('@');
        result.append(kept.substr(0, authorityStart));
        result.append(at == std::string_view::npos ? authority : authority.substr(at + 1));
        if (pathStart != std::string_view::npos) result.append(kept.substr(pathStart));
    } else {
        result.append(kept);
    }
    if (hadMore) result.append("?<redacted>");
    return result;
}

}  // namespace platform::log
