#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

using TestHeaders = std::vector<std::pair<std::string, std::string>>;

struct RecordedPart {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string data;
};

// One request as the test server saw it.
struct RecordedRequest {
    std::string method;
    std::string path;        // without the query
    std::string query;       // raw, without "?"
    TestHeaders queryItems;  // decoded, in order
    TestHeaders headers;
    std::string body;                 // empty for multipart requests (see parts)
    TestHeaders formFields;           // decoded fields of an application/x-www-form-urlencoded body
    std::vector<RecordedPart> parts;  // multipart/form-data parts, in order

    std::optional<std::string> header(std::string_view name) const;
    std::optional<std::string> queryValue(std::string_view name) const;
    std::optional<std::string> formValue(std::string_view name) const;
};

// What the server sends back. A 200 answer honours a single Range request with 206 unless
// `ignoreRange` is set.
struct TestAnswer {
    int status = 200;
    std::string contentType = "text/plain";
    std::string body;
    TestHeaders headers;
    // Real-time wait before answering; only for tests of time-outs (keep it short).
    std::chrono::milliseconds delay{0};
    // Sends the body in this many chunks with `chunkInterval` between them.
    int chunks = 1;
    std::chrono::milliseconds chunkInterval{0};
    // Fault: announces the whole length, then closes the connection after this many body bytes.
    std::optional<std::size_t> dropAfterBytes;
    bool ignoreRange = false;

    static TestAnswer text(std::string body, int status = 200,
                           std::string contentType = "text/plain");
    static TestAnswer json(std::string body, int status = 200);
    static TestAnswer bytes(std::string body, std::string contentType);
    static TestAnswer redirect(std::string location, int status = 302);
};

// Loopback HTTP(S) server for tests, on a free port of 127.0.0.1. Handlers are registered per
// method and exact path (HEAD uses the GET handler); requests without one get 404. Every
// request is logged before it is answered. The destructor ends delayed answers at once and
// stops the server. Tests that use it link the compiled httplib library (cpp-httplib).
class HttpTestServer {
public:
    using Handler = std::function<TestAnswer(const RecordedRequest&)>;

    struct Options {
        // Serve HTTPS with a freshly made self-signed certificate for 127.0.0.1/localhost;
        // caCertificatePath() names the file a client must trust.
        bool tls = false;
    };

    HttpTestServer();
    explicit HttpTestServer(Options options);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int port() const;
    std::string baseUrl() const;  // "http://127.0.0.1:<port>"
    std::string url(std::string_view pathAndQuery) const;
    std::string caCertificatePath() const;

    void on(std::string method, std::string path, Handler handler);
    void answer(std::string method, std::string path, TestAnswer answer);

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    std::size_t requestCount(std::string_view method, std::string_view path) const;
    // Waits (condition wait, real time) until at least `count` requests arrived.
    bool waitForRequests(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void clearLog();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
