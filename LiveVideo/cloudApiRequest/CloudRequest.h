#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LiveVideo/cloudApiRequest/CloudRequestDelegate.h"
#include "LiveVideo/cloudApiRequest/CloudSettings.h"

namespace platform {
class HttpClient;
class ImageDownloader;
struct HttpResponse;
}  // namespace platform

// Request parameters in the order they were given.
using CloudParams = std::vector<std::pair<std::string, std::string>>;

// The signed-in cloud user's session: access token, refresh token and expiry, kept in the
// secure store (never in the user defaults file). Main thread only.
struct CloudSession {
    std::string accessToken;
    std::string refreshToken;
    double expiresAt = 0;  // seconds since 1970

    // The stored session, or empty.
    static std::optional<CloudSession> stored();
    static void store(const CloudSession& session);
    static void clear();
    // An access token is stored and its expiry lies in the future.
    static bool isValid();
};

// The value encoding of the cloud's queries and forms: UTF-8, percent-encoded, with
// "!*'();:@&=+$,/?%#[]" escaped as well.
std::string cloudEncode(const std::string& value);
// key=value pairs joined with "&", values encoded.
std::string cloudQuery(const CloudParams& params);

// One request to the camera cloud (the cloud SDK's request object). It adds `access_token` when
// a session is stored and the address lacks "/public/", always adds `format` = "json", puts
// the pairs in the query (and, for "POST", in the form body too), ignores caches, and waits at
// most the configured time-out. It reports exactly once on the main queue: a JSON array, or an
// object without "error_code", is a result; an object with it is a failure carrying that
// object; any other body is a failure without error; a transport failure carries its error.
// Cloud errors may come with any HTTP status, so the body is read whatever the status.
// The request keeps itself alive until it has reported; it holds the delegate weakly and drops
// the report when the delegate is gone.
class CloudRequest {
public:
    // Where a POST's pairs go: the SDK puts them in both; requests that carry a secret send
    // them in the body alone.
    enum class Placement { queryAndForm, formOnly };

    static void send(const std::string& address, const std::string& httpMethod, CloudParams params,
                     std::weak_ptr<CloudRequestDelegate> delegate, CloudUserParam userParam = {},
                     Placement placement = Placement::queryAndForm);

    // The parameters that go out, access_token and format added.
    static CloudParams completedParams(const std::string& address, CloudParams params);
    // How a reply is read (pure).
    struct Outcome {
        bool ok = false;
        platform::Json result;
        CloudFailure failure;
    };
    static Outcome readReply(const platform::HttpResponse& response);

    // The HTTP client of the cloud's requests, trusting the configured authorities.
    static std::shared_ptr<platform::HttpClient> httpClient();
    // The same without following redirects, for pages that decide on each address themselves.
    static std::shared_ptr<platform::HttpClient> pageClient();
    // The image loader of pictures the cloud names (camera thumbnails), over httpClient().
    static std::shared_ptr<platform::ImageDownloader> imageDownloader();
};
