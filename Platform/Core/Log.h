#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/core.h>

namespace platform::log {

enum class Level { trace, debug, info, warn, error, critical, off };

// A named logger. All loggers write to the same outputs: the console (standard error) when
// enabled, and the rolling files when enabled. Passwords, tokens, signed URLs and message
// payloads never go into a line above debug: pass them through redacted() / redactedUrl().
// Thread-safe.
class Logger {
public:
    const std::string& name() const { return name_; }
    void setLevel(Level level);
    Level level() const;
    bool shouldLog(Level level) const;

    void log(Level level, std::string_view text);
    template <class... Args>
    void trace(fmt::format_string<Args...> format, Args&&... args) {
        write(Level::trace, format, std::forward<Args>(args)...);
    }
    template <class... Args>
    void debug(fmt::format_string<Args...> format, Args&&... args) {
        write(Level::debug, format, std::forward<Args>(args)...);
    }
    template <class... Args>
    void info(fmt::format_string<Args...> format, Args&&... args) {
        write(Level::info, format, std::forward<Args>(args)...);
    }
    template <class... Args>
    void warn(fmt::format_string<Args...> format, Args&&... args) {
        write(Level::warn, format, std::forward<Args>(args)...);
    }
    template <class... Args>
    void error(fmt::format_string<Args...> format, Args&&... args) {
        write(Level::error, format, std::forward<Args>(args)...);
    }

    struct Impl;
    Logger(std::string name, std::unique_ptr<Impl> impl);
    ~Logger();

private:
    template <class... Args>
    void write(Level level, fmt::format_string<Args...> format, Args&&... args) {
        if (shouldLog(level)) log(level, fmt::format(format, std::forward<Args>(args)...));
    }

    std::string name_;
    std::unique_ptr<Impl> impl_;
};

// The logger of that name, made on first use with the default level.
std::shared_ptr<Logger> logger(std::string_view name);

// The level of loggers made from now on; Level::info unless changed. setAllLevels also
// changes every existing logger.
void setDefaultLevel(Level level);
void setAllLevels(Level level);

// Console output; off unless enabled here or by the environment variable APP_LOG_CONSOLE=1.
void setConsoleEnabled(bool enabled);
bool isConsoleEnabled();

// Rolling files in Library/Caches/<folderName>/<folderName>.log: when a file would pass
// `maxFileBytes`, it becomes <folderName>.1.log (older ones move up) and at most `maxFiles`
// files are kept. The folder name must be a plain file name. Replaces earlier file output.
std::error_code enableRollingFiles(std::string_view folderName,
                                   std::size_t maxFileBytes = 1024 * 1024,
                                   std::size_t maxFiles = 5);
void disableRollingFiles();
// The folder the files go to, or empty when file output is off.
std::string rollingFilesFolder();

void flushAll();

// "<redacted>" for a secret that has a value, "" for an empty one.
std::string redacted(std::string_view secret);
// The URL without its query, fragment and user information: "https://host/path?<redacted>".
std::string redactedUrl(std::string_view url);

}  // namespace platform::log
