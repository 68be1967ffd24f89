#include "Testing/ChatServiceSim/ChatServiceXmppAccounts.h"

namespace chatsim {

std::optional<std::string> ChatServiceXmppAccounts::password(const std::string& user) const {
    auto record = state_->user(user);
    if (!record) return std::nullopt;
    return record->password;
}

std::vector<std::string> ChatServiceXmppAccounts::contacts(const std::string&) const { return {}; }

}  // namespace chatsim
