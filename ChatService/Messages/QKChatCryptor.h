#pragma once

// The replaceable payload cryptor. Both ends of a chat must use cryptors that agree; the
// default ones of any two clients do.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Core/Crypto.h"

class QKMessage;

// Called from several threads at once (the send queue and "chat_queue"): implementations must
// be thread-safe.
class IQKChatCryptor {
public:
    using Args = std::vector<std::shared_ptr<QKMessage>>;
    virtual ~IQKChatCryptor() = default;
    // `args` holds the message concerned, so that a cryptor may choose a key per message or
    // peer. Empty on failure.
    virtual std::optional<platform::Bytes> encryptData(platform::ByteView data, const Args& args) = 0;
    virtual std::optional<platform::Bytes> decryptData(platform::ByteView data, const Args& args) = 0;
};

// AES-256 in ECB mode with PKCS#7 padding under one key for everything: the wire format the
// peers speak. The key is the library's deployment setting (the payload key), never a
// constant in code.
class QKChatCryptor : public IQKChatCryptor {
public:
    // The payload key of the deployment settings.
    QKChatCryptor();
    explicit QKChatCryptor(std::string key);

    const std::string& defaultKey() const { return key_; }
    std::optional<platform::Bytes> encryptData(platform::ByteView data, const Args& args) override;
    std::optional<platform::Bytes> decryptData(platform::ByteView data, const Args& args) override;
    // The text's UTF-8 bytes encrypted, then Base64 / the inverse.
    std::optional<std::string> encryptString(const std::string& text, const Args& args);
    std::optional<std::string> decryptString(const std::string& base64, const Args& args);

private:
    std::string key_;
};

// The chat manager's cryptor in use (its Encryption category): a QKChatCryptor until replaced.
// Messages already serialised stay encrypted under the cryptor of that moment. Thread-safe.
namespace QKChatManagerEncryption {
std::shared_ptr<IQKChatCryptor> chatCryptor();
// Null brings back a new default cryptor.
void setChatCryptor(std::shared_ptr<IQKChatCryptor> cryptor);
}  // namespace QKChatManagerEncryption
