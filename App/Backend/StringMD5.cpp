#include "App/Backend/StringMD5.h"

#include "Platform/Core/Crypto.h"

std::string md5(std::string_view text) {
    // The digest covers what a C string of the text would hold.
    return platform::md5Hex(text.substr(0, text.find('\0')));
}
