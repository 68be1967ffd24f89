// The chat service simulator as a program, for `./dev run` and for trying the app by hand.
#include <csignal>
#include <iostream>
#include <thread>

#include <CLI/CLI.hpp>

#include "Testing/ChatServiceSim/ChatServiceRest.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Simulated chat service (REST side) on a loopback port"};
    int port = 8480;
    std::string appKey = "velto#kindergarten";
    std::vector<std::string> users;
    app.add_option("--port", port, "REST port on 127.0.0.1 (0 picks a free one)");
    app.add_option("--app-key", appKey, "the app key the service serves (org#app)");
    app.add_option("--user", users, "an account to create at start, as name:password (repeatable)");
    CLI11_PARSE(app, argc, argv);

    auto state = std::make_shared<chatsim::ChatServiceState>(appKey);
    for (const auto& entry : users) {
        auto colon = entry.find(':');
        if (colon == std::string::npos || !state->addUser(entry.substr(0, colon), entry.substr(colon + 1))) {
            std::cerr << "chat-service-sim: invalid --user " << entry.substr(0, colon) << "\n";
            return 2;
        }
    }
    chatsim::ChatServiceRest rest(state, port);
    std::cout << "chat-service-sim: REST on " << rest.baseUrl() << " for " << appKey << std::endl;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (stopRequested == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 0;
}
