/*
 * Runs a Prosody server out of the fixture's own folder. The constructor writes one configuration
 * file, and both prosodyctl and the server are pointed at it, so an account registered by
 * createAccount lands in the data folder that the server reads. Registering works on the stored
 * data and needs no running server.
 */
#include "Testing/integration/xmpp/ProsodyFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

constexpr const char* kProsody = "/usr/bin/prosody";
constexpr const char* kProsodyctl = "/usr/bin/prosodyctl";

constexpr auto kCommandDeadline = std::chrono::seconds(20);

}  // namespace

bool ProsodyFixture::available() {
    return peerprocess::fileExecutable(kProsody) && peerprocess::fileExecutable(kProsodyctl);
}

ProsodyFixture::ProsodyFixture(std::string domain)
    : XmppServerFixture("prosody", std::move(domain), {"prosody.out", "prosody.log"}) {
    const std::string& folder = directory();
    std::filesystem::create_directories(folder + "/data");
    config_ = folder + "/prosody.cfg.lua";
    std::ofstream config(config_);
    // Prosody refuses to run as root unless run_as_root is set. Clients are accepted on loopback
    // only and must encrypt, and server-to-server traffic is switched off both as a module and by
    // an empty port list.
    config << "pidfile = \"" << folder << "/prosody.pid\"\n"
           << "data_path = \"" << folder << "/data\"\n"
           << "certificates = \"" << folder << "\"\n"
           << "run_as_root = true\nprosody_user = \"root\"\n"
           << "modules_enabled = { \"roster\"; \"saslauth\"; \"tls\"; \"disco\"; \"ping\"; \"presence\"; "
              "\"offline\"; \"posix\" }\n"
           << "modules_disabled = { \"s2s\" }\n"
           << "c2s_ports = { " << port() << " }\nc2s_interfaces = { \"127.0.0.1\" }\ns2s_ports = {}\n"
           << "component_ports = {}\n"
           << "c2s_require_encryption = true\nauthentication = \"internal_hashed\"\nstorage = \"internal\"\n"
           << "log = { info = \"" << folder << "/prosody.log\" }\n"
           << "ssl = { certificate = \"" << certFile() << "\"; key = \"" << keyFile() << "\" }\n"
           << "VirtualHost \"" << this->domain() << "\"\n"
           << "Component \"" << roomDomain() << "\" \"muc\"\n"
           << "  restrict_room_creation = \"local\"\n";
}

void ProsodyFixture::createAccount(const std::string& user, const std::string& password) {
    const std::string output = directory() + "/prosodyctl.out";
    // The command's output goes to a file, which is read back only on failure so that the
    // exception can carry prosodyctl's own message.
    if (!peerprocess::runCommand({kProsodyctl, "--config", config_, "register", user, domain(), password},
                                 kCommandDeadline, output)) {
        std::ifstream file(output);
        std::ostringstream text;
        text << file.rdbuf();
        throw std::runtime_error("prosodyctl register " + user + " failed or overran:\n" + text.str());
    }
}

XmppServerFixture::Launch ProsodyFixture::launch() {
    // -F keeps Prosody in the foreground, so the started process is the server itself and does not
    // detach. No ready line is given.
    return {{kProsody, "--config", config_, "-F"}, {}};
}
