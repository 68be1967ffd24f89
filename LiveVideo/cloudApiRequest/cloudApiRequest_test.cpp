/*
 * Drives the camera cloud client against a simulated cloud and checks both what reaches the cloud
 * and what comes back to a delegate. The fixture sets up the app root, the cloud, a client and a
 * recording delegate; a test then calls an operation, pumps the run loop until the delegate has
 * heard enough reports, and reads the cloud's request log and the recorded replies. Waiting has to
 * come before reading, since replies arrive through the run loop. Tests that need an access token
 * store a session first, and it is shared state outside the client. The last test does without the
 * cloud and looks at what the defaults write to disk.
 */
#include "LiveVideo/cloudApiRequest/cloudApiRequest.h"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "LiveVideo/cloudApiRequest/CloudDeviceControl.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/Crypto.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/SecureStore.h"
#include "Platform/Core/UserDefaults.h"
#include "Testing/CameraCloudSim/CameraCloudSim.h"

using platform::Json;
using cameracloudsim::Camera;

namespace {

// What a delegate heard, in order.
struct RecordingDelegate : CloudRequestDelegate {
    // Gets one entry per successful report, while userParams gets one for each report of either
    // kind, so equal indexes match only as long as nothing has failed.
    std::vector<Json> results;
    std::vector<CloudFailure> failures;
    std::vector<CloudUserParam> userParams;
    void apiRequestDidFinishLoadWithResultEx(const Json& result, const CloudUserParam& p) override {
        results.push_back(result);
        userParams.push_back(p);
    }
    void apiRequestDidFailLoadWithErrorEx(const CloudFailure& error, const CloudUserParam& p) override {
        failures.push_back(error);
        userParams.push_back(p);
    }
    // Counts failures too, so a wait ends on an unexpected error instead of hanging on for a
    // result; tests then check which of the two lists grew.
    std::size_t reports() const { return results.size() + failures.size(); }
    // The count runs from the delegate's creation, not from the last wait: after a first wait for
    // 1, the next request needs a wait for 2. Callers assert the answer, because the lines after
    // it index into the lists.
    bool waitForReports(std::size_t n) {
        return platform::pumpUntil([&] { return reports() >= n; });
    }
};

// Answers only the plain callbacks.
struct PlainDelegate : CloudRequestDelegate {
    // Neither Ex callback is overridden here, so these counts rise only if a report finds its way
    // to the plain callbacks.
    int results = 0, failures = 0;
    void apiRequestDidFinishLoadWithResult(const Json&) override { ++results; }
    void apiRequestDidFailLoadWithError(const CloudFailure&) override { ++failures; }
};

// Other tests depend on these values and their order. The listshare test expects a count of 2 out
// of these three cameras and finds share-b at position 1, and the meta test expects share-b to
// have status 0.
std::vector<Camera> demoCameras() {
    Camera classroom{"900000000001", "share-a", "123456789", "大一班", "https://t/a.jpg", 1, "rtmp://127.0.0.1/live/a",
                     "", "kindergarten", true, ""};
    Camera yard{"900000000002", "share-b", "223456789", "操场", "https://t/b.jpg", 0, "rtmp://127.0.0.1/live/b",
                "", "kindergarten", true, ""};
    Camera own{"900000000003", "share-c", "323456789", "我的摄像头", "", 1, "rtmp://127.0.0.1/live/c", "stream-own",
               "self", false, ""};
    return {classroom, yard, own};
}

class CloudClientTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the app root and the cloud are
    // in place before create() runs and outlast the fixture's hold on the client.
    platform::ScopedAppRoot root;
    cameracloudsim::ScopedCameraCloud cloud{demoCameras()};
    std::shared_ptr<cloudApiRequest> client = cloudApiRequest::create();
    // The fixture owns the delegate because the client holds it only weakly; a temporary passed to
    // a call would be gone before the reply.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();

    // The tokens come from the cloud itself, so it recognises them, and the expiry is set 3600
    // seconds ahead. The session is stored statically, which lets a test sign in after the client
    // was created.
    void signIn() {
        auto [access, refresh] = cloud->issueTokens();
        CloudSession::store({access, refresh, platform::Clock::shared().secondsSince1970() + 3600});
    }
    // Tells which request belongs to a call only when no other one is in flight. EXPECT does not
    // stop the function, so an empty log needs its own return value: back() on an empty vector is
    // undefined.
    cameracloudsim::Request lastRequest() {
        auto log = cloud->requests();
        EXPECT_FALSE(log.empty());
        return log.empty() ? cameracloudsim::Request{} : log.back();
    }
};

TEST_F(CloudClientTest, ValuesAreEncodedSoTheCloudReadsThemBack) {
    // Each value holds characters that a query could misread: a bare & or = would split the
    // parameter, + would be read as a space, % would start an escape and # would end the query.
    // The others cover UTF-8 text, unreserved marks and a line break.
    const std::string values[] = {"a b", "!*'();:@&=+$,/?%#[]", "大一班 ~-._", "line\nbreak"};
    signIn();
    for (const auto& value : values) client->modifyDeviceDescription("900000000003", value, delegate);
    ASSERT_TRUE(delegate->waitForReports(std::size(values)));
    // Requests in flight together reach the cloud in any order.
    std::multiset<std::string> received;
    for (const auto& request : cloud->requests()) {
        EXPECT_EQ(request.decodeError, "");
        EXPECT_EQ(request.param("format"), "json");
        // A missing parameter becomes a visible "(none)" in the comparison, where dereferencing an
        // empty optional would be undefined.
        received.insert(request.param("desc").value_or("(none)"));
    }
    EXPECT_EQ(received, std::multiset<std::string>(std::begin(values), std::end(values)));
}

TEST_F(CloudClientTest, TheAccessTokenGoesOnlyWithASessionAndNeverToPublicAddresses) {
    // No session is stored yet, and the request must still go out, just without a token.
    client->getLiveUrl("share-a", "123456789", delegate);
    ASSERT_TRUE(delegate->waitForReports(1));
    EXPECT_FALSE(lastRequest().param("access_token"));

    signIn();
    client->getLiveUrl("share-a", "123456789", delegate);
    ASSERT_TRUE(delegate->waitForReports(2));
    EXPECT_TRUE(lastRequest().param("access_token"));

    // The session is still signed in at this point, so the missing token is due to the public
    // address alone; the format is added all the same.
    auto params = CloudRequest::completedParams("https://host/public/x?", {{"a", "1"}});
    EXPECT_EQ(params, (CloudParams{{"a", "1"}, {"format", "json"}}));
}

TEST_F(CloudClientTest, LiveUrlWritesTheUserKeyAsText) {
    // One key is a JSON number and the other a string. Both must arrive as the same bare digits,
    // without JSON quotes.
    client->getLiveUrl("share-a", Json(123456789), delegate);
    client->getLiveUrl("share-a", "123456789", delegate);
    ASSERT_TRUE(delegate->waitForReports(2));
    ASSERT_EQ(delegate->results.size(), 2u);
    for (const auto& request : cloud->requests()) {
        EXPECT_EQ(request.param("uk"), "123456789");
        EXPECT_EQ(request.param("method"), "liveplay");
    }
    // Both requests ask for the same share, so it does not matter which reply came first.
    EXPECT_EQ(delegate->results[0]["url"], "rtmp://127.0.0.1/live/a");
}

TEST_F(CloudClientTest, RepliesAreRoutedByShape) {
    // `result` says whether the reply must count as a success, and `kind` is read only when it is
    // false. The body decides, not the status: an error_code sent with status 200 is still a
    // failure. A bare JSON string parses, yet it is neither an object nor an array and ends as
    // notJson.
    struct Case {
        const char* body;
        int status;
        bool result;
        CloudFailure::Kind kind;
    } cases[] = {
        {R"({"url":"rtmp://x"})", 200, true, {}},
        {R"([1,2])", 200, true, {}},
        {R"({"error_code":31353,"error_msg":"device not exist"})", 400, false, CloudFailure::Kind::reply},
        {R"({"error_code":31353,"error_msg":"device not exist"})", 200, false, CloudFailure::Kind::reply},
        {"<html>busy</html>", 502, false, CloudFailure::Kind::notJson},
        {"", 200, false, CloudFailure::Kind::notJson},
        {"\"just text\"", 200, false, CloudFailure::Kind::notJson},
    };
    for (const auto& c : cases) {
        // A fresh delegate for each case keeps the wait for 1 and the index 0 tied to that case.
        auto d = std::make_shared<RecordingDelegate>();
        // Has to precede the call, as it sets the answer for the next liveplay request.
        cloud->scriptNext("liveplay", c.body, c.status);
        client->getLiveUrl("share-a", "123456789", d);
        ASSERT_TRUE(d->waitForReports(1)) << c.body;
        ASSERT_EQ(d->results.size(), c.result ? 1u : 0u) << c.body;
        if (!c.result) {
            EXPECT_EQ(d->failures[0].kind, c.kind) << c.body;
            if (c.kind == CloudFailure::Kind::reply) {
                EXPECT_EQ(d->failures[0].errorCode(), 31353);
            }
        }
    }
}

TEST_F(CloudClientTest, ATransportFailureCarriesTheTransportError) {
    platform::ScopedSetting nowhere("cameraCloud.deviceHost", "127.0.0.1:1");
    // The fixture's client was created before the host setting changed, so a new one is made under
    // it.
    client = cloudApiRequest::create();
    client->getDeviceInfoList(Json{{"list", Json::array()}}, delegate);
    ASSERT_TRUE(delegate->waitForReports(1));
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(delegate->failures[0].kind, CloudFailure::Kind::error);
    EXPECT_EQ(delegate->failures[0].domain, kCloudTransportDomain);
}

TEST_F(CloudClientTest, AnUntrustedServerIsRefused) {
    // The client is not created again here, so the test also requires this setting to take effect
    // on an existing client.
    platform::ScopedSetting systemTrust("cameraCloud.caBundlePath", "");
    client->getLiveUrl("share-a", "123456789", delegate);
    ASSERT_TRUE(delegate->waitForReports(1));
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(delegate->failures[0].domain, kCloudTransportDomain);
    // An empty log shows that the refusal comes before the cloud receives any request parameters.
    EXPECT_TRUE(cloud->requests().empty());
}

TEST_F(CloudClientTest, MetaPostsTheListAsJsonEvenWhenEmpty) {
    client->getDeviceInfoList(Json{{"list", Json::array()}}, delegate);
    // The extra level of braces makes "list" an array holding one object; with one level less it
    // would be the object itself.
    client->getDeviceInfoList(Json{{"list", {{{"shareid", "share-b"}, {"uk", "223456789"}}}}}, delegate);
    ASSERT_TRUE(delegate->waitForReports(2));
    auto log = cloud->requests();
    ASSERT_EQ(log.size(), 2u);
    std::vector<Json> sent;
    for (const auto& request : log) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.decodeError, "");  // the form repeats the query
        sent.push_back(platform::json::parse(*request.param("param"))->at("list"));
    }
    // Arrival order is not fixed, so the lists are sorted by length: 0 entries first, then 1.
    std::sort(sent.begin(), sent.end(), [](const Json& a, const Json& b) { return a.size() < b.size(); });
    EXPECT_TRUE(sent[0].empty());
    EXPECT_EQ(sent[1][0]["shareid"], "share-b");
    ASSERT_EQ(delegate->results.size(), 2u);
    // The replies may come in either order too, so the loop picks the filled one by content, not
    // by index.
    for (const auto& result : delegate->results) {
        if (!result["list"].empty()) {
            EXPECT_EQ(result["list"][0]["status"], 0);
        }
    }
}

TEST_F(CloudClientTest, ListshareIsSignedWithAnExpiryAheadOfNow) {
    // Skips one shared camera and asks for one: the reply's count stays at the total of 2, while
    // the list holds only the second, share-b.
    client->getShareCameraEx(1, 1, delegate);
    ASSERT_TRUE(delegate->waitForReports(1));
    ASSERT_EQ(delegate->results.size(), 1u) << (delegate->failures.empty() ? "" : delegate->failures[0].reply.dump());
    EXPECT_EQ(delegate->results[0]["count"], 2);
    ASSERT_EQ(delegate->results[0]["device_list"].size(), 1u);
    EXPECT_EQ(delegate->results[0]["device_list"][0]["shareid"], "share-b");

    auto settings = CloudSettings::current();
    // The fraction is dropped and 260 seconds are added: 1000.9 gives 1000 + 260 = 1260. Rounding
    // up would give 1261.
    auto [sign, expire] = cloudApiRequest::listshareSignature(settings, 1000.9);
    EXPECT_EQ(expire, "1260");
    // The expiry is part of the hashed text, so it cannot change without changing the signature;
    // that is why 1001 below must sign differently.
    EXPECT_EQ(sign, settings.signPrefix() + platform::md5Hex(settings.appId + "1260" + settings.apiKeyAndSecret()));
    EXPECT_NE(cloudApiRequest::listshareSignature(settings, 1001).first, sign);
}

TEST_F(CloudClientTest, EveryOperationSendsItsMethodAndParameters) {
    signIn();
    // `expected` lists only the parameters worth checking, and extra ones in the request go
    // unnoticed. The unregister case stands last, after the cases that use the same camera.
    struct Case {
        std::function<void()> send;
        std::string method;
        CloudParams expected;
    } cases[] = {
        {[&] { client->getMyCamera(delegate); }, "list", {{"device_type", "1"}}},
        {[&] { client->getShareCamera(delegate); }, "listshare", {{"start", "0"}, {"num", "200"}}},
        {[&] { client->getLiveUrl(std::string("900000000003"), delegate); }, "liveplay", {{"deviceid", "900000000003"}}},
        {[&] { client->getThumbnailUrl("share-a", Json("123456789"), delegate); }, "thumbnail", {{"latest", "1"}}},
        {[&] { client->getRecordList("d", "1", "2", delegate); }, "playlist", {{"deviceid", "d"}, {"st", "1"}, {"et", "2"}}},
        {[&] { client->getRecordList("s", "u", "1", "2", delegate); }, "playlist", {{"shareid", "s"}, {"uk", "u"}}},
        {[&] { client->getThumbnailUrl("d", "1", "2", delegate); }, "thumbnail", {{"device_type", "1"}, {"deviceid", "d"}}},
        {[&] { client->getThumbnailUrl("s", "u", "1", "2", delegate); }, "thumbnail", {{"shareid", "s"}, {"et", "2"}}},
        {[&] { client->createShare("900000000003", 1, delegate); }, "createShare", {{"share", "1"}}},
        {[&] { client->cancelShare("900000000003", delegate); }, "cancelshare", {{"device_type", "1"}}},
        {[&] { client->subscribe("s", "u", delegate); }, "subscribe", {{"shareid", "s"}, {"uk", "u"}}},
        {[&] { client->unsubscribe("s", "u", delegate); }, "unsubscribe", {{"shareid", "s"}}},
        {[&] { client->getSubscribeDeviceList(delegate); }, "listsubscribe", {}},
        {[&] { client->grantToUser("d", "name", "42", delegate); }, "grant", {{"uk", "42"}, {"name", "name"}, {"auth_code", "5"}}},
        {[&] { client->dropGrantToUser("d", "42", delegate); }, "dropgrantuser", {{"deviceid", "d"}, {"uk", "42"}}},
        {[&] { client->getUserListOfGrantedDevice("d", delegate); }, "listgrantuser", {{"deviceid", "d"}}},
        {[&] { client->getGrantDeviceList(delegate); }, "listgrantdevice", {{"device_type", "1"}}},
        {[&] { client->dropGrant("d", delegate); }, "dropgrantdevice", {{"deviceid", "d"}}},
        {[&] { client->clip("d", "1", "2", "f", delegate); }, "clip", {{"name", "f"}}},
        {[&] { client->getClipStatus("d", delegate); }, "infoclip", {{"type", "task"}}},
        {[&] { client->unregisterDevice("900000000003", delegate); }, "drop", {{"deviceid", "900000000003"}}},
    };
    // Sends one request at a time, so the newest log entry is the one this case caused. The
    // delegate is shared by all cases, hence the growing i + 1.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        cases[i].send();
        ASSERT_TRUE(delegate->waitForReports(i + 1)) << cases[i].method;
        auto request = lastRequest();
        EXPECT_EQ(request.decodeError, "");
        EXPECT_EQ(request.param("method"), cases[i].method);
        for (const auto& [key, value] : cases[i].expected) EXPECT_EQ(request.param(key), value) << cases[i].method << " " << key;
    }
    EXPECT_TRUE(delegate->failures.empty());
    // Kept out of the table because it is recognised by its path, not by a method parameter.
    client->getUserInfo(delegate);
    ASSERT_TRUE(delegate->waitForReports(std::size(cases) + 1));
    EXPECT_EQ(lastRequest().path, "/rest/2.0/passport/users/getInfo");
    EXPECT_EQ(delegate->results.back()["username"], "camera-owner");
}

TEST_F(CloudClientTest, ADelegateThatIsGoneHearsNothingAndPlainDelegatesGetThePlainForms) {
    auto gone = std::make_shared<RecordingDelegate>();
    client->getLiveUrl("share-a", "123456789", gone, std::string("lost"));
    std::weak_ptr<RecordingDelegate> watch = gone;
    // The run loop has not been pumped since the call, so the delegate goes away before its reply
    // can be delivered.
    gone.reset();
    auto plain = std::make_shared<PlainDelegate>();
    client->getLiveUrl("share-a", "123456789", plain, std::string("dropped"));
    // No demo camera has this share, which provides the one failure expected below.
    client->getLiveUrl("nope", "123456789", plain);
    ASSERT_TRUE(platform::pumpUntil([&] { return plain->results + plain->failures == 2; }));
    EXPECT_EQ(plain->results, 1);
    EXPECT_EQ(plain->failures, 1);
    // Expired although its request was sent, so the client kept no owning reference.
    EXPECT_TRUE(watch.expired());
    // Two of the three requests are the plain delegate's; the third shows that losing the delegate
    // does not stop its request from being sent.
    ASSERT_TRUE(platform::pumpUntil([&] { return cloud->requests().size() == 3; }));
}

TEST_F(CloudClientTest, AnExpiredTokenIsTheCloudsErrorAndLogoutForgetsTheSession) {
    signIn();
    platform::UserDefaults::standard()->setObject(Json{{"name", "CLOUDSESSION"}, {"value", "signed-in"}}, "cloud_cookie");
    EXPECT_TRUE(client->isLogin());
    // Only the cloud's side expires. The stored expiry is still an hour ahead, so the client sends
    // the token and the refusal, code 111, comes from the cloud.
    cloud->expireTokens();
    client->getMyCamera(delegate);
    ASSERT_TRUE(delegate->waitForReports(1));
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(delegate->failures[0].errorCode(), 111);

    // Must clear the tokens and the login cookie alike; the checks below look at each.
    client->logout();
    EXPECT_FALSE(client->isLogin());
    EXPECT_FALSE(client->getAccessToken());
    EXPECT_TRUE(platform::UserDefaults::standard()->objectForKey("cloud_cookie").is_null());
}

TEST_F(CloudClientTest, RecordAddressesInsertTheValuesAsGiven) {
    signIn();
    auto settings = CloudSettings::current();
    // Four arguments select the shared camera's form, which carries no token even with a session.
    // The three-argument form below does carry one, so the test has to sign in before
    // dereferencing it.
    EXPECT_EQ(client->getRecordUrl("share", "uk", "1", "2"),
              settings.deviceEndpoint() + "method=vod&uk=uk&shareid=share&device_type=1&st=1&et=2");
    EXPECT_EQ(client->getRecordUrl("dev", "1", "2"), settings.deviceEndpoint() + "method=vod&access_token=" +
                                                         *client->getAccessToken() + "&deviceid=dev&device_type=1&st=1&et=2");
}

TEST(CloudSessionTest, TheLoginCookieAndTheTokensStayOutOfTheDefaultsFile) {
    platform::ScopedAppRoot root;
    CloudSession::store({"secret-access", "secret-refresh", 1e12});
    platform::UserDefaults::standard()->setObject(Json{{"name", "CLOUDSESSION"}, {"value", "cookie-secret"}},
                                                  "cloud_cookie");
    // Writes the defaults out first, so that the file read next reflects the values just set.
    platform::UserDefaults::standard()->synchronize();
    auto file = platform::files::readFile(platform::UserDefaults::standard()->path()).value_or("");
    EXPECT_EQ(file.find("cookie-secret"), std::string::npos);
    EXPECT_EQ(file.find("secret-access"), std::string::npos);
    // The cookie must still read back through the defaults, so leaving it out of the file may not
    // mean losing it.
    EXPECT_EQ(platform::UserDefaults::standard()->dictionaryForKey("cloud_cookie")["value"], "cookie-secret");
}

}  // namespace
