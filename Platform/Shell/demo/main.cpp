/*
 * Runs the showcase either in a desktop window or as a scripted headless run. The window is chosen
 * when a display is available and --headless is absent; otherwise a script is loaded and run. In
 * the headless case the exit code is 0 for success, 1 for a failed script and 2 for a script file
 * that cannot be read.
 */
#include <iostream>

#include <CLI/CLI.hpp>

#include "Platform/Shell/DesktopRunner.h"
#include "Platform/Shell/HeadlessRunner.h"
#include "Showcase.h"

int main(int argc, char** argv) {
    CLI::App cli{"The platform layer's demonstration screen"};
    bool headless = false;
    std::string out = "out";
    std::string scriptFile;
    double scale = 2;
    bool realTime = false;
    cli.add_flag("--headless", headless, "Run the script without a window even when a display is present");
    cli.add_option("--out", out, "Folder of the headless run's screenshots")->capture_default_str();
    cli.add_option("--script", scriptFile, "A UI script to run instead of the built-in tour");
    cli.add_option("--scale", scale, "Screen scale, 1 or 2")->check(CLI::IsMember({1.0, 2.0}))->capture_default_str();
    cli.add_flag("--real-time", realTime, "Headless waits take real time (for scripts against live peers)");
    // The macro returns from main itself on a bad option or on --help.
    CLI11_PARSE(cli, argc, argv);

    // This branch passes on only the scale; --out, --script and --real-time matter to the headless
    // run alone.
    if (!headless && platform::DesktopRunner::displayAvailable()) {
        platform::DesktopRunner::Options options;
        options.scale = scale;
        options.title = "Showcase";
        platform::DesktopRunner runner(platform::showcase::makeDelegate(), options);
        return runner.run();
    }

    std::string script = platform::showcase::defaultScript();
    if (!scriptFile.empty()) {
        std::string error;
        script = platform::readScriptFile(scriptFile, &error);
        if (!error.empty()) {
            std::cerr << error << "\n";
            return 2;
        }
    }
    platform::HeadlessRunner::Options options;
    options.scale = scale;
    options.outputFolder = out;
    options.virtualTime = !realTime;
    options.dumpOut = &std::cout;
    platform::HeadlessRunner runner(platform::showcase::makeDelegate(), options);
    auto result = runner.run(script);
    // Files written before a failure are listed too, ahead of the error.
    for (auto& f : result.writtenFiles) std::cout << "wrote " << f << "\n";
    if (!result.ok) {
        std::cerr << (scriptFile.empty() ? "showcase" : scriptFile) << ": " << result.error->describe() << "\n";
        return 1;
    }
    return 0;
}
