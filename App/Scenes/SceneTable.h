#pragma once
// The one table of the app's scenes: every screen that a storyboard scene or a nib names, with
// its class, whether it comes inside a navigation controller and whether it is a stand-in for
// a screen still to come. The app registers it once at launch; nothing else registers scenes.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "App/Kit/AppServices.h"

namespace platform {
class NibRegistry;
class ViewController;
}  // namespace platform

struct SceneEntry {
    enum class Kind { real, placeholder };
    enum class Wrapping { none, navigation };  // navigation: the scene is a navigation controller around the screen
    std::string storyboard;
    std::string identifier;
    std::string className;
    Kind kind = Kind::real;
    Wrapping wrapping = Wrapping::none;
    std::function<std::shared_ptr<platform::ViewController>(const AppServicesPtr&)> make;
};

// A storyboard and identifier given twice.
class DuplicateSceneError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The app's scenes.
std::vector<SceneEntry> appScenes();

// Registers the scenes (each made with `services`) and the nibs the screens load. Throws
// DuplicateSceneError before registering anything when a storyboard and identifier repeat.
void registerScenes(const std::vector<SceneEntry>& scenes, const AppServicesPtr& services,
                    platform::NibRegistry& registry);
// registerScenes(appScenes(), services, the shared registry).
void registerAppScenes(const AppServicesPtr& services);
