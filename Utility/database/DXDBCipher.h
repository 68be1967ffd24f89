#pragma once

// The enciphered text columns of the Group and Chatroom tables: AES-256 (ECB, PKCS#7) under the
// chat payload key, then Base64. Empty text stays empty and is not enciphered.
#include <optional>
#include <string>
#include <string_view>

namespace DXDBCipher {

// Nothing when the key is unusable (shorter than 32 bytes).
std::optional<std::string> encipher(std::string_view plain, std::string_view key);
// Nothing when the text is not Base64 of a cipher text under this key.
std::optional<std::string> decipher(std::string_view text, std::string_view key);

}  // namespace DXDBCipher
