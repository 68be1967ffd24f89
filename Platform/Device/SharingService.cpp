#include "Platform/Device/SharingService.h"

namespace platform {

SharingService& SharingService::shared() {
    static SharingService service;
    return service;
}

void SharingService::registerApp(const std::string& appKey) {
    appKey_ = appKey;
    ++registrations_;
}

void SharingService::connectSMS() { connections_.push_back({Target::sms, {}, {}, {}}); }

void SharingService::connectQQ(const std::string& appId, const std::string& entryClass) {
    connections_.push_back({Target::qq, appId, {}, entryClass});
}

void SharingService::connectQZone(const std::string& appId, const std::string& appSecret) {
    connections_.push_back({Target::qzone, appId, appSecret, {}});
}

void SharingService::connectWeChat(const std::string& appId, const std::string& appSecret,
                                   const std::string& entryClass) {
    connections_.push_back({Target::wechat, appId, appSecret, entryClass});
}

bool SharingService::handleOpenURL(const std::string& url, const void* weChatDelegate) {
    return handleOpenURL(url, {}, weChatDelegate);
}

bool SharingService::handleOpenURL(const std::string& url, const std::string& sourceApplication,
                                   const void* weChatDelegate) {
    opened_.push_back({url, sourceApplication, weChatDelegate != nullptr});
    return handlesURLs;
}

}  // namespace platform
