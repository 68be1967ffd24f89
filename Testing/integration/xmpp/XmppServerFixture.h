#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Testing/PeerProcess/Subprocess.h"

// A private standard XMPP server on a free loopback port: a temporary folder with its
// configuration, data and a certificate from a test authority, and multi-user chat on
// "conference.<domain>". The server is stopped and its folder removed with the object. Every
// wait on the server process has a deadline; a server that does not stop in time is killed and
// its log written to the test output.
class XmppServerFixture {
public:
    enum class Kind { prosody, ejabberd };

    // The named server, or null when it is not installed.
    static std::unique_ptr<XmppServerFixture> make(Kind kind, std::string domain = "localhost");
    static const char* name(Kind kind);

    virtual ~XmppServerFixture();
    XmppServerFixture(const XmppServerFixture&) = delete;
    XmppServerFixture& operator=(const XmppServerFixture&) = delete;

    virtual void createAccount(const std::string& user, const std::string& password) = 0;
    void start();  // returns once the server serves; throws with the log otherwise
    void stop();   // returns once the process has ended, killed after a grace at the latest
    std::uint16_t port() const { return port_; }
    const std::string& domain() const { return domain_; }
    std::string roomDomain() const { return "conference." + domain_; }
    const std::string& caFile() const { return caFile_; }
    std::string log() const;

protected:
    struct Launch {
        std::vector<std::string> argv;
        // A line the server prints once it serves; empty: the open port is enough.
        std::string readyLine;
    };
    XmppServerFixture(std::string name, std::string domain, std::vector<std::string> logFiles);
    virtual Launch launch() = 0;

    const std::string& directory() const { return directory_.path(); }
    const std::string& name() const { return name_; }
    bool running() { return server_.running(); }
    // The server's certificate and key as files in the folder.
    std::string certFile() const { return directory() + "/cert.pem"; }
    std::string keyFile() const { return directory() + "/key.pem"; }

private:
    bool awaitReadyLine(const std::string& line, std::chrono::steady_clock::time_point deadline);

    std::string name_;
    peerprocess::TempFolder directory_;
    std::string caFile_;
    std::string domain_;
    std::vector<std::string> logFiles_;  // in the folder, the process's own output first
    std::uint16_t port_ = 0;
    peerprocess::Subprocess server_;
};
