#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Core/Json.h"
#include "Testing/ChatServiceSim/ChatServiceRooms.h"

namespace chatsim {

// An account of the simulated chat service.
struct User {
    std::string username;  // lower case
    std::string password;
    platform::Json record = platform::Json::object();  // the user record: push options, backup fields...
    std::set<std::string> ignoredGroups;
    std::set<std::string> contacts;  // user names the account's roster starts with (mutual)
    std::set<std::string> deviceTokens;
};

// A notification the service sent to one device of an account.
struct Push {
    std::string username;
    std::string deviceToken;
    std::string groupId;  // the group whose message it announces
    std::string sender;

    bool operator==(const Push&) const = default;
};

struct StoredFile {
    std::string uuid;
    std::string secret;  // "share-secret" of a restricted file, "" otherwise
    std::string bytes;
    std::string fileName;
};

// The state of the simulated chat service that both of its sides (REST and the chat stream)
// read and change: the app, its accounts, access tokens and stored files. Every operation takes
// the state's lock, so a side may call it from any thread.
class ChatServiceState {
public:
    explicit ChatServiceState(std::string appKey = "velto#kindergarten", std::string chatDomain = "chat.local",
                              std::string groupDomain = "conference.chat.local");
    ~ChatServiceState();
    ChatServiceState(const ChatServiceState&) = delete;
    ChatServiceState& operator=(const ChatServiceState&) = delete;

    const std::string& appKey() const { return appKey_; }
    // The app key as it appears in REST paths: "org/app".
    std::string urlAppKey() const;
    const std::string& chatDomain() const { return chatDomain_; }
    const std::string& groupDomain() const { return groupDomain_; }

    // False when the name is taken or not a valid user name.
    bool addUser(const std::string& username, const std::string& password);
    std::optional<User> user(const std::string& username) const;
    bool checkPassword(const std::string& username, const std::string& password) const;
    // Changes a user under the lock; false when there is no such user.
    bool updateUser(const std::string& username, const std::function<void(User&)>& change);
    static bool isValidUsername(const std::string& username);

    // Access tokens of the REST side (the chat stream may accept them as passwords too).
    std::string issueToken(const std::string& username);
    std::optional<std::string> userForToken(const std::string& token) const;
    // Makes every issued token invalid (an expiry).
    void expireAllTokens();

    // Groups and chatrooms.
    ChatServiceRooms& rooms() { return *rooms_; }
    const std::shared_ptr<ChatServiceRooms>& sharedRooms() const { return rooms_; }
    // The robot accounts the service lists: records {"username", "name", "activated"}.
    void setRobots(platform::Json robots);
    platform::Json robots() const;
    // Seeds robots: an array of {"username", "name", "activated" (default true)}. Each robot is
    // listed and gets an account (a random password: nobody logs in as a robot) so that messages
    // reach it. False, with nothing changed, when the seed is not such an array, a user name is
    // invalid or already an account.
    bool addRobots(const platform::Json& seed);

    // The pushes of group messages, oldest first: one to each device of a member who got a copy
    // of another's message, unless the member ignores the group's pushes (`ignoredGroups`).
    // Pushes go out whether or not the member is on line; the device decides what it shows.
    std::vector<Push> pushes() const;

    StoredFile storeFile(std::string bytes, std::string fileName, bool restricted);
    std::optional<StoredFile> file(const std::string& uuid) const;
    bool removeFile(const std::string& uuid);

private:
    std::string appKey_;
    std::string chatDomain_;
    std::string groupDomain_;
    mutable std::mutex mutex_;
    std::map<std::string, User> users_;
    std::map<std::string, std::string> tokens_;  // token -> user name
    std::map<std::string, StoredFile> files_;
    std::shared_ptr<ChatServiceRooms> rooms_ = std::make_shared<ChatServiceRooms>();
    platform::Json robots_ = platform::Json::array();
    std::vector<Push> pushes_;  // guarded by mutex_
};

}  // namespace chatsim
