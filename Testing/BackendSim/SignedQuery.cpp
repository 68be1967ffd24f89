/*
 * Turns the text of a request into key-value pairs, by two routes. Signed data passes through a
 * chain of checks, each of which ends the decoding with its own error text, and the query is
 * handed over only when all have passed. Plain form text is split first and decoded afterwards,
 * piece by piece, whereas a signed query is decoded whole and split afterwards. Both keep the
 * order and any repeated keys, and the lookup then takes the first match.
 */
#include "Testing/BackendSim/SignedQuery.h"

#include "Platform/Core/Base64.h"
#include "Platform/Core/Crypto.h"
#include "Platform/Core/PercentEncoding.h"
#include "Platform/Core/Text.h"

namespace backendsim {

namespace {

// Upper-case digits fail too, because the digest is later compared as plain text.
bool isLowerHexDigest(std::string_view text) {
    if (text.size() != 32) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> formDecode(std::string_view text) {
    std::string spaced(text);
    // Must come before the escapes are decoded, so that an escaped plus survives: "x+y%2Bz"
    // becomes "x y+z".
    for (auto& c : spaced) {
        if (c == '+') c = ' ';
    }
    return platform::percentDecodeBytes(spaced);
}

std::optional<Parameters> parseFormText(std::string_view text) {
    Parameters pairs;
    while (!text.empty()) {
        auto amp = text.find('&');
        auto item = text.substr(0, amp);
        // Skips the empty piece that "&&" or a leading "&" leaves.
        if (!item.empty()) {
            auto equals = item.find('=');
            auto key = formDecode(item.substr(0, equals));
            auto value = equals == std::string_view::npos ? std::optional<std::string>("")
                                                          : formDecode(item.substr(equals + 1));
            // One malformed escape rejects the whole text, not just its pair.
            if (!key || !value) return std::nullopt;
            pairs.emplace_back(std::move(*key), std::move(*value));
        }
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
    return pairs;
}

std::optional<std::string> find(const Parameters& parameters, std::string_view key) {
    for (const auto& [name, value] : parameters) {
        if (name == key) return value;
    }
    return std::nullopt;
}

SignedQueryResult decodeSignedQuery(std::string_view data, std::string_view secret, std::uint8_t key) {
    SignedQueryResult result;
    if (!isLowerHexDigest(secret)) {
        result.error = "secret is not 32 lower-case hexadecimal digits";
        return result;
    }
    auto scrambled = platform::base64Decode(data);
    if (!scrambled) {
        result.error = "data is not Base64";
        return result;
    }
    SignedQuery query;
    query.signedText.reserve(scrambled->size());
    for (auto byte : *scrambled) query.signedText += static_cast<char>(byte ^ key);
    // The digest is taken of the text while it is still percent-encoded, so this must come before
    // the decoding below.
    if (platform::md5Hex(query.signedText) != secret) {
        result.error = "secret does not match data (bad signature)";
        return result;
    }
    auto text = platform::percentDecodeBytes(query.signedText);
    if (!text || !platform::isValidUtf8(*text)) {
        result.error = "the signed text does not decode to UTF-8";
        return result;
    }
    query.queryText = std::move(*text);
    // `rest` is a view into query.queryText, so the query may be moved only after the loop; the
    // pairs are copies. They aren't decoded again, so a "+" stays a "+" here.
    std::string_view rest = query.queryText;
    while (!rest.empty()) {
        auto amp = rest.find('&');
        auto item = rest.substr(0, amp);
        if (!item.empty()) {
            auto equals = item.find('=');
            query.parameters.emplace_back(
                std::string(item.substr(0, equals)),
                equals == std::string_view::npos ? std::string() : std::string(item.substr(equals + 1)));
        }
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    result.query = std::move(query);
    return result;
}

}  // namespace backendsim
