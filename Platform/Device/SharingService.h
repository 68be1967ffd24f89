#pragma once

#include <string>
#include <vector>

namespace platform {

// The social sharing service stand-in. The real one is an outside platform with its own SDKs;
// nothing of it is on this machine, so the stand-in records the app's registration and the
// targets it connects, and answers the callback addresses handed to it (by default: not
// handled, as nothing was shared from here). Secrets are kept in memory only and never
// logged. Main thread.
class SharingService {
public:
    enum class Target { sms, qq, qzone, wechat };
    struct Connection {
        Target target = Target::sms;
        std::string appId;
        std::string appSecret;
        std::string entryClass;  // the open SDK's entry class handed to the target
    };
    struct OpenedURL {
        std::string url;
        std::string sourceApplication;  // empty for the form without a source
        bool withWeChatDelegate = false;
    };

    static SharingService& shared();

    void registerApp(const std::string& appKey);
    void connectSMS();
    void connectQQ(const std::string& appId, const std::string& entryClass);
    void connectQZone(const std::string& appId, const std::string& appSecret);
    void connectWeChat(const std::string& appId, const std::string& appSecret, const std::string& entryClass);

    // The URL handler: records the address and answers `handlesURLs`.
    bool handleOpenURL(const std::string& url, const void* weChatDelegate);
    bool handleOpenURL(const std::string& url, const std::string& sourceApplication, const void* weChatDelegate);

    // What the handler answers; tests may switch it.
    bool handlesURLs = false;

    const std::string& appKey() const { return appKey_; }
    int registrationCount() const { return registrations_; }
    const std::vector<Connection>& connections() const { return connections_; }
    const std::vector<OpenedURL>& openedURLs() const { return opened_; }

    void reset() { *this = SharingService(); }

private:
    std::string appKey_;
    int registrations_ = 0;
    std::vector<Connection> connections_;
    std::vector<OpenedURL> opened_;
};

}  // namespace platform
