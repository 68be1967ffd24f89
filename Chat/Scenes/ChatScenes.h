#pragma once
// The chat screens' table of scenes, registered by the program together with the app's
// (registerScenes(appScenes() + chatScenes(app, chat), ...)), so one duplicate check covers
// both. Every chat screen it makes gets `chat` and the routes between chat screens.

#include <vector>

#include "App/Scenes/SceneTable.h"
#include "Chat/Kit/ChatServices.h"

std::vector<SceneEntry> chatScenes(const AppServicesPtr& app, const ChatServicesPtr& chat);
