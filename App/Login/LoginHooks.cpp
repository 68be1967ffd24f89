/*
 * Keeps the one set of login callbacks and reduces typed phone text to a dialable number.
 */
#include "App/Login/LoginHooks.h"

#include <cctype>

LoginHooks& LoginHooks::shared() {
    static LoginHooks hooks;
    return hooks;
}

std::string dialableNumber(const std::string& text) {
    std::string number;
    for (char c : text) {
        if (c == '-' || c == ' ' || c == '(' || c == ')') continue;
        // A plus counts only in front: "+86 10-5" gives "+86105", while "8+6" fails the digit test
        // and gives an empty string.
        if (c == '+' && number.empty()) {
            number += c;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(c))) return {};
        number += c;
    }
    if (number.empty() || number == "+") return {};
    return number;
}
