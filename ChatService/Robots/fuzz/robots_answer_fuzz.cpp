// The chat service's robot list as outside bytes: any answer body reads into robots whose every
// field comes from its own record, or into nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ChatService/Robots/QKChatManagerRobot.h"
#include "Platform/Core/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto answer = platform::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!answer) return 0;
    const auto robots = QKChatManagerRobot::robotsOfAnswer(*answer);
    if (!robots) return 0;
    const auto entities = answer->find("entities");
    const std::size_t records = entities != answer->end() && entities->is_array() ? entities->size() : 0;
    if (robots->size() != records) __builtin_trap();  // one robot per record, none invented
    return 0;
}
