#include "Testing/integration/xmpp/ProsodyFixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <asio.hpp>

#include "Platform/Core/RunLoop.h"

extern char** environ;

namespace {

constexpr const char* kProsody = "/usr/bin/prosody";
constexpr const char* kProsodyctl = "/usr/bin/prosodyctl";

std::uint16_t freePort() {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}

bool accepts(std::uint16_t port) {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    asio::error_code error;
    socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
    return !error;
}

pid_t spawn(const std::vector<std::string>& arguments, const std::string& logFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int result = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) throw std::runtime_error("could not start " + arguments[0]);
    return pid;
}

}  // namespace

bool ProsodyFixture::available() { return ::access(kProsody, X_OK) == 0 && ::access(kProsodyctl, X_OK) == 0; }

ProsodyFixture::ProsodyFixture() {
    char pattern[] = "/tmp/prosody-fixture-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    std::filesystem::create_directories(directory_ + "/data");
    port_ = freePort();
    auto certificates = XmppSimCertificates::generate({domain_});
    caFile_ = directory_ + "/ca.pem";
    std::ofstream(caFile_) << certificates.caPem;
    std::ofstream(directory_ + "/cert.pem") << certificates.serverCertPem;
    std::ofstream(directory_ + "/key.pem") << certificates.serverKeyPem;
    std::filesystem::permissions(directory_ + "/key.pem", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write);
    config_ = directory_ + "/prosody.cfg.lua";
    std::ofstream config(config_);
    config << "pidfile = \"" << directory_ << "/prosody.pid\"\n"
           << "data_path = \"" << directory_ << "/data\"\n"
           << "certificates = \"" << directory_ << "\"\n"
           << "run_as_root = true\nprosody_user = \"root\"\n"
           << "modules_enabled = { \"roster\"; \"saslauth\"; \"tls\"; \"disco\"; \"ping\"; \"presence\"; "
              "\"offline\"; \"posix\" }\n"
           << "modules_disabled = { \"s2s\" }\n"
           << "c2s_ports = { " << port_ << " }\nc2s_interfaces = { \"127.0.0.1\" }\ns2s_ports = {}\n"
           << "c2s_require_encryption = true\nauthentication = \"internal_hashed\"\nstorage = \"internal\"\n"
           << "log = { info = \"" << directory_ << "/prosody.log\" }\n"
           << "VirtualHost \"" << domain_ << "\"\n"
           << "  ssl = { certificate = \"" << directory_ << "/cert.pem\"; key = \"" << directory_ << "/key.pem\" }\n";
}

ProsodyFixture::~ProsodyFixture() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

void ProsodyFixture::createAccount(const std::string& user, const std::string& password) {
    pid_t pid = spawn({kProsodyctl, "--config", config_, "register", user, domain_, password},
                      directory_ + "/prosodyctl.out");
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("prosodyctl register failed");
}

void ProsodyFixture::start() {
    if (pid_ > 0) return;
    pid_ = spawn({kProsody, "--config", config_, "-F"}, directory_ + "/prosody.out");
    bool up = platform::pumpUntil([&] {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) throw std::runtime_error("prosody exited:\n" + log());
        return accepts(port_);
    }, std::chrono::seconds(20));
    if (!up) throw std::runtime_error("prosody did not start:\n" + log());
}

void ProsodyFixture::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string ProsodyFixture::log() const {
    std::ostringstream out;
    for (const char* name : {"/prosody.out", "/prosody.log"}) {
        std::ifstream file(directory_ + name);
        out << file.rdbuf();
    }
    return out.str();
}
