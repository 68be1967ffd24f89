/*
 * Follows an authorisation address through its redirects and splits an address into its decoded
 * parameters. load enters step at hop 0; step asks the callback, sends the request, and its
 * response handler either calls step again with the next address or reports the end. The closed_
 * flag links them: once close has set it, a late response is dropped. The page must be owned by a
 * shared_ptr, because step takes shared_from_this for the handler.
 */
#include "LiveVideo/cloudApiRequest/CloudAuthorizePage.h"

#include <utility>
#include <vector>

#include "LiveVideo/cloudApiRequest/CloudRequest.h"
#include "Platform/Core/PercentEncoding.h"
#include "Platform/Net/HttpClient.h"

namespace {

// The first load is hop 0 and the test is hops > 10, so up to eleven requests go out before the
// page fails.
constexpr int kMaxRedirects = 10;

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// "https://host/path" + a Location that may be relative to it.
std::string resolve(const std::string& base, const std::string& location) {
    if (location.find("://") != std::string::npos || startsWith(location, "about:")) return location;
    const auto schemeEnd = base.find("://");
    const auto pathStart = base.find('/', schemeEnd == std::string::npos ? 0 : schemeEnd + 3);
    const auto origin = pathStart == std::string::npos ? base : base.substr(0, pathStart);
    if (startsWith(location, "/")) return origin + location;
    auto dir = base.substr(0, base.find_last_of('/') + 1);
    return dir + location;
}

}  // namespace

// Pairs keep their order and duplicates stay. "a=1&&b" gives ("a", "1") and ("b", ""); a pair
// without a key is dropped, and text that cannot be percent-decoded is kept as it stands.
std::vector<std::pair<std::string, std::string>> addressParameters(const std::string& url) {
    std::string part;
    if (auto hash = url.find('#'); hash != std::string::npos) {
        part = url.substr(hash + 1);
    } else if (auto question = url.find('?'); question != std::string::npos) {
        part = url.substr(question + 1);
    }
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    while (start < part.size()) {
        auto end = part.find('&', start);
        if (end == std::string::npos) end = part.size();
        const auto pair = part.substr(start, end - start);
        const auto eq = pair.find('=');
        const auto key = pair.substr(0, eq);
        const auto value = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
        if (!key.empty())
            out.emplace_back(platform::percentDecode(key).value_or(key), platform::percentDecode(value).value_or(value));
        start = end + 1;
    }
    return out;
}

CloudAuthorizePage::CloudAuthorizePage(Callbacks callbacks, std::string cookieHeader, double timeoutSeconds)
    : callbacks_(std::move(callbacks)), cookieHeader_(std::move(cookieHeader)), timeoutSeconds_(timeoutSeconds) {}

void CloudAuthorizePage::load(const std::string& url) { step(url, 0); }

// A request already under way is not cancelled; its response is ignored when it arrives.
void CloudAuthorizePage::close() { closed_ = true; }

void CloudAuthorizePage::step(const std::string& url, int hops) {
    // The second look at closed_ is needed because shouldStartLoad may itself call close.
    if (closed_ || !callbacks_.shouldStartLoad(url) || closed_) return;
    if (startsWith(url, "about:") || (url.find("://") != std::string::npos && !startsWith(url, "http")))
        return;  // nothing to fetch: a blank page or an address of the application's own scheme
    // Plain http and an address without a scheme get this far and fail aloud, whereas a custom
    // scheme has ended silently above.
    if (!startsWith(url, "https://")) {
        callbacks_.didFailLoad("the account service is reached over HTTPS only");
        return;
    }
    if (hops > kMaxRedirects) {
        callbacks_.didFailLoad("too many redirects");
        return;
    }
    auto request = platform::HttpRequest::get(url);
    if (!cookieHeader_.empty()) request.header("Cookie", cookieHeader_);
    request.deadline = platform::seconds(timeoutSeconds_);
    // The captured self keeps the page alive until the response; url is kept as the base for a
    // relative Location.
    CloudRequest::pageClient()->send(std::move(request), [self = shared_from_this(), url, hops](platform::HttpResponse response) {
        if (self->closed_) return;
        if (response.error) {
            self->callbacks_.didFailLoad(response.error.message);
            return;
        }
        // A 3xx response without a Location falls through and counts as finished.
        if (response.status >= 300 && response.status < 400) {
            if (auto location = response.header("Location")) {
                self->step(resolve(url, *location), hops + 1);
                return;
            }
        }
        if (self->callbacks_.didFinishLoad) self->callbacks_.didFinishLoad();
    });
}
