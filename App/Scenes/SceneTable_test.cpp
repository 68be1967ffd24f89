/*
 * Checks the scene table against the registry it fills: each entry must produce its class with the
 * wrapping it states, and a repeated name must leave the registry empty. Most tests register into
 * the fixture's own registry, while the hub's test uses the shared one. Screens are made with
 * AppServices::none() throughout, so the tests cover construction and lookup without a backend.
 */
#include "App/Scenes/SceneTable.h"

#include <gtest/gtest.h>

#include "App/Community/Instructions/MessageComposer.h"
#include "App/Kit/AppKeys.h"
#include "App/School/Hub/xinjiayuanlianxiViewController.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/UIDriver.h"

using namespace platform;

namespace {

class SceneTableTest : public ::testing::Test {
protected:
    // The hub's test fills the shared registry, which outlives the fixture; without the reset its
    // scenes would still be there for the next test.
    void TearDown() override { NibRegistry::shared().reset(); }
    ScopedAppRoot root;
    ScopedUITestEnvironment env;
    NibRegistry registry;
};

TEST_F(SceneTableTest, EveryScenePresentsItsClassWrappedAsTheTableSays) {
    registerScenes(appScenes(), AppServices::none(), registry);
    for (const auto& scene : appScenes()) {
        SCOPED_TRACE(scene.storyboard + "/" + scene.identifier);
        auto made = registry.instantiateViewController(scene.storyboard, scene.identifier);
        ASSERT_NE(made, nullptr);
        auto navigation = std::dynamic_pointer_cast<NavigationController>(made);
        // Checked both ways: an unwrapped scene that arrives in a navigation controller fails just
        // as a wrapped one that arrives bare.
        EXPECT_EQ(navigation != nullptr, scene.wrapping == SceneEntry::Wrapping::navigation);
        auto screen = navigation ? navigation->topViewController() : made;
        EXPECT_EQ(screen->className(), scene.className);
    }
    EXPECT_TRUE(registry.loadNib("LokavoView"));
    EXPECT_TRUE(registry.hasControllerNib("BB_LoginViewController"));
}

TEST_F(SceneTableTest, ANameGivenTwiceIsAnErrorAndNothingIsRegistered) {
    auto scenes = appScenes();
    auto again = scenes.front();
    // Only the class name differs, which shows that storyboard and identifier alone decide what
    // counts as a duplicate.
    again.className = "SomethingElse";
    scenes.push_back(again);
    EXPECT_THROW(registerScenes(scenes, AppServices::none(), registry), DuplicateSceneError);
    // The repeated name belongs to the first entry and its copy stands last. Registering while
    // checking would already have stored that first scene, so null here proves the check ran
    // ahead.
    EXPECT_EQ(registry.instantiateViewController(again.storyboard, again.identifier), nullptr);
    // The app's own table repeats no name.
    EXPECT_NO_THROW(registerScenes(appScenes(), AppServices::none(), registry));
}

TEST_F(SceneTableTest, AScreenIsMadeByItsClassNameWithoutItsWrapping) {
    const auto scenes = appScenes();
    // The first class is wrapped in the table and the other two are not; all three must come back
    // bare.
    for (const char* className : {"xinxidaoViewController", "BB_LoginViewController", "gerenxinxiViewController"}) {
        auto screen = makeScreenOfClass(scenes, className, AppServices::none());
        ASSERT_NE(screen, nullptr) << className;
        EXPECT_EQ(screen->className(), className);
        EXPECT_EQ(std::dynamic_pointer_cast<NavigationController>(screen), nullptr) << className;
    }
    EXPECT_EQ(makeScreenOfClass(scenes, "NoSuchViewController", AppServices::none()), nullptr);
}

TEST_F(SceneTableTest, TheSideMenuRowsAndTheLoginAreRealScreens) {
    const std::pair<const char*, const char*> realScenes[] = {
        {"Main_iPhone", "leftView"}, {"Main_iPhone", "mainViewController"},
        {"BB_LoginViewController", "BB_LoginViewController"},
        {"gerenxinxiViewController", "gerenxinxiViewController"},
        {"BB_SettingViewController", "BB_SettingViewController"},
        {"helpViewController", "helpViewController"},
    };
    const auto scenes = appScenes();
    for (const auto& [storyboard, identifier] : realScenes) {
        auto it = std::find_if(scenes.begin(), scenes.end(), [&](const SceneEntry& s) {
            return s.storyboard == storyboard && s.identifier == identifier;
        });
        ASSERT_NE(it, scenes.end()) << identifier;
        // kind is a mark set by the table's helpers, so this catches a row that has been turned
        // into a placeholderScene.
        EXPECT_EQ(it->kind, SceneEntry::Kind::real) << identifier;
    }
}

// Parents and teachers write to the head with the hub's fourth button; the head reads the mailbox.
TEST_F(SceneTableTest, TheHubsFourthButtonWritesALetterToTheHead) {
    // The hub is handed services but no registry, so the scenes go into the shared one here.
    registerScenes(appScenes(), AppServices::none(), NibRegistry::shared());
    auto hub = std::make_shared<xinjiayuanlianxiViewController>(AppServices::none());
    for (const char* power : {"0", "1"}) {
        UserDefaults::standard()->setString(power, userDefault::power);
        auto letter = std::dynamic_pointer_cast<addZhutuoViewController>(hub->screenForButton(4));
        ASSERT_TRUE(letter) << power;
        // The 4 comes from the make function in the table, so this also shows that the hub's
        // letter was made through that entry.
        EXPECT_EQ(letter->typ(), 4) << power;
    }
    UserDefaults::standard()->setString("2", userDefault::power);
    EXPECT_EQ(hub->screenForButton(4)->className(), "xinxinxiangViewController");
}

}  // namespace
