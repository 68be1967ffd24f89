/*
 * Runs HTTP requests through libcurl on one worker thread per client. Callers on any thread wrap a
 * request in a Transfer and queue it under a mutex; the worker configures it, drives it on a multi
 * handle and receives headers, body and progress through callbacks. Each transfer ends in
 * deliver(), which settles a download's partial file and then posts the answer to the caller's
 * queue or hands it to a waiting thread. Apart from the wake-up call, the multi handle and the
 * running map belong to the worker while it runs. Destroying the client cancels what is left and
 * joins the worker.
 */
#include "Platform/Net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "Platform/Core/Bundle.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/PercentEncoding.h"
#include "Platform/Core/Text.h"
#include "Platform/Net/HttpHeaderParser.h"

namespace platform {

// ---------------------------------------------------------------------------------------------
// Small value helpers

namespace {

using SteadyClock = std::chrono::steady_clock;

// The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
// char can hold.
std::string lowerCase(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// The result points into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Rounds down but never below 1, because curl reads a time-out of 0 as "use the default" or "no
// limit". 400 microseconds therefore become 1 ms, not an unlimited wait.
long long millisecondsOf(Clock::Duration duration) {
    return std::max<long long>(
        1, std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

}  // namespace

MultipartPart MultipartPart::field(std::string name, std::string value) {
    MultipartPart part;
    part.name = std::move(name);
    part.data = std::move(value);
    return part;
}

MultipartPart MultipartPart::fileBytes(std::string name, std::string fileName,
                                       std::string contentType, std::string bytes) {
    MultipartPart part;
    part.name = std::move(name);
    part.fileName = std::move(fileName);
    part.contentType = std::move(contentType);
    part.data = std::move(bytes);
    return part;
}

// Only the path is stored. The file is opened when the worker prepares the request and read while
// it is sent, so it must stay in place until the completion has run.
MultipartPart MultipartPart::fileAtPath(std::string name, std::string fileName,
                                        std::string contentType, std::string path) {
    MultipartPart part;
    part.name = std::move(name);
    part.fileName = std::move(fileName);
    part.contentType = std::move(contentType);
    part.filePath = std::move(path);
    return part;
}

HttpRequest HttpRequest::get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

HttpRequest HttpRequest::post(std::string url) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    return request;
}

HttpRequest HttpRequest::post(std::string url, std::string body, std::string contentType) {
    HttpRequest request = post(std::move(url));
    request.body = RawBody{std::move(body), std::move(contentType)};
    return request;
}

HttpRequest HttpRequest::postForm(std::string url, HttpFormFields fields) {
    HttpRequest request = post(std::move(url));
    request.body = FormBody{std::move(fields)};
    return request;
}

HttpRequest HttpRequest::postMultipart(std::string url, std::vector<MultipartPart> parts) {
    HttpRequest request = post(std::move(url));
    request.body = MultipartBody{std::move(parts)};
    return request;
}

// The body is collected in a ".part" file beside `path` and moved there only after a successful
// answer, so an existing file survives a failed download.
HttpRequest HttpRequest::download(std::string url, std::string path, ResumeDownload resume) {
    HttpRequest request = get(std::move(url));
    request.downloadPath = std::move(path);
    request.resume = resume;
    return request;
}

// Adds a line without replacing an earlier one of the same name. Nothing is checked here: a name
// or value that would break the header block makes the request fail later, when the worker
// configures it.
HttpRequest& HttpRequest::header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

// An explicit choice wins; otherwise only GET and HEAD count as harmless. The comparison is
// case-sensitive, so a method written "get" is taken as harmful. configure() uses the answer to
// decide whether an existing connection may be reused.
RepeatSafety HttpRequest::effectiveRepeatSafety() const {
    if (repeatSafety) return *repeatSafety;
    return method == "GET" || method == "HEAD" ? RepeatSafety::harmless : RepeatSafety::harmful;
}

std::string_view toString(HttpError::Code code) {
    switch (code) {
        case HttpError::Code::none:
            return "none";
        case HttpError::Code::invalidRequest:
            return "invalid request";
        case HttpError::Code::cannotResolveHost:
            return "cannot resolve host";
        case HttpError::Code::cannotConnect:
            return "cannot connect";
        case HttpError::Code::timedOut:
            return "timed out";
        case HttpError::Code::connectionLost:
            return "connection lost";
        case HttpError::Code::tls:
            return "TLS failure";
        case HttpError::Code::tooManyRedirects:
            return "too many redirects";
        case HttpError::Code::fileError:
            return "file error";
        case HttpError::Code::responseTooLarge:
            return "answer too large";
        case HttpError::Code::cancelled:
            return "cancelled";
        case HttpError::Code::other:
            return "transfer failed";
    }
    // Reached only for a value outside the enumeration, since every listed code returns above.
    return "transfer failed";
}

// Answers the first match when a header occurs several times. The names are compared without
// regard to ASCII case.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringAsciiCase(key, name)) return value;
    }
    return std::nullopt;
}

// "Application/JSON; charset=utf-8" becomes "application/json". Without a content type the result
// is empty.
std::string HttpResponse::mimeType() const {
    std::string_view type = contentType;
    if (const auto semicolon = type.find(';'); semicolon != std::string_view::npos)
        type = type.substr(0, semicolon);
    return lowerCase(trimmed(type));
}

const std::set<std::string>& defaultJsonContentTypes() {
    static const std::set<std::string> types{"application/json", "text/json", "text/javascript"};
    return types;
}

// An empty result means the response is acceptable. The checks go from the outside in, so the
// reason names the first thing that went wrong: the transfer, the status, the type and last the
// body.
std::optional<std::string> jsonResponseRefusal(const HttpResponse& response,
                                               const std::set<std::string>& acceptedTypes) {
    if (response.error) return std::string(toString(response.error.code)) + ": " + response.error.message;
    if (!response.succeeded()) return "status " + std::to_string(response.status);
    const std::string mime = response.mimeType();
    if (std::none_of(acceptedTypes.begin(), acceptedTypes.end(),
                     [&](const std::string& type) { return equalsIgnoringAsciiCase(type, mime); }))
        return "content type \"" + mime + "\" is not a JSON type";
    std::string error;
    // The parsed value is dropped; this only establishes that the body is well-formed.
    if (!json::parse(response.body, &error)) return "the body is not JSON: " + error;
    return std::nullopt;
}

bool isAcceptableJsonResponse(const HttpResponse& response,
                              const std::set<std::string>& acceptedTypes) {
    return !jsonResponseRefusal(response, acceptedTypes);
}

// ---------------------------------------------------------------------------------------------
// Transfers

struct HttpRequestHandle::Owner {
    virtual ~Owner() = default;
    // Called from any thread with an id that may already have finished; such an id must be
    // ignored.
    virtual void cancel(std::uint64_t id) = 0;
};

void HttpRequestHandle::cancel() const {
    // The handle holds its client weakly: once the client is gone there is nothing to cancel, and
    // keeping a handle does not keep the client running.
    if (auto owner = owner_.lock()) owner->cancel(id_);
}

namespace {

// What one progress callback has been told so far.
struct ProgressReport {
    // Starts below zero so that a first report of 0 bytes still counts as news.
    std::int64_t completed = -1;
    std::int64_t total = -1;
    SteadyClock::time_point posted{};
};

// curl can deliver many small pieces in a row; without this gap each would put a block on the
// caller's queue.
constexpr auto kProgressInterval = std::chrono::milliseconds(30);

// One request while it runs; owned by the worker thread.
struct Transfer {
    std::uint64_t id = 0;
    HttpRequest request;
    HttpClient::Callbacks callbacks;
    std::function<void(HttpResponse)> direct;  // sendAndWait: runs on the worker thread
    HttpTimeouts timeouts;
    std::int64_t maxBodyBytes = 0;

    // The curl objects belong to this transfer and are released by its destructor. curl keeps
    // pointers to the transfer, to errorBuffer and to postData, so a Transfer must not move in
    // memory once configured; it is passed around by unique_ptr for that reason.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_mime* mime = nullptr;
    std::string postData;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    HttpResponse response;
    HttpError localError;  // set by a callback that aborted the transfer

    // Download to a file.
    std::string partialPath;
    // Size of the partial file when the request was prepared; 0 when no range was asked for.
    std::int64_t resumeOffset = 0;
    std::FILE* file = nullptr;
    bool bodyRouted = false;  // whether the current answer's body has been routed yet
    bool bodyToFile = false;
    std::int64_t bytesInFile = 0;
    std::int64_t downloadBase = 0;  // bytes already in the file when this answer's body began
    // Overrides the wish to resume: the partial file cannot be continued and is deleted when the
    // download is dropped.
    bool discardPartial = false;

    // Progress and inactivity.
    const SteadyClock::time_point started = SteadyClock::now();
    SteadyClock::time_point lastActivity = started;
    // Until this is set, the connect time-out is in charge and inactivity is not measured.
    bool connected = false;
    curl_off_t lastDownloaded = -1;
    curl_off_t lastUploaded = -1;
    ProgressReport uploadReport;
    ProgressReport downloadReport;

    // The easy handle must be off the multi handle by now; finish() takes it off before the
    // transfer is delivered and destroyed.
    ~Transfer() {
        if (file) std::fclose(file);
        if (mime) curl_mime_free(mime);
        if (headerList) curl_slist_free_all(headerList);
        if (easy) curl_easy_cleanup(easy);
    }

    bool isDownload() const { return !request.downloadPath.empty(); }
    bool hasBody() const { return !std::holds_alternative<NoBody>(request.body); }

    std::shared_ptr<DispatchQueue> queue() const {
        return callbacks.queue ? callbacks.queue : DispatchQueue::main();
    }

    void touch() { lastActivity = SteadyClock::now(); }

    // The first reason stays. The callback then makes curl stop, and curl's own code for that, a
    // write error, would say less than the reason kept here.
    void abortWith(HttpError::Code code, std::string message) {
        if (!localError) localError = HttpError{code, std::move(message)};
    }

    // Posts progress to the caller's queue, at most once per interval unless the transfer is
    // complete or `final` is set. A total of -1 means unknown. A skipped report leaves the record
    // untouched, so the next call compares with what the caller was really told.
    void report(ProgressReport& report, const HttpClient::ProgressCallback& callback,
                std::int64_t completed, std::int64_t total, bool final) {
        if (!callback) return;
        if (completed < report.completed) return;  // never step back
        if (completed == report.completed && total == report.total) return;
        const auto now = SteadyClock::now();
        const bool due = final || completed == total || now - report.posted >= kProgressInterval;
        if (!due) return;
        report.completed = completed;
        report.total = total;
        report.posted = now;
        queue()->async(
            [callback, progress = HttpProgress{completed, total}] { callback(progress); });
    }

    // At a successful end: the last report says completed == total.
    void finishProgress() {
        if (callbacks.uploadProgress && hasBody()) {
            curl_off_t uploaded = 0;
            curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
            // Takes the larger value because report() drops anything below what was already
            // reported, which would lose the closing report.
            const auto done = std::max<std::int64_t>(uploaded, uploadReport.completed);
            report(uploadReport, callbacks.uploadProgress, done, done, true);
        }
        if (callbacks.downloadProgress) {
            // For a resumed download this includes the bytes that were there before: 600 kept and
            // 400 received end as 1000 of 1000. If the last report already said so, report() drops
            // this one as a repeat.
            const std::int64_t done =
                bodyToFile ? bytesInFile : static_cast<std::int64_t>(response.body.size());
            report(downloadReport, callbacks.downloadProgress, done, done, true);
        }
    }

    long currentStatus() const {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }

    // Decides where the final answer's body goes: a 2xx body of a download goes to the
    // partial file (appended on 206, from scratch otherwise), everything else to memory.
    bool routeBody() {
        // Set before the outcome is known, so one answer is routed only once; onHeader clears it
        // when another answer begins.
        bodyRouted = true;
        const long status = currentStatus();
        if (!isDownload() || status < 200 || status >= 300) return true;
        bool append = false;
        // The server must continue exactly where the partial file ends. With 600 bytes kept, a
        // range starting at 600 is appended; one starting at 500 would repeat bytes and spoil the
        // file, so the transfer stops and the partial file is discarded.
        if (status == 206 && resumeOffset > 0) {
            const auto start = contentRangeStart();
            if (!start || *start != resumeOffset) {
                discardPartial = true;
                abortWith(HttpError::Code::other,
                          "the server resumed the download at an unexpected position");
                return false;
            }
            append = true;
        }
        // A server that ignores the range answers 200 with the whole file; opening with "wb" then
        // empties the partial file instead of appending a second copy.
        file = std::fopen(partialPath.c_str(), append ? "ab" : "wb");
        if (!file) {
            abortWith(HttpError::Code::fileError,
                      "cannot open " + partialPath + " for writing: " +
                          std::error_code(errno, std::generic_category()).message());
            return false;
        }
        bodyToFile = true;
        bytesInFile = append ? resumeOffset : 0;
        // The announced length covers only this answer's body, so what is already in the file has
        // to be added to get the full total.
        downloadBase = bytesInFile;
        return true;
    }

    std::optional<std::int64_t> contentRangeStart() const {
        const auto value = response.header("Content-Range");
        const auto range = value ? parseHttpContentRange(*value) : std::nullopt;
        if (!range) return std::nullopt;
        return range->first;
    }

    // False, with the transfer aborted, when the body would grow past its bound; an announced
    // length past it ends the transfer before the first byte is kept.
    bool bodyFits(std::size_t arriving) {
        // -1 when the server announced nothing; the bytes really kept then decide alone. With a
        // limit of 1000, a resumed download holding 600 bytes and announcing 500 more is refused
        // at 1100, although its body alone would fit.
        const std::int64_t announced = expectedDownloadTotal();
        const std::int64_t kept =
            bodyToFile ? bytesInFile : static_cast<std::int64_t>(response.body.size());
        if (std::max(announced, kept + static_cast<std::int64_t>(arriving)) <= maxBodyBytes)
            return true;
        abortWith(HttpError::Code::responseTooLarge,
                  "the answer is longer than " + std::to_string(maxBodyBytes) + " bytes");
        return false;
    }

    // Total size of the finished body including a resumed part, or -1 when unknown. The base is
    // set by routeBody(), so the body must be routed before this is asked.
    std::int64_t expectedDownloadTotal() const {
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        return length < 0 ? -1 : downloadBase + length;
    }
};

// Receives one header line per call; the data has no terminating zero, hence the view with an
// explicit length. Returning anything other than that length would make curl abort the transfer.
size_t onHeader(char* data, size_t size, size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const size_t length = size * count;
    transfer.touch();
    std::string_view line(data, length);
    if (isHttpStatusLine(line)) {
        // A new answer begins (after a redirect or an interim 100): keep only the last one's.
        transfer.response.headers.clear();
        transfer.bodyRouted = false;
        return length;
    }
    if (auto field = parseHttpHeaderLine(line))
        transfer.response.headers.emplace_back(std::move(field->name), std::move(field->value));
    return length;
}

// Runs on the worker for each piece of body. Routing comes first because the size check and the
// counters depend on whether the bytes go to the file or to memory. Returning 0 for a non-empty
// piece makes curl end the transfer, and localError then says why.
size_t onBody(char* data, size_t size, size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const size_t length = size * count;
    transfer.touch();
    if (!transfer.bodyRouted && !transfer.routeBody()) return 0;
    if (!transfer.bodyFits(length)) return 0;
    std::int64_t received = 0;
    if (transfer.bodyToFile) {
        if (std::fwrite(data, 1, length, transfer.file) != length) {
            transfer.abortWith(HttpError::Code::fileError, "cannot write " + transfer.partialPath);
            return 0;
        }
        transfer.bytesInFile += static_cast<std::int64_t>(length);
        received = transfer.bytesInFile;
    } else {
        transfer.response.body.append(data, length);
        received = static_cast<std::int64_t>(transfer.response.body.size());
    }
    transfer.report(transfer.downloadReport, transfer.callbacks.downloadProgress, received,
                    transfer.expectedDownloadTotal(), false);
    return length;
}

int onProgress(void* context, curl_off_t, curl_off_t downloaded, curl_off_t uploadTotal,
               curl_off_t uploaded) {
    auto& transfer = *static_cast<Transfer*>(context);
    // curl also calls this when nothing has moved, so only a changed counter counts as activity.
    // Otherwise a stalled transfer would keep resetting its own inactivity time-out.
    if (downloaded != transfer.lastDownloaded || uploaded != transfer.lastUploaded) {
        transfer.lastDownloaded = downloaded;
        transfer.lastUploaded = uploaded;
        transfer.touch();
    }
    if (transfer.hasBody() && uploaded > 0) {
        transfer.report(transfer.uploadReport, transfer.callbacks.uploadProgress, uploaded,
                        uploadTotal > 0 ? uploadTotal : -1, false);
    }
    // Any other value could end the transfer.
    return 0;
}

// curl calls this when a connection is ready and the request is about to be sent. From here on the
// inactivity time-out applies, counted from this moment and not from the time spent connecting.
int onConnected(void* context, char*, char*, int, int) {
    auto& transfer = *static_cast<Transfer*>(context);
    transfer.connected = true;
    transfer.touch();
    return CURL_PREREQFUNC_OK;
}

// Sorts curl's many codes into the few that callers distinguish; codes not listed become `other`.
// CURLE_OK gives an error that tests as none.
HttpError errorOf(CURLcode code, const char* detail) {
    using Code = HttpError::Code;
    Code mapped = Code::other;
    switch (code) {
        case CURLE_OK:
            return {};
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_READ_ERROR:
            mapped = Code::invalidRequest;
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            mapped = Code::cannotResolveHost;
            break;
        case CURLE_COULDNT_CONNECT:
            mapped = Code::cannotConnect;
            break;
        case CURLE_OPERATION_TIMEDOUT:
            mapped = Code::timedOut;
            break;
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            mapped = Code::connectionLost;
            break;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            mapped = Code::tls;
            break;
        case CURLE_TOO_MANY_REDIRECTS:
            mapped = Code::tooManyRedirects;
            break;
        // Bodies that this code itself refused do not arrive here as file errors, because run()
        // prefers the transfer's localError.
        case CURLE_WRITE_ERROR:
            mapped = Code::fileError;
            break;
        default:
            break;
    }
    // curl does not fill the error buffer for every failure, so its general text for the code
    // steps in when the buffer is empty.
    std::string message = detail && *detail ? detail : curl_easy_strerror(code);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return HttpError{mapped, std::move(message)};
}

// Global initialisation must happen once before other curl calls, and several clients may be
// created at the same time.
void ensureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The worker

struct HttpClient::Impl : HttpRequestHandle::Owner {
    explicit Impl(HttpClientSettings s) : settings(std::move(s)) {
        ensureCurlInitialised();
        multi = curl_multi_init();
        // Started in the body, when all members are constructed and the multi handle exists; run()
        // touches the mutex and the queues at once, some of which are declared after the thread.
        worker = std::thread([this] { run(); });
    }

    ~Impl() override {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        // Cuts the current poll short, so shutting down does not wait for its time-out. This is
        // the one multi function that may be called from another thread.
        curl_multi_wakeup(multi);
        // run() finishes every remaining transfer before it returns, so no easy handle is still
        // attached when the multi handle is cleaned up.
        worker.join();
        curl_multi_cleanup(multi);
    }

    // Only notes the wish; the worker carries it out and the completion arrives later with the
    // `cancelled` error. If the request finished first, the id is no longer found and its normal
    // answer stands.
    void cancel(std::uint64_t id) override {
        {
            std::lock_guard lock(mutex);
            cancels.push_back(id);
        }
        curl_multi_wakeup(multi);
    }

    // Fills in the limits and hands the transfer to the worker, which may finish it at any time
    // after the push. That is why the id is kept in a local variable.
    std::uint64_t submit(std::unique_ptr<Transfer> transfer) {
        const auto id = nextId.fetch_add(1);
        transfer->id = id;
        transfer->timeouts = transfer->request.timeouts.value_or(settings.timeouts);
        // The shortest given limit wins: a total of 60 s, a deadline of 20 s and a client maximum
        // of 30 s give 20 s. With none of them set, the total stays empty and curl gets no overall
        // time-out.
        for (const auto& deadline : {transfer->request.deadline, settings.maxTransferTime}) {
            if (deadline) transfer->timeouts.total = std::min(transfer->timeouts.total.value_or(*deadline), *deadline);
        }
        transfer->maxBodyBytes = transfer->request.maxBodyBytes.value_or(
            transfer->isDownload() ? settings.maxDownloadBytes : settings.maxResponseBytes);
        // Counted before the worker can see the transfer; otherwise it might finish and count down
        // first, taking the unsigned counter below zero.
        ++*activeCount;
        {
            std::lock_guard lock(mutex);
            incoming.push_back(std::move(transfer));
        }
        curl_multi_wakeup(multi);
        return id;
    }

    // One round takes over new work, applies cancellations, lets curl move data, delivers finished
    // transfers and then sleeps in poll until a socket, a time-out or a wake-up needs attention.
    void run() {
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> arrived;
            std::vector<std::uint64_t> toCancel;
            bool stop = false;
            {
                std::lock_guard lock(mutex);
                // Swapped out so that the lock is held only briefly; starting and finishing
                // transfers opens files and calls other code, which must not happen under the
                // mutex.
                arrived.swap(incoming);
                toCancel.swap(cancels);
                stop = stopping;
            }
            // New transfers start before cancellations are applied. A request sent and cancelled
            // within the same round is then found in `running` and gets its answer.
            for (auto& transfer : arrived) start(std::move(transfer));
            for (const auto id : toCancel) {
                const auto found = std::find_if(running.begin(), running.end(), [&](auto& entry) {
                    return entry.second->id == id;
                });
                if (found != running.end())
                    finish(found->first, {HttpError::Code::cancelled, "the request was cancelled"});
            }
            // Checked after the arrivals were started, so requests submitted just before
            // destruction are answered as cancelled too instead of vanishing.
            if (stop) {
                while (!running.empty())
                    finish(running.begin()->first,
                           {HttpError::Code::cancelled, "the HTTP client was destroyed"});
                return;
            }

            int stillRunning = 0;
            curl_multi_perform(multi, &stillRunning);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                // Handle and result are copied out first, because curl's message is no longer
                // valid once finish() removes the handle.
                CURL* easy = message->easy_handle;
                const CURLcode result = message->data.result;
                auto& transfer = *running.at(easy);
                // A reason recorded by one of the callbacks comes before curl's code, which would
                // only say that a write failed.
                finish(easy, transfer.localError ? transfer.localError
                                                 : errorOf(result, transfer.errorBuffer));
            }
            const auto wait = watchInactivity();
            curl_multi_poll(multi, nullptr, 0, wait, nullptr);
        }
    }

    // Ends transfers that moved no byte for their inactivity time-out; returns how long the
    // worker may wait before it needs to look again (milliseconds).
    int watchInactivity() {
        const auto now = SteadyClock::now();
        // Upper bound for one sleep in milliseconds; curl's own timers and the inactivity
        // deadlines below can only shorten it.
        long longest = 500;
        long curlWait = -1;
        curl_multi_timeout(multi, &curlWait);
        // A negative value means that curl has no timer running.
        if (curlWait >= 0) longest = std::min(longest, curlWait);
        // Collected first and finished afterwards, because finish() erases from `running` and
        // would invalidate this loop's iterator.
        std::vector<CURL*> idle;
        for (auto& [easy, transfer] : running) {
            if (!transfer->connected) continue;  // the connect time-out covers this phase
            const auto deadline = transfer->lastActivity + transfer->timeouts.inactivity;
            if (now >= deadline) {
                idle.push_back(easy);
            } else {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
                // The conversion rounds down, so 0.4 ms left would become 0 and the worker would
                // spin until the deadline; the extra millisecond makes it wake just after it.
                longest = std::min<long>(longest, left + 1);
            }
        }
        for (CURL* easy : idle) {
            const auto limit = millisecondsOf(running.at(easy)->timeouts.inactivity);
            finish(easy, {HttpError::Code::timedOut,
                          "no data arrived for " + std::to_string(limit) + " ms"});
        }
        return static_cast<int>(std::max<long>(longest, 0));
    }

    // A transfer that cannot be configured goes straight to deliver(), so the caller still gets
    // exactly one completion. Its easy handle was not added to the multi handle and needs no
    // removal.
    void start(std::unique_ptr<Transfer> owned) {
        Transfer& transfer = *owned;
        if (auto error = configure(transfer)) {
            deliver(std::move(owned), std::move(*error));
            return;
        }
        CURL* easy = transfer.easy;
        // Stored before curl learns of the handle; run() looks up each finished handle with at(),
        // which requires an entry.
        running.emplace(easy, std::move(owned));
        curl_multi_add_handle(multi, easy);
    }

    // Prepares the easy handle; returns an error when the request cannot be sent.
    std::optional<HttpError> configure(Transfer& transfer) {
        const HttpRequest& request = transfer.request;
        transfer.easy = curl_easy_init();
        if (!transfer.easy) return HttpError{HttpError::Code::other, "cannot create a transfer"};
        CURL* easy = transfer.easy;
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
        // Keeps curl from using signals for its time-outs, which does not work reliably in a
        // program with several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, settings.followRedirects ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS,
                         static_cast<long>(request.maxRedirects.value_or(settings.maxRedirects)));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(millisecondsOf(transfer.timeouts.connect)));
        if (transfer.timeouts.total)
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                             static_cast<long>(millisecondsOf(*transfer.timeouts.total)));
        // curl may resend a request by itself when a reused connection turns out to be dead. A
        // fresh connection avoids that for requests whose repetition would do harm.
        if (request.effectiveRepeatSafety() == RepeatSafety::harmful)
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 demands that the certificate matches the host name; the option above only
        // checks its chain.
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!settings.caBundlePath.empty())
            curl_easy_setopt(easy, CURLOPT_CAINFO, settings.caBundlePath.c_str());
        if (!settings.userAgent.empty())
            curl_easy_setopt(easy, CURLOPT_USERAGENT, settings.userAgent.c_str());

        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        // curl leaves progress calls off by default; without this line onProgress would not run
        // and long uploads would look inactive.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &onConnected);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);

        std::string bodyType;
        // Runs before the headers are built, since it decides the content type and whether the
        // body is multipart.
        if (auto error = configureBody(transfer, bodyType)) return error;

        const bool callerSetsType =
            std::any_of(request.headers.begin(), request.headers.end(),
                        [](auto& h) { return equalsIgnoringAsciiCase(h.first, "Content-Type"); });
        auto addHeader = [&](const std::string& line) {
            // curl reads this list during the transfer and does not copy it, so it stays with the
            // transfer until the end.
            transfer.headerList = curl_slist_append(transfer.headerList, line.c_str());
        };
        if (!callerSetsType && !transfer.mime) {
            // curl would label any POST as a form; "Content-Type:" tells it to send none.
            addHeader(bodyType.empty() ? std::string("Content-Type:")
                                       : "Content-Type: " + bodyType);
        }
        addHeader("Expect:");  // no 100-continue round trip before uploads
        for (const auto& [name, value] : request.headers) {
            // A line break would start a header line of its own, and a colon in the name would
            // shift where the value begins.
            if (name.find_first_of("\r\n:") != std::string::npos ||
                value.find_first_of("\r\n") != std::string::npos)
                return HttpError{HttpError::Code::invalidRequest,
                                 "header " + name + " holds a line break or colon"};
            // curl takes "Name:" without a value as an order to leave that header out; "Name;"
            // sends it with an empty value.
            addHeader(value.empty() ? name + ";" : name + ": " + value);
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList);

        if (transfer.isDownload()) {
            // Set only after the body and headers were accepted. A request refused earlier has no
            // partial path, so dropDownload() leaves an old partial file alone.
            transfer.partialPath = request.downloadPath + ".part";
            std::error_code error;
            if (request.resume == ResumeDownload::fromPartialFile) {
                const auto size = std::filesystem::file_size(transfer.partialPath, error);
                // A missing file reports an error and an empty one has nothing to continue; both
                // lead to an ordinary full request. With 600 bytes present the range is "600-",
                // meaning everything from byte 600 on.
                if (!error && size > 0) {
                    transfer.resumeOffset = static_cast<std::int64_t>(size);
                    const std::string range = std::to_string(size) + "-";
                    curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());  // curl copies it
                }
            }
        }
        return std::nullopt;
    }

    // Chooses curl's options by the kind of body and reports the matching content type through
    // bodyType, which stays empty for no body and for multipart.
    std::optional<HttpError> configureBody(Transfer& transfer, std::string& bodyType) {
        CURL* easy = transfer.easy;
        const HttpRequest& request = transfer.request;
        const std::string& method = request.method;
        if (std::holds_alternative<NoBody>(request.body)) {
            if (method == "GET") {
                curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            } else if (method == "HEAD") {
                curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            } else if (method == "POST") {
                // An explicit empty body with size 0; without one, curl would try to read the POST
                // data from its read callback.
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
            } else {
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
            }
            return std::nullopt;
        }
        if (const auto* raw = std::get_if<RawBody>(&request.body)) {
            // curl does not copy POST data, so the bytes go into a member that lives as long as
            // the transfer.
            transfer.postData = raw->bytes;
            bodyType = raw->contentType;
        } else if (const auto* form = std::get_if<FormBody>(&request.body)) {
            for (const auto& [name, value] : form->fields) {
                // Form fields are joined in their given order. Names and values are encoded, so an
                // "&" or "=" inside them cannot be taken for a separator.
                if (!transfer.postData.empty()) transfer.postData += '&';
                transfer.postData += percentEncode(name) + "=" + percentEncode(value);
            }
            bodyType = "application/x-www-form-urlencoded";
        } else if (const auto* multipart = std::get_if<MultipartBody>(&request.body)) {
            transfer.mime = curl_mime_init(easy);
            for (const auto& part : multipart->parts) {
                curl_mimepart* mimePart = curl_mime_addpart(transfer.mime);
                curl_mime_name(mimePart, part.name.c_str());
                if (!part.filePath.empty()) {
                    // Opened once just to see whether it can be read, so that a missing upload
                    // file is reported by name before anything is sent.
                    if (std::FILE* probe = std::fopen(part.filePath.c_str(), "rb")) {
                        std::fclose(probe);
                    } else {
                        return HttpError{HttpError::Code::invalidRequest,
                                         "cannot read the upload file " + part.filePath};
                    }
                    curl_mime_filedata(mimePart, part.filePath.c_str());
                } else {
                    // The size is passed explicitly, so the part may contain zero bytes.
                    curl_mime_data(mimePart, part.data.data(), part.data.size());
                }
                if (part.isFile()) {
                    curl_mime_filename(mimePart, part.fileName.c_str());
                    curl_mime_type(mimePart, part.contentType.empty() ? "application/octet-stream"
                                                                      : part.contentType.c_str());
                }
            }
            curl_easy_setopt(easy, CURLOPT_MIMEPOST, transfer.mime);
            // A multipart body makes curl send a POST; any other method has to be named on top of
            // that.
            if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
            return std::nullopt;  // curl writes the multipart content type with its boundary
        }
        // Given explicitly because the body may contain zero bytes, where curl would otherwise
        // stop measuring.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(transfer.postData.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.postData.data());
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        return std::nullopt;
    }

    // Takes a running transfer off the multi handle and delivers its answer.
    void finish(CURL* easy, HttpError error) {
        auto found = running.find(easy);
        // Not running any more, so it was already delivered; this keeps a transfer from being
        // answered twice.
        if (found == running.end()) return;
        auto owned = std::move(found->second);
        running.erase(found);
        // Must come before deliver(), at whose end the transfer is destroyed together with its
        // easy handle.
        curl_multi_remove_handle(multi, easy);
        deliver(std::move(owned), std::move(error));
    }

    // Ends a transfer: reads the last facts from curl, settles the download file, logs and hands
    // over the answer. All curl values are copied here because they belong to the easy handle,
    // which is freed when `owned` goes out of scope.
    void deliver(std::unique_ptr<Transfer> owned, HttpError error) {
        Transfer& transfer = *owned;
        HttpResponse& response = transfer.response;
        if (transfer.easy) {
            response.status = transfer.currentStatus();
            char* type = nullptr;
            curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_TYPE, &type);
            if (type) response.contentType = type;
            char* effective = nullptr;
            curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &effective);
            if (effective) response.effectiveUrl = effective;
        }
        // Covers a transfer whose easy handle could not be created or gave no address.
        if (response.effectiveUrl.empty()) response.effectiveUrl = transfer.request.url;
        // The file is settled before the answer goes out, so a completion that sees filePath finds
        // the finished file there.
        if (!error && transfer.isDownload())
            error = placeDownload(transfer);
        else if (transfer.isDownload())
            dropDownload(transfer);
        response.error = std::move(error);
        // The closing progress report is posted before the completion block, to the same queue. An
        // answer such as 404 gets none, even though the transfer itself worked.
        if (!response.error && response.status >= 200 && response.status < 300)
            transfer.finishProgress();

        // Has to run while the response is still in the transfer; both ways of delivering below
        // move it out.
        logOutcome(transfer);
        // A request counts as active until its completion has run, so "nothing active" means
        // every answer has been handled; the queued block may outlive the client.
        if (transfer.direct) {
            // Runs on the worker itself, so it must be brief: no other transfer advances
            // meanwhile.
            transfer.direct(std::move(response));
            --*activeCount;
            return;
        }
        // The callbacks move into the block, so what they hold (a screen, the client itself)
        // is released on the delivery queue, never here: a client released on its own worker
        // would join itself.
        auto queue = transfer.queue();
        transfer.callbacks.queue.reset();  // a pending block must not keep its own queue alive
        // The block owns everything it needs, including a share of the counter, and does not refer
        // to the client or the transfer.
        queue->async([callbacks = std::move(transfer.callbacks), result = std::move(response),
                      count = activeCount]() mutable {
            if (callbacks.completion) callbacks.completion(std::move(result));
            --*count;
        });
    }

    // Signed URLs carry secrets in their query: only the redacted form goes into the log.
    static void logOutcome(const Transfer& transfer) {
        static const auto logger = log::logger("net");
        const HttpResponse& response = transfer.response;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 SteadyClock::now() - transfer.started)
                                 .count();
        const auto url = log::redactedUrl(transfer.request.url);
        // A cancellation was asked for, so it is logged at the quieter level together with the
        // successes.
        if (response.error && response.error.code != HttpError::Code::cancelled) {
            logger->info("{} {} failed after {} ms: {} ({})", transfer.request.method, url, elapsed,
                         toString(response.error.code), response.error.message);
        } else {
            logger->debug("{} {} -> {} in {} ms", transfer.request.method, url,
                          response.error ? "cancelled" : std::to_string(response.status), elapsed);
        }
    }

    // A finished download: a 2xx body replaces the target file; any other answer leaves the
    // target as it was.
    HttpError placeDownload(Transfer& transfer) {
        const long status = transfer.response.status;
        if (status < 200 || status >= 300) {
            // The server has nothing at the requested position. If the partial file were kept,
            // every later resume would ask for the same range again.
            if (status == 416) transfer.discardPartial = true;  // the partial file is stale
            dropDownload(transfer);
            return {};
        }
        // curl does not call onBody for an empty body, so the file is created here; an empty
        // download still yields an empty file.
        if (!transfer.bodyRouted && !transfer.routeBody()) {  // an empty body
            dropDownload(transfer);
            return transfer.localError;
        }
        // Closing writes out buffered bytes and can fail on a full disk, so its result decides
        // whether the file may replace the target.
        const bool closed = std::fclose(transfer.file) == 0;
        transfer.file = nullptr;
        std::error_code error;
        if (closed)
            std::filesystem::rename(transfer.partialPath, transfer.request.downloadPath, error);
        if (!closed || error) {
            std::filesystem::remove(transfer.partialPath, error);
            return {HttpError::Code::fileError,
                    "cannot put the download in place at " + transfer.request.downloadPath};
        }
        transfer.response.filePath = transfer.request.downloadPath;
        return {};
    }

    // A download that did not succeed keeps its partial file only for a later resume.
    void dropDownload(Transfer& transfer) {
        if (transfer.file) {
            std::fclose(transfer.file);
            transfer.file = nullptr;
        }
        if (transfer.partialPath.empty()) return;
        if (transfer.request.resume == ResumeDownload::startOver || transfer.discardPartial) {
            std::error_code error;
            std::filesystem::remove(transfer.partialPath, error);
        }
    }

    const HttpClientSettings settings;
    CURLM* multi = nullptr;
    std::thread worker;
    std::atomic<std::uint64_t> nextId{1};
    // Shared with the posted completion blocks, which may run after the client has been destroyed
    // and still count down.
    std::shared_ptr<std::atomic<std::size_t>> activeCount = std::make_shared<std::atomic<std::size_t>>(0);

    std::mutex mutex;  // guards the three below
    std::vector<std::unique_ptr<Transfer>> incoming;
    std::vector<std::uint64_t> cancels;
    bool stopping = false;

    std::map<CURL*, std::unique_ptr<Transfer>> running;  // worker thread only
};

// Held by shared_ptr so that request handles can refer to it weakly.
HttpClient::HttpClient(HttpClientSettings settings)
    : impl_(std::make_shared<Impl>(std::move(settings))) {}

// Releases the worker's state, which cancels the remaining requests and waits for the thread to
// end. Their completions are still posted and may run afterwards.
HttpClient::~HttpClient() = default;

// The limit is read in seconds and may have a fraction: 1.5 becomes 1500 ms. A missing, zero or
// negative value leaves the default in place.
HttpClientSettings HttpClientSettings::deployed() {
    HttpClientSettings settings;
    if (auto limit = DeploymentSettings::number("app.http.maxTransferSeconds"); limit && *limit > 0) {
        settings.maxTransferTime = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(*limit));
    }
    return settings;
}

// The settings are read at the first call; later changes to them do not reach this client.
std::shared_ptr<HttpClient> HttpClient::shared() {
    // Lives for the whole process, so no completion can outlive it at exit.
    static auto* client = new std::shared_ptr<HttpClient>(std::make_shared<HttpClient>(HttpClientSettings::deployed()));
    return *client;
}

const HttpClientSettings& HttpClient::settings() const {
    return impl_->settings;
}

HttpRequestHandle HttpClient::send(HttpRequest request, Completion completion,
                                   std::shared_ptr<DispatchQueue> queue) {
    Callbacks callbacks;
    callbacks.completion = std::move(completion);
    callbacks.queue = std::move(queue);
    return send(std::move(request), std::move(callbacks));
}

// Returns at once, before anything is sent. Even a malformed request is reported through the
// completion and not from here.
HttpRequestHandle HttpClient::send(HttpRequest request, Callbacks callbacks) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->callbacks = std::move(callbacks);
    const auto id = impl_->submit(std::move(transfer));
    return HttpRequestHandle(std::weak_ptr<HttpRequestHandle::Owner>(impl_), id);
}

// Blocks the calling thread until the worker has an answer, whether success, error or
// cancellation. The answer does not pass through a dispatch queue, so the main thread can wait
// here without blocking its own delivery. The worker itself must not call this, as it would wait
// for its own work.
HttpResponse HttpClient::sendAndWait(HttpRequest request) {
    struct Waiter {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<HttpResponse> response;
    };
    // Shared with the worker's function, which is still releasing the mutex when this thread
    // wakes; a waiter on the stack could be gone by then.
    auto waiter = std::make_shared<Waiter>();
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->direct = [waiter](HttpResponse response) {
        std::lock_guard lock(waiter->mutex);
        waiter->response = std::move(response);
        waiter->done.notify_all();
    };
    impl_->submit(std::move(transfer));
    std::unique_lock lock(waiter->mutex);
    // The condition covers an answer that arrived before the wait began, as well as spurious
    // wake-ups.
    waiter->done.wait(lock, [&] { return waiter->response.has_value(); });
    return std::move(*waiter->response);
}

void HttpClient::cancel(const HttpRequestHandle& handle) {
    // The id is looked up in this client, and each client counts its ids from 1, so the handle
    // must come from this same client.
    if (handle.isValid()) impl_->cancel(handle.id());
}

std::size_t HttpClient::activeRequestCount() const {
    // A snapshot that may be outdated on return. Requests still queued and answers whose
    // completion has not yet run are included.
    return impl_->activeCount->load();
}

}  // namespace platform
