/*
 * Keeps a process-wide table of named debug actions and runs the matching handler when a command
 * arrives from the sender permitted in the deployment settings. The table is shared by all callers
 * behind one mutex, which is released before a handler runs.
 */
#include "ChatService/QKChatManager/internal/DXAdvancedDebugManager.h"

#include <map>
#include <mutex>

#include "Platform/Core/Bundle.h"
#include "Platform/Core/Text.h"
#include "Utility/utils/QKLog.h"

namespace {
std::mutex& mutex() {
    static std::mutex instance;
    return instance;
}
std::map<std::string, DXAdvancedDebugManager::Action>& actions() {
    // Allocated once and never deleted, so the table can still be used while other static objects
    // are destroyed at exit.
    static auto* instance = new std::map<std::string, DXAdvancedDebugManager::Action>();
    return *instance;
}
}  // namespace

// Needs both the switch and a non-empty sender; either one missing means disabled.
bool DXAdvancedDebugManager::isEnabled() {
    return platform::DeploymentSettings::boolean("chat.remoteDebug.enabled").value_or(false) &&
           !platform::DeploymentSettings::string("chat.remoteDebug.allowedSender").value_or("").empty();
}

void DXAdvancedDebugManager::registerAction(const std::string& action, Action handler) {
    std::lock_guard lock(mutex());
    // A second registration under the same name replaces the first.
    actions()[action] = std::move(handler);
}

void DXAdvancedDebugManager::unregisterAction(const std::string& action) {
    std::lock_guard lock(mutex());
    actions().erase(action);
}

// False means that no action is registered for the command; true means that it was dealt with
// here, even if refused.
bool DXAdvancedDebugManager::receiveDebugCMDMessage(const QKDebugCommand& command) {
    if (command.action.empty()) return false;
    Action handler;
    {
        std::lock_guard lock(mutex());
        auto found = actions().find(command.action);
        if (found == actions().end()) return false;
        // The handler is copied so that it can run without the lock; one that registers or
        // unregisters actions would otherwise deadlock.
        handler = found->second;
    }
    auto allowed = platform::DeploymentSettings::string("chat.remoteDebug.allowedSender").value_or("");
    // Senders are compared without regard to case.
    if (!isEnabled() || platform::lowercased(command.sender) != platform::lowercased(allowed)) {
        QKLOG_WARN("DXAdvancedDebugManager", "receiveDebugCMDMessage",
                   "refused debug action " + command.action + " from " + command.sender);
        return true;
    }
    QKLOG_INFO("DXAdvancedDebugManager", "receiveDebugCMDMessage", "debug action " + command.action);
    handler(command);
    return true;
}
