/*
 * Carries the application through one life on the calling thread: the string `run` parses and
 * hands its actions to the other `run`, which launches on demand and plays them through a UI
 * driver. The two flags let launching and ending take effect once per runner, and the destructor
 * ends whatever is still running.
 */
#include "Platform/Shell/HeadlessRunner.h"

#include "Platform/Core/Clock.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/UIDriver.h"

namespace platform {

HeadlessRunner::HeadlessRunner(std::shared_ptr<ApplicationDelegate> delegate, Options options)
    : delegate_(std::move(delegate)), options_(std::move(options)) {}

HeadlessRunner::~HeadlessRunner() { terminate(); }

bool HeadlessRunner::launch() {
    if (launched_) return true;
    launched_ = true;
    RunLoop::main().bindToCurrentThread();
    // The virtual clock goes in before the launch, so whatever the delegate schedules while
    // launching already counts on it.
    if (options_.virtualTime) clock_ = std::make_unique<ScopedVirtualClock>();
    Screen::main().configure(options_.screenSize, options_.scale);
    bool ok = Application::shared().launch(delegate_, Json::object());
    UIDriver().settle();
    return ok;
}

ScriptResult HeadlessRunner::run(const std::string& script) {
    auto parsed = parseScript(script);
    if (parsed.error) {
        ScriptResult r;
        r.ok = false;
        r.error = parsed.error;
        return r;
    }
    return run(parsed.actions);
}

ScriptResult HeadlessRunner::run(const std::vector<ScriptAction>& actions) {
    if (!launch()) {
        ScriptResult r;
        r.ok = false;
        r.error = ScriptError{0, "the application did not finish launching"};
        return r;
    }
    // The driver follows the key window, so a script keeps working across window changes.
    UIDriver driver;
    ScriptRunOptions run;
    run.outputFolder = options_.outputFolder;
    run.dumpOut = options_.dumpOut;
    run.makeScreen = options_.makeScreen;
    return runScript(actions, driver, run);
}

void HeadlessRunner::terminate() {
    if (!launched_ || terminated_) return;
    terminated_ = true;
    Application::shared().terminate();
    // What the termination left in the main queue runs here, before the virtual clock is given up.
    RunLoop::main().drain();
    clock_.reset();
}

std::string readScriptFile(const std::string& path, std::string* error) {
    auto text = files::readFile(path);
    if (!text) {
        if (error) *error = "cannot read " + path;
        return "";
    }
    return std::move(*text);
}

}  // namespace platform
