// Runs outside bytes through the small decoders that read what peers send: Base64 (both
// rules), percent-decoding, UTF-8 repair and UTF-16 indexing, GB 18030, XMPP date-times and
// the format filler. Checks the round trips that must hold for any input.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Platform/Core/Base64.h"
#include "Platform/Core/Dates.h"
#include "Platform/Core/PercentEncoding.h"
#include "Platform/Core/Text.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (auto bytes = base64Decode(input)) check(base64Decode(base64Encode(*bytes)) == *bytes);
    (void)base64Decode(input, Base64Foreign::Skip);

    if (auto decoded = percentDecode(input)) {
        check(percentDecode(percentEncode(*decoded)) == *decoded);
    }

    const std::string repaired = repairUtf8(input);
    check(isValidUtf8(repaired));
    const std::size_t units = utf16Length(input);
    check(units == toUtf16(repaired).size());
    const std::size_t cut = size == 0 ? 0 : data[0] % (units + 1);
    const std::string head = utf16Substring(input, 0, cut);
    check(isValidUtf8(head) && utf16Length(head) <= cut);
    if (auto offset = utf8OffsetFromUtf16Index(repaired, cut)) {
        check(utf16IndexFromUtf8Offset(repaired, *offset) == cut);
    }

    if (auto text = utf8FromGb18030(input)) check(isValidUtf8(*text));
    if (auto gb = gb18030FromUtf8(input)) check(utf8FromGb18030(*gb) == std::string(input));

    if (auto ms = parseXmppDateTime(input)) {
        check(parseXmppDateTime(formatXmppDateTime(Date::fromMillisecondsSince1970(*ms))) == ms);
    }

    (void)formatString(input, {"text", 42, -7, 2.5});
    (void)trimmedWhitespace(input);
    return 0;
}
