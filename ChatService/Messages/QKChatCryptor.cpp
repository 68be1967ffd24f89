/*
 * Encrypts and decrypts message payloads with one fixed key per cryptor, and holds the cryptor the
 * chat manager currently uses. The text methods wrap the byte methods in Base64, and a failure at
 * either step comes back as nullopt. The shared cryptor sits in a slot guarded by a mutex and is
 * created on first demand.
 */
#include "ChatService/Messages/QKChatCryptor.h"

#include <exception>
#include <mutex>

#include "Platform/Core/Base64.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/utils/QKLog.h"

namespace {
// Without the setting the key stays empty: the cipher refuses it, so nothing is sent under a key
// nobody configured, and nothing crashes on the send queue either.
std::string configuredKey() {
    try {
        return QKConfigManager::shareManager().payloadKey();
    } catch (const std::exception& error) {
        QKLOG_ERROR("QKChatCryptor", "init", error.what());
        return {};
    }
}
}  // namespace

// The key is read once, here; a later change of the setting reaches only cryptors built after it.
QKChatCryptor::QKChatCryptor() : key_(configuredKey()) {}
QKChatCryptor::QKChatCryptor(std::string key) : key_(std::move(key)) {}

std::optional<platform::Bytes> QKChatCryptor::encryptData(platform::ByteView data, const Args&) {
    return platform::aes256EcbEncrypt(data, key_);
}

std::optional<platform::Bytes> QKChatCryptor::decryptData(platform::ByteView data, const Args&) {
    return platform::aes256EcbDecrypt(data, key_);
}

std::optional<std::string> QKChatCryptor::encryptString(const std::string& text, const Args& args) {
    auto cipher = encryptData(platform::asBytes(text), args);
    if (!cipher) return std::nullopt;
    return platform::base64Encode(*cipher);
}

std::optional<std::string> QKChatCryptor::decryptString(const std::string& base64, const Args& args) {
    auto cipher = platform::base64Decode(base64, platform::Base64Foreign::Skip);
    if (!cipher) return std::nullopt;
    auto plain = decryptData(*cipher, args);
    if (!plain) return std::nullopt;
    return platform::bytesToString(*plain);
}

namespace QKChatManagerEncryption {
namespace {
// The mutex and the slot are function-local statics, so they exist from the first call on,
// whatever the order of static initialisation.
std::mutex& cryptorMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<IQKChatCryptor>& slot() {
    static std::shared_ptr<IQKChatCryptor> cryptor;
    return cryptor;
}
}  // namespace

std::shared_ptr<IQKChatCryptor> chatCryptor() {
    std::lock_guard lock(cryptorMutex());
    // Checked and filled under one lock, so two threads can't each install a default. An empty
    // slot after setChatCryptor(nullptr) is refilled here.
    if (!slot()) slot() = std::make_shared<QKChatCryptor>();
    // The caller gets shared ownership, so a cryptor replaced in the meantime lives until its last
    // user lets go.
    return slot();
}

void setChatCryptor(std::shared_ptr<IQKChatCryptor> cryptor) {
    std::lock_guard lock(cryptorMutex());
    slot() = std::move(cryptor);
}
}  // namespace QKChatManagerEncryption
