#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The scrambler of the signed `data` parameter: every byte XOR-ed with a one-byte key that the
// app and the backend share (the deployment setting "backend.scrambleKey"), then standard
// Base64. The scramble hides nothing from anyone who reads this code; it is kept because the
// backend reads it.
class ARSecurityUtil {
public:
    // The key from the settings; throws platform::SettingError when it is missing or not a byte.
    static std::uint8_t scrambleKey();

    // Base64 of the text's UTF-8 bytes, each XOR-ed with the key.
    static std::string encodeBase64(std::string_view text);
    static std::string encodeBase64(std::string_view text, std::uint8_t key);
    // The Base64-decoded bytes as UTF-8 text, without XOR; empty for bad Base64 or bad UTF-8.
    static std::optional<std::string> decodeBase64(std::string_view base64);
    // The same for bytes that hold the Base64 text.
    static std::optional<std::string> decodeBase64Data(std::span<const std::uint8_t> base64);
};
