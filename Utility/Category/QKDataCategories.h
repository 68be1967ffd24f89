#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Core/Crypto.h"

// Byte and text helpers of the chat library: Base64 as peers send it, and the payload cipher
// (AES-256 in ECB mode with PKCS#7 padding and no IV; the key's first 32 bytes are used).

// Standard alphabet, "=" padding, no line breaks; "" for no bytes.
std::string qk_base64EncodedString(platform::ByteView data);
// Characters outside the alphabet are skipped; empty when nothing decodes.
std::optional<platform::Bytes> qk_base64DecodedData(std::string_view text);

// Empty when the cipher fails (for example cipher text whose length is not a multiple of 16).
std::optional<platform::Bytes> QKAES256EncryptWithKey(platform::ByteView data, std::string_view key);
std::optional<platform::Bytes> QKAES256DecryptWithKey(platform::ByteView data, std::string_view key);
// The text's UTF-8 bytes enciphered, then Base64; and back.
std::optional<std::string> QKAES256Base64EncryptWithKey(std::string_view text, std::string_view key);
std::optional<std::string> QKAES256Base64DecryptWithKey(std::string_view text, std::string_view key);

// Milliseconds since 1970 of the shared clock's wall time.
double qk_timeIntervalSince1970InMilliSecond();
