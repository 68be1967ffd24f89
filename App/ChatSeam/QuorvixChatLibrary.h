#pragma once

#include <memory>

#include "App/Kit/ChatLibrary.h"

// The chat library behind the application delegate: the facade and its chat manager. With
// `localOnly` (a demonstration without the chat service) nothing reaches the library and the
// chat login is reported as done.
std::shared_ptr<ChatLibrary> makeQuorvixChatLibrary(bool localOnly);
