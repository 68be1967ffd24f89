/*
 * Runs the shared REST client against a simulated chat service and checks both sides of each
 * exchange: what the caller gets back and which requests the server logged. The fixture logs a
 * user in, and a test then scripts the server's failures or host list, makes a blocking call and
 * counts logged requests by path and status. Client, configuration and host manager are
 * singletons, so tests fetch a token, clear the log or reset the hosts wherever leftovers would
 * blur a count.
 */
#include "Utility/DNS/XDHttpManager.h"

#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

#include "Platform/Core/FileSystem.h"
#include "Testing/ChatTestKit/ChatCoreFixture.h"
#include "Testing/testkit/HttpTestServer.h"
#include "Utility/DNS/QKHostManager.h"

namespace {

namespace files = platform::files;
namespace pj = platform::json;

class XDHttpManagerTest : public ::testing::Test {
protected:
    XDHttpManagerTest() { sim.loginAs("anna", "secret-pw"); }

    // Matches on the end of the path, so callers can leave out the app key segments before it. A
    // status of 0 accepts any answer.
    std::size_t count(const std::string& method, const std::string& suffix, int status = 0) const {
        std::size_t n = 0;
        for (const auto& record : sim.rest->requests()) {
            // The length test must come first: for the path "/token" (6 characters) and the suffix
            // "/users/anna" (11) the subtraction would wrap around, and compare would throw.
            if (record.method == method && record.path.size() >= suffix.size() &&
                record.path.compare(record.path.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                (status == 0 || record.status == status)) {
                ++n;
            }
        }
        return n;
    }

    chatsim::ChatCoreFixture sim;
    XDHttpManager& http = XDHttpManager::shareManager();
};

TEST_F(XDHttpManagerTest, FetchesATokenOnUnauthorizedAndRepeatsOnce) {
    QKErrorPtr error;
    // No token yet: the first answer is 401, then a token is fetched and the call repeated.
    auto answer = http.httpWithApiAfterAppkey("users/anna", XDHttpMethodGET, {}, nullptr, -1, 1, &error);
    ASSERT_TRUE(answer) << (error ? error->description() : "");
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(pj::string((*answer)["entities"].back(), "username"), "anna");
    // The three counts trace the whole recovery: one refused GET, one token request, one GET that
    // succeeds. A retryCount of 1 is enough, so the repeat after a refresh does not use up an
    // attempt.
    EXPECT_EQ(count("GET", "/users/anna", 401), 1u);
    EXPECT_EQ(count("POST", "/token", 200), 1u);
    EXPECT_EQ(count("GET", "/users/anna", 200), 1u);
    // rfind with position 0 tests for a prefix: the stored token already includes its scheme and
    // can serve as the header value unchanged.
    EXPECT_EQ(QKConfigManager::shareManager().restToken().rfind("Bearer ", 0), 0u);

    // The token expires: one more fetch, one repeat.
    sim.rest->clearRequests();
    sim.state->expireAllTokens();
    ASSERT_TRUE(http.httpWithApiAfterAppkey("users/anna", XDHttpMethodGET, {}, nullptr, -1, 1, &error));
    EXPECT_EQ(count("POST", "/token"), 1u);
    // One GET refused with the expired token plus one repeated with the new token.
    EXPECT_EQ(count("GET", "/users/anna"), 2u);

    // A 401 that persists after the refresh is reported, not looped on.
    sim.rest->clearRequests();
    // More refusals are queued than the three attempts asked for below, so the call ends because
    // the client gives up and not because the server starts answering again.
    sim.rest->failNextWithUnauthorized(5);
    EXPECT_FALSE(http.httpWithApiAfterAppkey("users/anna", XDHttpMethodGET, {}, nullptr, -1, 3, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), 401);
}

// The bad password shows only when the 401 triggers a token fetch. The caller then gets the
// fetch's error instead of the 401, and the single GET proves that nothing was repeated without a
// token.
TEST_F(XDHttpManagerTest, AFailedTokenFetchEndsWithItsError) {
    QKConfigManager::shareManager().setLoginInfo("anna", "wrong-password");
    QKErrorPtr error;
    EXPECT_FALSE(http.httpWithApiAfterAppkey("users/anna", XDHttpMethodGET, {}, nullptr, -1, 1, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorServerAuthenticationFailure);
    EXPECT_EQ(count("GET", "/users/anna"), 1u);
}

TEST_F(XDHttpManagerTest, AttemptsAreClampedToOneToThree) {
    struct Case { int retryCount; std::size_t expectedRequests; };
    // Zero still sends one request and 10 is cut to three; 1 and 2 pass through unchanged.
    for (auto c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{10, 3}}) {
        // With a valid token in place no 401 round trip adds a GET to the count, and the token
        // request is done before the 503 answers are queued.
        ASSERT_TRUE(QKConfigManager::shareManager().fetchTokenFromServerWithError(nullptr));
        sim.rest->clearRequests();
        // Ten failures outnumber the cap of three, so every attempt meets a 503 and the count
        // shows the client's own limit.
        sim.rest->failNextWithStatus(503, 10);
        QKErrorPtr error;
        EXPECT_FALSE(http.httpWithApiAfterAppkey("users/anna", XDHttpMethodGET, {}, nullptr, -1, c.retryCount, &error));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->errorCode(), 503);
        EXPECT_EQ(count("GET", "/users/anna"), c.expectedRequests) << "retryCount " << c.retryCount;
        // Sets the remaining failures to zero, as the token fetch of the next round would
        // otherwise run into them.
        sim.rest->failNextWithStatus(503, 0);
    }
}

TEST_F(XDHttpManagerTest, RefusedHostFailsOverToTheNextOne) {
    // Nothing listens on this port, so connecting is refused at once instead of timing out.
    int refused = chatsim::ChatServiceRest::unusedPort();
    // The two entries differ only in their port, and the dead one comes first so that the client
    // has to move on. With a retryCount of 1 the call still succeeds: changing hosts does not cost
    // an attempt.
    sim.rest->setHostListAnswer({{"rest", platform::Json::array({
                                     {{"protocol", "http"}, {"domain", "127.0.0.1"}, {"ip", "127.0.0.1"}, {"port", refused}},
                                     {{"protocol", "http"}, {"domain", "127.0.0.1"}, {"ip", "127.0.0.1"}, {"port", sim.rest->port()}}})}});
    QKErrorPtr error;
    auto answer = http.httpWithApiAfterAppkey("users/anna", XDHttpMethodGET, {}, nullptr, -1, 1, &error);
    ASSERT_TRUE(answer) << (error ? error->description() : "");
    EXPECT_EQ(QKHostManager::shareManager().activeRestHost()->port, sim.rest->port());

    // With every host refused, the error is 1039.
    QKHostManager::shareManager().reset();
    sim.rest->setHostListAnswer({{"rest", platform::Json::array({
                                     {{"protocol", "http"}, {"domain", "127.0.0.1"}, {"ip", "127.0.0.1"}, {"port", refused}}})}});
    // The saved host list could bring the working port back after the reset, so it is removed
    // before the next call.
    files::removeItem(QKHostManager::cachePath());
    EXPECT_FALSE(http.httpWithApiAfterAppkey("users/anna", XDHttpMethodGET, {}, nullptr, -1, 3, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorServerConnectionRefused);
}

TEST_F(XDHttpManagerTest, UploadsAndDownloadsWithProgress) {
    ASSERT_TRUE(QKConfigManager::shareManager().fetchTokenFromServerWithError(nullptr));
    auto path = platform::AppFolders::temporary() + "/upload.bin";
    std::string bytes(300 * 1024, 'x');
    // The pattern runs through all 256 byte values, zero included (index 37 gives 259, stored as
    // 3), so text conversion or a cut at a zero byte would show in the final comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    ASSERT_FALSE(files::writeFileAtomically(path, bytes));

    // Guards both progress vectors, in case the callbacks run on a thread other than the test's.
    std::mutex mutex;
    std::vector<std::pair<std::int64_t, std::int64_t>> sent;
    QKErrorPtr error;
    auto answer = http.uploadWithApiAfterServerAddress(
        QKConfigManager::shareManager().urlAppkey() + "/chatfiles", path, {}, nullptr, -1,
        [&](std::int64_t done, std::int64_t total) {
            std::lock_guard lock(mutex);
            sent.emplace_back(done, total);
        },
        nullptr, &error);
    ASSERT_TRUE(answer) << (error ? error->description() : "");
    const auto& entity = (*answer)["entities"].back();
    auto uuid = pj::string(entity, "uuid").value_or("");
    auto secret = pj::string(entity, "share-secret").value_or("");
    ASSERT_FALSE(uuid.empty());
    ASSERT_FALSE(secret.empty());
    {
        std::lock_guard lock(mutex);
        ASSERT_FALSE(sent.empty());
        // At least, not exactly, 307200: the count may include the multipart framing around the
        // file.
        EXPECT_GE(sent.back().first, static_cast<std::int64_t>(bytes.size()));
    }

    auto target = platform::AppFolders::temporary() + "/download.bin";
    std::vector<std::pair<std::int64_t, std::int64_t>> received;
    // The download address is built from the upload's answer, and the share secret goes along as a
    // header.
    auto remote = pj::string(*answer, "uri").value_or("") + "/" + uuid;
    ASSERT_TRUE(http.downloadWithFullPath(remote, target, {{"share-secret", secret}}, nullptr, -1,
                                          [&](std::int64_t done, std::int64_t total) {
                                              std::lock_guard lock(mutex);
                                              received.emplace_back(done, total);
                                          },
                                          nullptr, &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(files::readFile(target), bytes);
    std::lock_guard lock(mutex);
    ASSERT_FALSE(received.empty());
    // A download has no framing, so the last report must equal the file size in both numbers.
    EXPECT_EQ(received.back().first, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(received.back().second, static_cast<std::int64_t>(bytes.size()));
}

TEST_F(XDHttpManagerTest, UploadRefusesMissingPathOrFileWithoutSending) {
    // Each row breaks one precondition: no store path, no file name, or a file that does not
    // exist.
    struct Case { std::string storePath; std::string file; int code; };
    auto existing = platform::AppFolders::temporary() + "/exists.bin";
    ASSERT_FALSE(files::writeFileAtomically(existing, "abc"));
    for (const auto& c : {Case{"", existing, QKErrorIllegalURI}, Case{"x/chatfiles", "", QKErrorAttachmentNotFound},
                          Case{"x/chatfiles", existing + ".missing", QKErrorAttachmentNotFound}}) {
        sim.rest->clearRequests();
        std::vector<std::pair<std::int64_t, std::int64_t>> calls;
        QKErrorPtr error;
        EXPECT_FALSE(http.uploadWithApiAfterServerAddress(c.storePath, c.file, {}, nullptr, -1,
                                                          [&](std::int64_t a, std::int64_t b) { calls.emplace_back(a, b); },
                                                          nullptr, &error));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->errorCode(), c.code);
        // A refused upload still reports progress exactly once, as (0, 0), so a listener hears of
        // it even though nothing was sent.
        EXPECT_EQ(calls, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}}));
        EXPECT_TRUE(sim.rest->requests().empty());
    }
    QKErrorPtr error;
    // An empty download address yields the attachment error, unlike the empty store path of an
    // upload, which yields the illegal URI one.
    EXPECT_FALSE(http.downloadWithFullPath("", "/tmp/x", {}, nullptr, -1, nullptr, nullptr, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorAttachmentNotFound);
}

TEST_F(XDHttpManagerTest, TheTokenTravelsOnlyToTheRestHosts) {
    // The client must hold a token first; without one, the missing header below would prove
    // nothing.
    ASSERT_TRUE(QKConfigManager::shareManager().fetchTokenFromServerWithError(nullptr));
    platform::HttpTestServer elsewhere;
    elsewhere.answer("GET", "/file.bin", platform::TestAnswer::bytes("payload", "application/octet-stream"));
    QKErrorPtr error;
    auto target = platform::AppFolders::temporary() + "/elsewhere.bin";
    ASSERT_TRUE(http.downloadWithFullPath(elsewhere.url("/file.bin"), target, {}, nullptr, -1, nullptr, nullptr, &error));
    ASSERT_EQ(elsewhere.requestCount(), 1u);
    EXPECT_FALSE(elsewhere.requests()[0].header("Authorization").has_value());
    EXPECT_EQ(elsewhere.requests()[0].header("Accept"), "application/octet-stream");

    // The same call to the chat service carries it.
    sim.rest->clearRequests();
    ASSERT_TRUE(http.httpWithApiAfterAppkey("users/anna", XDHttpMethodGET, {}, nullptr, -1, 1, &error));
    // The first logged request must already carry the token, so it was not added only after a 401.
    EXPECT_EQ(sim.rest->requests().at(0).authorization, QKConfigManager::shareManager().restToken());
}

TEST_F(XDHttpManagerTest, ServerErrorsMapToLibraryCodes) {
    QKErrorPtr error;
    platform::Json body = {{"username", "anna"}, {"password", "x"}};
    // The fixture's user already exists, so registering the same name is refused as a duplicate.
    EXPECT_FALSE(http.httpWithApiAfterAppkey("users", XDHttpMethodPOST, {}, body, -1, 1, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorServerDuplicatedAccount);
    EXPECT_FALSE(http.httpWithFullPath(sim.rest->baseUrl() + "/velto/kindergarten/chatfiles/none", XDHttpMethodGET, {},
                                       nullptr, -1, 1, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorNotFound);
}

}  // namespace
