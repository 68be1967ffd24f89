#pragma once

#include <cstdint>
#include <string>

#include "Testing/PeerProcess/Subprocess.h"

// A private Prosody on a free loopback port: temporary configuration, data and certificates
// (from a test authority), accounts created with prosodyctl. Stopped and removed with the object.
// Every wait on a Prosody process has a deadline; a server that does not stop in time is killed
// and its log written to the test output.
class ProsodyFixture {
public:
    static bool available();  // the server binaries are installed
    explicit ProsodyFixture(std::string domain = "localhost");
    ~ProsodyFixture();

    void createAccount(const std::string& user, const std::string& password);
    void start();  // returns once the port accepts connections; throws with the log otherwise
    void stop();   // returns once the process has ended, killed after a grace at the latest
    std::uint16_t port() const { return port_; }
    const std::string& domain() const { return domain_; }
    const std::string& caFile() const { return caFile_; }
    std::string log() const;

private:
    peerprocess::TempFolder directory_{"prosody-fixture-"};
    std::string config_;
    std::string caFile_;
    std::string domain_;
    std::uint16_t port_ = 0;
    peerprocess::Subprocess server_;
};
