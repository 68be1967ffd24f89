#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Raw bytes. Texts passed where bytes are expected stand for their UTF-8 bytes.
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline std::string bytesToString(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Lower-case hexadecimal text of the bytes, two digits each.
std::string hexLower(ByteView bytes);

// Digests (OpenSSL). The *Hex forms are 32/40/64 lower-case hexadecimal digits.
std::array<std::uint8_t, 16> md5(ByteView data);
std::string md5Hex(ByteView data);
std::string md5Hex(std::string_view text);
std::array<std::uint8_t, 20> sha1(ByteView data);
std::string sha1Hex(std::string_view text);
std::array<std::uint8_t, 32> sha256(ByteView data);
std::string sha256Hex(std::string_view text);
std::array<std::uint8_t, 20> hmacSha1(ByteView key, ByteView data);
std::array<std::uint8_t, 32> hmacSha256(ByteView key, ByteView data);
// PBKDF2 (the "Hi" function of SCRAM logins) with HMAC-SHA-1 / HMAC-SHA-256; `length` bytes.
// Empty when `iterations` is not positive.
std::optional<Bytes> pbkdf2HmacSha1(ByteView password, ByteView salt, int iterations,
                                    std::size_t length);
std::optional<Bytes> pbkdf2HmacSha256(ByteView password, ByteView salt, int iterations,
                                      std::size_t length);

// AES-256 in ECB mode with PKCS#7 padding and no IV, as the chat payload cipher uses.
// The key's first 32 bytes are the AES key; a longer key is cut to them. A key shorter than
// 32 bytes is refused (empty result) rather than padded, so a mistyped or truncated key
// setting fails loudly instead of encrypting under a weaker key nobody else has.
// Decrypting fails (empty result) on a length that is not a non-zero multiple of 16 and on bad
// padding. Encrypting empty data gives one block of padding.
inline constexpr std::size_t kAes256KeyLength = 32;
std::optional<Bytes> aes256EcbEncrypt(ByteView plain, ByteView key);
std::optional<Bytes> aes256EcbDecrypt(ByteView cipher, ByteView key);
inline std::optional<Bytes> aes256EcbEncrypt(ByteView plain, std::string_view key) {
    return aes256EcbEncrypt(plain, asBytes(key));
}
inline std::optional<Bytes> aes256EcbDecrypt(ByteView cipher, std::string_view key) {
    return aes256EcbDecrypt(cipher, asBytes(key));
}

// Cryptographically strong random bytes (OpenSSL's generator). Throws std::runtime_error when
// the generator cannot be seeded, which no caller can sensibly recover from.
Bytes randomBytes(std::size_t count);

// A fresh random (version 4, RFC 4122) UUID as 36 upper-case characters, 8-4-4-4-12.
std::string makeUuidString();
// The same without hyphens: 32 upper-case hexadecimal digits.
std::string makeTrimmedUuidString();

}  // namespace platform
