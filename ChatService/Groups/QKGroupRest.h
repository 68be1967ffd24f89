#pragma once

// The group requests of the chat service's REST side: GET with the access token, 40 s, one
// attempt.
#include <optional>
#include <string>

#include "ChatService/Base/QKError.h"
#include "Platform/Core/Json.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/DNS/XDHttpManager.h"

inline std::optional<platform::Json> restGet(const std::string& path, QKErrorPtr* error) {
    platform::HttpHeaders headers{{"Authorization", QKConfigManager::shareManager().restToken()}};
    return XDHttpManager::shareManager().httpWithApiAfterAppkey(path, XDHttpMethodGET, headers, nullptr, 40.0, 1, error);
}

// An answer that holds something (an empty object means "nothing changed").
inline bool hasEntries(const platform::Json& value) { return (value.is_object() || value.is_array()) && !value.empty(); }
