/*
 * Runs a server process for the length of a test. The constructor prepares the folder, port and
 * certificates, and a derived class describes the command through launch(). start() runs that
 * command and waits for the port and, if one is given, a ready line in the process's output,
 * moving to another port when the first was taken. stop() ends the process, and log() joins the
 * log files for error messages.
 */
#include "Testing/integration/xmpp/XmppServerFixture.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "Testing/XmppSim/XmppSimCertificates.h"
#include "Testing/integration/xmpp/EjabberdFixture.h"
#include "Testing/integration/xmpp/ProsodyFixture.h"

namespace {

constexpr auto kStartDeadline = std::chrono::seconds(20);
constexpr auto kStopGrace = std::chrono::seconds(5);
constexpr auto kPoll = std::chrono::milliseconds(50);

// A file that does not exist yet reads as empty text, so callers may poll for it before the server
// has created it.
std::string fileText(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::unique_ptr<XmppServerFixture> XmppServerFixture::make(Kind kind, std::string domain) {
    switch (kind) {
        case Kind::prosody:
            if (ProsodyFixture::available()) return std::make_unique<ProsodyFixture>(std::move(domain));
            break;
        case Kind::ejabberd:
            if (EjabberdFixture::available()) return std::make_unique<EjabberdFixture>(std::move(domain));
            break;
    }
    return nullptr;
}

const char* XmppServerFixture::name(Kind kind) {
    return kind == Kind::prosody ? "prosody" : "ejabberd";
}

// `name_` is declared before `directory_` and so is initialised first; the folder prefix must use
// the member because the parameter has been moved from.
XmppServerFixture::XmppServerFixture(std::string name, std::string domain, std::vector<std::string> logFiles)
    : name_(std::move(name)), directory_(name_ + "-fixture-"), domain_(std::move(domain)),
      logFiles_(std::move(logFiles)) {
    if (directory().empty()) throw std::runtime_error("no temporary folder for " + name_);
    port_ = static_cast<std::uint16_t>(peerprocess::freeLoopbackPort());
    // The certificate has to cover the chat subdomain as well: for "localhost" the names are
    // "localhost" and "conference.localhost".
    auto certificates = XmppSimCertificates::generate({domain_, roomDomain()});
    caFile_ = directory() + "/ca.pem";
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // anything reads them.
    std::ofstream(caFile_) << certificates.caPem;
    std::ofstream(certFile()) << certificates.serverCertPem;
    std::ofstream(keyFile()) << certificates.serverKeyPem;
    std::filesystem::permissions(keyFile(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Stopping in the body, while the members are still alive, lets stop() read the log files before
// the folder goes away.
XmppServerFixture::~XmppServerFixture() {
    stop();
}

void XmppServerFixture::start() {
    if (server_.running()) return;
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        // Taken before the launch, so the ready line gets only what the port wait left over: if
        // the port opens after 15 s, about 5 s remain.
        const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
        // Called anew on each attempt, because the port may have changed since the last one.
        const Launch how = launch();
        // The process's output goes to the first log file, the same one awaitReadyLine searches.
        if (!server_.start(how.argv, directory() + "/" + logFiles_.front()))
            throw std::runtime_error("could not start " + how.argv.front());
        const bool serving = peerprocess::waitForPort(port_, kStartDeadline, &server_) &&
                             (how.readyLine.empty() || awaitReadyLine(how.readyLine, deadline));
        if (serving) return;
        // Must be read before stop(), after which an ended server and a hung one look the same.
        const bool exited = !server_.running();
        server_.stop(kStopGrace);
        // The port was free when it was picked, but another program on the machine may have
        // taken it since: a server that ended for that tries again on a fresh one.
        if (exited && attempt < kAttempts && log().find("already in use") != std::string::npos) {
            // Attempts one and two can end here; a third failure throws, as does any failure
            // without that text in the log.
            port_ = static_cast<std::uint16_t>(peerprocess::freeLoopbackPort());
            continue;
        }
        throw std::runtime_error(name_ + (exited ? " exited" : " did not start") + ":\n" + log());
    }
}

// Looks at the text before the clock, so a line already printed counts even if the deadline has
// passed.
bool XmppServerFixture::awaitReadyLine(const std::string& line, std::chrono::steady_clock::time_point deadline) {
    const std::string output = directory() + "/" + logFiles_.front();
    while (fileText(output).find(line) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // This wait also paces the loop, at about one read of the file every 50 ms.
        if (server_.wait(kPoll)) return false;  // it ended instead
    }
    return true;
}

// Does nothing when no process runs, so a test may call it and leave the destructor to call it
// again.
void XmppServerFixture::stop() {
    if (!server_.running()) return;
    if (!server_.stop(kStopGrace))
        std::cerr << name_ << " did not stop within " << kStopGrace.count() << " s and was killed; its log:\n"
                  << log() << std::endl;
}

std::string XmppServerFixture::log() const {
    std::string text;
    for (const auto& name : logFiles_) text += fileText(directory() + "/" + name);
    return text;
}
