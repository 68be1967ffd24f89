/*
 * Keeps the service's accounts, tokens, files, robots and recorded pushes in memory behind one
 * mutex, and returns copies of them, so callers hold no reference into the maps once the lock is
 * released. Changes to an account run as a callback under that lock. Group messages come in from
 * the other direction: the constructor installs a sink in the shared room store, and the sink
 * turns an offered message into push records for the member's devices. The destructor takes the
 * sink out again, because the room store can live longer than this object.
 */
#include "Testing/ChatServiceSim/ChatServiceState.h"

#include <algorithm>

#include "Platform/Core/Base64.h"
#include "Platform/Core/Crypto.h"

namespace chatsim {

ChatServiceState::ChatServiceState(std::string appKey, std::string chatDomain, std::string groupDomain)
    : appKey_(std::move(appKey)), chatDomain_(std::move(chatDomain)), groupDomain_(std::move(groupDomain)) {
    // The rooms may outlive the state (the chat stream holds them too): the sink is cleared on
    // destruction, which waits for a push under way.
    rooms_->setPushSink([this](const std::string& member, const std::string& groupId, const std::string& sender) {
        // The mutex is not recursive, so nothing that already holds it, such as a callback given
        // to updateUser, may offer a push.
        std::lock_guard lock(mutex_);
        auto found = users_.find(member);
        if (found == users_.end() || found->second.ignoredGroups.contains(groupId)) return;
        // The tokens are a sorted set, so one message's pushes follow token order: "bob-pad" comes
        // before "bob-phone" whichever was added first.
        for (const auto& token : found->second.deviceTokens) pushes_.push_back({member, token, groupId, sender});
    });
}

// The body runs before the members are destroyed, so mutex_, users_ and pushes_ still exist for a
// sink call that is finishing.
ChatServiceState::~ChatServiceState() { rooms_->setPushSink(nullptr); }

std::vector<Push> ChatServiceState::pushes() const {
    std::lock_guard lock(mutex_);
    return pushes_;
}

// Turns "velto#kindergarten" into "velto/kindergarten". It needs no lock because appKey_ is set
// only by the constructor.
std::string ChatServiceState::urlAppKey() const {
    auto key = appKey_;
    std::replace(key.begin(), key.end(), '#', '/');
    return key;
}

// Accepts 1 to 64 bytes. Upper case is refused, not folded: "carla" passes and "Carla" does not.
bool ChatServiceState::isValidUsername(const std::string& username) {
    if (username.empty() || username.size() > 64) return false;
    return std::all_of(username.begin(), username.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    });
}

bool ChatServiceState::addUser(const std::string& username, const std::string& password) {
    if (!isValidUsername(username) || password.empty()) return false;
    // One lock covers the check and the insertion, so two registrations of the same name at once
    // cannot both succeed.
    std::lock_guard lock(mutex_);
    if (users_.count(username) != 0) return false;
    User user;
    user.username = username;
    user.password = password;
    user.record = {{"username", username}, {"activated", true}};
    users_.emplace(username, std::move(user));
    return true;
}

std::optional<User> ChatServiceState::user(const std::string& username) const {
    std::lock_guard lock(mutex_);
    auto found = users_.find(username);
    if (found == users_.end()) return std::nullopt;
    return found->second;
}

// An unknown name and a wrong password give the same false, so the caller cannot tell them apart.
bool ChatServiceState::checkPassword(const std::string& username, const std::string& password) const {
    std::lock_guard lock(mutex_);
    auto found = users_.find(username);
    return found != users_.end() && found->second.password == password;
}

bool ChatServiceState::updateUser(const std::string& username, const std::function<void(User&)>& change) {
    std::lock_guard lock(mutex_);
    auto found = users_.find(username);
    if (found == users_.end()) return false;
    // Runs with the lock held: the callback must not call this object's locking methods, and
    // changing `username` in it would not move the map key.
    change(found->second);
    return true;
}

std::string ChatServiceState::issueToken(const std::string& username) {
    // 24 random bytes give 48 hex digits. Earlier tokens of the user stay valid beside the new
    // one.
    auto token = platform::hexLower(platform::randomBytes(24));
    std::lock_guard lock(mutex_);
    tokens_[token] = username;
    return token;
}

std::optional<std::string> ChatServiceState::userForToken(const std::string& token) const {
    std::lock_guard lock(mutex_);
    auto found = tokens_.find(token);
    if (found == tokens_.end()) return std::nullopt;
    return found->second;
}

void ChatServiceState::expireAllTokens() {
    std::lock_guard lock(mutex_);
    tokens_.clear();
}

StoredFile ChatServiceState::storeFile(std::string bytes, std::string fileName, bool restricted) {
    StoredFile file;
    file.uuid = platform::makeUuidString();
    // Lookups in files_ compare exactly, so file() and removeFile() need this lower-case form.
    std::transform(file.uuid.begin(), file.uuid.end(), file.uuid.begin(), [](char c) { return std::tolower(c); });
    if (restricted) file.secret = platform::base64Encode(platform::randomBytes(24));
    file.bytes = std::move(bytes);
    file.fileName = std::move(fileName);
    std::lock_guard lock(mutex_);
    files_[file.uuid] = file;
    return file;
}

std::optional<StoredFile> ChatServiceState::file(const std::string& uuid) const {
    std::lock_guard lock(mutex_);
    auto found = files_.find(uuid);
    if (found == files_.end()) return std::nullopt;
    return found->second;
}

bool ChatServiceState::removeFile(const std::string& uuid) {
    std::lock_guard lock(mutex_);
    return files_.erase(uuid) > 0;
}

// Replaces the list only; unlike addRobots it creates no accounts.
void ChatServiceState::setRobots(platform::Json robots) {
    std::lock_guard lock(mutex_);
    robots_ = std::move(robots);
}

platform::Json ChatServiceState::robots() const {
    std::lock_guard lock(mutex_);
    return robots_;
}

// Checks the whole seed before it writes anything, which is what lets a refusal leave accounts and
// list unchanged.
bool ChatServiceState::addRobots(const platform::Json& seed) {
    if (!seed.is_array()) return false;
    std::vector<platform::Json> records;
    for (const auto& entry : seed) {
        const auto username = platform::json::string(entry, "username").value_or("");
        const auto name = platform::json::string(entry, "name");
        // A missing flag counts as true, while an entry that is not an object yields null and
        // fails the boolean test below.
        const auto activated = entry.is_object() ? entry.value("activated", platform::Json(true)) : platform::Json();
        if (!isValidUsername(username) || !name || !activated.is_boolean()) return false;
        records.push_back({{"username", username}, {"name", *name}, {"activated", activated}});
    }
    // Held from the name check to the last insertion, so no other thread can register one of the
    // names in between.
    std::lock_guard lock(mutex_);
    std::set<std::string> seen;
    for (const auto& record : records) {
        const auto username = record["username"].get<std::string>();
        // `seen` catches a name given twice in the seed; users_ cannot, as none of the robots has
        // been inserted yet.
        if (users_.count(username) != 0 || !seen.insert(username).second) return false;
    }
    for (const auto& record : records) {
        User robot;
        robot.username = record["username"].get<std::string>();
        robot.password = platform::hexLower(platform::randomBytes(24));
        // The account is activated even when the seed says false; the seed's flag shows only in
        // the listed record.
        robot.record = {{"username", robot.username}, {"activated", true}};
        users_.emplace(robot.username, std::move(robot));
        robots_.push_back(record);
    }
    return true;
}

}  // namespace chatsim
