/*
 * Starts a network monitor with the shared client and logs each status that has a text. The
 * observer turns the status into a line, and an empty line is not logged.
 */
#include "App/Launch/BrivaAPIClient.h"

#include <mutex>

#include "Platform/Core/Bundle.h"
#include "Platform/Core/Log.h"
#include "Platform/Net/Reachability.h"

using namespace platform;

std::string BrivaAPIClient::statusLogLine(int reachability) {
    switch (static_cast<NetworkReachability>(reachability)) {
        case NetworkReachability::notReachable: return "not reachable";
        case NetworkReachability::cellular: return "reachable over WWAN";
        case NetworkReachability::wifi: return "reachable over Wi-Fi";
        case NetworkReachability::notDetermined: break;
    }
    // Reached for an undetermined status and for a number outside the enumeration, which the cast
    // lets through.
    return {};
}

BrivaAPIClient::BrivaAPIClient()
    : baseURL_(DeploymentSettings::string("app.apiClient.baseUrl").value_or("")),
      reachability_(std::make_unique<Reachability>()) {
    token_ = reachability_->addObserver([](ReachabilityStatus status) {
        auto line = statusLogLine(static_cast<int>(status.reachability));
        if (!line.empty()) log::logger("network")->info("{}", line);
    });
    // Started after the observer is added, so a first report cannot pass unlogged.
    reachability_->startMonitoring();
}

BrivaAPIClient& BrivaAPIClient::sharedClient() {
    static std::once_flag once;
    static BrivaAPIClient* client = nullptr;
    std::call_once(once, [] { client = new BrivaAPIClient(); });  // lives for the process
    return *client;
}
