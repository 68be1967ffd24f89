// The kindergarten app: a desktop window when a display is present, else a headless tour that
// writes a screenshot per step.
#include <iostream>
#include <memory>
#include <optional>

#include <CLI/CLI.hpp>

#include "App/Launch/AppDelegate.h"
#include "App/Scenes/SceneTable.h"
#include "App/ChatSeam/QuorvixChatLibrary.h"
#include "App/main/Tour.h"
#include "Chat/Kit/Quorvix/QuorvixChatServices.h"
#include "Chat/Scenes/ChatScenes.h"
#include "LiveVideo/screens/bbonlioneViewController.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/Shell/AudioOutputService.h"
#include "Platform/Shell/DesktopRunner.h"
#include "Platform/Shell/HeadlessRunner.h"

// Reads the options, settles the data folder and the backend address, builds the services and
// scenes, and then hands the app delegate to either the desktop or the headless runner. A headless
// run answers 0 when everything passed, 1 when a script or a step before it failed, and 2 for a
// bad shard or an unreadable script file.
int main(int argc, char** argv) {
    CLI::App cli{"The kindergarten app"};
    bool headless = false;
    bool withoutChatService = false;
    std::string backend;
    std::string out = "out";
    std::string scriptFile;
    std::string home;
    double windowScale = 0;
    // The default is shard 0 of 1, which is the whole tour.
    std::pair<std::size_t, std::size_t> shard{0, 1};
    cli.add_flag("--headless", headless, "Run the tour (or --script) without a window even when a display is present");
    cli.add_option("--backend", backend, "The backend's host:port (instead of the configured default)");
    cli.add_flag("--without-chat-service", withoutChatService,
                 "Run without the chat service: the chat library is not started and its login counts as done");
    cli.add_option("--out", out, "Folder of the headless run's screenshots")->capture_default_str();
    cli.add_option("--script", scriptFile, "A UI script to run instead of the built-in tour");
    cli.add_option("--tour-shard", shard, "INDEX COUNT: run the main road and every COUNT-th part of the tour from INDEX on");
    cli.add_option("--home", home, "The app's data folder (a fresh temporary one for a headless run when not given)");
    cli.add_option("--scale", windowScale,
                   "The window's pixels per point when it opens (else the setting desktop.windowScale, else what the display holds)")
        ->check(CLI::Range(0.5, 8.0));
    CLI11_PARSE(cli, argc, argv);
    // This also refuses a COUNT of 0, as an unsigned INDEX cannot be below it.
    if (shard.first >= shard.second) {
        std::cerr << "--tour-shard: INDEX must be below COUNT\n";
        return 2;
    }

    bool desktop = !headless && platform::DesktopRunner::displayAvailable();
    // Declared outside the branch so that it lives until main returns. It is also declared before
    // the services and the delegate, so it is destroyed after them.
    std::optional<platform::ScopedAppRoot> freshRoot;
    if (!home.empty()) {
        platform::AppFolders::setRoot(home);
    } else if (!desktop) {
        freshRoot.emplace();  // a first launch after installation: guide pages and all
    }

    // Set before any service or screen is made, so that none of them can read the configured
    // address first.
    if (!backend.empty()) platform::DeploymentSettings::setOverride("backend.defaultServerIp", backend);

    auto services = std::make_shared<AppServices>();
    services->chat = makeQuorvixChatLibrary(withoutChatService);
    // The function is stored in the services themselves, so a strong pointer in it would make them
    // own themselves and they would not be freed. The weak one is locked each time a guest list is
    // made.
    services->makeGuestCameraList = [weak = std::weak_ptr<AppServices>(services)] {
        auto guest = std::make_shared<bbonlioneViewController>(weak.lock());
        guest->setIsYouke(true);
        return std::static_pointer_cast<platform::ViewController>(guest);
    };
    // Has to stay alive as long as the headless runner, whose makeScreen function refers to this
    // table instead of copying it.
    const auto scenes = appScenes() + chatScenes(services, makeQuorvixChatServices());
    registerScenes(scenes, services, platform::NibRegistry::shared());
    auto delegate = std::make_shared<AppDelegate>(services);

    // The desktop run returns from inside this block, so --script, --out and --tour-shard have an
    // effect in headless runs alone.
    if (desktop) {
        platform::DesktopRunner::Options options;
        options.title = "禾萌";
        options.windowScale = windowScale;
        platform::DesktopRunner runner(delegate, options);
        runner.addService(std::make_shared<platform::AudioOutputService>());
        return runner.run();
    }

    platform::HeadlessRunner::Options options;
    options.outputFolder = out;
    options.dumpOut = &std::cout;
    // The backend answers on real sockets: the tour waits in real time.
    options.virtualTime = false;
    // A script opens any screen of the scene tables by its class name.
    options.makeScreen = [&scenes, services](const std::string& className) {
        return makeScreenOfClass(scenes, className, services);
    };
    platform::HeadlessRunner runner(delegate, options);
    // Files are listed before the result is checked, so the screenshots a failing script did write
    // are still reported. The error is read just when the result is not ok.
    auto runPart = [&runner](const std::string& name, const std::string& script) {
        auto result = runner.run(script);
        for (auto& f : result.writtenFiles) std::cout << "wrote " << f << "\n";
        if (!result.ok) std::cerr << name << ": " << result.error->describe() << "\n";
        return result.ok;
    };

    // A script file replaces the whole tour, including the steps run before its parts, and makes
    // --tour-shard irrelevant.
    if (!scriptFile.empty()) {
        std::string error;
        auto script = platform::readScriptFile(scriptFile, &error);
        // A failed read is told by the error text, not by an empty script.
        if (!error.empty()) {
            std::cerr << error << "\n";
            return 2;
        }
        return runPart(scriptFile, script) ? 0 : 1;
    }
    // One runner serves all parts, so each script starts on the screen and login the one before it
    // left. That is why the first failure ends the run: later parts would start from the wrong
    // place.
    for (const auto& part : tourShard(kindergartenTour(), shard.first, shard.second)) {
        std::string error;
        // The step runs outside the app and before the part's script; when it answers false, the
        // script is not started.
        if (part.before && !part.before(&error)) {
            std::cerr << part.name << ": " << error << "\n";
            return 1;
        }
        if (!runPart(part.name, part.script)) return 1;
    }
    return 0;
}
