/*
 * Creates the shared recorder on first use and keeps the latest start's settings while counting
 * starts, so a repeated start overwrites them.
 */
#include "Platform/Device/AnalyticsService.h"

namespace platform {

AnalyticsService& AnalyticsService::shared() {
    static AnalyticsService service;
    return service;
}

void AnalyticsService::startWithAppkey(const std::string& appKey, int reportPolicy, const std::string& channelId) {
    appKey_ = appKey;
    reportPolicy_ = reportPolicy;
    channelId_ = channelId;
    ++starts_;
}

}  // namespace platform
