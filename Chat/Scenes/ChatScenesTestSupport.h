#pragma once
// The chat scenes as the program makes them, over the scripted chat services, in a fresh app
// root and UI test environment; the profile store the scenes install is dropped at the end.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Chat/Contacts/Profiles/UserProfileManager.h"
#include "Chat/Scenes/ChatScenes.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/UI/UIDriver.h"
#include "Testing/ChatScreens/FakeChatServices.h"

class ChatScenesFixture : public ::testing::Test {
protected:
    ~ChatScenesFixture() override { UserProfileManager::setSharedInstance(nullptr); }
    // A screen of the scene table, made as a script's "open" makes it.
    std::shared_ptr<platform::ViewController> make(const std::string& className) {
        for (const auto& scene : scenes)
            if (scene.className == className) return scene.make(app);
        return nullptr;
    }

    platform::ScopedAppRoot root;
    platform::ScopedUITestEnvironment env;
    AppServicesPtr app = std::make_shared<AppServices>();
    std::shared_ptr<chatscreens::FakeChatServices> chat = std::make_shared<chatscreens::FakeChatServices>();
    std::vector<SceneEntry> scenes = chatScenes(app, chat);
};
