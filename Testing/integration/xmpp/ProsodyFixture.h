#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "Testing/XmppSim/XmppSimCertificates.h"

// A private Prosody on a free loopback port: temporary configuration, data and certificates
// (from a test authority), accounts created with prosodyctl. Stopped and removed with the object.
class ProsodyFixture {
public:
    static bool available();  // the server binaries are installed
    ProsodyFixture();
    ~ProsodyFixture();

    void createAccount(const std::string& user, const std::string& password);
    void start();                 // returns once the port accepts connections
    void stop();                  // returns once the process has ended
    std::uint16_t port() const { return port_; }
    const std::string& domain() const { return domain_; }
    const std::string& caFile() const { return caFile_; }
    std::string log() const;

private:
    std::string directory_;
    std::string config_;
    std::string caFile_;
    std::string domain_ = "localhost";
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};
