/*
 * Keeps the passwords and contact lists of simulated users in two maps behind one mutex, so
 * accounts can change while other threads look them up. Lookups return copies, which stay valid
 * after the lock is released.
 */
#include "Testing/XmppSim/XmppSimAccounts.h"

void XmppSimMemoryAccounts::addAccount(const std::string& user, const std::string& password) {
    std::lock_guard lock(mutex_);
    passwords_[user] = password;
}

void XmppSimMemoryAccounts::removeAccount(const std::string& user) {
    std::lock_guard lock(mutex_);
    passwords_.erase(user);
    rosters_.erase(user);
}

void XmppSimMemoryAccounts::addContacts(const std::string& user, const std::string& otherBareJID,
                                        const std::string& otherUser, const std::string& userBareJID) {
    std::lock_guard lock(mutex_);
    // Each list is keyed by user name but holds the other side's bare JID; being sets, they ignore
    // a repeated call.
    rosters_[user].insert(otherBareJID);
    rosters_[otherUser].insert(userBareJID);
}

std::optional<std::string> XmppSimMemoryAccounts::password(const std::string& user) const {
    std::lock_guard lock(mutex_);
    auto it = passwords_.find(user);
    if (it == passwords_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> XmppSimMemoryAccounts::contacts(const std::string& user) const {
    std::lock_guard lock(mutex_);
    auto it = rosters_.find(user);
    if (it == rosters_.end()) return {};
    return {it->second.begin(), it->second.end()};
}
