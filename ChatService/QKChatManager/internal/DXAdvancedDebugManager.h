#pragma once

#include <functional>
#include <string>

#include "Platform/Core/Json.h"

// A command message as the remote-debug gate sees it: who sent it (the stanza's sender, not the
// payload's) and its action.
struct QKDebugCommand {
    std::string sender;  // chat user name of the stanza's sender
    std::string action;
    platform::Json ext;
};

// Remote debugging: command messages whose action is a registered debug action are consumed
// here. They are carried out only when the setting "chat.remoteDebug.enabled" is on and the
// sender is "chat.remoteDebug.allowedSender"; otherwise they are dropped unseen. Every other
// command passes through. Thread-safe.
class DXAdvancedDebugManager {
public:
    using Action = std::function<void(const QKDebugCommand&)>;

    // True when the command was consumed (carried out or refused); false when it is an ordinary
    // command that goes on to the listeners.
    static bool receiveDebugCMDMessage(const QKDebugCommand& command);

    static void registerAction(const std::string& action, Action handler);
    static void unregisterAction(const std::string& action);
    static bool isEnabled();
};
