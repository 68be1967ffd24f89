#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How the backend reads a signed request: `data` (already percent-decoded once, as every
// query field) is Base64-decoded and XOR-ed with the shared key, giving the signed text s;
// the request is genuine when the lower-case MD5 of s equals `secret`; percent-decoding s
// gives the query text, split at "&" into pairs and each pair at its first "=".
namespace backendsim {

using Parameters = std::vector<std::pair<std::string, std::string>>;

struct SignedQuery {
    std::string signedText;  // s
    std::string queryText;   // s percent-decoded
    Parameters parameters;   // in the order they came
};

struct SignedQueryResult {
    std::optional<SignedQuery> query;
    std::string error;  // says why the request was refused; empty on success
};

SignedQueryResult decodeSignedQuery(std::string_view data, std::string_view secret, std::uint8_t key);

// Form and query field decoding: "+" is a space, then "%XX" escapes.
std::optional<std::string> formDecode(std::string_view text);
// "a=1&b=2" into decoded pairs (form rules); empty on a malformed escape.
std::optional<Parameters> parseFormText(std::string_view text);

std::optional<std::string> find(const Parameters& parameters, std::string_view key);

}  // namespace backendsim
