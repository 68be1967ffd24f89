/*
 * Formats log lines, masks registered secrets in them and passes them to a rotating file and, if
 * enabled, to stderr. One process-wide state, guarded by one mutex, holds both loggers, the level
 * and the secrets. A line passes the level check, then the file is opened if needed, then the text
 * is masked before either logger sees it. Calling start first is not required, because the first
 * line that passes the level opens the file itself.
 */
#include "Utility/utils/QKLog.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <set>

#include <spdlog/logger.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"

namespace {

constexpr std::size_t kFileSize = 2 * 1024 * 1024;
// spdlog counts the rotated files without the current one, so up to six files of 2 MiB, about 12
// MiB, can exist.
constexpr std::size_t kFileCount = 5;

struct LogState {
    std::mutex mutex;
    std::shared_ptr<spdlog::logger> fileLogger;
    std::shared_ptr<spdlog::logger> consoleLogger;
    std::uint64_t rootGeneration = 0;
    bool consoleEnabled = false;
    QKLog::Level level = QKLog::Level::info;
    // A multiset, because the same text may be registered twice: it stays masked until it has been
    // forgotten as often as it was registered.
    std::multiset<std::string> secrets;
};

LogState& state() {
    static LogState* instance = new LogState();  // lives for the process: logging at exit is safe
    return *instance;
}

spdlog::level::level_enum toSpd(QKLog::Level level) {
    switch (level) {
        case QKLog::Level::debug: return spdlog::level::debug;
        case QKLog::Level::info: return spdlog::level::info;
        case QKLog::Level::warning: return spdlog::level::warn;
        case QKLog::Level::error: return spdlog::level::err;
    }
    return spdlog::level::info;
}

// The caller must hold s.mutex. The old logger is dropped before anything can fail, so after a
// failure no line goes to the former folder; fileLogger stays null and the next line that passes
// the level tries again.
void openFileLocked(LogState& s) {
    s.rootGeneration = platform::AppFolders::generation();
    s.fileLogger.reset();
    auto folder = QKLog::folder();
    if (platform::files::createDirectories(folder)) return;
    try {
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(folder + "/quorvix.log",
                                                                           kFileSize, kFileCount);
        s.fileLogger = std::make_shared<spdlog::logger>("quorvix_file", sink);
        s.fileLogger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
        s.fileLogger->set_level(spdlog::level::trace);
        // Lines below warning may stay buffered until a warning, an error or flush() writes them
        // out.
        s.fileLogger->flush_on(spdlog::level::warn);
    } catch (const std::exception&) {
        s.fileLogger.reset();  // no log file is no reason to stop the library
    }
}

bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Masks the secrets where they stand on their own. A short secret (a numeric password) is also
// part of other words, such as the digits of an id ("velto_12", "3124"): those stay readable.
std::string redact(const LogState& s, std::string text) {
    static const std::string mask = "******";
    for (const auto& secret : s.secrets) {
        if (secret.empty()) continue;
        // With the secret "12" and the text "velto_12 12", the match at 6 follows "_" and is left
        // alone; the search goes on from 7, and the match at 9 is replaced.
        for (auto at = text.find(secret); at != std::string::npos;) {
            const auto end = at + secret.size();
            const bool standsAlone =
                (at == 0 || !isWordCharacter(text[at - 1])) && (end == text.size() || !isWordCharacter(text[end]));
            if (standsAlone) {
                text.replace(at, secret.size(), mask);
                // Continues behind the mask: a secret made of "*" would otherwise match inside the
                // mask again and the loop would not end.
                at = text.find(secret, at + mask.size());
            } else {
                at = text.find(secret, at + 1);
            }
        }
    }
    return text;
}

}  // namespace

std::string QKLog::folder() { return platform::AppFolders::library() + "/QuorvixLog"; }

void QKLog::start() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    openFileLocked(s);
}

void QKLog::setConsoleEnabled(bool enabled) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.consoleEnabled = enabled;
    if (enabled && !s.consoleLogger) {
        s.consoleLogger = std::make_shared<spdlog::logger>(
            "quorvix_console", std::make_shared<spdlog::sinks::stderr_sink_mt>());
        s.consoleLogger->set_pattern("%H:%M:%S.%e [%l] %v");
        s.consoleLogger->set_level(spdlog::level::trace);
    }
}

void QKLog::setLevel(Level level) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.level = level;
}

void QKLog::flush() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.fileLogger) s.fileLogger->flush();
}

void QKLog::registerSecret(const std::string& secret) {
    if (secret.empty()) return;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.secrets.insert(secret);
}

void QKLog::forgetSecret(const std::string& secret) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Erasing by iterator removes one entry; erasing by value would remove all equal ones.
    if (auto found = s.secrets.find(secret); found != s.secrets.end()) s.secrets.erase(found);
}

void QKLog::log(Level level, std::string_view className, std::string_view operation,
                std::string_view message) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (level < s.level) return;
    // A changed generation means the app root has moved since the file was opened, so the log
    // follows it to the new folder.
    if (!s.fileLogger || s.rootGeneration != platform::AppFolders::generation()) openFileLocked(s);
    std::string line;
    // The 6 is the length of "::" plus " -- ".
    line.reserve(className.size() + operation.size() + message.size() + 6);
    line.append(className).append("::").append(operation).append(" -- ").append(message);
    line = redact(s, std::move(line));
    if (s.fileLogger) s.fileLogger->log(toSpd(level), line);
    if (s.consoleEnabled && s.consoleLogger) s.consoleLogger->log(toSpd(level), line);
}
