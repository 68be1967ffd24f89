#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Platform/Core/Clock.h"

namespace platform {

class DispatchQueue;

// Header and form lists keep their order; header names compare without case.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
using HttpFormFields = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart/form-data body: a text field, or a file part whose bytes are given
// or read from a file when the request starts.
struct MultipartPart {
    std::string name;
    std::string fileName;     // empty for a text field
    std::string contentType;  // empty for a text field
    std::string data;         // the field's text or the file's bytes
    std::string filePath;     // when set, the bytes come from this file instead of `data`

    static MultipartPart field(std::string name, std::string value);
    static MultipartPart fileBytes(std::string name, std::string fileName, std::string contentType,
                                   std::string bytes);
    static MultipartPart fileAtPath(std::string name, std::string fileName, std::string contentType,
                                    std::string path);
    bool isFile() const { return !fileName.empty() || !filePath.empty(); }
};

struct NoBody {};
struct RawBody {
    std::string bytes;
    std::string contentType;
};
// application/x-www-form-urlencoded, UTF-8, names and values percent-encoded, in list order.
struct FormBody {
    HttpFormFields fields;
};
struct MultipartBody {
    std::vector<MultipartPart> parts;
};
using HttpBody = std::variant<NoBody, RawBody, FormBody, MultipartBody>;

struct HttpTimeouts {
    // Establishing the connection (name look-up, TCP, TLS).
    Clock::Duration connect = seconds(30);
    // Longest stretch without a byte moving in either direction; a slow but steady large
    // transfer is never cut by it.
    Clock::Duration inactivity = seconds(60);
    // Whole request, redirects included; none by default.
    std::optional<Clock::Duration> total;
};

enum class ResumeDownload { startOver, fromPartialFile };

// Whether the server acting on a request twice does no harm.
enum class RepeatSafety { harmless, harmful };

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    HttpBody body;
    // Download: the body goes to this file. It is written under `downloadPath + ".part"` and
    // renamed over `downloadPath` only when the transfer succeeded with a 2xx status, so a
    // failed download never replaces a good file. With fromPartialFile, an existing partial
    // file is continued with a Range request; a server that answers 200 instead restarts it.
    std::string downloadPath;
    ResumeDownload resume = ResumeDownload::startOver;
    // Overrides of the client's settings for this request.
    std::optional<HttpTimeouts> timeouts;
    // Ends the whole request after this long (redirects included) even when the time-outs
    // above allow more; for calls whose caller waits for the answer.
    std::optional<Clock::Duration> deadline;
    std::optional<int> maxRedirects;
    // A request that must not be repeated always goes out on a fresh connection: on a reused
    // connection that turns out dead before any reply, libcurl sends the request again by
    // itself. Unset: GET and HEAD are harmless, every other method is harmful.
    std::optional<RepeatSafety> repeatSafety;
    // Longest answer body accepted, in bytes (the client's maxResponseBytes, or
    // maxDownloadBytes for a download); a longer one ends with responseTooLarge.
    std::optional<std::int64_t> maxBodyBytes;

    static HttpRequest get(std::string url);
    // A POST whose parameters travel in the URL alone: empty body, no content type.
    static HttpRequest post(std::string url);
    static HttpRequest post(std::string url, std::string body, std::string contentType);
    static HttpRequest postForm(std::string url, HttpFormFields fields);
    static HttpRequest postMultipart(std::string url, std::vector<MultipartPart> parts);
    static HttpRequest download(std::string url, std::string path,
                                ResumeDownload resume = ResumeDownload::startOver);

    HttpRequest& header(std::string name, std::string value);
    RepeatSafety effectiveRepeatSafety() const;
};

// A transport failure: nothing usable came back. An answer with any status (404, 500...) is
// not one of these.
struct HttpError {
    enum class Code {
        none,
        invalidRequest,  // bad URL, scheme other than http(s), unreadable upload file
        cannotResolveHost,
        cannotConnect,   // refused or unreachable
        timedOut,        // connect, inactivity or total time-out
        connectionLost,  // the peer closed or reset the connection mid-transfer
        tls,             // handshake failed or the peer's certificate did not verify
        tooManyRedirects,
        fileError,  // the download file could not be written or put in place
        responseTooLarge,  // the answer's body is longer than the request allows
        cancelled,
        other,
    };
    Code code = Code::none;
    std::string message;  // says what happened, for logs and developers; never the URL query

    explicit operator bool() const { return code != Code::none; }
};

std::string_view toString(HttpError::Code code);

struct HttpResponse {
    long status = 0;           // 0 when no answer arrived
    HttpHeaders headers;       // of the final answer (after redirects)
    std::string contentType;   // the Content-Type value as sent, parameters included
    std::string body;          // the body; empty for a successful download to a file
    std::string effectiveUrl;  // the URL of the final answer
    std::string filePath;      // a successful download's file
    HttpError error;

    // No transport error and a status in 200–299.
    bool succeeded() const { return !error && status >= 200 && status < 300; }
    // The first header of that name (any case).
    std::optional<std::string> header(std::string_view name) const;
    // The content type's type/subtype in lower case, without parameters.
    std::string mimeType() const;
};

// The media types a JSON answer may come with by default.
const std::set<std::string>& defaultJsonContentTypes();

// The one acceptance rule for JSON answers: no transport error, a status in 200–299, a media
// type in `acceptedTypes` (compared in lower case, parameters ignored) and a body that parses
// as JSON. text/plain or text/html count only when the caller lists them.
bool isAcceptableJsonResponse(
    const HttpResponse& response,
    const std::set<std::string>& acceptedTypes = defaultJsonContentTypes());
// Why that rule refuses the answer, for the log; empty when it accepts it.
std::optional<std::string> jsonResponseRefusal(
    const HttpResponse& response,
    const std::set<std::string>& acceptedTypes = defaultJsonContentTypes());

struct HttpProgress {
    std::int64_t completed = 0;
    std::int64_t total = -1;  // -1 while unknown
};

struct HttpClientSettings {
    HttpTimeouts timeouts;
    // Longest any one transfer of this client may take, redirects included, whatever its own
    // time-outs say: a peer that trickles a byte now and then cannot hold it for ever. None:
    // unbounded. The shared client takes the deployment's `app.http.maxTransferSeconds`.
    std::optional<Clock::Duration> maxTransferTime;
    bool followRedirects = true;
    int maxRedirects = 10;
    // Longest answer body kept in memory (JSON calls, images, error pages) and longest download
    // to a file, in bytes.
    std::int64_t maxResponseBytes = std::int64_t{16} << 20;
    std::int64_t maxDownloadBytes = std::int64_t{1} << 30;
    // File of trusted CA certificates in PEM; empty uses the system's trust store. Peer
    // verification is always on.
    std::string caBundlePath;
    std::string userAgent = "KindergartenFamily/1.0";

    // The defaults with the deployment's bound on a transfer (`app.http.maxTransferSeconds`).
    static HttpClientSettings deployed();
};

class HttpClient;

// Names one request; cancel() ends it if it is still running. Copyable; outliving the client
// is harmless.
class HttpRequestHandle {
public:
    HttpRequestHandle() = default;
    void cancel() const;
    std::uint64_t id() const { return id_; }
    bool isValid() const { return id_ != 0; }

private:
    friend class HttpClient;
    struct Owner;
    HttpRequestHandle(std::weak_ptr<Owner> owner, std::uint64_t id)
        : owner_(std::move(owner)), id_(id) {}
    std::weak_ptr<Owner> owner_;
    std::uint64_t id_ = 0;
};

// HTTP client over one worker thread that runs every transfer of this client. Completions and
// progress callbacks run on the delivery queue (the main queue unless one is given), progress
// before the completion; use a serial queue to keep them in order. A cancelled request
// completes with HttpError::Code::cancelled. Destroying the client cancels what still runs.
class HttpClient {
public:
    using Completion = std::function<void(HttpResponse)>;
    using ProgressCallback = std::function<void(HttpProgress)>;

    struct Callbacks {
        Completion completion;
        ProgressCallback uploadProgress;
        ProgressCallback downloadProgress;
        std::shared_ptr<DispatchQueue> queue;  // null: the main queue
    };

    explicit HttpClient(HttpClientSettings settings = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The process's shared client with default settings.
    static std::shared_ptr<HttpClient> shared();

    const HttpClientSettings& settings() const;

    HttpRequestHandle send(HttpRequest request, Completion completion,
                           std::shared_ptr<DispatchQueue> queue = nullptr);
    HttpRequestHandle send(HttpRequest request, Callbacks callbacks);
    // Blocks the calling thread until the request ends. For background queues; on the main
    // thread it would freeze the run loop.
    HttpResponse sendAndWait(HttpRequest request);

    void cancel(const HttpRequestHandle& handle);
    // Requests sent whose completion has not yet run.
    std::size_t activeRequestCount() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform
