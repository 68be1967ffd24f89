#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Core/JsonFwd.h"

// Builder of every signed backend request. The parameters travel in two query fields:
// `data`, the percent-encoded query text scrambled and Base64-encoded, and `secret`, the MD5
// of the same percent-encoded text. Parameter dictionaries map keys to texts, numbers (bools
// count as numbers) or lists; other values are left out.
class achieveJsonData {
public:
    // "http://<serverIp>/api/ServiceCenter.do?action=<action>&format=json&pv=1.0&data=…&secret=…"
    static std::string getUrlStr(std::string_view action, const platform::Json& dict);
    // "data=…&secret=…"
    static std::string getDataStr(const platform::Json& dict);
    static std::string getDataStr(const platform::Json& dict, std::uint8_t scrambleKey);
    // The query text "k=v&k=v" in the dictionary's order, keys and values unescaped; with a
    // base URL the base, "?" and the query.
    static std::string getUrlStringWithParam(const std::optional<std::string>& base,
                                             const platform::Json& dict);

    // The pieces of getDataStr(), for the form post that sends them as fields.
    struct Signed {
        std::string signedText;  // s: the percent-encoded query text
        std::string base64;      // Base64 of s scrambled, before percent-encoding
        std::string data;        // the `data` query value
        std::string secret;      // MD5 of s
    };
    static Signed sign(const platform::Json& dict, std::uint8_t scrambleKey);

    // "http://<serverIp>/api/ServiceCenter.do"
    static std::string serviceCenterUrl();
};
