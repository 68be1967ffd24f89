/*
 * Decides whether a password change may be sent, by running the checks one after another and
 * returning the text of the first that fails.
 */
#include "App/Settings/PasswordRules.h"

#include <string_view>

#include "Platform/Core/Text.h"

namespace passwordrules {

namespace {
constexpr std::string_view kForbidden = "!@#$%^&*()_+-={}|[]:<>?,.。、·~，《》【】";
}

bool isIncludeSpecialCharact(const std::string& text) {
    // Both texts are compared as UTF-16, so a character such as "。", several bytes long in UTF-8,
    // is matched as one whole unit.
    const std::u16string typed = platform::toUtf16(text);
    for (char16_t forbidden : platform::toUtf16(kForbidden))
        if (typed.find(forbidden) != std::u16string::npos) return true;
    return false;
}

std::optional<std::string> refusal(const std::string& typedOld, const std::optional<std::string>& storedPassword,
                                   const std::string& newPassword, const std::string& repeated) {
    // The presence test comes first because the optional is dereferenced right after it.
    if (!storedPassword || typedOld != *storedPassword) return kWrongOldPassword;
    const std::size_t length = platform::utf16Length(newPassword);
    if (length < 6 || length > 16) return kBadLength;
    if (repeated != newPassword) return kMismatch;
    if (isIncludeSpecialCharact(newPassword)) return kSpecialCharacter;
    return std::nullopt;
}

}  // namespace passwordrules
