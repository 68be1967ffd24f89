#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class View;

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

    // What a share offers: texts, a picture file, a link and the service's media type.
    struct Content {
        std::string text, defaultText, imagePath, title, url, description;
        int mediaType = 0;
    };
    enum class Outcome { success, fail, cancel };
    struct Shared {
        Content content;
        Target target = Target::sms;
    };
    using Completion = std::function<void(Outcome, const std::string& error)>;

    static SharingService& shared();

    void registerApp(const std::string& appKey);
    void connectSMS();
    void connectQQ(const std::string& appId, const std::string& entryClass);
    void connectQZone(const std::string& appId, const std::string& appSecret);
    void connectWeChat(const std::string& appId, const std::string& appSecret, const std::string& entryClass);

    // The URL handler: records the address and answers `handlesURLs`.
    bool handleOpenURL(const std::string& url, const void* weChatDelegate);
    bool handleOpenURL(const std::string& url, const std::string& sourceApplication, const void* weChatDelegate);

    // The share sheet over `view`: one row per connected target and "取消". A target ends in
    // success (the content is recorded as shared from here; nothing leaves the machine), a
    // target that is not connected in failure, "取消" in cancel. `completion` runs once the sheet
    // has closed.
    void showShareActionSheet(const std::shared_ptr<View>& view, const Content& content, Completion completion);
    const std::vector<Shared>& sharedContents() const { return shared_; }
    static std::string targetName(Target target);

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
    std::vector<Shared> shared_;
};

}  // namespace platform
