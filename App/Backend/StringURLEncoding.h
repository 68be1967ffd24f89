#pragma once

#include <optional>
#include <string>
#include <string_view>

// Text helpers of the backend request builder.

// UTF-8 bytes with A-Z a-z 0-9 and "-._~" kept; every other byte becomes "%" and two
// upper-case hexadecimal digits ("=" %3D, "&" %26, "," %2C, "+" %2B, 你 %E4%BD%A0).
std::string URLEncodedString(std::string_view text);

// Every "%" with two hexadecimal digits replaced by its byte, read as UTF-8; "+" stays "+".
// Empty when an escape is malformed or the bytes are not UTF-8.
std::optional<std::string> URLDecodedString(std::string_view text);

// The text's UTF-8 bytes read back as GB 18030 (an ASCII text comes back unchanged); empty
// when the bytes are not valid GB 18030.
std::optional<std::string> GBKFromeUTF8(std::string_view text);

// The reverse of GBKFromeUTF8: the text written as GB 18030 bytes, read back as UTF-8; empty
// when those bytes are not UTF-8 (an ASCII text comes back unchanged).
std::optional<std::string> UTF8FromeGBK(std::string_view text);
