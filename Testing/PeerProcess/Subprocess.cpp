/*
 * Runs child programs for tests and gives them loopback ports and scratch folders. A child is
 * spawned with its input and output redirected, and a process descriptor is opened on it so that a
 * wait can sleep in poll until exit or timeout. Waiting is also what reaps: it stores the exit
 * status and resets the ids, and the running check, the stop sequence and the port probe all go
 * through it.
 */
#include "Testing/PeerProcess/Subprocess.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace peerprocess {

Subprocess::~Subprocess() {
    stop();
}

bool Subprocess::start(const std::vector<std::string>& argv, const std::string& logPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string sink = logPath.empty() ? "/dev/null" : logPath;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, sink.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    // File actions run in the order added, so descriptor 1 must already point at the sink here;
    // otherwise stderr would follow the parent's stdout.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // args[0] is taken as a path, with no PATH search, and the child inherits this process's
    // environment.
    const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        return false;
    }
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    exitStatus_ = -1;
    return true;
}

bool Subprocess::wait(std::chrono::milliseconds timeout, int* status) {
    // Once reaped, the child has no pid left, so later calls answer from the stored status, which
    // is -1 if nothing was ever started.
    if (pid_ < 0) {
        if (status) *status = exitStatus_;
        return true;
    }
    if (pidfd_ >= 0) {
        pollfd waiter{pidfd_, POLLIN, 0};
        if (::poll(&waiter, 1, static_cast<int>(timeout.count())) <= 0) return false;
    }
    int raw = 0;
    if (waitpid(pid_, &raw, pidfd_ >= 0 ? 0 : WNOHANG) != pid_) return false;
    // An exit code of 3 stays 3, while death by SIGKILL (9) gives 128 + 9 = 137.
    exitStatus_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    if (pidfd_ >= 0) ::close(pidfd_);
    pidfd_ = -1;
    pid_ = -1;
    if (status) *status = exitStatus_;
    return true;
}

bool Subprocess::running() {
    // A zero timeout only polls, but it reaps a child that has ended; its status stays available
    // through wait().
    return pid_ >= 0 && !wait(std::chrono::milliseconds(0));
}

bool Subprocess::stop(std::chrono::milliseconds grace) {
    if (pid_ < 0) return true;
    ::kill(pid_, SIGTERM);
    if (wait(grace)) return true;
    ::kill(pid_, SIGKILL);
    wait(std::chrono::milliseconds(5000));
    return false;
}

bool runCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                const std::string& logPath) {
    Subprocess process;
    if (!process.start(argv, logPath)) return false;
    int status = -1;
    if (!process.wait(timeout, &status)) {
        process.stop(std::chrono::milliseconds(500));  // abandoned: no long grace
        return false;
    }
    return status == 0;
}

bool fileExecutable(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

// The port in the address stays 0, so bind lets the kernel pick one and getsockname reads it back.
// The caller owns the returned descriptor.
int listenOnLoopback(int backlog, int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Returns 0 when no listener could be opened.
int freeLoopbackPort() {
    int port = 0;
    const int fd = listenOnLoopback(1, port);
    if (fd >= 0) ::close(fd);
    return port;
}

bool waitForPort(int port, std::chrono::milliseconds timeout, Subprocess* process) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (ok) return true;
        // This wait is also the 20 ms pause between tries.
        if (process != nullptr && process->wait(std::chrono::milliseconds(20)))
            return false;  // it died
    }
    return false;
}

TempFolder::TempFolder(const std::string& prefix) {
    // mkdtemp replaces the six X's in place, so it needs a writable string. On failure path_ stays
    // empty and the destructor removes nothing.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
    // With an error code, remove_all reports filesystem errors instead of throwing out of the
    // destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace peerprocess
