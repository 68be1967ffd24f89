#pragma once

#include <string>

#include "Platform/Core/Json.h"

// A robot account of the chat service, chatted with like any other chatter.
struct QKRobot {
    bool activated = false;  // only activated robots are handed out after a fetch
    std::string username;    // the key of its database row, as the server spells it
    std::string nickname;

    // From one server record {"username", "name", "activated"}; a missing key keeps the default.
    // "activated" counts as an integer (text "0" or "1", or a number): not 0 is activated.
    static QKRobot robotWithDictionary(const platform::Json& record);
    bool operator==(const QKRobot&) const = default;
};
