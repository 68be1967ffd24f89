/*
 * Registers the app's and the chat's scenes in one registry, then makes every chat screen by
 * storyboard and identifier and compares its class name. A second test checks that the campus
 * corner's chat tab is in the chat table and not in the app's.
 */
#include "Chat/Scenes/ChatScenes.h"

#include <gtest/gtest.h>

#include "App/CampusCorner/xinxiaoyuanyijiaoViewController.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/UIDriver.h"
#include "Testing/ChatScreens/FakeChatServices.h"

using namespace platform;

namespace {

class ChatScenesTest : public ::testing::Test {
protected:
    ScopedAppRoot root;
    ScopedUITestEnvironment env;
    NibRegistry registry;
    AppServicesPtr app = AppServices::none();
    // Each call builds new routes and fake services; the loop below takes only names from its
    // second table, while the screens come from the registered one.
    std::vector<SceneEntry> chatTable() {
        return chatScenes(app, std::make_shared<chatscreens::FakeChatServices>());
    }
};

TEST_F(ChatScenesTest, RegisteredWithTheAppsTableTheyRepeatNoNameAndEachPresentsItsClass) {
    const auto scenes = appScenes() + chatTable();
    ASSERT_NO_THROW(registerScenes(scenes, app, registry));
    for (const auto& scene : chatTable()) {
        SCOPED_TRACE(scene.identifier);
        auto made = registry.instantiateViewController(scene.storyboard, scene.identifier);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->className(), scene.className);
    }
}

TEST_F(ChatScenesTest, TheCampusCornersChatTabIsAChatScene) {
    const auto scenes = chatTable();
    auto it = std::find_if(scenes.begin(), scenes.end(), [](const SceneEntry& s) {
        return s.identifier == xinxiaoyuanyijiaoViewController::kChatRooms;
    });
    // Stops the test here, before the end iterator would be dereferenced.
    ASSERT_NE(it, scenes.end());
    EXPECT_EQ(it->className, "GroupListViewController");
    // The app's own table no longer has it.
    for (const auto& scene : appScenes())
        EXPECT_NE(scene.identifier, xinxiaoyuanyijiaoViewController::kChatRooms);
}

}  // namespace
