/*
 * Creates the shared store on first use and keeps the latest application id and client key given
 * to it.
 */
#include "Platform/Device/HostedDataStore.h"

namespace platform {

HostedDataStore& HostedDataStore::shared() {
    static HostedDataStore store;
    return store;
}

void HostedDataStore::setApplicationId(const std::string& applicationId, const std::string& clientKey) {
    applicationId_ = applicationId;
    clientKey_ = clientKey;
}

}  // namespace platform
