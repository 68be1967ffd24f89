#pragma once

#include <string>

namespace platform {

// The analytics service stand-in: an outside service that nothing here reaches, so it records
// how the app started it (app key, report policy, channel) and whether it logs. Main thread.
class AnalyticsService {
public:
    static AnalyticsService& shared();

    void startWithAppkey(const std::string& appKey, int reportPolicy, const std::string& channelId);
    void setLogEnabled(bool enabled) { logEnabled_ = enabled; }

    int startCount() const { return starts_; }
    const std::string& appKey() const { return appKey_; }
    int reportPolicy() const { return reportPolicy_; }
    const std::string& channelId() const { return channelId_; }
    bool isLogEnabled() const { return logEnabled_; }

    void reset() { *this = AnalyticsService(); }

private:
    int starts_ = 0;
    std::string appKey_;
    int reportPolicy_ = 0;
    std::string channelId_;
    bool logEnabled_ = false;
};

}  // namespace platform
