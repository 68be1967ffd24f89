/*
 * Carries one camera-cloud call from parameters to report, and keeps the session whose token such
 * calls use. send() completes the parameters, encodes them into the address or body, and hands the
 * reply to readReply(), whose outcome decides which delegate callback runs. The session lives as
 * one object in the secure store and is read afresh for each request, so a newly stored token
 * applies to the next call. HTTP clients and the image loader are cached and shared behind
 * mutexes.
 */
#include "LiveVideo/cloudApiRequest/CloudRequest.h"

#include <mutex>

#include "Platform/Core/Clock.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/PercentEncoding.h"
#include "Platform/Core/SecureStore.h"
#include "Platform/Net/HttpClient.h"
#include "Platform/Net/ImageDownloader.h"

using platform::Json;

namespace {

constexpr const char* kSessionKey = "cameraCloud.session";

}  // namespace

// A reply without "error_code", or with one that cannot be read as an integer, gives 0, as does a
// body that was not JSON. Callers that compare codes should therefore check the kind first.
std::int64_t CloudFailure::errorCode() const {
    if (kind == Kind::error) return code;
    if (kind == Kind::reply) {
        if (const auto* value = platform::json::value(reply, "error_code"))
            return platform::json::asInteger(*value).value_or(0);
    }
    return 0;
}

// Missing fields become empty strings and an expiry of 0, so a damaged entry yields a session that
// isValid() rejects.
std::optional<CloudSession> CloudSession::stored() {
    const auto value = platform::SecureStore::standard()->valueForKey(kSessionKey);
    if (!value || !value->is_object()) return std::nullopt;
    CloudSession session;
    session.accessToken = platform::json::string(*value, "access_token").value_or("");
    session.refreshToken = platform::json::string(*value, "refresh_token").value_or("");
    session.expiresAt = platform::json::number(*value, "expires_at").value_or(0);
    return session;
}

void CloudSession::store(const CloudSession& session) {
    platform::SecureStore::standard()->setValue(
        Json{{"access_token", session.accessToken},
             {"refresh_token", session.refreshToken},
             {"expires_at", session.expiresAt}},
        kSessionKey);
}

void CloudSession::clear() { platform::SecureStore::standard()->removeValueForKey(kSessionKey); }

// The comparison is strict: a token that expires at exactly the present second no longer counts.
bool CloudSession::isValid() {
    const auto session = stored();
    return session && !session->accessToken.empty() &&
           session->expiresAt > platform::Clock::shared().secondsSince1970();
}

std::string cloudEncode(const std::string& value) {
    // Letters, digits and the unreserved marks stay; the reserved set and everything else is escaped.
    return platform::percentEncode(value, platform::PercentAllowedSet::unreserved());
}

// Keys are written as they are and must already fit a query. For example {desc, "a b"} and
// {format, "json"} give desc=a%20b&format=json.
std::string cloudQuery(const CloudParams& params) {
    std::string out;
    for (const auto& [key, value] : params) {
        if (!out.empty()) out += '&';
        out += key + "=" + cloudEncode(value);
    }
    return out;
}

CloudParams CloudRequest::completedParams(const std::string& address, CloudParams params) {
    if (address.find("/public/") == std::string::npos) {
        // The expiry is not looked at here; a stored token goes out even when it has run out, and
        // callers that need a live session ask isValid().
        if (auto session = CloudSession::stored(); session && !session->accessToken.empty())
            params.emplace_back("access_token", session->accessToken);
    }
    params.emplace_back("format", "json");
    return params;
}

// The order matters: a transport error leaves no body worth parsing, and only a parsed object can
// be searched for "error_code". Scalars such as 5 or "ok" count as not JSON, while an empty object
// is a result.
CloudRequest::Outcome CloudRequest::readReply(const platform::HttpResponse& response) {
    if (response.error) {
        return {false, nullptr,
                CloudFailure::error(kCloudTransportDomain, static_cast<std::int64_t>(response.error.code),
                                    response.error.message)};
    }
    auto body = platform::json::parse(response.body);
    if (!body || !(body->is_array() || body->is_object())) return {false, nullptr, CloudFailure::notJson()};
    if (body->is_object() && body->contains("error_code")) return {false, nullptr, CloudFailure::ofReply(*body)};
    return {true, std::move(*body), {}};
}

namespace {

// One client per kind, remade when the trusted authorities change (tests point them elsewhere).
std::shared_ptr<platform::HttpClient> cachedClient(bool followRedirects) {
    struct Cached {
        std::shared_ptr<platform::HttpClient> client;
        std::string caPath;
    };
    // Slot 0 holds the client that does not follow redirects, slot 1 the one that does.
    static std::mutex mutex;
    static Cached cached[2];
    const auto caPath = CloudSettings::current().caBundlePath;
    std::lock_guard lock(mutex);
    auto& entry = cached[followRedirects ? 1 : 0];
    // Replacing the entry leaves earlier holders unharmed, because they share ownership of the old
    // client until they let go of it.
    if (!entry.client || entry.caPath != caPath) {
        platform::HttpClientSettings settings;
        settings.caBundlePath = caPath;
        settings.followRedirects = followRedirects;
        entry = {std::make_shared<platform::HttpClient>(settings), caPath};
    }
    return entry.client;
}

}  // namespace

std::shared_ptr<platform::HttpClient> CloudRequest::httpClient() { return cachedClient(true); }

std::shared_ptr<platform::HttpClient> CloudRequest::pageClient() { return cachedClient(false); }

std::shared_ptr<platform::ImageDownloader> CloudRequest::imageDownloader() {
    static std::mutex mutex;
    static std::shared_ptr<platform::HttpClient> client;
    static std::shared_ptr<platform::ImageDownloader> downloader;
    // Fetched before the lock below is taken, so this mutex and the one in cachedClient are not
    // held together.
    auto current = httpClient();
    std::lock_guard lock(mutex);
    // Keeping the old client in a static also keeps its address from being reused, so unequal
    // pointers reliably mean that the client was remade.
    if (!downloader || client != current) {
        client = current;
        downloader = std::make_shared<platform::ImageDownloader>(platform::ImageDownloaderSettings{.client = current});
    }
    return downloader;
}

void CloudRequest::send(const std::string& address, const std::string& httpMethod, CloudParams params,
                        std::weak_ptr<CloudRequestDelegate> delegate, CloudUserParam userParam, Placement placement) {
    const auto settings = CloudSettings::current();
    const auto query = cloudQuery(completedParams(address, std::move(params)));
    const bool post = httpMethod == "POST";
    std::string url = address;
    // A GET carries its pairs in the address whatever the placement; formOnly affects POST alone.
    if (!post || placement == Placement::queryAndForm) {
        // The separator depends on how the address ends: "/device?" takes the pairs directly,
        // "/device" gets a "?" first, and "/device?a=1" gets an "&".
        if (!url.empty() && url.back() != '?' && url.back() != '&') url += url.find('?') == std::string::npos ? '?' : '&';
        url += query;
    }
    auto request = post
                       ? platform::HttpRequest::post(url, query, "application/x-www-form-urlencoded")
                       : platform::HttpRequest::get(url);
    request.header("Cache-Control", "no-cache");
    request.deadline = platform::seconds(settings.requestTimeoutSeconds);
    httpClient()->send(std::move(request), [delegate = std::move(delegate), userParam = std::move(userParam)](
                                               platform::HttpResponse response) {
        auto target = delegate.lock();
        if (!target) return;  // the caller is gone: nobody to tell
        auto outcome = readReply(response);
        if (outcome.ok) {
            target->apiRequestDidFinishLoadWithResultEx(outcome.result, userParam);
        } else {
            // readReply gives this kind to transport failures alone, so error replies from the
            // cloud reach the delegate without a log line.
            if (outcome.failure.kind == CloudFailure::Kind::error)
                platform::log::logger("cameraCloud")->warn("request failed: {}", outcome.failure.message);
            target->apiRequestDidFailLoadWithErrorEx(outcome.failure, userParam);
        }
    });
}
