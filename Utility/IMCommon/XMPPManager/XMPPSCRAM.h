#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// SCRAM-SHA-1 (channel binding not used: gs2 header "n,,"). Both sides of the exchange, so the
// test server checks logins with the same arithmetic the client uses.
namespace xmppscram {

struct Keys {
    std::string storedKey;  // raw bytes
    std::string serverKey;  // raw bytes
};

// SASLprep of a password or user name; empty optional when refused.
std::optional<std::string> saslPrep(std::string_view text);
// "=" and "," escaped as the mechanism requires for user names.
std::string escapeName(std::string_view name);
// Attributes of a message "a=1,b=2" (duplicates: first wins). Empty optional when malformed.
std::optional<std::map<char, std::string>> parseAttributes(std::string_view message);
// StoredKey and ServerKey of a password.
std::optional<Keys> deriveKeys(std::string_view password, std::string_view salt, int iterations,
                               std::string* clientKey = nullptr);
std::string hmac(std::string_view key, std::string_view data);

}  // namespace xmppscram

class XMPPScramClient {
public:
    XMPPScramClient(std::string user, std::string password, std::string nonce = {});
    // The initial response (gs2 header included).
    std::string firstMessage() const;
    // The answer to the server's challenge; empty optional when the challenge is malformed, its
    // nonce does not extend ours, or its iteration count is unusable.
    std::optional<std::string> finalMessage(std::string_view serverFirst);
    // Whether the server's final message proves it knows the password.
    bool verifyServerFinal(std::string_view serverFinal) const;

    // Lowest iteration count accepted from a server.
    static constexpr int kMinIterations = 1024;

private:
    std::string user_;
    std::string password_;
    std::string nonce_;
    std::string firstBare_;
    std::string expectedServerSignature_;
};
