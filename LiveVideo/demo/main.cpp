// Plays a live stream with the player's controller: in a desktop window with sound when a
// display is present, otherwise headless for a few seconds, writing a screenshot.
#include <iostream>

#include <CLI/CLI.hpp>

#include "LiveVideo/player/LivePlayerController.h"
#include "Platform/Shell/AudioOutputService.h"
#include "Platform/Shell/DesktopRunner.h"
#include "Platform/Shell/HeadlessRunner.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Window.h"

namespace {

// One delegate serves both runners in main, so launch and shutdown take the same steps with or
// without a desktop window. Both pointers stay empty until didFinishLaunching fills them.
class PlayerDelegate : public platform::ApplicationDelegate {
public:
    explicit PlayerDelegate(std::string url) : url_(std::move(url)) {}

    bool didFinishLaunching(platform::Application&, const platform::Json&) override {
        player_ = LivePlayerController::create();
        player_->setContentURL(url_);
        window_ = std::make_shared<platform::Window>();
        window_->setRootViewController(player_);
        window_->makeKeyAndVisible();
        // Comes last, when the player already has its address and sits in a visible window.
        player_->prepareToPlayWithParameters();
        return true;
    }
    // Relies on didFinishLaunching having run, since player_ is null before that.
    void willTerminate(platform::Application&) override { player_->stop(); }

private:
    std::string url_;
    std::shared_ptr<LivePlayerController> player_;
    std::shared_ptr<platform::Window> window_;
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"The live player: plays a stream address (rtmp://, http://, a file)"};
    std::string url;
    bool headless = false;
    double seconds = 5;
    std::string out = "out";
    cli.add_option("url", url, "The stream's address")->required();
    cli.add_flag("--headless", headless, "Play without a window even when a display is present");
    cli.add_option("--seconds", seconds, "Headless: how long to play before the screenshot")->capture_default_str();
    cli.add_option("--out", out, "Headless: folder of the screenshot")->capture_default_str();
    // The macro returns from main on a parse error or --help, so the code below can count on url
    // having been given.
    CLI11_PARSE(cli, argc, argv);

    auto delegate = std::make_shared<PlayerDelegate>(url);
    // --headless wins over a present display, which is then not even looked for. On the desktop
    // branch --seconds and --out have no effect.
    if (!headless && platform::DesktopRunner::displayAvailable()) {
        platform::DesktopRunner::Options options;
        options.title = "Live player";
        platform::DesktopRunner runner(delegate, options);
        runner.addService(std::make_shared<platform::AudioOutputService>());
        return runner.run();
    }
    platform::HeadlessRunner::Options options;
    options.outputFolder = out;
    options.virtualTime = false;  // the stream plays in real time
    platform::HeadlessRunner runner(delegate, options);
    // to_string writes six decimals, so the default 5 gives the line "wait 5.000000" ahead of the
    // screenshot line.
    const auto result = runner.run("wait " + std::to_string(seconds) + "\nscreenshot live-player.png\n");
    // Printed before the result is checked, so files listed by a failed run are still reported.
    for (const auto& file : result.writtenFiles) std::cout << "wrote " << file << "\n";
    if (!result.ok) {
        std::cerr << "live-player-demo: " << result.error->describe() << "\n";
        return 1;
    }
    return 0;
}
