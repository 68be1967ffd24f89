#pragma once

#include <string>

#include "Testing/integration/xmpp/XmppServerFixture.h"

// Debian's Prosody as a private server: accounts are created with prosodyctl, multi-user chat
// is its mod_muc component.
class ProsodyFixture : public XmppServerFixture {
public:
    static bool available();  // the server binaries are installed
    explicit ProsodyFixture(std::string domain = "localhost");

    void createAccount(const std::string& user, const std::string& password) override;

private:
    Launch launch() override;

    std::string config_;
};
