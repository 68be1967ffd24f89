#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Where the XMPP simulator finds its accounts. Kept small so the REST side of the chat-service
// simulator can serve the same accounts (created over REST) through its own implementation.
class XmppSimAccountStore {
public:
    virtual ~XmppSimAccountStore() = default;
    // The password of a user (lower-case node), or none when there is no such account.
    virtual std::optional<std::string> password(const std::string& user) const = 0;
    // Roster contacts of a user, as bare JIDs.
    virtual std::vector<std::string> contacts(const std::string& user) const = 0;
};

// Accounts in memory, for tests of the stream alone. Thread-safe.
class XmppSimMemoryAccounts : public XmppSimAccountStore {
public:
    void addAccount(const std::string& user, const std::string& password);
    void removeAccount(const std::string& user);
    // A mutual subscription between two bare JIDs' users.
    void addContacts(const std::string& user, const std::string& otherBareJID,
                     const std::string& otherUser, const std::string& userBareJID);

    std::optional<std::string> password(const std::string& user) const override;
    std::vector<std::string> contacts(const std::string& user) const override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> passwords_;         // guarded by mutex_
    std::map<std::string, std::set<std::string>> rosters_;  // guarded by mutex_
};
