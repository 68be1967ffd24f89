// The camera-cloud simulator as a program, for `./dev run` and for trying the app by hand.
#include <csignal>
#include <exception>
#include <filesystem>
#include <iostream>
#include <thread>

#include <CLI/CLI.hpp>

#include "Platform/Core/FileSystem.h"
#include "Testing/CameraCloudSim/CameraCloudSim.h"

namespace {
// A signal handler may portably do little more than store to a volatile sig_atomic_t, so stopping
// is left to the loop in main().
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Simulated camera cloud over HTTPS on a loopback port"};
    int port = 8443;
    std::string seedFile;
    std::string rtmpBase = "rtmp://127.0.0.1:1935/live";
    app.add_option("--port", port, "HTTPS port on 127.0.0.1 (0 picks a free one)")->check(CLI::Range(0, 65535));
    app.add_option("--seed", seedFile, "cameras as JSON ({\"cameras\": [...]})")->required();
    app.add_option("--rtmp", rtmpBase, "what \"{rtmp}\" in a camera's stream stands for")->capture_default_str();
    // Returns from main() on a bad option or after --help, so the code below can count on a seed
    // path and a port from 0 to 65535.
    CLI11_PARSE(app, argc, argv);

    auto text = platform::files::readFile(seedFile);
    auto seed = text ? platform::json::parse(*text) : std::nullopt;
    if (!seed) {
        std::cerr << "camera-cloud-sim: cannot read the seed " << seedFile << "\n";
        return 2;
    }
    // The application's keys are the deployment's, as the app reads them.
    const auto settings = cameracloudsim::ScopedCameraCloud::deploymentSettings();
    // Declared outside the try so that the simulator outlives it and runs until main() returns.
    std::unique_ptr<cameracloudsim::CameraCloudSim> sim;
    try {
        // The seed's folder goes along: "seeds/a.json" gives "seeds", a bare "a.json" an empty
        // string.
        sim = std::make_unique<cameracloudsim::CameraCloudSim>(
            settings, cameracloudsim::CameraCloudSim::camerasFromSeed(*seed, rtmpBase, std::filesystem::path(seedFile).parent_path().string()), port);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    // endl flushes, so a reader at the other end of a pipe gets the line before the wait begins.
    std::cout << "camera-cloud-sim: HTTPS on " << sim->host() << ", trust store " << sim->caFile() << std::endl;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (stopRequested == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Leaving by return, not from the handler, lets the simulator's destructor run.
    return 0;
}
