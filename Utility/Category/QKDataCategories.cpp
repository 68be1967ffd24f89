/*
 * Turns text into Base64 cipher text and back by chaining the small helpers here: text to AES
 * bytes to Base64 on the way out, and the reverse order on the way in. A step that fails ends the
 * chain with an empty optional.
 */
#include "Utility/Category/QKDataCategories.h"

#include "Platform/Core/Base64.h"
#include "Platform/Core/Clock.h"

std::string qk_base64EncodedString(platform::ByteView data) { return platform::base64Encode(data); }

std::optional<platform::Bytes> qk_base64DecodedData(std::string_view text) {
    auto bytes = platform::base64Decode(text, platform::Base64Foreign::Skip);
    // Text that decodes to no bytes counts as a failure, so a caller that gets a value has at
    // least one byte.
    if (!bytes || bytes->empty()) return std::nullopt;
    return bytes;
}

std::optional<platform::Bytes> QKAES256EncryptWithKey(platform::ByteView data, std::string_view key) {
    return platform::aes256EcbEncrypt(data, key);
}

std::optional<platform::Bytes> QKAES256DecryptWithKey(platform::ByteView data, std::string_view key) {
    return platform::aes256EcbDecrypt(data, key);
}

std::optional<std::string> QKAES256Base64EncryptWithKey(std::string_view text, std::string_view key) {
    auto cipher = QKAES256EncryptWithKey(platform::asBytes(text), key);
    if (!cipher) return std::nullopt;
    return qk_base64EncodedString(*cipher);
}

std::optional<std::string> QKAES256Base64DecryptWithKey(std::string_view text, std::string_view key) {
    auto cipher = qk_base64DecodedData(text);
    if (!cipher) return std::nullopt;
    auto plain = QKAES256DecryptWithKey(*cipher, key);
    if (!plain) return std::nullopt;
    return platform::bytesToString(*plain);
}

double qk_timeIntervalSince1970InMilliSecond() {
    // The fraction of a millisecond is kept: 1.5 s gives 1500.0.
    return platform::Clock::shared().secondsSince1970() * 1000.0;
}
