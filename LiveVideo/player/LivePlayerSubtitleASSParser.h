#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Text helpers for ASS subtitle headers and events.
class LivePlayerSubtitleASSParser {
public:
    // The field names of the header's events section ("[Events]", then its "Format:" line).
    static std::optional<std::vector<std::string>> parseEvents(const std::string& header);
    // Up to `numFields` fields of a "Dialogue:" line, "\N" turned into line breaks.
    static std::optional<std::vector<std::string>> parseDialogue(const std::string& line,
                                                                 std::size_t numFields);
    // The text without its "{\...}" override blocks.
    static std::string removeCommandsFromEventText(const std::string& text);
};
