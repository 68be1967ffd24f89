#pragma once
// An object store: queries, saves and pins in the background, every completion on the main
// queue. The app's one is SqliteObjectStore; tests that need a store failing or never answering
// write their own. Main thread only.

#include <functional>
#include <string>

#include "Platform/Store/StoreObject.h"

namespace platform {

class ObjectStore {
public:
    using FindCompletion = std::function<void(const StoreObjects& objects, const StoreFailure& error)>;
    using SaveCompletion = std::function<void(bool succeeded, const StoreFailure& error)>;

    virtual ~ObjectStore() = default;

    // The logged-in user whose access the store checks; empty: nobody (every write refused).
    virtual void setCurrentUser(std::string username) = 0;

    // The objects the query matches that the logged-in user may read, oldest first.
    virtual void findObjects(const StoreQuery& query, FindCompletion completion) = 0;
    // Creates the object or changes the fields set on it (and its access list), storing its
    // pending files; on success the object holds what the store holds, id and file URLs too.
    virtual void save(const StoreObjectPtr& object, SaveCompletion completion) = 0;
    // Keeps saved objects in the local pin named `pinName`.
    virtual void pin(const StoreObjects& objects, const std::string& pinName,
                     SaveCompletion completion) = 0;
};

}  // namespace platform
