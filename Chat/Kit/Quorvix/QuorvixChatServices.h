#pragma once

#include <memory>

#include "Chat/Kit/ChatServices.h"

// The chat screens' services over the real library: the facade's chat manager and its parts.
// The library must be installed (QKXMPPStreamConnection::install()) for it to be ready.
std::shared_ptr<ChatServices> makeQuorvixChatServices();
