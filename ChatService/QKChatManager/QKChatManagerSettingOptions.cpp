// Setting-options category: the chat client's stored options.
#include "ChatService/QKChatManager/QKChatManager.h"

#include "Utility/DNS/QKConfigManager.h"
#include "Utility/DNS/QKHostManager.h"
#include "Utility/DNS/QKSDKSettingsFile.h"

namespace {
constexpr const char* kAutoFetchBuddyList = "AutoFetchBuddyList";
constexpr const char* kAutoAcceptGroupInvitation = "AutoAcceptGroupInvitation";
constexpr const char* kAutoLoginPrefix = "AutoLogin_";
constexpr const char* kLastLoginAccount = "LastLoginAccount";

// Prefers the account logged in now and falls back to the last one stored. The fallback is what
// lets a fresh launch, with no login account in memory yet, find its flag.
std::string autoLoginAccount() {
    auto& config = QKConfigManager::shareManager();
    auto account = config.loginAccount();
    if (!account.empty()) return account;
    return config.settings()->stringValue(kLastLoginAccount).value_or("");
}
}  // namespace

// Options never stored take their defaults: no fetching of the buddy list, but accepting group
// invitations. The third option is not read from the settings and is reset to true here.
void QKChatManager::loadSDKOptionsFromDatabase() {
    auto settings = QKConfigManager::shareManager().settings();
    isAutoFetchBuddyList_ = settings->boolValue(kAutoFetchBuddyList).value_or(false);
    isAutoAcceptGroupInvitation_ = settings->boolValue(kAutoAcceptGroupInvitation).value_or(true);
    isAutoDeleteConversationWhenLeaveGroup_ = true;
}

void QKChatManager::setIsAutoFetchBuddyList(bool enabled) {
    // The exchange sets the new value and fetches the old one in a single step, so the settings
    // are written only on a real change.
    if (isAutoFetchBuddyList_.exchange(enabled) == enabled) return;
    QKConfigManager::shareManager().settings()->setValue(kAutoFetchBuddyList, enabled);
}

// The flag belongs to an account, so "anna" is looked up as "AutoLogin_anna". No known account or
// no stored flag means off.
bool QKChatManager::isAutoLoginEnabled() const {
    auto account = autoLoginAccount();
    if (account.empty()) return false;
    return QKConfigManager::shareManager().settings()->boolValue(kAutoLoginPrefix + account).value_or(false);
}

// Ignored while nobody is logged in. The last account is stored even when the flag is turned off,
// so a later query still looks at the right account.
void QKChatManager::setIsAutoLoginEnabled(bool enabled) {
    if (!isLoggedIn()) return;
    auto account = QKConfigManager::shareManager().loginAccount();
    if (account.empty()) return;
    auto settings = QKConfigManager::shareManager().settings();
    settings->setValue(kAutoLoginPrefix + account, enabled);
    settings->setValue(kLastLoginAccount, account);
}

bool QKChatManager::isUseIp() const { return QKHostManager::shareManager().isUseIp(); }

void QKChatManager::setIsUseIp(bool useIp) { QKHostManager::shareManager().setIsUseIp(useIp); }
