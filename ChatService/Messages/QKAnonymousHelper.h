#pragma once

// The chatter of a one-to-one chat with a member of an anonymous group:
// "<group id>__<nickname>".
#include <string>

class QKAnonymousHelper {
public:
    static std::string generateChatter(const std::string& groupId, const std::string& nick);
    // Group id before the first "__", nickname after it; without "__" the whole text is the id.
    static void parseChatter(const std::string& chatter, std::string* groupId, std::string* nick);
};
