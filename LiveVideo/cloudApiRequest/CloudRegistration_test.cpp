/*
 * Exercises camera registration end to end against a simulated cloud, plus the address parsing and
 * HTTPS rule of the authorization page. The fixture stores a session, and optionally a login
 * cookie, then calls registerDevice and pumps the run loop until the recording delegate has heard
 * enough reports. Tests script single replies or the page's outcome, then check the reported
 * tokens, stream id or error code and the requests the cloud logged. Refusals made before sending
 * arrive inside the call, so those tests do not wait.
 */
#include <gtest/gtest.h>

#include "LiveVideo/cloudApiRequest/CloudAuthorizePage.h"
#include "LiveVideo/cloudApiRequest/cloudApiRequest.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/UserDefaults.h"
#include "Testing/CameraCloudSim/CameraCloudSim.h"

using platform::Json;

namespace {

// Overrides the plain callbacks alone; the Ex forms that CloudRequest calls fall back to them, so
// user parameters are not recorded.
struct Recording : CloudRequestDelegate {
    std::vector<Json> results;
    std::vector<CloudFailure> failures;
    void apiRequestDidFinishLoadWithResult(const Json& r) override { results.push_back(r); }
    void apiRequestDidFailLoadWithError(const CloudFailure& f) override { failures.push_back(f); }
    // The count is cumulative over results and failures together: after one result, wait(2)
    // returns once a second report of either sort arrives. A false return means the count was not
    // reached.
    bool wait(std::size_t n = 1) {
        return platform::pumpUntil([&] { return results.size() + failures.size() >= n; });
    }
};

class RegistrationTest : public ::testing::Test {
protected:
    // One camera belongs to the signed-in user and one to somebody else, which gives registration
    // both kinds of already registered device to meet.
    RegistrationTest() {
        cameracloudsim::Camera mine, theirs;
        mine.deviceid = "900000000003";
        mine.owner = "self";
        mine.streamId = "stream-mine";
        theirs.deviceid = "900000000004";
        theirs.owner = "another";
        cloud.sim().setCameras({mine, theirs});
    }
    // A negative lifetime stores a non-empty token whose expiry has already passed, so the session
    // exists but isValid() is false.
    void signIn(double lifetime = 3600) {
        std::tie(access, refresh) = cloud->issueTokens();
        CloudSession::store({access, refresh, platform::Clock::shared().secondsSince1970() + lifetime});
    }
    // The domain has to match the account host without its port, or the client sends no cookie
    // header to the authorization page.
    void storeCookie(const std::string& value = "signed-in") {
        platform::UserDefaults::standard()->setObject(
            Json{{"name", "CLOUDSESSION"}, {"value", value}, {"domain", "127.0.0.1"}, {"path", "/"}}, "cloud_cookie");
    }
    // Path and method parameter are joined because the device operations share one path and differ
    // in the method alone.
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& r : cloud->requests()) out.push_back(r.path + " " + r.param("method").value_or(""));
        return out;
    }
    // Members are built from top to bottom and destroyed in reverse: the app root and the
    // simulated cloud exist before the client, whose constructor copies the settings, and they
    // outlive it.
    platform::ScopedAppRoot root;
    cameracloudsim::ScopedCameraCloud cloud;
    std::shared_ptr<cloudApiRequest> client = cloudApiRequest::create();
    // The client holds its delegate weakly, so the fixture must keep this pointer for reports to
    // arrive.
    std::shared_ptr<Recording> delegate = std::make_shared<Recording>();
    std::string access, refresh;
};

TEST_F(RegistrationTest, RefusesWithoutASessionOrWithoutParameters) {
    client->registerDevice("900000000009", "新摄像头", delegate);
    // An expired session is refused like a missing one, with kNeedLogin.
    signIn(-1);
    client->registerDevice("900000000009", "新摄像头", delegate);
    signIn();
    client->registerDevice("", "新摄像头", delegate);
    client->registerDevice("900000000009", "", delegate);
    // There is no wait here: the four refusals are delivered before registerDevice returns.
    ASSERT_EQ(delegate->failures.size(), 4u);
    EXPECT_EQ(delegate->failures[0].errorCode(), clouderror::kNeedLogin);
    EXPECT_EQ(delegate->failures[1].errorCode(), clouderror::kNeedLogin);
    EXPECT_EQ(delegate->failures[2].errorCode(), clouderror::kParameterError);
    EXPECT_EQ(delegate->failures[3].userInfo(), (Json{{"error_msg", "parameter error"}, {"error_code", "10002"}}));
    EXPECT_TRUE(cloud->requests().empty());
}

TEST_F(RegistrationTest, WithoutACookieTheSessionsTokensComeBackWithTheNewStreamId) {
    signIn();
    client->registerDevice("900000000009", "新摄像头", delegate, std::string("mine"));
    ASSERT_TRUE(delegate->wait());
    ASSERT_EQ(delegate->results.size(), 1u);
    EXPECT_EQ(delegate->results[0]["access_token"], access);
    EXPECT_EQ(delegate->results[0]["refresh_token"], refresh);
    EXPECT_EQ(delegate->results[0]["stream_id"].get<std::string>().rfind("stream-", 0), 0u);
    // A single request shows that without a cookie the chain ends right after the register reply,
    // with the session's own tokens.
    EXPECT_EQ(paths(), std::vector<std::string>{"/rest/2.0/pcs/device register"});
    EXPECT_FALSE(client->registering());
}

TEST_F(RegistrationTest, OwnAndForeignCamerasByTheCloudsCodes) {
    signIn();
    client->registerDevice("900000000003", "我的", delegate);
    ASSERT_TRUE(delegate->wait(1));
    ASSERT_EQ(delegate->results.size(), 1u);
    EXPECT_EQ(delegate->results[0]["stream_id"], "stream-mine");
    // The register call is answered with an error that makes the client look the camera up in the
    // user's own list, and the stream id comes from there.
    EXPECT_EQ(paths(), (std::vector<std::string>{"/rest/2.0/pcs/device register", "/rest/2.0/pcs/device list"}));

    client->registerDevice("900000000004", "别人的", delegate);
    ASSERT_TRUE(delegate->wait(2));
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(delegate->failures[0].errorCode(), clouderror::kDeviceRegistered);

    // The own-device list no longer holds the camera.
    cloud->scriptNext("list", R"({"list":[{"deviceid":"other","stream_id":"x"}]})");
    client->registerDevice("900000000003", "我的", delegate);
    ASSERT_TRUE(delegate->wait(3));
    // One result and two failures make up the three reports awaited above.
    ASSERT_EQ(delegate->failures.size(), 2u);
    EXPECT_EQ(delegate->failures[1].errorCode(), clouderror::kDeviceRegistered);
}

TEST_F(RegistrationTest, TheCookieRenewsTheTokensThroughTheAuthorisationPage) {
    signIn();
    storeCookie();
    client->registerDevice("900000000009", "新摄像头", delegate);
    ASSERT_TRUE(delegate->wait());
    ASSERT_EQ(delegate->results.size(), 1u) << delegate->failures.at(0).reply.dump();
    // The reported tokens must differ from the stored ones, which proves they came from the token
    // endpoint and not from the fallback copy.
    EXPECT_NE(delegate->results[0]["access_token"], access);
    EXPECT_NE(delegate->results[0]["refresh_token"], refresh);
    auto log = cloud->requests();
    // Entry 0 is the register call, entry 1 the authorization page and entry 2 the exchange of the
    // code for tokens.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].path, "/oauth/2.0/authorize");
    EXPECT_EQ(log[1].param("scope"), "netdisk");
    EXPECT_EQ(log[2].path, "/oauth/2.0/token");
    EXPECT_EQ(log[2].rawQuery, "");  // the client secret travels in the body only
    EXPECT_EQ(log[2].param("grant_type"), "authorization_code");
}

TEST_F(RegistrationTest, TheAuthorisationPagesOutcomes) {
    struct Case {
        const char* outcome;
        const char* cookie;
        std::int64_t code;
    } cases[] = {
        {"blank", "signed-in", clouderror::kNeedRelogin},
        {"code", "stale", clouderror::kNeedRelogin},
        {"error", "signed-in", clouderror::kNetworkError},
    };
    for (const auto& c : cases) {
        // A fresh recorder per case keeps the counts at one, and the outcome appended to the
        // device id makes each camera new to the cloud.
        auto d = std::make_shared<Recording>();
        signIn();
        storeCookie(c.cookie);
        cloud->setAuthorizeOutcome(c.outcome);
        client->registerDevice("9000000001" + std::string(c.outcome), "新摄像头", d);
        ASSERT_TRUE(d->wait()) << c.outcome;
        ASSERT_EQ(d->failures.size(), 1u) << c.outcome;
        EXPECT_EQ(d->failures[0].errorCode(), c.code) << c.outcome;
        EXPECT_FALSE(client->registering());
    }
}

TEST_F(RegistrationTest, UnreadableRepliesAndTokenErrorsAreReportedAndASecondRegistrationIsBusy) {
    signIn();
    // This reply has none of the keys registerSucceed looks for, so it ends in kUnknown instead of
    // leaving the caller waiting.
    cloud->scriptNext("register", R"({"unexpected":true})");
    client->registerDevice("900000000009", "新摄像头", delegate);
    auto second = std::make_shared<Recording>();
    client->registerDevice("900000000010", "另一个", second);
    // The busy refusal goes to the second caller at once and leaves the first registration
    // running.
    ASSERT_EQ(second->failures.size(), 1u);
    EXPECT_EQ(second->failures[0].errorCode(), clouderror::kBusy);
    ASSERT_TRUE(delegate->wait());
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(delegate->failures[0].errorCode(), clouderror::kUnknown);

    // The token endpoint's OAuth error shape has no "error_code".
    storeCookie();
    cloud->scriptNext("/oauth/2.0/token", R"({"error":"invalid_grant","error_description":"expired"})", 400);
    client->registerDevice("900000000011", "新摄像头", delegate);
    ASSERT_TRUE(delegate->wait(2));
    ASSERT_EQ(delegate->failures.size(), 2u);
    // CloudRequest passes this body on as a result, since it lacks "error_code"; registerSucceed
    // turns it into a failure that carries the whole object.
    EXPECT_EQ(delegate->failures[1].kind, CloudFailure::Kind::reply);
    EXPECT_EQ(delegate->failures[1].reply["error"], "invalid_grant");
}

TEST(AuthorizePageTest, ParametersComeFromTheFragmentElseTheQuery) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(addressParameters("app://cb?code=a%20b&x=1"), (Pairs{{"code", "a b"}, {"x", "1"}}));
    // A fragment replaces the query as a whole: code=q is dropped, not merged with error=denied.
    EXPECT_EQ(addressParameters("app://cb?code=q#error=denied"), (Pairs{{"error", "denied"}}));
    EXPECT_TRUE(addressParameters("about:blank").empty());
}

TEST(AuthorizePageTest, PlainHttpIsNeverLoaded) {
    std::string failure;
    int asked = 0;
    // The callback counts the question and agrees to the load, so the refusal that follows comes
    // from the page itself.
    auto page = std::make_shared<CloudAuthorizePage>(
        CloudAuthorizePage::Callbacks{[&](const std::string&) { return ++asked, true; },
                                      [&](const std::string& error) { failure = error; }, {}},
        "", 1);
    page->load("http://127.0.0.1:1/oauth/2.0/authorize");
    EXPECT_EQ(asked, 1);
    EXPECT_NE(failure.find("HTTPS"), std::string::npos);
}

}  // namespace
