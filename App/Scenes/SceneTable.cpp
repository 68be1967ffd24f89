/*
 * Builds the list of scenes and hands it to a nib registry, so that screens can be made later from
 * a storyboard and an identifier, or from a class name. Each entry carries its own make function,
 * and no screen is constructed until that function runs. registerScenes goes through the list
 * twice, first to look for repeated names and then to register, and it applies the navigation
 * wrapping at the moment a scene is made. makeScreenOfClass calls make directly and leaves the
 * wrapping out.
 */
#include "App/Scenes/SceneTable.h"

#include <set>
#include <utility>

#include "App/CampusCorner/xinxiaoyuanyijiaoViewController.h"
#include "App/Community/Albums/AlbumScreens.h"
#include "App/Community/Instructions/MessageComposer.h"
#include "App/Community/Instructions/xinxhutuoViewController.h"
#include "App/Community/Mailbox/xinxinxiangViewController.h"
#include "App/Community/Huanhuanba/SwapScreens.h"
#include "App/Community/Tongyanquyu/SayingScreens.h"
#include "App/Community/Yuerba/yuerbaViewController.h"
#include "App/Home/BB_MainViewController.h"
#include "App/Login/BB_LoginViewController.h"
#include "App/Login/LokavoView.h"
#include "App/Menu/LeftViewController.h"
#include "App/Placeholders/PlaceholderScreen.h"
#include "App/School/Attendance/KaoqinYuanxunViewController.h"
#include "App/School/Birthdays/shengribangViewController.h"
#include "App/School/Meals/xinyingyangshanshiViewController.h"
#include "App/Profile/gerenxinxiViewController.h"
#include "App/School/Hub/xinjiayuanlianxiViewController.h"
#include "App/School/Hub/xinxidaoViewController.h"
#include "App/Settings/BB_SettingViewController.h"
#include "App/Settings/helpViewController.h"
#include "App/School/Notices/xntongzhiViewController.h"
#include "App/School/Plan/xinjiaoxuejihuaViewController.h"
#include "LiveVideo/screens/bbonlioneViewController.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"

using platform::ViewController;
using Kind = SceneEntry::Kind;
using Wrapping = SceneEntry::Wrapping;

namespace {

constexpr const char* kMain = LeftViewController::storyboardName;

// A real screen made with the services, named as its class names itself.
template <class ScreenClass>
SceneEntry real(std::string storyboard, std::string identifier, Wrapping wrapping = Wrapping::none) {
    // The class name comes from ScreenClass::kClassName, the text makeScreenOfClass later
    // compares, and the make function yields a new screen on each call.
    return {std::move(storyboard), std::move(identifier), ScreenClass::kClassName, Kind::real, wrapping,
            [](const AppServicesPtr& services) { return std::make_shared<ScreenClass>(services); }};
}

// A screen loaded from its own nib: the storyboard and the identifier are its name.
template <class ScreenClass>
SceneEntry nibScreen() {
    // One name serves as storyboard, identifier and class name, so listing a class twice this way
    // is caught as a duplicate scene.
    return real<ScreenClass>(ScreenClass::kClassName, ScreenClass::kClassName);
}

}  // namespace

SceneEntry placeholderScene(std::string storyboard, std::string identifier, std::string className, std::string title,
                            bool menuRoot, Wrapping wrapping) {
    // The lambda outlives this call, so it holds its own copies of className, title and menuRoot.
    // It takes the services only to fit the type of SceneEntry::make.
    auto make = [className, title, menuRoot](const AppServicesPtr&) -> std::shared_ptr<ViewController> {
        return std::make_shared<PlaceholderScreen>(className, title, menuRoot);
    };
    // className is copied rather than moved into the entry; makeScreenOfClass can then find the
    // placeholder by the name of the class it stands for.
    return {std::move(storyboard), std::move(identifier), className, Kind::placeholder, wrapping, std::move(make)};
}

// Taking first by value leaves the caller's table as it was. The entries of second follow those of
// first, and that order matters to makeScreenOfClass, which stops at the first match.
std::vector<SceneEntry> operator+(std::vector<SceneEntry> first, const std::vector<SceneEntry>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::vector<SceneEntry> appScenes() {
    // The table is built anew on every call, so a caller may change its copy without touching
    // anyone else's.
    return {
        real<LeftViewController>(kMain, LeftViewController::sceneIdentifier),
        real<BB_MainViewController>(kMain, "mainViewController", Wrapping::navigation),
        nibScreen<BB_LoginViewController>(),
        // Screens the hub and the info island open by their class names, each from its own nib.
        nibScreen<xntongzhiViewController>(),
        nibScreen<xinjiaoxuejihuaViewController>(),
        nibScreen<xinyingyangshanshiViewController>(),
        nibScreen<shengribangViewController>(),
        nibScreen<xinxhutuoViewController>(),
        {addZhutuoViewController::kClassName, xinjiayuanlianxiViewController::kLetterScene,
         addZhutuoViewController::kClassName, Kind::real, Wrapping::none,
         [](const AppServicesPtr& services) -> std::shared_ptr<ViewController> {
             // typ is set inside make, so the letter carries 4 whether it comes through the
             // registry or through makeScreenOfClass. A plain nibScreen entry would skip this
             // step.
             auto letter = std::make_shared<addZhutuoViewController>(services);
             letter->setTyp(4);
             return letter;
         }},
        nibScreen<xinxinxiangViewController>(),
        // The camera list's title, menu button and pushed live screens need a bar of its own.
        real<bbonlioneViewController>(kMain, "bbonlioneViewController", Wrapping::navigation),
        // Every tab screen but the campus corner comes with its own navigation controller.
        real<xinxidaoViewController>(kMain, "xinxidaoViewController", Wrapping::navigation),
        // The photo wall's tabs bring their own navigation controllers.
        real<ZhaopianqiangViewController>(kMain, "ZhaopianqiangViewController"),
        {kMain, "xinxiaoyuanyijiao", xinxiaoyuanyijiaoViewController::kClassName, Kind::real, Wrapping::none,
         [](const AppServicesPtr&) { return std::make_shared<xinxiaoyuanyijiaoViewController>(); }},
        // The campus corner's tabs (the chat rooms tab is a chat scene).
        real<xinhuanhuanbaViewController>(kMain, xinxiaoyuanyijiaoViewController::kSwapBoard),
        real<yuerbaViewController>(kMain, xinxiaoyuanyijiaoViewController::kForum),
        real<tongyanquyunViewController>(kMain, "tongyanquyuViewController", Wrapping::navigation),
        real<KaoqinYuanxunViewController>(kMain, "KaoqinYuanxunViewController", Wrapping::navigation),
        // Pushed from the menu's header and footer, each from its own nib.
        nibScreen<gerenxinxiViewController>(),
        nibScreen<BB_SettingViewController>(),
        nibScreen<helpViewController>(),
    };
}

std::shared_ptr<ViewController> makeScreenOfClass(const std::vector<SceneEntry>& scenes, const std::string& className,
                                                  const AppServicesPtr& services) {
    // A linear search in table order: when two scenes share a class name, the earlier one makes
    // the screen. Storyboard, identifier and wrapping play no part.
    for (const auto& scene : scenes)
        if (scene.className == className) return scene.make(services);
    return nullptr;
}

void registerScenes(const std::vector<SceneEntry>& scenes, const AppServicesPtr& services,
                    platform::NibRegistry& registry) {
    // The two names are compared as a pair, not as joined text: "a/b" with "c" and "a" with "b/c"
    // stay different scenes although both would print as a/b/c.
    std::set<std::pair<std::string, std::string>> names;
    // The whole table is checked before the first registration. Merging the two loops would leave
    // the registry half filled when a later entry throws.
    for (const auto& scene : scenes) {
        if (!names.insert({scene.storyboard, scene.identifier}).second)
            throw DuplicateSceneError("the scene " + scene.storyboard + "/" + scene.identifier + " is registered twice");
    }
    for (const auto& scene : scenes) {
        // make, wrapping and services are captured by copy, because the registry calls this
        // function long after the scenes vector may be gone.
        registry.registerScene(scene.storyboard, scene.identifier, [make = scene.make, wrapping = scene.wrapping,
                                                                    services]() -> std::shared_ptr<ViewController> {
            auto screen = make(services);
            // The caller of a wrapped scene receives the navigation controller and finds the
            // screen as its top view controller.
            if (wrapping == Wrapping::navigation) return platform::NavigationController::withRoot(screen);
            return screen;
        });
    }
    // These two nibs are not entries of the table, so the duplicate check above does not cover
    // them, and they are registered whatever scenes holds.
    BB_LoginViewController::registerNib(registry);
    LokavoView::registerNib(registry);
}

