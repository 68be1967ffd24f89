#include "Chat/Contacts/Groups/GroupTexts.h"

#include "Platform/Core/LocalizedStrings.h"

namespace groupscreens {

namespace {
// Replaces the first placeholder of any of `kinds` by `value`.
bool fillFirst(std::string& text, std::initializer_list<const char*> kinds, const std::string& value) {
    std::size_t best = std::string::npos, length = 0;
    for (const char* kind : kinds) {
        const auto at = text.find(kind);
        if (at < best) best = at, length = std::string(kind).size();
    }
    if (best == std::string::npos) return false;
    text.replace(best, length, value);
    return true;
}
}  // namespace

std::string welcomeMessage(const std::string& inviter, const std::string& groupName) {
    auto text = platform::localizedString("group.somebodyInvite");
    // The values go in one after the other, so a name holding "%@" is not filled again.
    const auto at = text.find("%@");
    if (at == std::string::npos) return text;
    auto rest = text.substr(at + 2);
    fillFirst(rest, {"%@"}, groupName);
    return text.substr(0, at) + inviter + rest;
}

std::string withCount(const std::string& key, std::size_t count) {
    auto text = platform::localizedString(key);
    fillFirst(text, {"%lu", "%zu", "%u", "%d", "%i"}, std::to_string(count));
    return text;
}

}  // namespace groupscreens
