#pragma once

#include <string_view>

// Reads hexadecimal digits (either case) from the start of a colour pair as far as they go:
// "2G" reads 2, "GG" reads 0.
int readHexColorPair(std::string_view pair);
