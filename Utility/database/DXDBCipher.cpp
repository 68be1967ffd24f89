/*
 * Turns column text into Base64 of a cipher text and back, the two functions mirroring each other.
 * A cipher or Base64 step that fails ends the call with nullopt.
 */
#include "Utility/database/DXDBCipher.h"

#include "Platform/Core/Base64.h"
#include "Platform/Core/Crypto.h"

namespace DXDBCipher {

std::optional<std::string> encipher(std::string_view plain, std::string_view key) {
    if (plain.empty()) return std::string();
    auto cipher = platform::aes256EcbEncrypt(platform::asBytes(plain), key);
    if (!cipher) return std::nullopt;
    return platform::base64Encode(*cipher);
}

std::optional<std::string> decipher(std::string_view text, std::string_view key) {
    if (text.empty()) return std::string();
    auto cipher = platform::base64Decode(text);
    // encipher never yields a text that decodes to zero bytes, because PKCS#7 pads to at least one
    // block.
    if (!cipher || cipher->empty()) return std::nullopt;
    auto plain = platform::aes256EcbDecrypt(*cipher, key);
    if (!plain) return std::nullopt;
    return platform::bytesToString(*plain);
}

}  // namespace DXDBCipher
