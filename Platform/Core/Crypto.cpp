/*
 * Wraps OpenSSL's digests, HMAC, PBKDF2, AES-256-ECB and random generator behind byte views and
 * owned results. The public functions are thin: they pick an algorithm and hand over to one shared
 * helper per kind, which does the range checks and the call. Digests, HMAC and random bytes report
 * failure by throwing, while key derivation and the cipher return an empty optional. Nothing is
 * kept between calls.
 */
#include "Platform/Core/Crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

namespace platform {
namespace {

// N must be the digest size of `type`: OpenSSL writes straight into `out`, and the length is
// compared only afterwards.
template <std::size_t N>
std::array<std::uint8_t, N> digest(const EVP_MD* type, ByteView data) {
    std::array<std::uint8_t, N> out{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, type, nullptr) != 1 ||
        length != N) {
        throw std::runtime_error("message digest failed");
    }
    return out;
}

template <std::size_t N>
std::array<std::uint8_t, N> hmac(const EVP_MD* type, ByteView key, ByteView data) {
    std::array<std::uint8_t, N> out{};
    unsigned int length = 0;
    // HMAC takes the key length as an int, so the range test has to come before the cast. As in
    // digest(), N must match the output size of `type`.
    if (key.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        HMAC(type, key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(),
             &length) == nullptr ||
        length != N) {
        throw std::runtime_error("HMAC failed");
    }
    return out;
}

// Lets a unique_ptr own the OpenSSL context, so each early return in aes256Ecb() releases it.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

std::optional<Bytes> aes256Ecb(ByteView input, ByteView key, bool encrypt) {
    if (key.size() < kAes256KeyLength) return std::nullopt;
    // OpenSSL takes the input length as an int. The margin of 32 keeps the padded output length
    // within int as well.
    if (input.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() - 32)) {
        return std::nullopt;
    }
    // Padded cipher text has at least one block and only whole blocks, so other lengths are
    // refused before OpenSSL is called. Plain text may have any length, including zero.
    if (!encrypt && (input.empty() || input.size() % 16 != 0)) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    if (!context) return std::nullopt;
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, key.data(), nullptr,
                          encrypt ? 1 : 0) != 1) {
        return std::nullopt;
    }
    // Padding adds 1 to 16 bytes, so one spare block is enough: 17 bytes of plain text need 32 and
    // get a buffer of 33.
    Bytes out(input.size() + 16);
    int written = 0;
    int finalWritten = 0;
    // Update handles the whole blocks and Final the rest, written right behind them. Encrypting 17
    // bytes gives 16 from Update and 16 from Final. When decrypting, Update holds back the last
    // block and Final checks its padding, which is where a wrong key normally shows up.
    if (EVP_CipherUpdate(context.get(), out.data(), &written, input.data(),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), out.data() + written, &finalWritten) != 1) {
        return std::nullopt;
    }
    // Cuts the spare room off. For decrypted data this also removes the padding, so 32 bytes of
    // cipher text may shrink to 17.
    out.resize(static_cast<std::size_t>(written + finalWritten));
    return out;
}

}  // namespace

std::string hexLower(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // High half first: 0xAF becomes "af".
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

std::array<std::uint8_t, 16> md5(ByteView data) {
    return digest<16>(EVP_md5(), data);
}
std::string md5Hex(ByteView data) {
    return hexLower(md5(data));
}
std::string md5Hex(std::string_view text) {
    return md5Hex(asBytes(text));
}
std::array<std::uint8_t, 20> sha1(ByteView data) {
    return digest<20>(EVP_sha1(), data);
}
std::string sha1Hex(std::string_view text) {
    return hexLower(sha1(asBytes(text)));
}
std::array<std::uint8_t, 32> sha256(ByteView data) {
    return digest<32>(EVP_sha256(), data);
}
std::string sha256Hex(std::string_view text) {
    return hexLower(sha256(asBytes(text)));
}

std::array<std::uint8_t, 20> hmacSha1(ByteView key, ByteView data) {
    return hmac<20>(EVP_sha1(), key, data);
}
std::array<std::uint8_t, 32> hmacSha256(ByteView key, ByteView data) {
    return hmac<32>(EVP_sha256(), key, data);
}

namespace {

std::optional<Bytes> pbkdf2(const EVP_MD* type, ByteView password, ByteView salt, int iterations,
                            std::size_t length) {
    constexpr auto kIntMax = static_cast<std::size_t>(std::numeric_limits<int>::max());
    // All three sizes are passed to OpenSSL as int, so they are checked before the casts below. An
    // iteration count of zero or less is refused here too.
    if (iterations <= 0 || password.size() > kIntMax || salt.size() > kIntMax || length > kIntMax) {
        return std::nullopt;
    }
    Bytes out(length);
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()),
                          static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, type, static_cast<int>(length),
                          out.data()) != 1) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

std::optional<Bytes> pbkdf2HmacSha1(ByteView password, ByteView salt, int iterations,
                                    std::size_t length) {
    return pbkdf2(EVP_sha1(), password, salt, iterations, length);
}
std::optional<Bytes> pbkdf2HmacSha256(ByteView password, ByteView salt, int iterations,
                                      std::size_t length) {
    return pbkdf2(EVP_sha256(), password, salt, iterations, length);
}

std::optional<Bytes> aes256EcbEncrypt(ByteView plain, ByteView key) {
    return aes256Ecb(plain, key, true);
}
std::optional<Bytes> aes256EcbDecrypt(ByteView cipher, ByteView key) {
    return aes256Ecb(cipher, key, false);
}

Bytes randomBytes(std::size_t count) {
    Bytes bytes(count);
    std::size_t done = 0;
    while (done < count) {
        // RAND_bytes takes an int count, so large requests are filled in pieces of at most
        // 1,048,576 bytes. A count of 0 skips the loop and returns an empty vector.
        const int chunk = static_cast<int>(std::min<std::size_t>(count - done, 1u << 20));
        if (RAND_bytes(bytes.data() + done, chunk) != 1) {
            throw std::runtime_error("random generator unavailable");
        }
        done += static_cast<std::size_t>(chunk);
    }
    return bytes;
}

std::string makeUuidString() {
    Bytes raw = randomBytes(16);
    // Keeps the low four bits and forces the high digit to 4: 0xAB becomes 0x4B.
    raw[6] = static_cast<std::uint8_t>((raw[6] & 0x0F) | 0x40);  // version 4
    // Only the top two bits are fixed, so the first digit of this byte is 8, 9, A or B: 0xFF
    // becomes 0xBF.
    raw[8] = static_cast<std::uint8_t>((raw[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A hyphen goes before bytes 4, 6, 8 and 10. At two digits per byte that gives groups of
        // 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kDigits[raw[i] >> 4]);
        text.push_back(kDigits[raw[i] & 0x0F]);
    }
    return text;
}

std::string makeTrimmedUuidString() {
    std::string text = makeUuidString();
    std::erase(text, '-');
    return text;
}

}  // namespace platform
