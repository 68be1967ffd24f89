// The payload reader on arbitrary stanza texts: the first byte picks the record's flags (group,
// chatroom, anonymous, encrypted), the rest is the payload.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/QKMessagePayload.h"
#include "Platform/Core/Json.h"
#include "Testing/ChatTestKit/ChatLibrarySetup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static chattest::ChatLibrarySetup library;
    if (size == 0) return 0;
    XMPPChatdata record;
    std::uint8_t flags = data[0];
    record.isGroup = (flags & 1) != 0;
    record.isChatroom = (flags & 2) != 0;
    record.isAnonymous = (flags & 4) != 0;
    record.isEncrypted = (flags & 8) != 0;
    record.isOfflineMessage = (flags & 16) != 0;
    record.fromJid = (flags & 32) != 0 ? "org#app_g1@conference.chat.test/nick" : "org#app_anna@chat.test";
    record.toJid = "org#app_velto_me@chat.test";
    record.anonymousNick = (flags & 64) != 0 ? "nick" : "";
    record.chatId = "fuzz";
    record.rawMessage.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    if (auto message = QKMessagePayload::deserializeChat(record)) {
        // What the reader built must survive both writers.
        (void)QKMessagePayload::messageToRawString(message);
        (void)message->storedBodyDictionaries();
        (void)message->description();
    }
    return 0;
}
