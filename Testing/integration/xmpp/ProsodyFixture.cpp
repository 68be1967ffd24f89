#include "Testing/integration/xmpp/ProsodyFixture.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "Testing/XmppSim/XmppSimCertificates.h"

namespace {

constexpr const char* kProsody = "/usr/bin/prosody";
constexpr const char* kProsodyctl = "/usr/bin/prosodyctl";

constexpr auto kStartDeadline = std::chrono::seconds(20);
constexpr auto kCommandDeadline = std::chrono::seconds(20);
constexpr auto kStopGrace = std::chrono::seconds(5);

}  // namespace

bool ProsodyFixture::available() {
    return peerprocess::fileExecutable(kProsody) && peerprocess::fileExecutable(kProsodyctl);
}

ProsodyFixture::ProsodyFixture(std::string domain) : domain_(std::move(domain)) {
    const std::string& directory = directory_.path();
    if (directory.empty()) throw std::runtime_error("no temporary folder for prosody");
    std::filesystem::create_directories(directory + "/data");
    port_ = static_cast<std::uint16_t>(peerprocess::freeLoopbackPort());
    auto certificates = XmppSimCertificates::generate({domain_});
    caFile_ = directory + "/ca.pem";
    std::ofstream(caFile_) << certificates.caPem;
    std::ofstream(directory + "/cert.pem") << certificates.serverCertPem;
    std::ofstream(directory + "/key.pem") << certificates.serverKeyPem;
    std::filesystem::permissions(directory + "/key.pem", std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write);
    config_ = directory + "/prosody.cfg.lua";
    std::ofstream config(config_);
    config << "pidfile = \"" << directory << "/prosody.pid\"\n"
           << "data_path = \"" << directory << "/data\"\n"
           << "certificates = \"" << directory << "\"\n"
           << "run_as_root = true\nprosody_user = \"root\"\n"
           << "modules_enabled = { \"roster\"; \"saslauth\"; \"tls\"; \"disco\"; \"ping\"; \"presence\"; "
              "\"offline\"; \"posix\" }\n"
           << "modules_disabled = { \"s2s\" }\n"
           << "c2s_ports = { " << port_ << " }\nc2s_interfaces = { \"127.0.0.1\" }\ns2s_ports = {}\n"
           << "c2s_require_encryption = true\nauthentication = \"internal_hashed\"\nstorage = \"internal\"\n"
           << "log = { info = \"" << directory << "/prosody.log\" }\n"
           << "VirtualHost \"" << domain_ << "\"\n"
           << "  ssl = { certificate = \"" << directory << "/cert.pem\"; key = \"" << directory << "/key.pem\" }\n";
}

ProsodyFixture::~ProsodyFixture() {
    stop();
}

void ProsodyFixture::createAccount(const std::string& user, const std::string& password) {
    const std::string output = directory_.path() + "/prosodyctl.out";
    if (!peerprocess::runCommand({kProsodyctl, "--config", config_, "register", user, domain_, password},
                                 kCommandDeadline, output)) {
        std::ifstream file(output);
        std::ostringstream text;
        text << file.rdbuf();
        throw std::runtime_error("prosodyctl register " + user + " failed or overran:\n" + text.str());
    }
}

void ProsodyFixture::start() {
    if (server_.running()) return;
    if (!server_.start({kProsody, "--config", config_, "-F"}, directory_.path() + "/prosody.out"))
        throw std::runtime_error("could not start " + std::string(kProsody));
    if (!peerprocess::waitForPort(port_, kStartDeadline, &server_)) {
        const bool exited = !server_.running();
        server_.stop(kStopGrace);
        throw std::runtime_error(std::string(exited ? "prosody exited" : "prosody did not start") + ":\n" + log());
    }
}

void ProsodyFixture::stop() {
    if (!server_.running()) return;
    if (!server_.stop(kStopGrace))
        std::cerr << "prosody did not stop within " << kStopGrace.count() << " s and was killed; its log:\n"
                  << log() << std::endl;
}

std::string ProsodyFixture::log() const {
    std::ostringstream out;
    for (const char* name : {"/prosody.out", "/prosody.log"}) {
        std::ifstream file(directory_.path() + name);
        out << file.rdbuf();
    }
    return out.str();
}
