#include "App/Backend/StringMD5.h"

#include "Platform/Core/Crypto.h"
#include "Platform/Core/Text.h"

std::string md5(std::string_view text) {
    // The digest covers what a C string of the text would hold.
    return platform::md5Hex(text.substr(0, text.find('\0')));
}

std::optional<std::string> md5_gb2312(std::string_view text) {
    auto bytes = platform::gb18030FromUtf8(text);
    if (!bytes) return std::nullopt;
    return platform::md5Hex(*bytes);
}
