#pragma once
// The app's table of scenes: every screen of the app that a storyboard scene or a nib names, with
// its class, whether it comes inside a navigation controller and whether it is a stand-in for
// a screen still to come. The program registers it once at launch together with the chat
// screens' table (Chat/Scenes); nothing else registers scenes.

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
// A stand-in screen showing `title`, registered under the class name of the screen to come.
SceneEntry placeholderScene(std::string storyboard, std::string identifier, std::string className, std::string title,
                            bool menuRoot, SceneEntry::Wrapping wrapping);
// Both tables, for one registration (its duplicate check then covers both).
std::vector<SceneEntry> operator+(std::vector<SceneEntry> first, const std::vector<SceneEntry>& second);

// A new screen of the class named by a scene of the table (without its navigation wrapping, to
// be pushed), or null when no scene names it.
std::shared_ptr<platform::ViewController> makeScreenOfClass(const std::vector<SceneEntry>& scenes,
                                                            const std::string& className,
                                                            const AppServicesPtr& services);

// Registers the scenes (each made with `services`) and the nibs the screens load. Throws
// DuplicateSceneError before registering anything when a storyboard and identifier repeat.
void registerScenes(const std::vector<SceneEntry>& scenes, const AppServicesPtr& services,
                    platform::NibRegistry& registry);
