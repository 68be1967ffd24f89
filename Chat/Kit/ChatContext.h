#pragma once
// What every chat screen is made with besides the app's services: the door to the chat library
// and the roads to the other chat screens. The scene table (Chat/Scenes) makes screens with the
// program's one; tests make their own.

#include <memory>

#include "Chat/Kit/ChatRoutes.h"
#include "Chat/Kit/ChatServices.h"

struct ChatContext {
    // The chat library; a screen whose services are not ready shows so and calls nothing.
    ChatServicesPtr chat;
    // The roads to other chat screens; null: the screen opens none (a test that does not route).
    ChatRoutesPtr routes;
};
