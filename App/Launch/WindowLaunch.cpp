/*
 * Builds the app's main window and puts it on screen, setting up the status bar on the shared
 * application object first. Each call creates another window and returns it to the caller.
 */
#include "App/Launch/WindowLaunch.h"

#include "Platform/UI/Application.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Window.h"

namespace {
constexpr int kStatusBarStyleLightContent = 1;
}

std::shared_ptr<platform::Window> appWindow() {
    auto& application = platform::Application::shared();
    application.statusBarHidden = false;
    application.statusBarStyle = kStatusBarStyleLightContent;
    auto window = std::make_shared<platform::Window>(platform::Screen::main().bounds());
    window->setBackgroundColor(platform::Color::white());
    window->makeKeyAndVisible();
    return window;
}
