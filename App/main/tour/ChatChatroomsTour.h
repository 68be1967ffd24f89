#pragma once

#include "App/main/Tour.h"

// The public groups and the chatrooms, opened by their class names (no screen of the app opens
// them): the tour parent pages through the chat server's public groups to the end, pulls the
// list down, finds a group beyond the first page by its id and joins it, then opens the
// chatrooms joined once, the server's chatroom list and a chatroom.
TourPart chatChatroomsTour();
