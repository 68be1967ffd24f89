#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Testing/ChatServiceSim/ChatServiceState.h"
#include "Testing/XmppSim/XmppSimAccounts.h"

namespace chatsim {

// The chat service's accounts as the XMPP side sees them: an account registered over REST logs
// in on the stream with the same password; its roster starts with the user's contacts.
class ChatServiceXmppAccounts : public XmppSimAccountStore {
public:
    explicit ChatServiceXmppAccounts(std::shared_ptr<ChatServiceState> state) : state_(std::move(state)) {}

    std::optional<std::string> password(const std::string& user) const override;
    std::vector<std::string> contacts(const std::string& user) const override;

private:
    std::shared_ptr<ChatServiceState> state_;
};

}  // namespace chatsim
