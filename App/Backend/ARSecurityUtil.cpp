/*
 * Turns text into the scrambled Base64 form and reads plain Base64 back. The two directions are
 * not inverses: encoding XORs each byte first, while decoding undoes the Base64 step alone.
 */
#include "App/Backend/ARSecurityUtil.h"

#include "Platform/Core/Base64.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/Text.h"

std::uint8_t ARSecurityUtil::scrambleKey() {
    auto key = platform::DeploymentSettings::requireInteger("backend.scrambleKey");
    // Checked before the cast, which would wrap 256 to 0, a key that leaves the text unscrambled.
    if (key < 0 || key > 255) {
        throw platform::SettingError("backend.scrambleKey must be one byte (0 to 255)");
    }
    return static_cast<std::uint8_t>(key);
}

std::string ARSecurityUtil::encodeBase64(std::string_view text) {
    return encodeBase64(text, scrambleKey());
}

std::string ARSecurityUtil::encodeBase64(std::string_view text, std::uint8_t key) {
    platform::Bytes scrambled(text.begin(), text.end());
    for (auto& byte : scrambled) byte ^= key;
    return platform::base64Encode(scrambled);
}

std::optional<std::string> ARSecurityUtil::decodeBase64(std::string_view base64) {
    auto text = platform::base64DecodeToString(base64);
    if (!text || !platform::isValidUtf8(*text)) return std::nullopt;
    return text;
}

std::optional<std::string> ARSecurityUtil::decodeBase64Data(std::span<const std::uint8_t> base64) {
    return decodeBase64(std::string_view(reinterpret_cast<const char*>(base64.data()), base64.size()));
}
