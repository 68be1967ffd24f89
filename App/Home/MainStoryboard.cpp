/*
 * Fills the shared nib registry with the app's storyboard scenes; the home scene's factory builds
 * a new home controller inside a new navigation controller on each run.
 */
#include "App/Home/MainStoryboard.h"

#include "App/Home/BB_MainViewController.h"
#include "App/Menu/LeftViewController.h"
#include "App/Placeholders/PlaceholderScreen.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"

void registerMainStoryboard() {
    registerPlaceholderScreens();
    LeftViewController::registerScene();
    platform::NibRegistry::shared().registerScene(LeftViewController::storyboardName, "mainViewController", [] {
        return platform::NavigationController::withRoot(std::make_shared<BB_MainViewController>());
    });
}
