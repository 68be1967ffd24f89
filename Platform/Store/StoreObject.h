#pragma once
// The values an object store holds and answers with: objects of a class with named fields
// (JSON values or files), their access lists, the files, the queries and the store's errors.
// An object and its files are used on the main thread; a store copies what it saves.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Core/Json.h"

namespace platform {

struct StoreError {
    enum class Code {
        notConfigured,  // the store was not set up (no application id and client key)
        forbidden,      // the access list refuses the write, or nobody is logged in
        invalid,        // a bad class, key or object (an unsaved object pinned, ...)
        notFound,       // an object made without data whose id the store does not hold
        storage,        // the database or a file could not be read or written
    };
    Code code;
    std::string description;
};
using StoreFailure = std::optional<StoreError>;

// Who may read and who may write an object. The store checks it against its logged-in user.
struct AccessList {
    bool publicRead = false;
    bool publicWrite = false;
    std::set<std::string> readers;
    std::set<std::string> writers;

    // Everyone reads, only `owner` writes.
    static AccessList publicReadOwnerWrite(const std::string& owner);
    bool canRead(const std::string& user) const;
    bool canWrite(const std::string& user) const;

    Json toJson() const;
    // A list that is not a dictionary of the expected types grants nothing.
    static AccessList fromJson(const Json& json);
    friend bool operator==(const AccessList&, const AccessList&) = default;
};

// A file kept with an object: made from bytes, stored when its object is saved, then known by
// its URL (a file:// URL the image downloader opens).
class StoreFile {
public:
    static std::shared_ptr<StoreFile> fileWithName(std::string name, std::string data);
    // A stored file as a store answers it.
    static std::shared_ptr<StoreFile> storedFile(std::string name, std::string storedName,
                                                 std::string url);

    const std::string& name() const { return name_; }
    // Empty until the file is stored.
    const std::string& url() const { return url_; }
    bool isStored() const { return !storedName_.empty(); }
    // The name the store keeps it under (generated, never `name`), once stored.
    const std::string& storedName() const { return storedName_; }
    // The bytes still to store; empty once stored.
    const std::optional<std::string>& pendingData() const { return pendingData_; }

private:
    std::string name_;
    std::string storedName_;
    std::string url_;
    std::optional<std::string> pendingData_;
};
using StoreFilePtr = std::shared_ptr<StoreFile>;

// One object of a class. Fields are JSON values or files; `objectId` is the store's once saved.
class StoreObject {
public:
    // What a store reads and writes of an object.
    struct Contents {
        std::string className;
        std::string objectId;
        std::map<std::string, Json> values;
        std::map<std::string, StoreFilePtr> files;
        std::optional<AccessList> acl;
        // The keys set since the object was last saved or loaded (and whether the list changed).
        std::set<std::string> changedKeys;
        bool aclChanged = false;
        // False for an object made without data and not yet saved or fetched.
        bool dataAvailable = true;
    };

    static std::shared_ptr<StoreObject> objectWithClassName(std::string className);
    // An object the store holds under `objectId`, addressed without fetching it: saving it
    // changes only the fields set on it.
    static std::shared_ptr<StoreObject> objectWithoutDataWithClassName(std::string className,
                                                                       std::string objectId);
    explicit StoreObject(Contents contents) : contents_(std::move(contents)) {}

    const std::string& className() const { return contents_.className; }
    const std::string& objectId() const { return contents_.objectId; }
    bool isDataAvailable() const { return contents_.dataAvailable; }

    // Setting a value or a file replaces whatever the key held.
    void setObject(const std::string& key, Json value);
    void setFile(const std::string& key, StoreFilePtr file);
    // Null when the key holds no value.
    Json objectForKey(const std::string& key) const;
    // Null when the key holds no file.
    StoreFilePtr fileForKey(const std::string& key) const;

    void setACL(AccessList acl);
    const std::optional<AccessList>& ACL() const { return contents_.acl; }

    // For stores: a copy to save, and what the store answered once it saved or loaded.
    const Contents& contents() const { return contents_; }
    void replaceContents(Contents contents) { contents_ = std::move(contents); }

private:
    Contents contents_;
};
using StoreObjectPtr = std::shared_ptr<StoreObject>;
using StoreObjects = std::vector<StoreObjectPtr>;

// Objects of a class: all of them, or those whose `key` equals a value or is one of several;
// from the store itself or from one of its named local pins.
struct StoreQuery {
    enum class Match { all, containedIn };
    std::string className;
    Match match = Match::all;
    std::string key;
    std::vector<Json> values;
    std::optional<std::string> pinName;

    static StoreQuery all(std::string className);
    static StoreQuery whereKeyEqualTo(std::string className, std::string key, Json value);
    static StoreQuery whereKeyContainedIn(std::string className, std::string key,
                                          std::vector<Json> values);
    // The same query over the local pin named `name`.
    StoreQuery fromPinWithName(std::string name) &&;
};

// Class names and field keys: letters, digits and "_", not starting with a digit, at most 64.
bool isValidStoreName(const std::string& name);

}  // namespace platform
