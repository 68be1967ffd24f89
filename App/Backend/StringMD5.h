#pragma once

#include <string>
#include <string_view>

// MD5 of the text's UTF-8 bytes up to the first NUL, as 32 lower-case hexadecimal digits.
std::string md5(std::string_view text);
