#pragma once

#include <memory>
#include <string>

namespace platform {
class Reachability;
class ReachabilityObserverToken;
}  // namespace platform

// The app's one watcher of the network status: made once per process at launch, with its own
// status monitor whose changes go to the log. No request is sent through it, so it keeps only
// its base address (the setting `app.apiClient.baseUrl`) and no transfer machinery.
class BrivaAPIClient {
public:
    // The shared client, made (and its monitor started) on the first call; thread-safe.
    static BrivaAPIClient& sharedClient();

    const std::string& baseURL() const { return baseURL_; }
    platform::Reachability& reachability() { return *reachability_; }

    // The log line of a status: empty for an undetermined one.
    static std::string statusLogLine(int reachability);

private:
    BrivaAPIClient();
    std::string baseURL_;
    std::unique_ptr<platform::Reachability> reachability_;
    std::shared_ptr<platform::ReachabilityObserverToken> token_;
};
