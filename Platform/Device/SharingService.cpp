/*
 * Records what the app registers, connects, opens and shares, all in memory on one shared
 * instance. Connections made beforehand decide how a share ends: the sheet's click handler looks
 * the chosen target up among them when the row is tapped, not when the sheet is shown.
 */
#include "Platform/Device/SharingService.h"

#include "Platform/UI/Alerts.h"

namespace platform {

SharingService& SharingService::shared() {
    static SharingService service;
    return service;
}

void SharingService::registerApp(const std::string& appKey) {
    appKey_ = appKey;
    ++registrations_;
}

// Each connect call appends without looking for an earlier entry, so connecting a target twice
// leaves two.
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
    // Only whether a delegate was given is kept, not the pointer, and the address is recorded even
    // when the answer is false.
    opened_.push_back({url, sourceApplication, weChatDelegate != nullptr});
    return handlesURLs;
}

std::string SharingService::targetName(Target target) {
    switch (target) {
        case Target::sms: return "短信";
        case Target::qq: return "QQ";
        case Target::qzone: return "QQ空间";
        case Target::wechat: return "微信";
    }
    return "";
}

void SharingService::showShareActionSheet(const std::shared_ptr<View>& view, const Content& content,
                                          Completion completion) {
    // Row order matters: the tapped index is used directly on this array, so row 1 is qq. Titles
    // are built from the same array to stay in step.
    static const Target offered[] = {Target::wechat, Target::qq, Target::qzone, Target::sms};
    std::vector<std::string> titles;
    for (auto target : offered) titles.push_back(targetName(target));
    auto sheet = std::make_shared<ActionSheet>("分享到", nullptr, "取消", "", titles);
    // Content and completion are captured by copy because the click comes after this function may
    // have returned.
    sheet->onClick = [this, content, completion](ActionSheet& s, int index) {
        // The bounds check keeps an index that matches no row from reading past the array; it
        // counts as a cancel.
        if (index == s.cancelButtonIndex() || index < 0 || index >= static_cast<int>(std::size(offered))) {
            if (completion) completion(Outcome::cancel, "");
            return;
        }
        const auto target = offered[index];
        bool connected = false;
        for (const auto& c : connections_) connected = connected || c.target == target;
        if (!connected) {
            if (completion) completion(Outcome::fail, targetName(target) + " is not connected");
            return;
        }
        // Recorded before the completion runs, so a completion that reads sharedContents() already
        // finds this share.
        shared_.push_back({content, target});
        if (completion) completion(Outcome::success, "");
    };
    sheet->showInView(view);
}

}  // namespace platform
