/*
 * Joins and splits chatter texts at the "__" separator.
 */
#include "ChatService/Messages/QKAnonymousHelper.h"

std::string QKAnonymousHelper::generateChatter(const std::string& groupId, const std::string& nick) {
    return groupId + "__" + nick;
}

void QKAnonymousHelper::parseChatter(const std::string& chatter, std::string* groupId, std::string* nick) {
    // The first separator counts: "12__a__b" gives group id "12" and nickname "a__b".
    const auto at = chatter.find("__");
    if (groupId) *groupId = at == std::string::npos ? chatter : chatter.substr(0, at);
    // Adding 2 skips the separator itself.
    if (nick) *nick = at == std::string::npos ? std::string{} : chatter.substr(at + 2);
}
