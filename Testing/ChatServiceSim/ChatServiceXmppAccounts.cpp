/*
 * Answers the XMPP side from the shared state on each call, so accounts registered or changed over
 * REST count at the next question without any syncing.
 */
#include "Testing/ChatServiceSim/ChatServiceXmppAccounts.h"

namespace chatsim {

std::optional<std::string> ChatServiceXmppAccounts::password(const std::string& user) const {
    auto record = state_->user(user);
    if (!record) return std::nullopt;
    return record->password;
}

std::vector<std::string> ChatServiceXmppAccounts::contacts(const std::string& user) const {
    std::vector<std::string> jids;
    if (auto record = state_->user(user))
        for (const auto& contact : record->contacts)
            jids.push_back(state_->appKey() + "_" + contact + "@" + state_->chatDomain());
    return jids;
}

}  // namespace chatsim
