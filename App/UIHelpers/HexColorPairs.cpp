/*
 * Turns the leading hexadecimal digits of a text into a number, each new digit moving the earlier
 * ones up by sixteen: "2d" gives 2 * 16 + 13 = 45.
 */
#include "App/UIHelpers/HexColorPairs.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // Zero is a valid digit, so a negative number marks the end of the digits.
    return -1;
}

}  // namespace

int readHexColorPair(std::string_view pair) {
    int value = 0;
    for (char c : pair) {
        int digit = hexDigit(c);
        if (digit < 0) break;
        value = value * 16 + digit;
    }
    return value;
}
