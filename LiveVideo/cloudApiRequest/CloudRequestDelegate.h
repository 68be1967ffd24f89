#pragma once

#include <any>
#include <cstdint>
#include <string>

#include "Platform/Core/Json.h"

// The error domain of the camera-cloud client's own errors.
inline constexpr const char* kCloudErrorDomain = "rediz";
// Transport failures (no connection, time-out, TLS) carry this domain and the transport's code.
inline constexpr const char* kCloudTransportDomain = "transport";

// What a failed request reports: the cloud's error reply (a JSON object with "error_code"), an
// error object (the client's own in "rediz", or the transport's), or nothing at all (a body that
// is not JSON).
struct CloudFailure {
    enum class Kind { notJson, reply, error };
    Kind kind = Kind::notJson;
    platform::Json reply;  // Kind::reply: the cloud's object
    std::string domain;    // Kind::error
    std::int64_t code = 0;
    std::string message;

    static CloudFailure notJson() { return {}; }
    static CloudFailure ofReply(platform::Json reply) { return {Kind::reply, std::move(reply), {}, 0, {}}; }
    static CloudFailure error(std::string domain, std::int64_t code, std::string message) {
        return {Kind::error, nullptr, std::move(domain), code, std::move(message)};
    }
    // An error of the client's own: "rediz" with its text; userInfo() gives "error_msg" and
    // "error_code" (decimal text).
    static CloudFailure own(std::int64_t code, std::string message) {
        return error(kCloudErrorDomain, code, std::move(message));
    }
    platform::Json userInfo() const {
        return {{"error_msg", message}, {"error_code", std::to_string(code)}};
    }
    // The cloud's "error_code" of a reply, or the error object's code.
    std::int64_t errorCode() const;
};

// The caller's user parameter of an operation's `userParam` form; empty for the plain form.
using CloudUserParam = std::any;

// How the camera-cloud client reports. Every operation is optional; the two Ex forms fall back
// to the plain ones, so a delegate that answers only the plain callbacks gets them (its user
// parameter is then lost).
class CloudRequestDelegate {
public:
    virtual ~CloudRequestDelegate() = default;
    virtual void apiRequestDidFinishLoadWithResult(const platform::Json& /*result*/) {}
    virtual void apiRequestDidFailLoadWithError(const CloudFailure& /*error*/) {}
    virtual void apiRequestDidFinishLoadWithResultEx(const platform::Json& result, const CloudUserParam& /*userParams*/) {
        apiRequestDidFinishLoadWithResult(result);
    }
    virtual void apiRequestDidFailLoadWithErrorEx(const CloudFailure& error, const CloudUserParam& /*userParams*/) {
        apiRequestDidFailLoadWithError(error);
    }
};
