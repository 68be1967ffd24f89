#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ChatService/Base/QKError.h"
#include "Platform/Core/Json.h"
#include "Platform/Net/HttpClient.h"

enum XDHttpMethod : int { XDHttpMethodGET = 0, XDHttpMethodPUT = 1, XDHttpMethodDELETE = 2, XDHttpMethodPOST = 3 };

// A transfer in progress; cancel() stops it (the blocked caller then gets an error).
class XDHttpRequest {
public:
    void cancel();
    bool isCancelled() const;

private:
    friend class XDHttpManager;
    void attach(const platform::HttpRequestHandle& handle);
    mutable std::mutex mutex_;
    platform::HttpRequestHandle handle_;
    bool cancelled_ = false;
};

using XDHttpRequestPtr = std::shared_ptr<XDHttpRequest>;
// (bytes so far, total bytes; -1 while unknown)
using XDHttpProgress = std::function<void(std::int64_t, std::int64_t)>;

// The chat service's REST client. Every operation blocks its caller (run it on a background
// queue), speaks JSON, sends the REST token only to the configured REST hosts, fetches a new
// token once on a 401 answer and repeats, and on a refused connection (1039) moves on to the
// next REST host for requests relative to the host. Thread-safe.
class XDHttpManager {
public:
    struct Settings {
        double defaultTimeoutSeconds = 60;    // API calls with a negative time-out
        double transferInactivitySeconds = 10; // uploads and downloads: longest stall
        double connectTimeoutSeconds = 10;
        std::string caBundlePath;              // trust store for https; empty = the system's
    };

    static XDHttpManager& shareManager();

    Settings settings() const;
    // Replaces the settings (and the HTTP client that uses them).
    void setSettings(Settings settings);
    // The client of the chat service's requests: its trust store (`caBundlePath`) and bounds,
    // its connections kept for the next request. The host-list fetch goes through it too.
    std::shared_ptr<platform::HttpClient> client() const;
    // Drops the client: the connections it kept close (the next request makes a new client).
    void closeConnections();

    // `apiPath` relative to "<active REST host>/<urlAppkey>/". Returns the parsed JSON answer,
    // or empty with the error set.
    std::optional<platform::Json> httpWithApiAfterAppkey(const std::string& apiPath, XDHttpMethod method,
                                                         const platform::HttpHeaders& headers,
                                                         const platform::Json& parameters, double timeout,
                                                         int retryCount, QKErrorPtr* error);
    std::optional<platform::Json> httpWithFullPath(const std::string& url, XDHttpMethod method,
                                                   const platform::HttpHeaders& headers,
                                                   const platform::Json& parameters, double timeout,
                                                   int retryCount, QKErrorPtr* error);
    // Multipart POST of a file (form field "file") to "<active REST host>/<storePath>".
    std::optional<platform::Json> uploadWithApiAfterServerAddress(const std::string& storePath,
                                                                  const std::string& fileFullPath,
                                                                  const platform::HttpHeaders& headers,
                                                                  const platform::Json& parameters, double timeout,
                                                                  const XDHttpProgress& progress,
                                                                  XDHttpRequestPtr* request, QKErrorPtr* error);
    // GET of `url` into `localPath` (resuming a partial file); the error is always written.
    bool downloadWithFullPath(const std::string& url, const std::string& localPath,
                              const platform::HttpHeaders& headers, const platform::Json& parameters,
                              double timeout, const XDHttpProgress& progress, XDHttpRequestPtr* request,
                              QKErrorPtr* error);

    // The token request of the password grant; no token, no refresh, no fail-over loop.
    std::optional<platform::Json> requestToken(const platform::Json& body, QKErrorPtr* error);

    // The library error of an answer that failed (transport error or status outside 2xx).
    static QKErrorPtr errorFromResponse(const platform::HttpResponse& response);

private:
    XDHttpManager();
    enum class Target { relativeToAppkey, fullPath };
    struct Call {
        Target target = Target::fullPath;
        std::string path;
        XDHttpMethod method = XDHttpMethodGET;
        platform::HttpHeaders headers;
        const platform::Json* parameters = nullptr;
        double timeout = -1;
        int attempts = 1;
        bool withToken = true;  // false only for the token request itself
    };
    std::optional<platform::Json> perform(const Call& call, QKErrorPtr* error);
    platform::HttpResponse run(platform::HttpRequest request, const XDHttpProgress& upload,
                               const XDHttpProgress& download, const XDHttpRequestPtr& handle);

    mutable std::mutex mutex_;
    Settings settings_;
    mutable std::shared_ptr<platform::HttpClient> client_;  // made on first use
};
