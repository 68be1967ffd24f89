#pragma once

#include <sys/types.h>
#include <chrono>
#include <string>
#include <vector>

namespace peerprocess {

// A child process started without a shell, waited on through a process descriptor so waits
// end as soon as it exits. Every wait has a deadline: a peer that hangs on its way out is
// killed, never waited on for ever.
class Subprocess {
public:
    Subprocess() = default;
    ~Subprocess();
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    // Output goes to `logPath` (appended), or nowhere when empty.
    bool start(const std::vector<std::string>& argv, const std::string& logPath = {});
    // True when it exited within `timeout`; `status` gets its exit code (128 + signal).
    bool wait(std::chrono::milliseconds timeout, int* status = nullptr);
    bool running();
    // SIGTERM, a bounded wait, then SIGKILL. False when it had to be killed (or could not be
    // reaped even then): it did not end by itself within `grace`.
    bool stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int exitStatus_ = -1;
};

// Runs a command to its end; false on a non-zero exit or when it overran `timeout`.
bool runCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                const std::string& logPath = {});

bool fileExecutable(const std::string& path);

// A loopback TCP port that was free a moment ago.
int freeLoopbackPort();
// A socket listening on a fresh loopback port with room for `backlog` waiting connections;
// `port` gets the port. -1 on failure.
int listenOnLoopback(int backlog, int& port);
// Tries to connect to 127.0.0.1:port until it works or `timeout` passes; waits between tries
// on `process` so a crashed server ends the wait at once.
bool waitForPort(int port, std::chrono::milliseconds timeout, Subprocess* process);

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix);
    ~TempFolder();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace peerprocess
