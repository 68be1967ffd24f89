#pragma once

#include <string>
#include <vector>

#include "Platform/Core/Json.h"

namespace platform {

// The hosted data store stand-in. The real one is an outside service; nothing leaves this
// machine, so the stand-in records the app's set-up: the local cache, the application id and
// client key, the app openings it would report and the default access list of new objects.
// Keys are kept in memory only and never logged. Main thread.
class HostedDataStore {
public:
    // Who may read and write a new object when it names no access list of its own.
    struct AccessList {
        bool publicRead = false;
        bool publicWrite = false;
        bool currentUserReadWrite = false;
        friend bool operator==(const AccessList&, const AccessList&) = default;
    };

    static HostedDataStore& shared();

    void enableLocalDatastore() { localDatastoreEnabled_ = true; }
    void setApplicationId(const std::string& applicationId, const std::string& clientKey);
    // Records what the store would report of this app opening.
    void trackAppOpenedWithLaunchOptions(const Json& launchOptions) { appOpenings_.push_back(launchOptions); }
    void setDefaultACL(const AccessList& acl) { defaultACL_ = acl; }

    bool isLocalDatastoreEnabled() const { return localDatastoreEnabled_; }
    const std::string& applicationId() const { return applicationId_; }
    const std::string& clientKey() const { return clientKey_; }
    const std::vector<Json>& appOpenings() const { return appOpenings_; }
    const AccessList& defaultACL() const { return defaultACL_; }

    void reset() { *this = HostedDataStore(); }

private:
    bool localDatastoreEnabled_ = false;
    std::string applicationId_;
    std::string clientKey_;
    std::vector<Json> appOpenings_;
    AccessList defaultACL_;
};

}  // namespace platform
