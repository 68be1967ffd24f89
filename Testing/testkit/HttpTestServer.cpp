/*
 * Runs a loopback HTTP or HTTPS server for tests on its own thread, records what arrives and
 * answers from handlers the test registers. A request goes through serve(): record() copies it,
 * the handler is looked up and the record logged under one lock, waiters are woken, and the
 * handler then runs without the lock. The test thread and the server's threads share the handler
 * map, the log and the stopping flag, guarded by Impl's mutex. Register a handler before the
 * client sends its request, since the lookup happens once, on arrival.
 */
#include "Testing/testkit/HttpTestServer.h"

#include "Platform/Core/Text.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace platform {

namespace {

// Scans in order, so the first of several equal names wins. An absent name gives nullopt, while a
// name with an empty value gives an empty string.
std::optional<std::string> findIn(const TestHeaders& items, std::string_view name,
                                  bool ignoreCase) {
    for (const auto& [key, value] : items) {
        if (ignoreCase ? equalsIgnoringAsciiCase(key, name) : key == name) return value;
    }
    return std::nullopt;
}

// Form and query decoding: "+" is a space, "%XY" a byte; a broken escape stays as it is.
std::string formDecode(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            result += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
                   hexDigitValue(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A. A trailing "%4" lacks its second digit
            // and is copied as it is.
            result +=
                static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            result += c;
        }
    }
    return result;
}

// Splits before decoding, so an encoded "&" or "=" stays inside its value: "a=1&&b=x%26y&c" gives
// (a, "1"), (b, "x&y") and (c, ""), the empty item being skipped.
TestHeaders parseFormText(std::string_view text) {
    TestHeaders items;
    while (!text.empty()) {
        const auto amp = text.find('&');
        const auto item = text.substr(0, amp);
        if (!item.empty()) {
            // The first "=" ends the name, so "k=a=b" has the value "a=b".
            const auto equals = item.find('=');
            items.emplace_back(formDecode(item.substr(0, equals)),
                               equals == std::string_view::npos
                                   ? std::string()
                                   : formDecode(item.substr(equals + 1)));
        }
        // Needed before the next line: npos + 1 wraps to 0, which would remove nothing and loop
        // forever.
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
    return items;
}

// A self-signed certificate (P-256, valid for a day) for 127.0.0.1 and localhost.
void writeSelfSignedCertificate(const std::string& certificatePath, const std::string& keyPath) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    if (!key || !certificate) throw std::runtime_error("cannot make a test certificate");
    // The version field counts from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Starting an hour in the past keeps a slightly slow clock from finding the certificate not
    // yet valid.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // The issuer is copied from the subject, so the CN must have been added by now.
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    // Clients compare the host they dialled with the alternative names. The CA entries let the
    // same certificate serve as the trust anchor a client loads.
    const std::pair<int, const char*> extensions[] = {
        {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
        {NID_basic_constraints, "critical,CA:TRUE"},
        {NID_key_usage, "critical,digitalSignature,keyCertSign"},
    };
    for (const auto& [nid, value] : extensions) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        // X509_add_ext stores a copy, so the extension made here is still ours to free.
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    // The signature covers the fields and extensions, so it comes after the last change to them.
    X509_sign(certificate, key, EVP_sha256());
    std::FILE* certificateFile = std::fopen(certificatePath.c_str(), "wb");
    std::FILE* keyFile = std::fopen(keyPath.c_str(), "wb");
    const bool written = certificateFile && keyFile &&
                         PEM_write_X509(certificateFile, certificate) &&
                         PEM_write_PrivateKey(keyFile, key, nullptr, nullptr, 0, nullptr, nullptr);
    if (certificateFile) std::fclose(certificateFile);
    if (keyFile) std::fclose(keyFile);
    X509_free(certificate);
    EVP_PKEY_free(key);
    // Thrown only after the files are closed and the OpenSSL objects freed.
    if (!written) throw std::runtime_error("cannot write the test certificate");
}

}  // namespace

// Header names are compared without regard to case, as in HTTP; query and form names have to match
// exactly.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    return findIn(headers, name, true);
}
std::optional<std::string> RecordedRequest::queryValue(std::string_view name) const {
    return findIn(queryItems, name, false);
}
std::optional<std::string> RecordedRequest::formValue(std::string_view name) const {
    return findIn(formFields, name, false);
}

TestAnswer TestAnswer::text(std::string body, int status, std::string contentType) {
    TestAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.contentType = std::move(contentType);
    return answer;
}

TestAnswer TestAnswer::json(std::string body, int status) {
    return text(std::move(body), status, "application/json");
}

TestAnswer TestAnswer::bytes(std::string body, std::string contentType) {
    return text(std::move(body), 200, std::move(contentType));
}

TestAnswer TestAnswer::redirect(std::string location, int status) {
    TestAnswer answer = text("", status);
    answer.headers.emplace_back("Location", std::move(location));
    return answer;
}

// The routes, the loop thread and the streaming callbacks keep a pointer to this object, so it
// must stay at one address; HttpTestServer holds it through a unique_ptr.
struct HttpTestServer::Impl {
    explicit Impl(Options options) {
        if (options.tls) {
            // The counter separates servers within one process and the process id separates test
            // programs running in parallel.
            static std::atomic<int> counter{0};
            folder = std::filesystem::temp_directory_path() /
                     ("http-test-server-" + std::to_string(::getpid()) + "-" +
                      std::to_string(counter.fetch_add(1)));
            std::filesystem::create_directories(folder);
            certificatePath = (folder / "certificate.pem").string();
            const std::string keyPath = (folder / "key.pem").string();
            // SSLServer loads both files in its constructor, so they have to be written first.
            writeSelfSignedCertificate(certificatePath, keyPath);
            server = std::make_unique<httplib::SSLServer>(certificatePath.c_str(), keyPath.c_str());
        } else {
            server = std::make_unique<httplib::Server>();
        }
        scheme = options.tls ? "https" : "http";
        // Also how long a new connection may take to send its request: a zero wait drops
        // requests from a busy client. Idle keep-alive connections end after it, so stop()
        // waits at most this long on them.
        server->set_keep_alive_timeout(1);
        const auto plain = [this](const httplib::Request& request, httplib::Response& response) {
            serve(request, response, nullptr);
        };
        // With a content reader httplib leaves the body unread, and record() pulls it in, which
        // gives access to multipart parts one by one.
        const auto withBody = [this](const httplib::Request& request, httplib::Response& response,
                                     const httplib::ContentReader& reader) {
            serve(request, response, &reader);
        };
        // The patterns match every path; the real routing is the map lookup in serve(), so
        // handlers can be added while the server runs.
        server->Get(".*", plain);
        server->Options(".*", plain);
        server->Post(".*", withBody);
        server->Put(".*", withBody);
        server->Patch(".*", withBody);
        server->Delete(".*", withBody);
        // Binding happens before the thread starts, so port() and baseUrl() are valid as soon as
        // the constructor returns.
        port = server->bind_to_any_port("127.0.0.1");
        if (port <= 0) throw std::runtime_error("the test server found no free port");
        // The socket listens already; connections wait in its backlog until the loop runs.
        thread = std::thread([this] {
            server->listen_after_bind();
            // Also set when the loop returns at once with a failure, which keeps the wait below
            // from spinning forever.
            loopEnded = true;
        });
        // stop() only ends a loop that already runs, so the destructor must not come first.
        while (!server->is_running() && !loopEnded) std::this_thread::yield();
    }

    // The order matters: first wake paused answers, then stop the loop, then join, as the thread
    // still uses the members. The certificate folder goes last.
    ~Impl() {
        {
            // Setting the flag under the lock means a pause() that has just tested it cannot miss
            // the notification.
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        server->stop();
        thread.join();
        if (!folder.empty()) {
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        }
    }

    // Waits up to `duration`, or less when the server stops. Returns false when stopping.
    bool pause(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex);
        // wait_for returns the value of the predicate, hence the negation: a full 50 ms wait gives
        // true, a stop after 10 ms gives false.
        return !wake.wait_for(lock, duration, [this] { return stopping; });
    }

    RecordedRequest record(const httplib::Request& request, const httplib::ContentReader* reader) {
        RecordedRequest recorded;
        recorded.method = request.method;
        recorded.path = request.path;
        // The query comes from the raw target, so "/a?x=1%202" records the query "x=1%202" and the
        // item (x, "1 2").
        if (const auto mark = request.target.find('?'); mark != std::string::npos) {
            recorded.query = request.target.substr(mark + 1);
            recorded.queryItems = parseFormText(recorded.query);
        }
        for (const auto& [name, value] : request.headers)
            recorded.headers.emplace_back(name, value);
        if (reader) {
            if (request.is_multipart_form_data()) {
                (*reader)(
                    [&](const httplib::MultipartFormData& part) {
                        // Starts a part with empty data; the second callback fills it, possibly in
                        // several calls. Returning true tells httplib to keep reading.
                        recorded.parts.push_back(
                            {part.name, part.filename, part.content_type, std::string()});
                        return true;
                    },
                    [&](const char* data, std::size_t length) {
                        // back() on an empty vector is undefined, so data without a part before it
                        // is ignored.
                        if (!recorded.parts.empty())
                            recorded.parts.back().data.append(data, length);
                        return true;
                    });
            } else {
                (*reader)([&](const char* data, std::size_t length) {
                    recorded.body.append(data, length);
                    return true;
                });
            }
        } else {
            recorded.body = request.body;
        }
        const auto type = recorded.header("Content-Type").value_or("");
        // Only the start is compared, so a suffix such as "; charset=utf-8" is accepted.
        if (type.rfind("application/x-www-form-urlencoded", 0) == 0)
            recorded.formFields = parseFormText(recorded.body);
        return recorded;
    }

    // Runs on httplib's worker threads, several requests at a time, so handlers that share state
    // must guard it themselves.
    void serve(const httplib::Request& request, httplib::Response& response,
               const httplib::ContentReader* reader) {
        RecordedRequest recorded = record(request, reader);
        // A copy of the handler is taken under the lock and called after it is released. A handler
        // may thus call on() or requests() without deadlock, and replacing it does not disturb a
        // call in progress.
        Handler handler;
        {
            std::lock_guard lock(mutex);
            // HEAD is answered by the GET handler, without the body.
            const std::string method = recorded.method == "HEAD" ? "GET" : recorded.method;
            if (auto found = handlers.find(method + " " + recorded.path); found != handlers.end())
                handler = found->second;
            // Logged before answering, so a client that has its response finds the request in the
            // log. The method stays as sent: HEAD is logged as HEAD.
            log.push_back(recorded);
        }
        // Waiters may wake before the handler has run; the log shows arrival, not completion.
        arrived.notify_all();
        TestAnswer answer =
            handler
                ? handler(recorded)
                : TestAnswer::text("no handler for " + recorded.method + " " + recorded.path, 404);
        // A pause cut short by the destructor ends in 503 instead of the prepared answer.
        if (answer.delay.count() > 0 && !pause(answer.delay)) {
            response.status = 503;
            return;
        }
        for (const auto& [name, value] : answer.headers) response.set_header(name, value);
        if (answer.ignoreRange || answer.status != 200) {
            // httplib would otherwise cut any answer to the requested range.
            const_cast<httplib::Request&>(request).ranges.clear();
        }
        // A 200 left unset lets httplib answer a Range request with 206.
        if (answer.status != 200 || answer.ignoreRange) response.status = answer.status;
        // With one chunk and no drop the body goes out whole, and chunkInterval has no effect.
        const bool streamed = answer.chunks > 1 || answer.dropAfterBytes.has_value();
        if (!streamed) {
            response.set_content(answer.body, answer.contentType.c_str());
            return;
        }
        // httplib calls the provider after serve() has returned, so the lambda must own the body.
        // It is moved out before `answer` is captured, so the lambda must read `body`, not
        // answer.body.
        auto body = std::make_shared<std::string>(std::move(answer.body));
        response.set_content_provider(
            body->size(), answer.contentType.c_str(),
            [this, body, answer](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                const std::size_t end = offset + length;
                // Both bounds count from the start of the body, also for a Range request with a
                // non-zero offset.
                const std::size_t limit =
                    std::min(end, answer.dropAfterBytes.value_or(std::string::npos));
                // Rounds up: 10 bytes in 4 chunks give (10 + 3) / 4 = 3, sent as 3, 3, 3 and 1.
                // With dropAfterBytes 5 it sends 3 and 2, then stops short of 10 and returns
                // false. The minimum of 1 keeps the loop moving.
                const std::size_t chunk = std::max<std::size_t>(
                    1, (body->size() + answer.chunks - 1) / std::max(1, answer.chunks));
                std::size_t position = offset;
                while (position < limit) {
                    const std::size_t count = std::min(chunk, limit - position);
                    if (!sink.write(body->data() + position, count)) return false;
                    position += count;
                    // No wait follows the last byte, and a stop during a wait abandons the
                    // transfer.
                    if (position < end && answer.chunkInterval.count() > 0 &&
                        !pause(answer.chunkInterval))
                        return false;
                }
                return position >= end;  // false drops the connection mid-body
            });
    }

    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    // Written by the loop thread and read by the constructor without the mutex, so it is atomic.
    std::atomic<bool> loopEnded{false};
    std::string scheme;
    int port = 0;
    // Stays empty without TLS, which tells the destructor there is nothing to remove.
    std::filesystem::path folder;
    std::string certificatePath;

    mutable std::mutex mutex;  // guards the members below
    // Signals new log entries to the test thread, while `wake` signals stopping to paused answers.
    // Mutable, as the const waitForRequests() waits on it.
    mutable std::condition_variable arrived;
    std::condition_variable wake;
    bool stopping = false;
    std::map<std::string, Handler> handlers;
    std::vector<RecordedRequest> log;
};

HttpTestServer::HttpTestServer() : HttpTestServer(Options{}) {}
HttpTestServer::HttpTestServer(Options options) : impl_(std::make_unique<Impl>(options)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
HttpTestServer::~HttpTestServer() = default;

int HttpTestServer::port() const {
    return impl_->port;
}

std::string HttpTestServer::baseUrl() const {
    return impl_->scheme + "://127.0.0.1:" + std::to_string(impl_->port);
}

// Appended unchanged, so it should start with "/" and be percent-encoded already.
std::string HttpTestServer::url(std::string_view pathAndQuery) const {
    return baseUrl() + std::string(pathAndQuery);
}

// Empty when the server runs without TLS.
std::string HttpTestServer::caCertificatePath() const {
    return impl_->certificatePath;
}

// Replaces an earlier handler for the same pair. The path excludes the query, and HEAD requests
// are looked up under GET.
void HttpTestServer::on(std::string method, std::string path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handlers[method + " " + path] = std::move(handler);
}

// The lambda returns a fresh copy on each call, so serve() can move the body out and the next
// request still gets it.
void HttpTestServer::answer(std::string method, std::string path, TestAnswer answer) {
    on(std::move(method), std::move(path), [answer](const RecordedRequest&) { return answer; });
}

std::vector<RecordedRequest> HttpTestServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

std::size_t HttpTestServer::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log.size();
}

std::size_t HttpTestServer::requestCount(std::string_view method, std::string_view path) const {
    std::lock_guard lock(impl_->mutex);
    return static_cast<std::size_t>(
        std::count_if(impl_->log.begin(), impl_->log.end(), [&](const RecordedRequest& request) {
            return request.method == method && request.path == path;
        }));
}

// Counts the whole log, not just new arrivals, so it returns at once if enough are there already.
// False means the time ran out.
bool HttpTestServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->arrived.wait_for(lock, timeout, [&] { return impl_->log.size() >= count; });
}

// Handlers stay registered; only the counts start again from zero.
void HttpTestServer::clearLog() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

}  // namespace platform
