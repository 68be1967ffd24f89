// Subtitle headers and events come with the stream: any text gives fields or nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "LiveVideo/player/LivePlayerSubtitleASSParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto fields = LivePlayerSubtitleASSParser::parseEvents(text);
    // Without parsed fields the count comes from the input's size and stays within 1 to 12: 25
    // bytes give 1 + 25 % 12 = 2.
    const std::size_t count = fields ? fields->size() : 1 + size % 12;
    if (const auto dialogue = LivePlayerSubtitleASSParser::parseDialogue(text, count)) {
        // The count is an upper limit on the fields of a dialogue; fewer are accepted, more stop
        // the run.
        if (dialogue->size() > count) __builtin_trap();
        for (const auto& field : *dialogue) (void)LivePlayerSubtitleASSParser::removeCommandsFromEventText(field);
    }
    (void)LivePlayerSubtitleASSParser::removeCommandsFromEventText(text);
    return 0;
}
