#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "Platform/Graphics/Geometry.h"
#include "Platform/Shell/Script.h"

namespace platform {

class ApplicationDelegate;
class ScopedVirtualClock;

// Runs the app without a display: binds the main run loop to the calling thread, sets the
// screen, launches the application with the delegate (which makes its key window), runs a UI
// script through the UI driver and terminates the app. With virtual time (the default) waits
// and gestures advance a virtual clock, so a script runs as fast as the machine allows and the
// same way every time; real time is for scripts against live peers.
class HeadlessRunner {
public:
    struct Options {
        Size screenSize{320, 568};
        double scale = 2;
        bool virtualTime = true;
        std::string outputFolder = "out";
        std::ostream* dumpOut = nullptr;  // where "dump" without a file goes
        // What the scripts' "open" makes by class name (ScriptRunOptions::makeScreen).
        std::function<std::shared_ptr<ViewController>(const std::string& className)> makeScreen;
    };

    HeadlessRunner(std::shared_ptr<ApplicationDelegate> delegate, Options options);
    ~HeadlessRunner();
    HeadlessRunner(const HeadlessRunner&) = delete;
    HeadlessRunner& operator=(const HeadlessRunner&) = delete;

    // Launches the app (once); false when the delegate's launch answered false.
    bool launch();
    // Parses and runs the script, launching first when needed. A parse error runs nothing.
    ScriptResult run(const std::string& script);
    ScriptResult run(const std::vector<ScriptAction>& actions);
    // Ends the app (the destructor does it when not done).
    void terminate();

private:
    std::shared_ptr<ApplicationDelegate> delegate_;
    Options options_;
    std::unique_ptr<ScopedVirtualClock> clock_;
    bool launched_ = false;
    bool terminated_ = false;
};

// Reads a script file; empty with `error` set when it cannot be read.
std::string readScriptFile(const std::string& path, std::string* error);

}  // namespace platform
