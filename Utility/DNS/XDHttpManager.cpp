/*
 * Sends requests to the chat service and waits for the answer, giving back JSON or a library
 * error. Plain calls go through perform(), while uploads and downloads have loops of their own;
 * all of them end in run(), which turns the asynchronous client into a blocking call. The loops
 * rebuild the request on each pass, so a renewed token, and where the base URL is looked up a new
 * host, takes effect on the next try. The HTTP client is built when first needed and dropped when
 * settings change, and the mutex guards both.
 */
#include "Utility/DNS/XDHttpManager.h"

#include <algorithm>
#include <cctype>
#include <future>

#include "Platform/Core/Bundle.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/PercentEncoding.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/DNS/QKHostManager.h"
#include "Utility/utils/QKLog.h"

namespace pj = platform::json;
using platform::HttpError;

namespace {

constexpr const char* kClass = "XDHttpManager";

const char* methodName(XDHttpMethod method) {
    switch (method) {
        case XDHttpMethodGET: return "GET";
        case XDHttpMethodPUT: return "PUT";
        case XDHttpMethodDELETE: return "DELETE";
        case XDHttpMethodPOST: return "POST";
    }
    return "GET";
}

// Header names compare in any case.
bool sameHeaderName(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The characters are taken as unsigned because std::tolower is undefined for negative values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

bool hasHeader(const platform::HttpHeaders& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return sameHeaderName(header.first, name); });
}

void setHeader(platform::HttpHeaders& headers, const std::string& name, const std::string& value) {
    // Removes the name in any spelling first, so a caller's "authorization" does not travel beside
    // the new "Authorization".
    std::erase_if(headers, [&](const auto& header) { return sameHeaderName(header.first, name); });
    headers.emplace_back(name, value);
}

std::string joinPath(const std::string& base, const std::string& path) {
    auto trimmed = path;
    while (!trimmed.empty() && trimmed.front() == '/') trimmed.erase(trimmed.begin());
    return base + "/" + trimmed;
}

// Turns an object into an encoded query without the leading "?": {"limit": 20} gives "limit=20".
// Anything but an object gives an empty string.
std::string queryOf(const platform::Json& parameters) {
    std::string query;
    if (!parameters.is_object()) return query;
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        if (!query.empty()) query += "&";
        query += platform::percentEncode(it.key()) + "=" + platform::percentEncode(pj::describe(it.value()));
    }
    return query;
}

// Adds the headers every request to the chat service carries.
void addCommonHeaders(platform::HttpHeaders& headers, const std::string& url, bool withToken) {
    auto& hosts = QKHostManager::shareManager();
    // The token goes only to hosts of the current list, so a full URL pointing elsewhere does not
    // receive it from here. An Authorization header already present is left alone, which lets the
    // loops below set a renewed token beforehand.
    bool toRestHost = hosts.isRestHostUrl(url);
    if (withToken && toRestHost && !hasHeader(headers, "Authorization")) {
        auto token = QKConfigManager::shareManager().restToken();
        if (!token.empty()) headers.emplace_back("Authorization", token);
    }
    // In the IP mode the server still needs its name (virtual hosts, TLS).
    if (hosts.isUseIp() && toRestHost && url.rfind("https://", 0) == 0 && !hasHeader(headers, "Host")) {
        if (auto host = hosts.activeRestHost(); host && !host->domain.empty()) headers.emplace_back("Host", host->domain);
    }
}

// Returns 0 for a name it does not know; the caller then falls back to the HTTP status.
int codeForServerError(const std::string& error) {
    if (error == "invalid_grant") return QKErrorServerAuthenticationFailure;
    if (error == "user_exists") return QKErrorServerDuplicatedAccount;
    if (error == "unauthorized") return QKErrorUnauthorized;
    if (error == "not_found") return QKErrorNotFound;
    if (error == "limit_exceeded") return QKErrorServerMaxCountExceeded;
    return 0;
}

// A refused connection is not included, because it calls for another host and not for the same one
// again.
bool isRetryable(HttpError::Code code) {
    return code == HttpError::Code::timedOut || code == HttpError::Code::connectionLost;
}

// Asks for a new token after a 401; on failure the token request's error is the answer.
bool refreshToken(QKErrorPtr* error) {
    QKErrorPtr tokenError;
    if (QKConfigManager::shareManager().fetchTokenFromServerWithError(&tokenError)) return true;
    QKSetError(error, tokenError);
    return false;
}

}  // namespace

void XDHttpRequest::cancel() {
    std::lock_guard lock(mutex_);
    // The flag stays set for good, so it also covers a cancel that comes before a request is
    // attached or between two tries.
    cancelled_ = true;
    if (handle_.isValid()) handle_.cancel();
}

bool XDHttpRequest::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

// Called for each try with the handle of the request just sent. If cancel() came first, the new
// request is cancelled at once.
void XDHttpRequest::attach(const platform::HttpRequestHandle& handle) {
    std::lock_guard lock(mutex_);
    handle_ = handle;
    if (cancelled_) handle_.cancel();
}

XDHttpManager& XDHttpManager::shareManager() {
    // Never deleted, so code that still runs while the process exits can use it.
    static XDHttpManager* instance = new XDHttpManager();
    return *instance;
}

XDHttpManager::XDHttpManager() {
    // A setting missing from the deployment keeps the default it has in Settings.
    if (auto value = platform::DeploymentSettings::number("chat.rest.defaultTimeoutSeconds")) settings_.defaultTimeoutSeconds = *value;
    if (auto value = platform::DeploymentSettings::number("chat.rest.transferInactivitySeconds")) settings_.transferInactivitySeconds = *value;
    if (auto value = platform::DeploymentSettings::string("chat.rest.caBundlePath")) settings_.caBundlePath = *value;
}

XDHttpManager::Settings XDHttpManager::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void XDHttpManager::setSettings(Settings settings) {
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
    // Settings enter a client only when it is built, so the old one has to go before the new
    // values can apply.
    client_.reset();
}

// Lets go of the current client without touching the settings; the next request builds a new one.
void XDHttpManager::closeConnections() {
    std::shared_ptr<platform::HttpClient> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped = std::move(client_);
    }
    // Released outside the lock: its last transfers may still call back into this manager.
}

std::shared_ptr<platform::HttpClient> XDHttpManager::client() const {
    // Creation happens under the lock, so threads arriving together share one client instead of
    // building several.
    std::lock_guard lock(mutex_);
    if (!client_) {
        auto clientSettings = platform::HttpClientSettings::deployed();
        clientSettings.caBundlePath = settings_.caBundlePath;
        clientSettings.userAgent = "QuorvixChat/1.0";
        // perform() sets its own limits on each request. Uploads and downloads do not, so these
        // values are the ones that apply to them.
        clientSettings.timeouts.connect = platform::seconds(settings_.connectTimeoutSeconds);
        clientSettings.timeouts.inactivity = platform::seconds(settings_.transferInactivitySeconds);
        client_ = std::make_shared<platform::HttpClient>(clientSettings);
    }
    return client_;
}

// Sends one request and blocks the calling thread until its completion has run. Transport failures
// come back inside the response, so callers look at response.error before the status.
platform::HttpResponse XDHttpManager::run(platform::HttpRequest request, const XDHttpProgress& upload,
                                          const XDHttpProgress& download, const XDHttpRequestPtr& handle) {
    // One queue carries the completion and the progress calls of all requests, so a progress
    // callback should be short.
    static auto deliveryQueue = platform::DispatchQueue::create("XDHttpManager.delivery");
    // Stops a retry as well: the transfer loops pass the same handle on every pass, and a
    // cancelled one must not send again.
    if (handle && handle->isCancelled()) {
        platform::HttpResponse cancelled;
        cancelled.error = {HttpError::Code::cancelled, "cancelled"};
        return cancelled;
    }
    // Shared with the completion callback, because set_value may still be returning on the queue
    // when this function wakes up and leaves.
    auto promise = std::make_shared<std::promise<platform::HttpResponse>>();
    auto future = promise->get_future();
    platform::HttpClient::Callbacks callbacks;
    callbacks.queue = deliveryQueue;
    callbacks.completion = [promise](platform::HttpResponse response) { promise->set_value(std::move(response)); };
    if (upload) callbacks.uploadProgress = [upload](platform::HttpProgress p) { upload(p.completed, p.total); };
    if (download) callbacks.downloadProgress = [download](platform::HttpProgress p) { download(p.completed, p.total); };
    auto requestHandle = client()->send(std::move(request), std::move(callbacks));
    // A cancel that arrives between sending and this line is not lost, since attach() checks the
    // flag.
    if (handle) handle->attach(requestHandle);
    return future.get();
}

// Chooses the error in order of priority: transport failure, then 401, then the error name in the
// body, then the bare status.
QKErrorPtr XDHttpManager::errorFromResponse(const platform::HttpResponse& response) {
    if (response.error) {
        switch (response.error.code) {
            case HttpError::Code::cannotConnect: return QKError::errorWithCode(QKErrorServerConnectionRefused);
            case HttpError::Code::timedOut: return QKError::errorWithCode(QKErrorServerTimeout);
            case HttpError::Code::invalidRequest: return QKError::errorWithCode(QKErrorIllegalURI);
            // Concerns the local file of a transfer, not an answer of the server.
            case HttpError::Code::fileError: return QKError::errorWithCode(QKErrorAttachmentNotFound);
            case HttpError::Code::cancelled: return QKError::errorWithCode(QKErrorFailure);
            default: return QKError::errorWithCode(QKErrorServerNotReachable);
        }
    }
    // Decided before the body is read, so a 401 carrying "invalid_grant" still counts as
    // unauthorized.
    if (response.status == QKErrorUnauthorized) return QKError::errorWithCode(QKErrorUnauthorized);
    auto answer = pj::parse(response.body);
    std::string serverError, description;
    if (answer) {
        serverError = pj::string(*answer, "error").value_or("");
        description = pj::string(*answer, "error_description").value_or("");
    }
    // A status 400 with "invalid_grant" becomes QKErrorServerAuthenticationFailure; a 503 with no
    // known name becomes an error with code 503.
    if (int code = codeForServerError(serverError)) return QKError::errorWithCode(code);
    int status = static_cast<int>(response.status);
    auto error = QKError::errorWithCode(status, QKError::descriptionKeyForCode(status));
    // The server's own wording replaces the standard text for the status.
    if (!description.empty()) error->setDescription(description);
    return error;
}

std::optional<platform::Json> XDHttpManager::perform(const Call& call, QKErrorPtr* error) {
    // Holds the number of tries between 1 and 3: 0 becomes 1 and 10 becomes 3.
    const int attempts = std::clamp(call.attempts, 1, 3);
    // A negative timeout selects the configured default; requestToken() passes -1 for this.
    const double timeout = call.timeout < 0 ? settings().defaultTimeoutSeconds : call.timeout;
    const platform::Json noParameters;
    const platform::Json& parameters = call.parameters ? *call.parameters : noParameters;
    auto& hosts = QKHostManager::shareManager();
    bool refreshed = false;
    // Counts only repeats after time-outs, lost connections and 5xx answers. Moving to another
    // host or renewing the token does not use up a try.
    int attempt = 1;
    while (true) {
        std::string url = call.path;
        if (call.target == Target::relativeToAppkey) {
            auto base = hosts.restBaseUrl();
            // An empty base means that no REST host is available at the moment, so nothing is
            // sent.
            if (base.empty()) {
                QKSetError(error, QKError::errorWithCode(QKErrorServerNotReachable));
                return std::nullopt;
            }
            url = joinPath(joinPath(base, QKConfigManager::shareManager().urlAppkey()), call.path);
        }
        platform::HttpRequest request;
        request.method = methodName(call.method);
        request.headers = call.headers;
        if (refreshed) setHeader(request.headers, "Authorization", QKConfigManager::shareManager().restToken());
        addCommonHeaders(request.headers, url, call.withToken);
        if (!hasHeader(request.headers, "Accept")) request.headers.emplace_back("Accept", "application/json");
        if (call.method == XDHttpMethodGET || call.method == XDHttpMethodDELETE) {
            auto query = queryOf(parameters);
            // A path that already has a query is extended: "users?limit=5" with the parameter
            // cursor=x becomes "users?limit=5&cursor=x".
            if (!query.empty()) url += (url.find('?') == std::string::npos ? "?" : "&") + query;
        } else if (!parameters.is_null()) {
            // Null parameters send no body at all, while an empty object sends "{}".
            request.body = platform::RawBody{pj::serialize(parameters), "application/json"};
        }
        request.url = url;
        platform::HttpTimeouts timeouts;
        // Connecting may not outlast the whole request: with a timeout of 5 and a connect limit of
        // 20, it gets 5 seconds.
        timeouts.connect = platform::seconds(std::min(timeout, settings().connectTimeoutSeconds));
        timeouts.inactivity = platform::seconds(timeout);
        // The limit holds for one try, so three tries with a timeout of 60 can keep the caller
        // waiting about 180 seconds.
        timeouts.total = platform::seconds(timeout);
        request.timeouts = timeouts;

        auto response = run(std::move(request), nullptr, nullptr, nullptr);
        if (response.error) {
            // A full URL names its host itself, so only calls relative to the app key can move to
            // another one.
            if (response.error.code == HttpError::Code::cannotConnect && call.target == Target::relativeToAppkey) {
                QKLOG_WARN(kClass, "httpWithApiAfterAppkey", "REST host refused the connection: " + platform::log::redactedUrl(url));
                // The next pass takes its base from the host list again. The loop ends because
                // markRestHostLost() returns false once no host is left.
                if (hosts.markRestHostLost()) continue;
            } else if (isRetryable(response.error.code) && attempt < attempts) {
                ++attempt;
                continue;
            }
            QKSetError(error, errorFromResponse(response));
            return std::nullopt;
        }
        if (response.status == QKErrorUnauthorized && call.withToken && !refreshed) {
            refreshed = true;
            if (!refreshToken(error)) return std::nullopt;
            continue;
        }
        // On the last try a 5xx answer falls through to the general failure below and is reported
        // with its status.
        if (response.status >= 500 && attempt < attempts) {
            ++attempt;
            continue;
        }
        if (!response.succeeded()) {
            QKLOG_INFO(kClass, "perform", std::string(methodName(call.method)) + " " + platform::log::redactedUrl(url) +
                                              " answered " + std::to_string(response.status));
            QKSetError(error, errorFromResponse(response));
            return std::nullopt;
        }
        if (response.body.empty()) {
            QKSetError(error, nullptr);
            // Success without content gives an empty object, so that nullopt is left to mean
            // failure.
            return platform::Json::object();
        }
        auto answer = pj::parse(response.body);
        // Callers are promised an object, so valid JSON such as an array is a failure too.
        if (!answer || !answer->is_object()) {
            QKSetError(error, QKError::errorWithCode(QKErrorFailure));
            return std::nullopt;
        }
        QKSetError(error, nullptr);
        return answer;
    }
}

std::optional<platform::Json> XDHttpManager::httpWithApiAfterAppkey(const std::string& apiPath, XDHttpMethod method,
                                                                    const platform::HttpHeaders& headers,
                                                                    const platform::Json& parameters, double timeout,
                                                                    int retryCount, QKErrorPtr* error) {
    // The call holds only a pointer to the parameters; that is sound because perform() finishes
    // before this function returns.
    Call call{Target::relativeToAppkey, apiPath, method, headers, &parameters, timeout, retryCount, true};
    return perform(call, error);
}

std::optional<platform::Json> XDHttpManager::httpWithFullPath(const std::string& url, XDHttpMethod method,
                                                              const platform::HttpHeaders& headers,
                                                              const platform::Json& parameters, double timeout,
                                                              int retryCount, QKErrorPtr* error) {
    // Refused before anything is sent, since there is no host list to complete the address from.
    if (url.empty()) {
        QKSetError(error, QKError::errorWithCode(QKErrorIllegalURI));
        return std::nullopt;
    }
    Call call{Target::fullPath, url, method, headers, &parameters, timeout, retryCount, true};
    return perform(call, error);
}

std::optional<platform::Json> XDHttpManager::requestToken(const platform::Json& body, QKErrorPtr* error) {
    // Sent without a token, so a 401 here is the final answer; with the flag set, perform() would
    // ask for a token in order to get a token.
    Call call{Target::relativeToAppkey, "token", XDHttpMethodPOST, {}, &body, -1, 1, false};
    return perform(call, error);
}

// Sends the file as the single part "file" to the base URL plus storePath. Unlike perform(), it
// adds no app key to the path.
std::optional<platform::Json> XDHttpManager::uploadWithApiAfterServerAddress(
    const std::string& storePath, const std::string& fileFullPath, const platform::HttpHeaders& headers,
    const platform::Json& /*parameters*/, double /*timeout*/, const XDHttpProgress& progress,
    XDHttpRequestPtr* request, QKErrorPtr* error) {
    // Reports 0 of 0 to the progress callback for input refused before sending; failures further
    // down do not make this call.
    auto refuse = [&](int code) -> std::optional<platform::Json> {
        if (progress) progress(0, 0);
        QKSetError(error, QKError::errorWithCode(code));
        return std::nullopt;
    };
    if (storePath.empty()) return refuse(QKErrorIllegalURI);
    if (fileFullPath.empty() || !platform::files::isRegularFile(fileFullPath)) return refuse(QKErrorAttachmentNotFound);
    auto handle = std::make_shared<XDHttpRequest>();
    // Handed out before the first try, so another thread can cancel while this call blocks. When
    // the input is refused above, the caller's pointer is left unchanged.
    if (request) *request = handle;
    auto& hosts = QKHostManager::shareManager();
    bool refreshed = false;
    bool retriedTimeout = false;
    while (true) {
        auto base = hosts.restBaseUrl();
        if (base.empty()) {
            QKSetError(error, QKError::errorWithCode(QKErrorServerNotReachable));
            return std::nullopt;
        }
        auto url = joinPath(base, storePath);
        auto fileName = std::filesystem::path(fileFullPath).filename().string();
        // Built anew on each pass because run() takes the request over, and because the URL
        // changes with the host.
        auto httpRequest = platform::HttpRequest::postMultipart(
            url, {platform::MultipartPart::fileAtPath("file", fileName, "application/octet-stream", fileFullPath)});
        httpRequest.headers = headers;
        setHeader(httpRequest.headers, "restrict-access", "true");
        // Replaces an Authorization header supplied by the caller, which the server has just
        // refused. It must come before addCommonHeaders(), which keeps whatever is already there.
        if (refreshed) setHeader(httpRequest.headers, "Authorization", QKConfigManager::shareManager().restToken());
        addCommonHeaders(httpRequest.headers, url, true);
        httpRequest.headers.emplace_back("Connection", "close");
        auto response = run(std::move(httpRequest), progress, nullptr, handle);
        if (response.error) {
            // When no other host is left, control goes on to the time-out check, which does not
            // match, and the connection error is returned.
            if (response.error.code == HttpError::Code::cannotConnect && hosts.markRestHostLost()) continue;
            // A time-out is repeated once, with the same progress callback, so the reported amount
            // can fall back.
            if (response.error.code == HttpError::Code::timedOut && !retriedTimeout) {
                retriedTimeout = true;
                continue;
            }
            QKSetError(error, errorFromResponse(response));
            return std::nullopt;
        }
        // Renewal is tried once; a second 401 goes to the failure branch below, which keeps the
        // loop from running on.
        if (response.status == QKErrorUnauthorized && !refreshed) {
            refreshed = true;
            if (!refreshToken(error)) return std::nullopt;
            continue;
        }
        if (!response.succeeded()) {
            QKSetError(error, errorFromResponse(response));
            return std::nullopt;
        }
        auto answer = pj::parse(response.body);
        // An accepted upload whose answer is empty or not an object is useless to the caller, so
        // it counts as a failed upload.
        if (!answer || !answer->is_object()) {
            QKSetError(error, QKError::errorWithCode(QKErrorAttachmentUploadFailure));
            return std::nullopt;
        }
        QKSetError(error, nullptr);
        return answer;
    }
}

bool XDHttpManager::downloadWithFullPath(const std::string& url, const std::string& localPath,
                                         const platform::HttpHeaders& headers, const platform::Json& /*parameters*/,
                                         double /*timeout*/, const XDHttpProgress& progress, XDHttpRequestPtr* request,
                                         QKErrorPtr* error) {
    if (url.empty() || localPath.empty()) {
        QKSetError(error, QKError::errorWithCode(QKErrorAttachmentNotFound));
        return false;
    }
    auto handle = std::make_shared<XDHttpRequest>();
    if (request) *request = handle;
    bool refreshed = false;
    // The only reason for a second pass is a renewed token. The URL names one fixed host, so there
    // is no other host to move to.
    while (true) {
        auto httpRequest = platform::HttpRequest::download(url, localPath, platform::ResumeDownload::fromPartialFile);
        httpRequest.headers = headers;
        // Overrides an Accept header from the caller; elsewhere in this class a caller's own value
        // is kept.
        setHeader(httpRequest.headers, "Accept", "application/octet-stream");
        // The host list may have changed during the renewal, so the host is checked again before
        // the token is attached.
        if (refreshed && QKHostManager::shareManager().isRestHostUrl(url)) {
            setHeader(httpRequest.headers, "Authorization", QKConfigManager::shareManager().restToken());
        }
        addCommonHeaders(httpRequest.headers, url, true);
        auto response = run(std::move(httpRequest), nullptr, progress, handle);
        // Only the chat service's own hosts may make the library fetch a new token.
        if (!response.error && response.status == QKErrorUnauthorized && !refreshed &&
            QKHostManager::shareManager().isRestHostUrl(url)) {
            refreshed = true;
            // The error of the token request is reported here, not the 401 that led to it.
            if (!refreshToken(error)) return false;
            continue;
        }
        if (!response.succeeded()) {
            QKSetError(error, errorFromResponse(response));
            return false;
        }
        QKSetError(error, nullptr);
        return true;
    }
}
