/*
 * Checks the HTTP client end to end: test servers are given canned answers, real requests are sent
 * to them, and both the response and what the server recorded are compared with expectations.
 * Tests on the fixture mostly send through run(), which turns an asynchronous send into a plain
 * return value by pumping the main loop, while others block in sendAndWait() or call send()
 * directly to watch queues, cancellation and lifetime. An answer has to be registered before the
 * request that needs it, and the server's log is cleared when a test counts requests case by case.
 * Downloads and rolling logs are checked through the files they leave on disk. The last test needs
 * no server, because it judges hand-made responses.
 */
#include "Platform/Net/HttpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/testkit/DroppingHttpServer.h"
#include "Testing/testkit/HttpTestServer.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads in binary mode so that no line-end translation changes the bytes. A file that cannot be
// opened gives an empty string, the same as an empty file, so callers compare the result with
// content that is not empty.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Replaces whatever the file held. The temporary stream closes at the end of the statement, so the
// bytes can be read back from the next line on. A failed write is not reported here.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes with every value, so a part or a download that mangles binary data shows.
std::string binaryBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // Because 7 is odd, i * 7 runs through all 256 byte values before it repeats, and i / 251
    // shifts the pattern by one every 251 bytes so that neighbouring blocks of 256 differ. Byte 0
    // is 0 and byte 1 is 7, while byte 256 is (1792 + 1) & 0xFF = 1 and not 0 again, which makes a
    // lost or swapped block visible.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Owns a fresh folder for the lifetime of the object and removes it with everything in it at the
// end.
class TempFolder {
public:
    TempFolder() {
        // The counter is shared by all instances and the process id is part of the name, so two
        // folders in one test, or test processes running side by side, do not collide.
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() /
                ("net-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        // The overload with an error code reports a failed removal through it instead of throwing,
        // which would end the process from inside a destructor.
        std::error_code error;
        fs::remove_all(path_, error);
    }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Five seconds is well below the 20 seconds that run() pumps, so a stalled transfer comes back as
// the client's own time-out error before the test stops waiting. Settings not named here keep
// their defaults.
HttpClientSettings testSettings() {
    HttpClientSettings settings;
    settings.timeouts.connect = seconds(5);
    settings.timeouts.inactivity = seconds(5);
    return settings;
}

// Members are destroyed in reverse order, so the client goes before the server it may still be
// talking to. Keep the server declared first.
class HttpClientTest : public ::testing::Test {
protected:
    // Sends on the main queue and pumps until the completion ran.
    HttpResponse run(HttpRequest request, HttpClient::Callbacks callbacks = {}) {
        std::optional<HttpResponse> result;
        // Replaces any completion the caller passed in, while its progress callbacks stay in
        // place. The response is stored by reference in this frame, which is why the function has
        // to wait for it below.
        callbacks.completion = [&](HttpResponse response) { result = std::move(response); };
        client.send(std::move(request), std::move(callbacks));
        // The completion is delivered on the main queue, which is this very thread, so a blocking
        // wait would keep it from running. After a time-out the check fails and an empty response
        // is returned, which lets the test report its own checks too.
        EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }, 20s));
        return result.value_or(HttpResponse{});
    }

    HttpTestServer server;
    HttpClient client{testSettings()};
    TempFolder folder;
};

TEST_F(HttpClientTest, GetDeliversStatusHeadersBodyAndSendsCustomHeaders) {
    TestAnswer answer = TestAnswer::json(R"({"msg":"Success"})");
    answer.headers.emplace_back("X-Answer", "yes");
    server.answer("GET", "/api/list", answer);

    // The query is already percent-encoded. The server has to see it unchanged, and its decoded
    // value for b has to be the original character, so a client that encoded the percent signs a
    // second time would fail here.
    const auto response =
        run(HttpRequest::get(server.url("/api/list?a=1&b=%E4%BD%A0")).header("X-Token", "t0k3n"));

    EXPECT_FALSE(response.error) << response.error.message;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"msg":"Success"})");
    EXPECT_EQ(response.mimeType(), "application/json");
    // The header was registered as X-Answer and is looked up in lower case, because header names
    // do not depend on case.
    EXPECT_EQ(response.header("x-answer"), "yes");
    EXPECT_EQ(response.effectiveUrl, server.url("/api/list?a=1&b=%E4%BD%A0"));
    ASSERT_EQ(server.requestCount(), 1u);
    const auto recorded = server.requests().front();
    EXPECT_EQ(recorded.method, "GET");
    EXPECT_EQ(recorded.query, "a=1&b=%E4%BD%A0");
    EXPECT_EQ(recorded.queryValue("b"), "你");
    EXPECT_EQ(recorded.header("X-Token"), "t0k3n");

    // A reply to HEAD may announce a body length although no body follows. A client that waited
    // for those bytes would run into its time-out instead of returning status 200.
    auto head = HttpRequest::get(server.url("/api/list"));
    head.method = "HEAD";
    const auto headResponse = run(head);
    EXPECT_EQ(headResponse.status, 200) << headResponse.error.message;
    EXPECT_TRUE(headResponse.body.empty());
    EXPECT_EQ(server.requests().back().method, "HEAD");
}

TEST_F(HttpClientTest, BodyFormsArriveAsSent) {
    // One request form with what the server must have recorded for it. An unset contentType means
    // that the header must be absent, not merely empty.
    struct Case {
        const char* label;
        HttpRequest request;
        std::string method;
        std::string body;
        std::optional<std::string> contentType;
    };
    const std::string url = server.url("/echo");
    // In the form case each reserved character of the value "a+b/c= &" is escaped: + becomes %2B,
    // / becomes %2F, = becomes %3D, the space becomes %20 and & becomes %26. Left bare, the &
    // would start a new field and the + would decode to a space. Names are escaped by the same
    // rule as values.
    const std::vector<Case> cases = {
        {"POST without body", HttpRequest::post(url), "POST", "", std::nullopt},
        {"POST with JSON body", HttpRequest::post(url, R"({"k":"v"})", "application/json"), "POST",
         R"({"k":"v"})", "application/json"},
        {"form",
         HttpRequest::postForm(url, {{"action", "addTongZhi"}, {"data", "a+b/c= &"}, {"名", "你"}}),
         "POST", "action=addTongZhi&data=a%2Bb%2Fc%3D%20%26&%E5%90%8D=%E4%BD%A0",
         "application/x-www-form-urlencoded"},
        {"PUT with body",
         [&] {
             auto request = HttpRequest::post(url, "x", "text/plain");
             request.method = "PUT";
             return request;
         }(),
         "PUT", "x", "text/plain"},
        {"DELETE",
         [&] {
             auto request = HttpRequest::get(url);
             request.method = "DELETE";
             return request;
         }(),
         "DELETE", "", std::nullopt},
    };
    for (const char* method : {"POST", "PUT", "DELETE"})
        server.answer(method, "/echo", TestAnswer::text("ok"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts with an empty log, so the count of 1 below also shows that the request
        // was not sent twice.
        server.clearLog();
        const auto response = run(c.request);
        EXPECT_EQ(response.status, 200) << response.error.message;
        ASSERT_EQ(server.requestCount(), 1u);
        const auto recorded = server.requests().front();
        EXPECT_EQ(recorded.method, c.method);
        EXPECT_EQ(recorded.body, c.body);
        // Both sides are optional strings, so a case without a content type fails if the client
        // adds a default one.
        EXPECT_EQ(recorded.header("Content-Type"), c.contentType);
        // A POST without a body still has to state a length of zero, or a server could not tell an
        // empty body from a missing length. The DELETE case is left out because it carries no such
        // demand.
        if (c.body.empty() && c.method == "POST") {
            EXPECT_EQ(recorded.header("Content-Length"), "0");
        }
    }
    // The form decodes to exactly the fields given, in order.
    server.clearLog();
    // The index picks the form case, so its place in the table matters when cases are added or
    // moved.
    run(cases[2].request);
    EXPECT_THAT(
        server.requests().front().formFields,
        ::testing::ElementsAre(::testing::Pair("action", "addTongZhi"),
                               ::testing::Pair("data", "a+b/c= &"), ::testing::Pair("名", "你")));
}

TEST_F(HttpClientTest, MultipartPartsArriveIntact) {
    server.answer("POST", "/api/uploadFile", TestAnswer::json(R"([{"fileurl":"u"}])"));
    // The tail looks like the start of a multipart delimiter inside the data. The part survives
    // only if the real boundary differs from it and the bytes go out without any change.
    const std::string photo = binaryBytes(70'000) + "\r\n--boundary-lookalike\r\n";
    const std::string document = binaryBytes(1'000);
    writeFile(folder / "doc.bin", document);

    // The parts cover the three sources of data: a plain value, bytes in memory and a file on
    // disk. The file is called doc.bin on disk but is sent as notes.bin, so the test tells the
    // announced name from the path.
    const auto response = run(HttpRequest::postMultipart(
        server.url("/api/uploadFile"),
        {MultipartPart::field("username", "u-17"),
         MultipartPart::fileBytes("参数1", "test.jpg", "image/jpg", photo),
         MultipartPart::fileAtPath("参数2", "notes.bin", "application/octet-stream",
                                   (folder / "doc.bin").string()),
         MultipartPart::field("empty", "")}));

    EXPECT_EQ(response.status, 200) << response.error.message;
    ASSERT_EQ(server.requestCount(), 1u);
    const auto recorded = server.requests().front();
    EXPECT_THAT(recorded.header("Content-Type").value_or(""),
                ::testing::StartsWith("multipart/form-data; boundary="));
    // The count has to be asserted before the parts are indexed. It also proves that the field
    // with an empty value arrives as a part of its own and is not dropped.
    ASSERT_EQ(recorded.parts.size(), 4u);
    EXPECT_EQ(recorded.parts[0].name, "username");
    EXPECT_EQ(recorded.parts[0].fileName, "");
    EXPECT_EQ(recorded.parts[0].data, "u-17");
    EXPECT_EQ(recorded.parts[1].name, "参数1");
    EXPECT_EQ(recorded.parts[1].fileName, "test.jpg");
    EXPECT_EQ(recorded.parts[1].contentType, "image/jpg");
    // Comparing inside EXPECT_TRUE keeps a failure short, where EXPECT_EQ would print some 70,000
    // binary bytes.
    EXPECT_TRUE(recorded.parts[1].data == photo) << "photo bytes differ";
    EXPECT_EQ(recorded.parts[2].name, "参数2");
    EXPECT_EQ(recorded.parts[2].fileName, "notes.bin");
    EXPECT_EQ(recorded.parts[2].contentType, "application/octet-stream");
    EXPECT_TRUE(recorded.parts[2].data == document) << "file bytes differ";
    EXPECT_EQ(recorded.parts[3].name, "empty");
    EXPECT_EQ(recorded.parts[3].data, "");
}

TEST_F(HttpClientTest, RequestsThatCannotBeSentFailWithoutReachingTheServer) {
    auto badHeader = HttpRequest::get(server.url("/x"));
    // Written out as it is, this value would end the header line and add a second header named
    // Evil, so the whole request has to be refused.
    badHeader.header("X-Injected", "a\r\nEvil: 1");
    // Each case has to fail before anything is sent: the first because the file to upload is
    // absent, the second because of its header value, and the last two because of their URLs.
    const std::vector<std::pair<const char*, HttpRequest>> cases = {
        {"missing upload file",
         HttpRequest::postMultipart(server.url("/x"),
                                    {MultipartPart::fileAtPath("f", "a.jpg", "image/jpeg",
                                                               (folder / "absent.jpg").string())})},
        {"header with a line break", badHeader},
        {"scheme other than http(s)", HttpRequest::get("ftp://127.0.0.1/file")},
        {"not a URL", HttpRequest::get("::not a url::")},
    };
    for (const auto& [label, request] : cases) {
        SCOPED_TRACE(label);
        const auto response = run(request);
        EXPECT_EQ(response.error.code, HttpError::Code::invalidRequest) << response.error.message;
        EXPECT_FALSE(response.error.message.empty());
    }
    // Checked once after the loop, since none of the cases may add to the count.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpClientTest, FollowsRedirectsUpToTheLimit) {
    // The first hop gives a relative target and the second an absolute one, so both forms of
    // Location have to be resolved.
    server.answer("GET", "/old", TestAnswer::redirect("/middle", 301));
    server.answer("GET", "/middle", TestAnswer::redirect(server.url("/new")));
    server.answer("GET", "/new", TestAnswer::text("arrived"));
    server.answer("GET", "/loop", TestAnswer::redirect("/loop"));

    const auto followed = run(HttpRequest::get(server.url("/old")));
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "arrived");
    EXPECT_EQ(followed.effectiveUrl, server.url("/new"));
    EXPECT_FALSE(followed.header("Location").has_value()) << "headers of the final answer only";

    auto looping = HttpRequest::get(server.url("/loop"));
    // The limit counts redirects followed, not requests. With 3 the client sends the first request
    // and three more, and the redirect in the fourth answer ends it, which gives the 4 requests
    // checked below.
    looping.maxRedirects = 3;
    const auto stopped = run(looping);
    EXPECT_EQ(stopped.error.code, HttpError::Code::tooManyRedirects);
    EXPECT_EQ(server.requestCount("GET", "/loop"), 4u);
}

TEST_F(HttpClientTest, ErrorStatusesAreAnswersNotTransportErrors) {
    server.answer("GET", "/boom", TestAnswer::text("server broke", 500));
    // No answer is registered for the second path, so its 404 comes from the server's own default.
    // In both cases the error stays unset because an answer did arrive, and succeeded() is what
    // tells the caller that the status is bad.
    for (const auto& [path, status] : {std::pair{"/boom", 500}, std::pair{"/nothing-here", 404}}) {
        SCOPED_TRACE(path);
        const auto response = run(HttpRequest::get(server.url(path)));
        EXPECT_FALSE(response.error) << response.error.message;
        EXPECT_EQ(response.status, status);
        EXPECT_FALSE(response.body.empty());
        EXPECT_FALSE(response.succeeded());
    }
}

TEST_F(HttpClientTest, ConnectionRefusedIsATransportError) {
    // The server lives just long enough to lend its address. After the inner block nothing listens
    // on that port, so the connection is refused at once.
    std::string url;
    {
        HttpTestServer closed;
        url = closed.url("/gone");
    }
    const auto response = run(HttpRequest::get(url));
    EXPECT_EQ(response.error.code, HttpError::Code::cannotConnect) << response.error.message;
    EXPECT_FALSE(response.error.message.empty());
    EXPECT_EQ(response.status, 0);
}

TEST_F(HttpClientTest, LogLinesOfFailedRequestsLeaveTheSignedQueryOut) {
    ScopedAppRoot root;
    ASSERT_FALSE(log::enableRollingFiles("net-test-log"));
    std::string url;
    {
        HttpTestServer closed;
        // The query carries a marker that is easy to find. With the server gone the request has to
        // fail, and it is the log line about that failure that is examined.
        url = closed.url("/api/ServiceCenter.do?action=getLogin&secret=TOPSECRET");
    }
    const auto response = run(HttpRequest::get(url));
    ASSERT_TRUE(response.error);
    // Log lines may still be waiting to be written, so they are flushed before the file is read.
    log::flushAll();
    const std::string written = readFile(log::rollingFilesFolder() + "/net-test-log.log");
    log::disableRollingFiles();
    // Finding the path proves that the request was logged at all. Without this check an empty log
    // would satisfy the next one.
    EXPECT_THAT(written, ::testing::HasSubstr("/api/ServiceCenter.do"));
    EXPECT_THAT(written, ::testing::Not(::testing::HasSubstr("TOPSECRET")));
}

TEST_F(HttpClientTest, InactivityTimeOutEndsASilentServerButNotASlowSteadyOne) {
    TestAnswer silent = TestAnswer::text("late");
    silent.delay = 20s;  // the server's destructor ends the wait
    server.answer("GET", "/silent", silent);
    TestAnswer steady = TestAnswer::bytes(binaryBytes(8'000), "application/octet-stream");
    steady.chunks = 8;
    steady.chunkInterval = 80ms;  // 560 ms in all, never 300 ms without a byte
    server.answer("GET", "/steady", steady);

    // These time-outs belong to the request and take the place of the client's five seconds for
    // it. The same 300 ms are given to both requests, so the outcome depends on how the server
    // sends and not on the setting.
    HttpTimeouts shortened;
    shortened.inactivity = std::chrono::milliseconds(300);
    auto silentRequest = HttpRequest::get(server.url("/silent"));
    silentRequest.timeouts = shortened;
    const auto timedOut = run(silentRequest);
    EXPECT_EQ(timedOut.error.code, HttpError::Code::timedOut) << timedOut.error.message;
    // The message has to name the limit that was exceeded, so that a log reader can tell which one
    // applied.
    EXPECT_THAT(timedOut.error.message, ::testing::HasSubstr("300 ms"));

    auto steadyRequest = HttpRequest::get(server.url("/steady"));
    steadyRequest.timeouts = shortened;
    const auto completed = run(steadyRequest);
    EXPECT_FALSE(completed.error) << completed.error.message;
    EXPECT_EQ(completed.body.size(), 8'000u);

    // The optional total time-out does cut it.
    steadyRequest.timeouts->total = std::chrono::milliseconds(150);
    const auto cut = run(steadyRequest);
    EXPECT_EQ(cut.error.code, HttpError::Code::timedOut) << cut.error.message;
}

// The client's bound on a transfer holds whatever time-outs the request brings: a peer that
// keeps sending a little at a time cannot hold a transfer past it.
TEST_F(HttpClientTest, TheClientsBoundOnATransferCutsATrickleWhateverTheRequestsTimeOuts) {
    TestAnswer steady = TestAnswer::bytes(binaryBytes(8'000), "application/octet-stream");
    steady.chunks = 8;
    steady.chunkInterval = 80ms;  // 560 ms in all, never 300 ms without a byte
    server.answer("GET", "/steady", steady);
    {
        // The setting has to be in place before deployed() is called, since that call turns it
        // into the client's bound. It is given in seconds, so 0.15 becomes 150 ms. The inner block
        // ends this override before the next one begins.
        ScopedSetting bound("app.http.maxTransferSeconds", Json(0.15));
        auto settings = HttpClientSettings::deployed();
        ASSERT_EQ(settings.maxTransferTime, std::optional<Clock::Duration>(150ms));
        HttpClient bounded(settings);
        auto request = HttpRequest::get(server.url("/steady"));
        // Gaps of 80 ms stay below the inactivity limit and no total is set, so a time-out here
        // can come from nothing but the client's own bound.
        HttpTimeouts own;
        own.inactivity = 300ms;
        request.timeouts = own;  // no total of its own
        const auto cut = bounded.sendAndWait(request);
        EXPECT_EQ(cut.error.code, HttpError::Code::timedOut) << cut.error.message;
    }
    // Zero switches the bound off and does not mean a transfer time of zero: the value becomes
    // unset.
    ScopedSetting none("app.http.maxTransferSeconds", Json(0));
    EXPECT_EQ(HttpClientSettings::deployed().maxTransferTime, std::nullopt);
}

TEST_F(HttpClientTest, DroppedConnectionIsATransportError) {
    TestAnswer dropped = TestAnswer::bytes(binaryBytes(100), "application/octet-stream");
    // Only 10 of the 100 bytes arrive. The client has to report the loss and must not pass the
    // short body off as a complete answer.
    dropped.dropAfterBytes = 10;
    server.answer("GET", "/drop", dropped);
    const auto response = run(HttpRequest::get(server.url("/drop")));
    EXPECT_EQ(response.error.code, HttpError::Code::connectionLost) << response.error.message;
}

TEST_F(HttpClientTest, AnswersLongerThanTheirBoundEndAsResponseTooLarge) {
    server.answer("GET", "/whole", TestAnswer::bytes(binaryBytes(1000), "application/json"));
    TestAnswer inChunks = TestAnswer::bytes(binaryBytes(1000), "application/json");
    inChunks.chunks = 10;
    server.answer("GET", "/chunks", inChunks);
    // The bound is inclusive: a body of 1000 bytes fits a bound of 1000 and fails one of 999. The
    // request's own bound wins over the client's, which is why 1000 passes although the client is
    // set to 999. The same sizes are tried with the answer sent in ten pieces.
    const struct {
        const char* path;
        std::optional<std::int64_t> bound;  // unset: the client's setting of 999
        bool fits;
    } cases[] = {
        {"/whole", 1000, true},    {"/whole", 999, false}, {"/whole", std::nullopt, false},
        {"/chunks", 1000, true},   {"/chunks", 999, false},
    };
    HttpClientSettings settings = testSettings();
    settings.maxResponseBytes = 999;
    HttpClient bounded(settings);
    for (const auto& c : cases) {
        // An unset bound shows up as -1 in the failure message.
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.bound.value_or(-1)));
        auto request = HttpRequest::get(server.url(c.path));
        request.maxBodyBytes = c.bound;
        const auto response = bounded.sendAndWait(request);
        if (c.fits) {
            EXPECT_FALSE(response.error) << response.error.message;
            EXPECT_EQ(response.body.size(), 1000u);
        } else {
            EXPECT_EQ(response.error.code, HttpError::Code::responseTooLarge)
                << response.error.message;
            EXPECT_FALSE(response.succeeded());
        }
    }
}

TEST_F(HttpClientTest, DownloadLongerThanItsBoundKeepsTheGoodFile) {
    // This local folder hides the fixture's member of the same name.
    TempFolder folder;
    const auto target = folder / "video.mp4";
    writeFile(target, "good");
    server.answer("GET", "/video.mp4", TestAnswer::bytes(binaryBytes(5000), "video/mp4"));
    HttpClientSettings settings = testSettings();
    settings.maxResponseBytes = 100;  // in-memory bound: not the one of downloads
    // One byte less than the 5000 of the video, so the download fails by the smallest possible
    // margin.
    settings.maxDownloadBytes = 4999;
    HttpClient bounded(settings);
    const auto tooLong =
        bounded.sendAndWait(HttpRequest::download(server.url("/video.mp4"), target.string()));
    EXPECT_EQ(tooLong.error.code, HttpError::Code::responseTooLarge) << tooLong.error.message;
    // The old content survives because the new bytes are gathered in a file with the suffix .part
    // and do not touch the target until the download is complete.
    EXPECT_EQ(readFile(target), "good");
    EXPECT_FALSE(fs::exists(target.string() + ".part"));

    auto allowed = HttpRequest::download(server.url("/video.mp4"), target.string());
    // The request's bound replaces the download bound as well. That 5000 bytes now pass also shows
    // that the in-memory bound of 100 is not applied to downloads.
    allowed.maxBodyBytes = 5000;
    EXPECT_FALSE(bounded.sendAndWait(allowed).error);
    EXPECT_EQ(readFile(target), binaryBytes(5000));
}

// The warm-up leaves a kept-alive connection behind; the server reads the next request on it
// and closes it without a reply. A request that must not be repeated reaches it once.
TEST(HttpClientResend, ARequestThatMustNotBeRepeatedIsSentOnceWhenTheConnectionDies) {
    // The URLs are left empty because each case gets a server of its own, whose address is known
    // only inside the loop.
    const struct {
        const char* name;
        HttpRequest request;
    } cases[] = {
        {"POST", HttpRequest::post("", "x=1", "application/x-www-form-urlencoded")},
        {"form POST", HttpRequest::postForm("", {{"action", "addTongZhi"}})},
        {"GET marked harmful", [] {
             auto request = HttpRequest::get("");
             // A GET counts as harmless by default. Marking it harmful has to be enough to stop
             // the client from repeating it.
             request.repeatSafety = RepeatSafety::harmful;
             return request;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server and a new client for each case mean that the connection left by the warm-up
        // belongs to that case alone.
        DroppingHttpServer server({"/warm"});
        HttpClient client(testSettings());
        // The warm-up has to succeed, or there would be no open connection to reuse and the case
        // would test something else.
        ASSERT_FALSE(client.sendAndWait(HttpRequest::get(server.url("/warm"))).error);
        auto request = c.request;
        request.url = server.url("/api/ServiceCenter.do?action=write");
        const auto response = client.sendAndWait(request);
        EXPECT_EQ(response.error.code, HttpError::Code::connectionLost) << response.error.message;
        // An automatic repeat on a new connection would show here as a count of 2, which for a
        // write could mean that it is carried out twice.
        EXPECT_EQ(server.requestCount("/api/ServiceCenter.do"), 1u);
    }
    EXPECT_EQ(HttpRequest::get("").effectiveRepeatSafety(), RepeatSafety::harmless);
    EXPECT_EQ(HttpRequest::post("").effectiveRepeatSafety(), RepeatSafety::harmful);
}

TEST_F(HttpClientTest, DownloadWritesTheFileWithMonotonicProgressEndingAtTheTotal) {
    const std::string content = binaryBytes(600'000);
    server.answer("GET", "/video.mp4", TestAnswer::bytes(content, "video/mp4"));
    std::vector<HttpProgress> progress;
    HttpClient::Callbacks callbacks;
    // No queue is set, so progress arrives on the main queue while run() pumps it. The vector is
    // therefore filled on this thread and needs no lock.
    callbacks.downloadProgress = [&](HttpProgress p) { progress.push_back(p); };

    const auto target = folder / "video.mp4";
    const auto response =
        run(HttpRequest::download(server.url("/video.mp4"), target.string()), callbacks);

    ASSERT_FALSE(response.error) << response.error.message;
    EXPECT_EQ(response.filePath, target.string());
    // The content of a download goes to the file, so the body stays empty and filePath tells where
    // to find it.
    EXPECT_TRUE(response.body.empty());
    EXPECT_TRUE(readFile(target) == content);
    EXPECT_FALSE(fs::exists(target.string() + ".part"));
    // Asserted first because the calls to back() below need at least one report.
    ASSERT_FALSE(progress.empty());
    // Equal neighbours are allowed: a report may repeat a value but may not fall behind the one
    // before it.
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i].completed, progress[i - 1].completed);
    EXPECT_EQ(progress.back().completed, static_cast<std::int64_t>(content.size()));
    EXPECT_EQ(progress.back().total, static_cast<std::int64_t>(content.size()));
}

TEST_F(HttpClientTest, FailedDownloadKeepsTheGoodFileAndResumesFromThePartialOne) {
    const std::string content = binaryBytes(50'000);
    const auto target = folder / "file.bin";
    writeFile(target, "the good old file");

    TestAnswer broken = TestAnswer::bytes(content, "application/octet-stream");
    broken.dropAfterBytes = 20'000;
    server.answer("GET", "/file.bin", broken);
    const auto failed = run(HttpRequest::download(server.url("/file.bin"), target.string(),
                                                  ResumeDownload::fromPartialFile));
    EXPECT_EQ(failed.error.code, HttpError::Code::connectionLost);
    EXPECT_EQ(readFile(target), "the good old file");
    // The partial file has to hold exactly the bytes received, since its size decides where the
    // next attempt goes on.
    EXPECT_EQ(fs::file_size(target.string() + ".part"), 20'000u);

    // Registering the same method and path again replaces the broken answer, so the second attempt
    // meets a healthy server.
    server.answer("GET", "/file.bin", TestAnswer::bytes(content, "application/octet-stream"));
    std::vector<HttpProgress> progress;
    HttpClient::Callbacks callbacks;
    callbacks.downloadProgress = [&](HttpProgress p) { progress.push_back(p); };
    const auto resumed = run(HttpRequest::download(server.url("/file.bin"), target.string(),
                                                   ResumeDownload::fromPartialFile),
                             callbacks);
    ASSERT_FALSE(resumed.error) << resumed.error.message;
    EXPECT_EQ(resumed.status, 206);
    // Byte positions count from zero, so after 20,000 bytes the first missing one is number 20000.
    // The open end asks for everything from there on.
    EXPECT_EQ(server.requests().back().header("Range"), "bytes=20000-");
    EXPECT_TRUE(readFile(target) == content);
    EXPECT_FALSE(fs::exists(target.string() + ".part"));
    ASSERT_FALSE(progress.empty());
    // Progress counts the whole file and not just the resumed part: the first report is already
    // above 20,000 and the total is 50,000, not the remaining 30,000.
    EXPECT_GT(progress.front().completed, 20'000);
    EXPECT_EQ(progress.back().completed, 50'000);
    EXPECT_EQ(progress.back().total, 50'000);
}

TEST_F(HttpClientTest, ResumeStartsOverWhenTheServerIgnoresTheRange) {
    const std::string content = binaryBytes(30'000);
    const auto target = folder / "file.bin";
    // The partial file comes from different content. The server ignores the range and sends
    // everything with status 200, so the client has to drop these bytes. Appending to them would
    // leave the stale text in front of the new content.
    writeFile(target.string() + ".part", "stale bytes of another version");
    TestAnswer whole = TestAnswer::bytes(content, "application/octet-stream");
    whole.ignoreRange = true;
    server.answer("GET", "/file.bin", whole);

    const auto response = run(HttpRequest::download(server.url("/file.bin"), target.string(),
                                                    ResumeDownload::fromPartialFile));
    ASSERT_FALSE(response.error) << response.error.message;
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(readFile(target) == content);
}

TEST_F(HttpClientTest, ErrorAnswerToADownloadLeavesTheTargetAndKeepsTheBody) {
    const auto target = folder / "file.bin";
    writeFile(target, "good");
    server.answer("GET", "/file.bin", TestAnswer::text("no such file", 404));
    const auto response = run(HttpRequest::download(server.url("/file.bin"), target.string()));
    // An error page must not end up in the target file. It is delivered in the body as for an
    // ordinary request, and the empty filePath says that no file was written.
    EXPECT_FALSE(response.error);
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, "no such file");
    EXPECT_TRUE(response.filePath.empty());
    EXPECT_EQ(readFile(target), "good");
    EXPECT_FALSE(fs::exists(target.string() + ".part"));
}

TEST_F(HttpClientTest, DownloadIntoAMissingFolderIsAFileError) {
    server.answer("GET", "/file.bin", TestAnswer::bytes("data", "application/octet-stream"));
    // The client does not create missing parent folders. It reports a file error whose message
    // names the path.
    const auto target = folder / "no-such-folder" / "file.bin";
    const auto response = run(HttpRequest::download(server.url("/file.bin"), target.string()));
    EXPECT_EQ(response.error.code, HttpError::Code::fileError) << response.error.message;
    EXPECT_THAT(response.error.message, ::testing::HasSubstr("no-such-folder"));
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(HttpClientTest, UploadProgressIsMonotonicAndEndsAtTheTotal) {
    server.answer("POST", "/upload", TestAnswer::text("ok"));
    const std::string body = binaryBytes(400'000);
    std::vector<HttpProgress> progress;
    HttpClient::Callbacks callbacks;
    // As with downloads, the reports come in on the main queue during run().
    callbacks.uploadProgress = [&](HttpProgress p) { progress.push_back(p); };

    const auto response =
        run(HttpRequest::post(server.url("/upload"), body, "application/octet-stream"), callbacks);

    ASSERT_EQ(response.status, 200) << response.error.message;
    EXPECT_TRUE(server.requests().front().body == body);
    ASSERT_FALSE(progress.empty());
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i].completed, progress[i - 1].completed);
    EXPECT_EQ(progress.back().completed, 400'000);
    EXPECT_EQ(progress.back().total, 400'000);
}

TEST_F(HttpClientTest, DeliversOnTheRequestedQueueAndOnTheMainQueueByDefault) {
    server.answer("GET", "/q", TestAnswer::text("ok"));
    auto queue = DispatchQueue::create("net.test.delivery");
    // The flags start with the values opposite to the expected ones, so a completion that did not
    // set them could not pass. They are atomic because the completion runs on another thread.
    std::atomic<bool> onQueue{false};
    std::atomic<bool> onMain{true};
    std::atomic<bool> delivered{false};
    HttpClient::Callbacks callbacks;
    callbacks.queue = queue;
    std::atomic<int> progressOnQueue{0};
    std::atomic<int> progressElsewhere{0};
    callbacks.downloadProgress = [&](HttpProgress) {
        // Counts each report on one side or the other, so a single report on a wrong thread makes
        // the test fail.
        ++(queue->isCurrent() ? progressOnQueue : progressElsewhere);
    };
    callbacks.completion = [&](HttpResponse response) {
        onQueue = queue->isCurrent() && response.status == 200;
        onMain = isMainThread();
        // Set last, so that the other two flags have their final values once the waiting thread
        // sees this one.
        delivered = true;
    };
    client.send(HttpRequest::get(server.url("/q")), callbacks);
    ASSERT_TRUE(pumpUntil([&] { return delivered.load(); }));
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(onMain);
    // Progress is reported for a plain GET too, although its body is kept in memory.
    EXPECT_GT(progressOnQueue.load(), 0);
    EXPECT_EQ(progressElsewhere.load(), 0);

    // A plain bool is enough here, since the completion is expected on the thread that also reads
    // it. If it ran elsewhere the flag would stay false and the wait would fail.
    bool mainDelivered = false;
    client.send(HttpRequest::get(server.url("/q")),
                [&](HttpResponse) { mainDelivered = isMainThread(); });
    EXPECT_TRUE(pumpUntil([&] { return mainDelivered; }));
}

// Counts where it is released: on the delivery queue or on another thread.
struct ReleaseProbe {
    ReleaseProbe(std::shared_ptr<DispatchQueue> q, std::atomic<int>* on, std::atomic<int>* off)
        : queue(std::move(q)), onQueue(on), elsewhere(off) {}
    // Without copies each probe is destroyed exactly once and so adds exactly one to the counts.
    ReleaseProbe(const ReleaseProbe&) = delete;
    // Held so that the queue still exists when the destructor asks whether it is the current one.
    std::shared_ptr<DispatchQueue> queue;
    // The two counters belong to the test, which has to outlive the probes. It does so by waiting
    // until all of them have been counted.
    std::atomic<int>* onQueue;
    std::atomic<int>* elsewhere;
    ~ReleaseProbe() { ++(queue->isCurrent() ? *onQueue : *elsewhere); }
};

TEST_F(HttpClientTest, CallbacksAndWhatTheyHoldAreReleasedOnTheDeliveryQueue) {
    server.answer("GET", "/r", TestAnswer::text("ok"));
    auto queue = DispatchQueue::create("net.test.release");
    std::atomic<int> onQueue{0};
    std::atomic<int> elsewhere{0};
    std::atomic<bool> delivered{false};
    {
        auto probe = [&] { return std::make_shared<ReleaseProbe>(queue, &onQueue, &elsewhere); };
        HttpClient::Callbacks callbacks;
        callbacks.queue = queue;
        callbacks.completion = [held = probe(), &delivered](HttpResponse) { delivered = true; };
        // A GET sends no body, so this one is never called: only the worker ever holds it.
        callbacks.uploadProgress = [held = probe()](HttpProgress) {};
        callbacks.downloadProgress = [held = probe()](HttpProgress) {};
        // The callbacks are moved in so that the test thread keeps no reference. A copy left here
        // could be the last one to go, and its probe would then be counted as released elsewhere.
        client.send(HttpRequest::get(server.url("/r")), std::move(callbacks));
    }
    // Waits for the sum and not for the first counter alone, so a release on a wrong thread fails
    // the checks below at once instead of using up the 20 seconds. The three stand for the
    // completion and the two progress callbacks.
    ASSERT_TRUE(pumpUntil([&] { return onQueue + elsewhere == 3; }, 20s));
    EXPECT_TRUE(delivered);
    EXPECT_EQ(onQueue.load(), 3);
    EXPECT_EQ(elsewhere.load(), 0);
}

TEST_F(HttpClientTest, AClientHeldOnlyByItsCallbacksEndsOnTheDeliveryQueue) {
    // The client's worker must never release the client: it would join itself.
    server.answer("GET", "/own", TestAnswer::text("ok"));
    auto queue = DispatchQueue::create("net.test.owner");
    std::atomic<bool> delivered{false};
    auto owned = std::make_shared<HttpClient>(testSettings());
    // Watches for the end of the client without keeping it alive.
    std::weak_ptr<HttpClient> weak = owned;
    HttpClient::Callbacks callbacks;
    callbacks.queue = queue;
    callbacks.completion = [owned, &delivered](HttpResponse) { delivered = true; };
    // A second owner in a callback that a GET does not call, so the client must be let go on the
    // delivery queue even by callbacks that did not run.
    callbacks.uploadProgress = [owned](HttpProgress) {};
    owned->send(HttpRequest::get(server.url("/own")), std::move(callbacks));
    // Comes after send(), which needs the client. From here on the callbacks alone keep it alive,
    // and it ends when they are released.
    owned.reset();
    ASSERT_TRUE(pumpUntil([&] { return weak.expired(); }, 20s));
    EXPECT_TRUE(delivered);
}

TEST_F(HttpClientTest, CancelEndsARunningRequestWithCancelled) {
    TestAnswer slow = TestAnswer::text("late");
    slow.delay = 20s;
    server.answer("GET", "/slow", slow);
    std::optional<HttpResponse> result;
    const auto handle = client.send(HttpRequest::get(server.url("/slow")),
                                    [&](HttpResponse response) { result = std::move(response); });
    // Waits until the server has the request, so that the cancel meets a running transfer and not
    // one still waiting to start.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(client.activeRequestCount(), 1u);
    handle.cancel();
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    // The answer is held back for 20 seconds and the client's inactivity limit is 5, so a cancel
    // without effect would show up as a different error.
    EXPECT_EQ(result->error.code, HttpError::Code::cancelled);
    EXPECT_EQ(client.activeRequestCount(), 0u);
}

TEST_F(HttpClientTest, ARequestCountsAsActiveUntilItsCompletionHasRun) {
    server.answer("GET", "/count", TestAnswer::text("ok"));
    // Optional, so that a completion that has not run yet can be told from one that saw a count of
    // 0.
    std::optional<std::size_t> duringCompletion;
    client.send(HttpRequest::get(server.url("/count")),
                [&](HttpResponse) { duringCompletion = client.activeRequestCount(); });
    ASSERT_TRUE(pumpUntil([&] { return duringCompletion.has_value(); }));
    // A caller may therefore wait for the count to reach 0 and know that its completions have run.
    EXPECT_EQ(*duringCompletion, 1u) << "no answer is left unhandled once nothing is active";
    EXPECT_EQ(client.activeRequestCount(), 0u);
}

TEST_F(HttpClientTest, SendAndWaitWorksFromABackgroundQueue) {
    server.answer("GET", "/sync", TestAnswer::json("[1]"));
    // The result is written on a background thread and polled from the main one, so both sides
    // take the lock.
    std::mutex mutex;
    std::optional<HttpResponse> result;
    DispatchQueue::global()->async([&] {
        auto response = client.sendAndWait(HttpRequest::get(server.url("/sync")));
        // Locked after the request has finished. Holding the lock during the wait would block the
        // pump on the main thread for as long.
        std::lock_guard lock(mutex);
        result = std::move(response);
    });
    ASSERT_TRUE(pumpUntil([&] {
        std::lock_guard lock(mutex);
        return result.has_value();
    }));
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, "[1]");
}

TEST_F(HttpClientTest, DestroyingTheClientCancelsWhatRuns) {
    TestAnswer slow = TestAnswer::text("late");
    slow.delay = 20s;
    server.answer("GET", "/slow", slow);
    std::optional<HttpResponse> result;
    {
        HttpClient shortLived(testSettings());
        shortLived.send(HttpRequest::get(server.url("/slow")),
                        [&](HttpResponse response) { result = std::move(response); });
        // Once the request has arrived the block ends, and with it the client, while the answer is
        // still 20 seconds away.
        ASSERT_TRUE(server.waitForRequests(1));
    }
    // The completion has to reach the main queue although the client no longer exists, so callers
    // get an answer for each request they sent.
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->error.code, HttpError::Code::cancelled);
}

TEST(HttpClientTls, VerifiesThePeerAgainstTheConfiguredTrustStore) {
    HttpTestServer::Options options;
    options.tls = true;
    HttpTestServer server(options);
    server.answer("GET", "/secure", TestAnswer::json("{}"));

    // These settings do not name the certificate authority of the test server, so its certificate
    // must be refused.
    HttpClient untrusting(testSettings());
    const auto refused = untrusting.sendAndWait(HttpRequest::get(server.url("/secure")));
    EXPECT_EQ(refused.error.code, HttpError::Code::tls) << refused.error.message;
    // The check happens in the handshake, before any part of the request is sent, so the server
    // records nothing.
    EXPECT_EQ(server.requestCount(), 0u);

    auto settings = testSettings();
    // The server's own authority is the one thing that changes between the two clients, so the
    // success below is due to it.
    settings.caBundlePath = server.caCertificatePath();
    HttpClient trusting(settings);
    const auto accepted = trusting.sendAndWait(HttpRequest::get(server.url("/secure")));
    EXPECT_FALSE(accepted.error) << accepted.error.message;
    EXPECT_EQ(accepted.status, 200);
}

TEST(HttpAcceptance, JsonAcceptanceOverStatusAndContentType) {
    struct Case {
        long status;
        const char* contentType;
        const char* body;
        bool listsHtml;
        bool acceptable;
    };
    // Three conditions have to hold together: a status from 200 to 299, a content type on the list
    // and a body that parses as JSON. The type is compared without case and without parameters, so
    // "Text/JSON" and "application/json; charset=utf-8" pass. Statuses 199 and 300 mark the edges,
    // and an empty type or an empty body is refused.
    const Case cases[] = {
        {200, "application/json", R"({"msg":"Success"})", false, true},
        {200, "application/json; charset=utf-8", "[1,2]", false, true},
        {201, "Text/JSON", "{}", false, true},
        {299, "text/javascript", "null", false, true},
        {200, "text/html", "{}", false, false},
        {200, "text/html;charset=UTF-8", "{}", true, true},
        {200, "text/plain", "{}", false, false},
        {200, "", "{}", false, false},
        {199, "application/json", "{}", false, false},
        {300, "application/json", "{}", false, false},
        {404, "application/json", "{}", false, false},
        {500, "application/json", "{}", true, false},
        {200, "application/json", "<html>", false, false},
        {200, "application/json", "", false, false},
        {200, "application/json", R"({"a":)", false, false},
    };
    // A copy of the default list, so adding HTML does not affect the cases that use the defaults.
    std::set<std::string> withHtml = defaultJsonContentTypes();
    withHtml.insert("text/html");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.contentType + " " + c.body);
        HttpResponse response;
        response.status = c.status;
        response.contentType = c.contentType;
        response.body = c.body;
        EXPECT_EQ(
            isAcceptableJsonResponse(response, c.listsHtml ? withHtml : defaultJsonContentTypes()),
            c.acceptable);
    }
    HttpResponse tooDeep;
    tooDeep.status = 200;
    tooDeep.contentType = "application/json";
    // The brackets balance, so this is well-formed JSON, but nested 100,000 levels deep. It has to
    // be refused for its depth instead of exhausting the stack of a recursive parser.
    tooDeep.body = std::string(100'000, '[') + std::string(100'000, ']');
    EXPECT_FALSE(isAcceptableJsonResponse(tooDeep));

    HttpResponse failed;
    failed.status = 200;
    failed.contentType = "application/json";
    failed.body = "{}";
    // Status, type and body would all pass on their own. A transport error overrules them, since
    // the answer may not be complete.
    failed.error = {HttpError::Code::connectionLost, "reset"};
    EXPECT_FALSE(isAcceptableJsonResponse(failed));
}

}  // namespace
}  // namespace platform
