#pragma once

#include <optional>
#include <string>
#include <string_view>

// MD5 of the text's UTF-8 bytes up to the first NUL, as 32 lower-case hexadecimal digits.
// It serves both the receiver's form and the class form that takes the text as argument.
std::string md5(std::string_view text);

// MD5 of the text's GB 18030 bytes, as 32 lower-case hexadecimal digits; nothing when the text
// is not UTF-8.
std::optional<std::string> md5_gb2312(std::string_view text);
