#pragma once

#include <optional>
#include <string>

// The local checks of a password change, in their order; each refusal is its toast text.
namespace passwordrules {

inline constexpr const char* kWrongOldPassword = "请输入正确的原密码";
inline constexpr const char* kBadLength = "请输入6-16位有效密码";
inline constexpr const char* kMismatch = "密码不一致";
inline constexpr const char* kSpecialCharacter = "包含有特殊字符";

// True when the text holds one of the characters a new password may not have (each of
// "!@#$%^&*()_+-={}|[]:<>?,.。、·~，《》【】" on its own).
bool isIncludeSpecialCharact(const std::string& text);

// The first check the input fails, or nothing when the change may be sent: the old password
// must be the stored one exactly (never when none is stored); the new one 6 to 16 UTF-16 units
// long; the repetition equal to it; no forbidden character in it.
std::optional<std::string> refusal(const std::string& typedOld, const std::optional<std::string>& storedPassword,
                                   const std::string& newPassword, const std::string& repeated);

}  // namespace passwordrules
