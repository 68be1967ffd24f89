// The backend simulator as a program, for `./dev run` and for trying the app by hand.
#include <csignal>
#include <iostream>
#include <thread>

#include <CLI/CLI.hpp>

#include "Testing/BackendSim/BackendSim.h"

namespace {
// A signal handler may safely write only a few kinds of object, and volatile sig_atomic_t is one.
// The handler just sets the flag; the loop in main sees it within about 200 ms.
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Simulated kindergarten backend on a loopback port"};
    int port = 8380;
    std::string seed = backendsim::BackendSim::demoSeedPath();
    int pageSize = 10;
    app.add_option("--port", port, "port on 127.0.0.1 (0 picks a free one)");
    app.add_option("--seed", seed, "JSON file of the backend's data");
    app.add_option("--page-size", pageSize, "rows per page of the paged lists");
    // The macro returns from main by itself on a bad option or --help.
    CLI11_PARSE(app, argc, argv);

    try {
        auto state = backendsim::BackendState::fromFile(seed);
        // Set before the state is moved into the simulator on the next line.
        state.setPageSize(pageSize);
        backendsim::BackendSim sim(std::move(state), port);
        std::cout << "backend-sim: serving " << sim.baseUrl() << " from " << seed << std::endl;
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        while (stopRequested == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } catch (const std::exception& error) {
        // Exceptions from loading the seed or starting the simulator end here with status 2.
        std::cerr << "backend-sim: " << error.what() << "\n";
        return 2;
    }
    return 0;
}
