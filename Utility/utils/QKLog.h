#pragma once

#include <string>
#include <string_view>

// The chat library's log: rolling files in Library/QuorvixLog, and the console while the
// console logger is on. Every line begins with the class and the operation ("Class::op -- ...").
// Texts registered as secrets (the password and the REST token, until log-off) are replaced by
// "******" wherever they stand on their own (not inside a longer word or number), so a careless
// message cannot leak them. Thread-safe.
class QKLog {
public:
    enum class Level { debug, info, warning, error };

    static void log(Level level, std::string_view className, std::string_view operation,
                    std::string_view message);

    // Starts the file log (again) in the current app root's Library/QuorvixLog.
    static void start();
    static void setConsoleEnabled(bool enabled);
    static void setLevel(Level level);
    // Writes what is buffered to the files.
    static void flush();
    // The folder of the log files.
    static std::string folder();

    static void registerSecret(const std::string& secret);
    static void forgetSecret(const std::string& secret);
};

#define QKLOG_DEBUG(cls, op, msg) QKLog::log(QKLog::Level::debug, cls, op, msg)
#define QKLOG_INFO(cls, op, msg) QKLog::log(QKLog::Level::info, cls, op, msg)
#define QKLOG_WARN(cls, op, msg) QKLog::log(QKLog::Level::warning, cls, op, msg)
#define QKLOG_ERROR(cls, op, msg) QKLog::log(QKLog::Level::error, cls, op, msg)
