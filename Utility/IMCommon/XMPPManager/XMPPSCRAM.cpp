/*
 * Runs the client side of a SCRAM-SHA-1 login and supplies the key arithmetic beneath it. The
 * constructor fixes the nonce and the bare first message; finalMessage checks the server's
 * challenge, derives the keys and answers with a proof; verifyServerFinal compares the server's
 * signature with the one finalMessage stored. One object needs the calls in that order, since both
 * signatures cover the exact text of the messages before them.
 */
#include "Utility/IMCommon/XMPPManager/XMPPSCRAM.h"

#include <charconv>
#include <cstdlib>

#include <stringprep.h>

#include "Platform/Core/Base64.h"
#include "Platform/Core/Crypto.h"

namespace xmppscram {

std::optional<std::string> saslPrep(std::string_view text) {
    std::string input(text);
    // The library takes a C string, so text holding a NUL would be cut short there; it is refused
    // instead.
    if (input.find('\0') != std::string::npos) return std::nullopt;
    char* output = nullptr;
    if (stringprep_profile(input.c_str(), &output, "SASLprep", STRINGPREP_NO_UNASSIGNED) !=
        STRINGPREP_OK) {
        return std::nullopt;
    }
    std::string result(output);
    std::free(output);
    return result;
}

std::string escapeName(std::string_view name) {
    std::string out;
    for (char c : name) {
        // "a,b=c" becomes "a=2Cb=3Dc", so a name can neither end its attribute nor start another.
        if (c == '=') out += "=3D";
        else if (c == ',') out += "=2C";
        else out += c;
    }
    return out;
}

std::optional<std::map<char, std::string>> parseAttributes(std::string_view message) {
    std::map<char, std::string> attributes;
    while (!message.empty()) {
        auto comma = message.find(',');
        std::string_view part = message.substr(0, comma);
        if (part.size() < 2 || part[1] != '=') return std::nullopt;
        // emplace leaves an existing entry alone, so the first duplicate wins. Only the first "="
        // separates: "s=QQ==" stores "QQ==" under 's'.
        attributes.emplace(part[0], std::string(part.substr(2)));
        if (comma == std::string_view::npos) break;
        message.remove_prefix(comma + 1);
    }
    return attributes;
}

std::string hmac(std::string_view key, std::string_view data) {
    auto digest = platform::hmacSha1(platform::asBytes(key), platform::asBytes(data));
    return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

std::optional<Keys> deriveKeys(std::string_view password, std::string_view salt, int iterations,
                               std::string* clientKeyOut) {
    auto prepared = saslPrep(password);
    if (!prepared) return std::nullopt;
    auto salted = platform::pbkdf2HmacSha1(platform::asBytes(*prepared), platform::asBytes(salt),
                                           iterations, 20);
    if (!salted) return std::nullopt;
    std::string saltedText = platform::bytesToString(*salted);
    std::string clientKey = hmac(saltedText, "Client Key");
    auto stored = platform::sha1(platform::asBytes(clientKey));
    Keys keys{std::string(reinterpret_cast<const char*>(stored.data()), stored.size()),
              hmac(saltedText, "Server Key")};
    if (clientKeyOut) *clientKeyOut = clientKey;
    return keys;
}

}  // namespace xmppscram

XMPPScramClient::XMPPScramClient(std::string user, std::string password, std::string nonce)
    : user_(std::move(user)), password_(std::move(password)), nonce_(std::move(nonce)) {
    // 18 random bytes make 24 Base64 characters, without padding and without the comma that
    // separates attributes.
    if (nonce_.empty()) nonce_ = platform::base64Encode(platform::randomBytes(18));
    firstBare_ = "n=" + xmppscram::escapeName(user_) + ",r=" + nonce_;
}

std::string XMPPScramClient::firstMessage() const { return "n,," + firstBare_; }

std::optional<std::string> XMPPScramClient::finalMessage(std::string_view serverFirst) {
    auto attributes = xmppscram::parseAttributes(serverFirst);
    if (!attributes || attributes->count('m')) return std::nullopt;
    const auto& serverNonce = (*attributes)['r'];
    // A missing 'r' reads as an empty string and fails here too. The server has to add at least
    // one character of its own to our nonce.
    if (serverNonce.size() <= nonce_.size() || serverNonce.compare(0, nonce_.size(), nonce_) != 0) {
        return std::nullopt;
    }
    auto salt = platform::base64DecodeToString((*attributes)['s']);
    const auto& iterationText = (*attributes)['i'];
    int iterations = 0;
    // The whole text must be a number: "4096" passes, "4096x" stops early, and a value too large
    // for int sets the error. The upper limit bounds the key derivation work a server can demand.
    auto [end, error] = std::from_chars(iterationText.data(), iterationText.data() + iterationText.size(), iterations);
    if (!salt || salt->empty() || error != std::errc() || end != iterationText.data() + iterationText.size() ||
        iterations < kMinIterations || iterations > 1'000'000) {
        return std::nullopt;
    }
    std::string clientKey;
    auto keys = xmppscram::deriveKeys(password_, *salt, iterations, &clientKey);
    if (!keys) return std::nullopt;
    std::string withoutProof = "c=biws,r=" + serverNonce;
    std::string authMessage = firstBare_ + "," + std::string(serverFirst) + "," + withoutProof;
    std::string signature = xmppscram::hmac(keys->storedKey, authMessage);
    std::string proof(clientKey.size(), '\0');
    // XOR with the signature hides the client key; whoever holds the stored key can compute the
    // signature, undo the XOR and compare the hash.
    for (std::size_t i = 0; i < proof.size(); ++i) proof[i] = static_cast<char>(clientKey[i] ^ signature[i]);
    expectedServerSignature_ = xmppscram::hmac(keys->serverKey, authMessage);
    return withoutProof + ",p=" + platform::base64Encode(proof);
}

bool XMPPScramClient::verifyServerFinal(std::string_view serverFinal) const {
    auto attributes = xmppscram::parseAttributes(serverFinal);
    // Before a successful finalMessage the expected signature is empty, and nothing may match it.
    if (!attributes || expectedServerSignature_.empty()) return false;
    auto signature = platform::base64DecodeToString((*attributes)['v']);
    return signature && *signature == expectedServerSignature_;
}
