// The chat service simulator as a program, for `./dev run` and for trying the app by hand: the
// REST side and the XMPP side on the same accounts.
#include <csignal>
#include <exception>
#include <memory>
#include <iostream>
#include <thread>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>
#include <vector>

#include "Testing/ChatServiceSim/ChatServiceRest.h"
#include "Testing/ChatServiceSim/ChatServiceRooms.h"
#include "Testing/ChatServiceSim/ChatServiceXmppAccounts.h"
#include "Testing/XmppSim/XmppSimServer.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Simulated chat service (REST and XMPP) on loopback ports"};
    int port = 8480;
    int xmppPort = 5222;
    std::string appKey = "velto#kindergarten";
    std::vector<std::string> users;
    app.add_option("--port", port, "REST port on 127.0.0.1 (0 picks a free one)");
    app.add_option("--xmpp-port", xmppPort, "XMPP port on 127.0.0.1 (0 picks a free one)")->check(CLI::Range(0, 65535));
    app.add_option("--app-key", appKey, "the app key the service serves (org#app)");
    app.add_option("--user", users, "an account to create at start, as name:password (repeatable)");
    std::vector<std::string> rooms;
    app.add_option("--group", rooms,
                   "a group to create at start, as id:name:owner:member,member... (repeatable)");
    CLI11_PARSE(app, argc, argv);

    auto state = std::make_shared<chatsim::ChatServiceState>(appKey);
    for (const auto& entry : users) {
        auto colon = entry.find(':');
        if (colon == std::string::npos || !state->addUser(entry.substr(0, colon), entry.substr(colon + 1))) {
            std::cerr << "chat-service-sim: invalid --user " << entry.substr(0, colon) << "\n";
            return 2;
        }
    }
    for (const auto& entry : rooms) {
        // id:name:owner:members; the name may not hold a colon.
        std::vector<std::string> parts;
        for (std::size_t start = 0;;) {
            const auto colon = entry.find(':', start);
            parts.push_back(entry.substr(start, colon == std::string::npos ? colon : colon - start));
            if (colon == std::string::npos || parts.size() == 4) {
                if (colon != std::string::npos) parts.back() = entry.substr(start);
                break;
            }
            start = colon + 1;
        }
        chatsim::SimRoom room;
        if (parts.size() == 4) {
            room.id = parts[0];
            room.name = parts[1];
            room.owner = parts[2];
            for (std::size_t start = 0; start <= parts[3].size();) {
                const auto comma = std::min(parts[3].find(',', start), parts[3].size());
                if (comma > start) room.members.push_back(parts[3].substr(start, comma - start));
                start = comma + 1;
            }
        }
        if (room.id.empty() || !state->rooms().addRoom(room)) {
            std::cerr << "chat-service-sim: invalid --group " << entry << "\n";
            return 2;
        }
    }
    chatsim::ChatServiceRest rest(state, port);
    XmppSimServer::Options xmppOptions;
    xmppOptions.domain = state->chatDomain();
    xmppOptions.port = static_cast<std::uint16_t>(xmppPort);
    xmppOptions.messaging = true;  // server acknowledgements, server ids, receipt routing
    xmppOptions.accountPrefix = appKey + "_";  // clients address users as "<app key>_<user>"
    xmppOptions.roomDomain = state->groupDomain();
    xmppOptions.rooms = state->sharedRooms();
    std::unique_ptr<XmppSimServer> xmppServer;
    try {
        xmppServer = std::make_unique<XmppSimServer>(std::make_shared<chatsim::ChatServiceXmppAccounts>(state), xmppOptions);
    } catch (const std::exception& error) {
        std::cerr << "chat-service-sim: cannot start XMPP on port " << xmppPort << ": " << error.what() << "\n";
        return 1;
    }
    auto& xmpp = *xmppServer;
    // The host list points clients at the XMPP side.
    rest.setImHost("127.0.0.1", xmpp.port());
    std::cout << "chat-service-sim: REST on " << rest.baseUrl() << " for " << appKey << std::endl;
    std::cout << "chat-service-sim: XMPP on 127.0.0.1:" << xmpp.port() << " for " << xmpp.domain()
              << ", trust store " << xmpp.caFile() << std::endl;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (stopRequested == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 0;
}
