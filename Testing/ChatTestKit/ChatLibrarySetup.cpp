/*
 * Brings the chat library's process-wide singletons to a known state around one test: the
 * constructor wipes them, then installs the configuration and login from the options, and the
 * destructor wipes them again through the same resetLibrary().
 */
#include "Testing/ChatTestKit/ChatLibrarySetup.h"

#include "ChatService/Messages/QKChatCryptor.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/QKMessagePayload.h"
#include "ChatService/Messages/QKMessagePool.h"
#include "Platform/Core/Json.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/DNS/QKHostManager.h"
#include "Utility/DNS/XDHttpManager.h"

namespace chattest {

ChatLibrarySetup::ChatLibrarySetup(const Options& options)
    : payloadKey_("chat.payloadKey", kTestPayloadKey) {
    resetLibrary();
    QKSDKConfigModel config;
    config.appKey = options.appKey;
    config.chatDomain = options.chatDomain;
    config.groupDomain = options.groupDomain;
    config.dnsUrl = options.dnsUrl;
    QKConfigManager::shareManager().setSdkConfig(config);
    // With an empty account nothing is set, so the login information stays as the reset left it.
    if (!options.account.empty())
        QKConfigManager::shareManager().setLoginInfo(options.account, options.password);
}

// The body runs before payloadKey_ and root_ are destroyed, so the reset still happens with the
// test's key and app root in place.
ChatLibrarySetup::~ChatLibrarySetup() {
    resetLibrary();
}

void ChatLibrarySetup::resetLibrary() {
    QKConfigManager::shareManager().resetForTesting();
    QKHostManager::shareManager().reset();
    QKHostManager::shareManager().setIsUseIp(false);
    // The chat service's kept connections end here, before the test's server stops.
    XDHttpManager::shareManager().closeConnections();
    QKMessagePool::clearPool();
    QKMessageIds::resetForTesting();
    QKChatManagerEncryption::setChatCryptor(nullptr);
    QKMessagePayload::setGroupNicknameLookup(nullptr);
}

}  // namespace chattest
