#pragma once

#include <memory>

#include "App/Kit/ChatLibrary.h"

class AppDelegate;

// The chat library behind the application delegate: the facade and its chat manager. With
// `localOnly` (a demonstration without the chat service) nothing reaches the library and the
// chat login is reported as done.
std::shared_ptr<ChatLibrary> makeQuorvixChatLibrary(bool localOnly);
// The delegate the library's listener events go to (set once the delegate exists).
void bindChatListener(const std::shared_ptr<ChatLibrary>& library, const std::shared_ptr<AppDelegate>& delegate);
