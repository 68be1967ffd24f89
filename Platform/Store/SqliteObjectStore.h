#pragma once
// The app's object store, embedded: one SQLite file and a folder of files under the app's
// Library, serving as the hosted store and as its local pins. Queries bind every value; files
// are kept under generated names and answered as file:// URLs. The access list is enforced for
// the logged-in user: reads need read access, a change to a stored object needs write access,
// and nobody logged in writes nothing. Until it is configured with the application id and
// client key every operation fails at once (notConfigured, on the main queue).
// Main thread; the database belongs to the store's serial queue.

#include <memory>
#include <string>

#include "Platform/Store/ObjectStore.h"

namespace platform {

class DispatchQueue;

struct ObjectStoreSettings {
    std::string applicationId;
    std::string clientKey;

    // The deployment settings app.hostedStore.applicationId and app.hostedStore.clientKey
    // (empty when missing).
    static ObjectStoreSettings fromDeployment();
};

class SqliteObjectStore : public ObjectStore,
                          public std::enable_shared_from_this<SqliteObjectStore> {
public:
    // The store of the current app root (Library/ObjectStore), made again when the root moves.
    static std::shared_ptr<SqliteObjectStore> shared();

    // A store kept in `folder` (store.sqlite and files/).
    explicit SqliteObjectStore(std::string folder);
    ~SqliteObjectStore() override;

    // Opens the store for the application. Empty settings, or a client key other than the one
    // the store was first opened with, leave it unconfigured and say why. Keys are never logged.
    StoreFailure configure(const ObjectStoreSettings& settings);
    bool isConfigured() const { return configured_; }

    void setCurrentUser(std::string username) override { currentUser_ = std::move(username); }
    const std::string& currentUser() const { return currentUser_; }

    void findObjects(const StoreQuery& query, FindCompletion completion) override;
    void save(const StoreObjectPtr& object, SaveCompletion completion) override;
    void pin(const StoreObjects& objects, const std::string& pinName,
             SaveCompletion completion) override;

    struct Database;

private:
    std::string folder_;
    std::shared_ptr<DispatchQueue> queue_;
    std::shared_ptr<Database> database_;  // used on queue_ only
    bool configured_ = false;             // main thread
    std::string currentUser_;             // main thread
};

}  // namespace platform
