#pragma once
// The chat screens' table of scenes, registered by the program together with the app's
// (registerScenes(appScenes() + chatScenes(), ...)), so one duplicate check covers both.

#include <vector>

#include "App/Scenes/SceneTable.h"

std::vector<SceneEntry> chatScenes();
