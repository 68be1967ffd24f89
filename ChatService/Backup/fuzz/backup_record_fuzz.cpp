// The user record the chat service answers, as outside bytes, read for a restore: the backup's
// parts, size and time, and the same record written back by the next backup.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ChatService/Base/QKPushNotificationOptions.h"
#include "Platform/Core/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto answer = platform::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!answer) return 0;
    const auto* record = QKPushNotificationOptions::userRecordOf(*answer);
    if (!record) return 0;
    QKPushNotificationOptions options;
    options.applyUserRecord(*record);
    for (const auto& part : options.backupParts()) {
        if (part.empty() || part.find(',') != std::string::npos) __builtin_trap();
    }
    (void)options.hasValidHours();
    // What is read is what an update sends back.
    QKPushNotificationOptions again;
    again.applyUserRecord(options.updateBody());
    if (again.backupParts() != options.backupParts()) __builtin_trap();
    return 0;
}
