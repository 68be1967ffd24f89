// An answer's header block from a server as outside bytes: each line goes through the header
// line reader as the client's header callback sees it, and Content-Range values, and each line
// itself, through the range reader. Whatever they accept must be a range a download can use.
#include <cstdint>
#include <string_view>

#include "Platform/Core/Text.h"
#include "Platform/Net/HttpHeaderParser.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void checkRange(std::string_view value) {
    const auto range = platform::parseHttpContentRange(value);
    if (!range) return;
    if (range->first < 0 || range->last < range->first) __builtin_trap();
    if (range->completeLength && *range->completeLength <= range->last) __builtin_trap();
}

void readLine(std::string_view line) {
    (void)platform::isHttpStatusLine(line);
    checkRange(line);
    const auto field = platform::parseHttpHeaderLine(line);
    if (!field) return;
    const std::string_view name = field->name;
    if (name.empty() || name.find(':') != std::string_view::npos) __builtin_trap();
    if (isBlank(name.front()) || isBlank(name.back())) __builtin_trap();
    if (!field->value.empty() && (isBlank(field->value.front()) || isBlank(field->value.back())))
        __builtin_trap();
    if (platform::equalsIgnoringAsciiCase(name, "Content-Range")) checkRange(field->value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const auto end = input.find('\n');
        const auto length = end == std::string_view::npos ? input.size() : end + 1;
        readLine(input.substr(0, length));
        input.remove_prefix(length);
    }
    return 0;
}
