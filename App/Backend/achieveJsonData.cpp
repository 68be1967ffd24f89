/*
 * Builds the signed request address in stages. The parameters become one query text, which is
 * percent-encoded as a whole; that encoded text feeds both the scrambled `data` and the digest
 * `secret`, and the two are appended to the service address. Both must come from the same text, or
 * they would no longer match.
 */
#include "App/Backend/achieveJsonData.h"

#include "App/Backend/ARSecurityUtil.h"
#include "App/Backend/BackendAddress.h"
#include "App/Backend/StringMD5.h"
#include "App/Backend/StringURLEncoding.h"
#include "Platform/Core/Json.h"

namespace {

// The text a parameter value contributes; empty for kinds that are left out.
std::optional<std::string> parameterText(const platform::Json& value) {
    if (value.is_string() || value.is_number() || value.is_boolean()) {
        return platform::json::describe(value);
    }
    if (value.is_array()) {
        std::string joined;
        bool first = true;
        for (const auto& element : value) {
            if (!first) joined += ',';
            joined += platform::json::describe(element);
            first = false;
        }
        return joined;
    }
    // Nothing drops the whole pair, whereas an empty list gives "" above and keeps its key, as in
    // "empty=".
    return std::nullopt;
}

}  // namespace

std::string achieveJsonData::getUrlStringWithParam(const std::optional<std::string>& base,
                                                   const platform::Json& dict) {
    std::string out = base ? *base + "?" : std::string();
    if (dict.is_object()) {
        for (const auto& [key, value] : dict.items()) {
            if (auto text = parameterText(value)) out += key + "=" + *text + "&";
        }
    }
    // Each pair adds its own "&", so one is left over: "a=1&" becomes "a=1". With a base and no
    // parameters the "?" stays.
    if (!out.empty() && out.back() == '&') out.pop_back();
    return out;
}

achieveJsonData::Signed achieveJsonData::sign(const platform::Json& dict, std::uint8_t scrambleKey) {
    Signed result;
    // Separators are encoded too: "cup=1&tzi=" becomes "cup%3D1%26tzi%3D".
    result.signedText = URLEncodedString(getUrlStringWithParam(std::nullopt, dict));
    // The signed text is ASCII, which the GB 18030 re-read leaves as it is.
    result.base64 = ARSecurityUtil::encodeBase64(result.signedText, scrambleKey);
    // Base64 can contain "+", "/" and "=", which have meanings of their own in a query.
    result.data = URLEncodedString(result.base64);
    result.secret = md5(result.signedText);
    return result;
}

std::string achieveJsonData::getDataStr(const platform::Json& dict, std::uint8_t scrambleKey) {
    auto signature = sign(dict, scrambleKey);
    return "data=" + signature.data + "&secret=" + signature.secret;
}

std::string achieveJsonData::getDataStr(const platform::Json& dict) {
    return getDataStr(dict, ARSecurityUtil::scrambleKey());
}

std::string achieveJsonData::serviceCenterUrl() {
    return "http://" + backend::serverAddress() + "/api/ServiceCenter.do";
}

std::string achieveJsonData::getUrlStr(std::string_view action, const platform::Json& dict) {
    auto dataText = getDataStr(dict);
    return serviceCenterUrl() + "?action=" + std::string(action) + "&format=json&pv=1.0&" + dataText;
}
