/*
 * Implements the values passed to and from an object store: access lists, files, objects, queries
 * and the rule for names. An object collects its fields in memory and notes which keys and whether
 * the access list changed, so that a store can tell what a save has to write. Nothing here reads
 * or writes storage, and the setters do not check keys; isValidStoreName is there for that.
 */
#include "Platform/Store/StoreObject.h"

#include <cctype>

namespace platform {

// With an empty owner no writer is added, which leaves a list everyone reads and nobody writes.
AccessList AccessList::publicReadOwnerWrite(const std::string& owner) {
    AccessList acl;
    acl.publicRead = true;
    if (!owner.empty()) acl.writers.insert(owner);
    return acl;
}

// Public reading admits even the empty user, nobody logged in. Otherwise the user must be named,
// and a writer may read without being listed among the readers.
bool AccessList::canRead(const std::string& user) const {
    return publicRead || (!user.empty() && (readers.count(user) || writers.count(user)));
}

// Unlike reading, writing needs a logged-in user even when publicWrite is set.
bool AccessList::canWrite(const std::string& user) const {
    return !user.empty() && (publicWrite || writers.count(user));
}

Json AccessList::toJson() const {
    return Json{{"publicRead", publicRead},
                {"publicWrite", publicWrite},
                {"readers", Json(std::vector<std::string>(readers.begin(), readers.end()))},
                {"writers", Json(std::vector<std::string>(writers.begin(), writers.end()))}};
}

// A missing or mistyped flag counts as false, and entries that are not strings are skipped, so
// damaged input can only narrow the access.
AccessList AccessList::fromJson(const Json& json) {
    AccessList acl;
    acl.publicRead = json::boolean(json, "publicRead").value_or(false);
    acl.publicWrite = json::boolean(json, "publicWrite").value_or(false);
    auto names = [&](const char* key, std::set<std::string>& into) {
        if (const auto* list = json::array(json, key))
            for (const auto& name : *list)
                if (name.is_string()) into.insert(name.get<std::string>());
    };
    names("readers", acl.readers);
    names("writers", acl.writers);
    return acl;
}

std::shared_ptr<StoreFile> StoreFile::fileWithName(std::string name, std::string data) {
    auto file = std::make_shared<StoreFile>();
    file->name_ = std::move(name);
    file->pendingData_ = std::move(data);
    return file;
}

// No pending data is set, so a save finds no bytes to store for this file.
std::shared_ptr<StoreFile> StoreFile::storedFile(std::string name, std::string storedName,
                                                 std::string url) {
    auto file = std::make_shared<StoreFile>();
    file->name_ = std::move(name);
    file->storedName_ = std::move(storedName);
    file->url_ = std::move(url);
    return file;
}

std::shared_ptr<StoreObject> StoreObject::objectWithClassName(std::string className) {
    return std::make_shared<StoreObject>(Contents{.className = std::move(className)});
}

std::shared_ptr<StoreObject> StoreObject::objectWithoutDataWithClassName(std::string className,
                                                                       std::string objectId) {
    // The id is set and the data marked as missing, which tells this object from a new one: that
    // has no id, but all its data.
    return std::make_shared<StoreObject>(Contents{.className = std::move(className),
                                                  .objectId = std::move(objectId),
                                                  .dataAvailable = false});
}

// A key lives in one of the two maps, never both, hence the erase. It is marked as changed even
// when the new value equals the old.
void StoreObject::setObject(const std::string& key, Json value) {
    contents_.files.erase(key);
    contents_.values[key] = std::move(value);
    contents_.changedKeys.insert(key);
}

void StoreObject::setFile(const std::string& key, StoreFilePtr file) {
    contents_.values.erase(key);
    contents_.files[key] = std::move(file);
    contents_.changedKeys.insert(key);
}

// A key holding a JSON null and a key never set give the same answer.
Json StoreObject::objectForKey(const std::string& key) const {
    auto found = contents_.values.find(key);
    return found == contents_.values.end() ? Json() : found->second;
}

StoreFilePtr StoreObject::fileForKey(const std::string& key) const {
    auto found = contents_.files.find(key);
    return found == contents_.files.end() ? nullptr : found->second;
}

void StoreObject::setACL(AccessList acl) {
    contents_.acl = std::move(acl);
    contents_.aclChanged = true;
}

StoreQuery StoreQuery::all(std::string className) {
    return {.className = std::move(className)};
}

// Equality is treated as a list with one value, so both kinds of query follow the same path.
StoreQuery StoreQuery::whereKeyEqualTo(std::string className, std::string key, Json value) {
    return whereKeyContainedIn(std::move(className), std::move(key), {std::move(value)});
}

StoreQuery StoreQuery::whereKeyContainedIn(std::string className, std::string key,
                                           std::vector<Json> values) {
    return {.className = std::move(className),
            .match = Match::containedIn,
            .key = std::move(key),
            .values = std::move(values)};
}

// Callable only on a temporary or a moved query, whose contents move on into the result; this lets
// it be chained after a factory call.
StoreQuery StoreQuery::fromPinWithName(std::string name) && {
    pinName = std::move(name);
    return std::move(*this);
}

bool isValidStoreName(const std::string& name) {
    // The casts to unsigned char matter, since the character tests are undefined for negative
    // values. "1st" fails here on its digit, "a.b" below on its dot; 64 characters pass, 65 do
    // not.
    if (name.empty() || name.size() > 64 || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_') return false;
    return true;
}

}  // namespace platform
