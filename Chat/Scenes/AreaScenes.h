#pragma once
// The scenes of each area of chat screens, one section (and one file) per area; chatScenes()
// joins them.

#include <memory>
#include <vector>

#include "App/Scenes/SceneTable.h"

class SceneChatRoutes;
using Routes = std::shared_ptr<SceneChatRoutes>;

// ---- Conversation ----
std::vector<SceneEntry> conversationScenes(const Routes& routes);

// ---- Group list and member list ----
std::vector<SceneEntry> groupListScenes(const Routes& routes);

// ---- Contacts, robots and settings ----
std::vector<SceneEntry> contactsScenes(const Routes& routes);

// ---- Profiles and applications ----
std::vector<SceneEntry> profileScenes(const Routes& routes);

// ---- Groups ----
std::vector<SceneEntry> groupScenes(const Routes& routes);

// ---- Public groups and chatrooms ----
std::vector<SceneEntry> chatroomScenes(const Routes& routes);
