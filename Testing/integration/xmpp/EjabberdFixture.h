#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Testing/integration/xmpp/XmppServerFixture.h"

// Debian's ejabberd as a private, unprivileged server: the Erlang runtime started directly, under
// the package's user when the tests run as root, with the fixture's configuration and spool. It
// starts no Erlang distribution (no node name, so no epmd and no cookie). Accounts are registered
// by the server itself as it starts, so they are named before start().
class EjabberdFixture : public XmppServerFixture {
public:
    static bool available();  // the runtime and the package are installed
    explicit EjabberdFixture(std::string domain = "localhost");

    void createAccount(const std::string& user, const std::string& password) override;

private:
    Launch launch() override;
    void writeConfiguration() const;
    std::string bootScript() const;

    std::vector<std::pair<std::string, std::string>> accounts_;
};
