/*
 * Drives the simulated backend over HTTP the way a client does and checks both its answers and its
 * log of received requests. A test usually gets session parameters from login, adds fields to them
 * with the helper with, and passes the result to call, which returns the parsed answer; fetch is
 * used where the status, type or raw body matters. State changes are checked by reading them back
 * through another action, often as another user. Expected ids and counts come from the demo seed,
 * so editing that seed can break tests here.
 */
#include "Testing/BackendSim/BackendSim.h"

#include <gtest/gtest.h>

#include <optional>

#include "App/Backend/ARSecurityUtil.h"
#include "Testing/BackendSim/SimClientTestSupport.h"

namespace backendsim {
namespace {

namespace pj = platform::json;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::Json;

// GoogleTest creates a new fixture object for each test, so notices, sessions, faults and page
// sizes set in one test do not reach the next. The simulator() override is how the inherited
// client helpers find this fixture's server.
class BackendSimTest : public testing::Test, protected SimClient {
protected:
    BackendSim& simulator() override { return sim; }
    // TearDown runs before the fixture's members are destroyed, so the client side hangs up while
    // sim still exists.
    void TearDown() override { hangUp(); }
    BackendSim sim{BackendState::fromFile(BackendSim::demoSeedPath())};
};

TEST_F(BackendSimTest, ConfigurationIsUnsignedAndNamesTheServerItself) {
    // This address carries neither data nor secret, unlike the ones signedUrl builds, and must
    // still be answered.
    auto response = fetch(HttpRequest::get(sim.baseUrl() + "/api/ServiceCenter.do?action=getLoadConfig&format=json"));
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.mimeType(), "application/json");
    auto answer = pj::parse(response.body).value();
    EXPECT_EQ(answer["result"][0]["serverIp"], sim.address());
    EXPECT_EQ(answer["result"][0]["welcomePic"], sim.baseUrl() + "/files/welcome.png");
    // Fetching the address taken from the answer shows that it really leads back to this server,
    // not just that the text looks right.
    auto picture = fetch(HttpRequest::get(answer["result"][0]["welcomePic"].get<std::string>()));
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.mimeType(), "image/png");
    EXPECT_EQ(fetch(HttpRequest::get(sim.baseUrl() + "/files/missing.png")).status, 404);
}

// Each case breaks one rule of the request form. They all answer 400, so the logged signatureError
// is what tells which rule refused the request.
TEST_F(BackendSimTest, RefusesRequestsThatAreNotSignedOrSentInTheirForm) {
    struct Case {
        const char* name;
        HttpRequest request;
        const char* error;
    };
    auto genuine = signedUrl("getTongZhi", {{"cup", "1"}});
    auto tampered = genuine;
    // Overwrites the last three characters and keeps the length. The case relies on the secret
    // being the final field of the signed URL.
    tampered.replace(tampered.size() - 3, 3, "000");
    std::vector<Case> cases;
    cases.push_back({"tampered secret", HttpRequest::get(tampered), "bad signature"});
    cases.push_back({"no data", HttpRequest::get(sim.baseUrl() + "/api/ServiceCenter.do?action=getTongZhi&format=json&pv=1.0"),
                     "missing"});
    // The signature is valid here and in the cases below, so the refusal can only come from the
    // method or the place of the parameters.
    cases.push_back({"GET of a POST action", HttpRequest::get(signedUrl("updatePassword", {{"rep", "x"}})), "is a POST"});
    cases.push_back({"POST of a GET action", HttpRequest::post(genuine), "is a GET"});
    // Even a POST action such as updatePassword carries its parameters in the URL, so a body is
    // refused.
    cases.push_back({"POST with a body", HttpRequest::post(signedUrl("updatePassword", {}), "x=1", "text/plain"),
                     "no body"});
    cases.push_back({"notice as a GET", HttpRequest::get(signedUrl("addTongZhi", {})), "as a form"});
    for (auto& c : cases) {
        // Emptying the log before each case makes log[0] the entry of this request; the size
        // assertion below guards that index.
        sim.clearRequests();
        auto response = fetch(c.request);
        EXPECT_EQ(response.status, 400) << c.name;
        auto log = sim.requests();
        ASSERT_EQ(log.size(), 1u) << c.name;
        EXPECT_NE(log[0].signatureError.find(c.error), std::string::npos) << c.name << ": " << log[0].signatureError;
    }
}

// The state keeps one session value per user and compares it with the `us` of each request. The
// second login replaces the first one's value, so the first session is refused while the second
// goes on working.
TEST_F(BackendSimTest, ANewerLoginMakesOlderSessionsMeetUserStatusIsSameExceptOnExemptActions) {
    auto first = login("13800000002", "20261227100000000" "1");
    EXPECT_EQ(call("getTongZhi", first)["msg"], "Success");
    auto second = login("13800000002", "20261227100500000" "2");
    EXPECT_EQ(call("getTongZhi", first)["msg"], "UserStatusIsSame");
    // This action is on the exempt list, so the outdated session still gets its answer.
    EXPECT_EQ(call("getHelpAndFeedback", first)["msg"], "Success");
    EXPECT_EQ(call("getTongZhi", second)["msg"], "Success");

    // Stores a session text that neither login used, so now even the newest session is refused.
    sim.state().takeOverSession("13800000002");
    EXPECT_EQ(call("getZuoYe", second)["msg"], "UserStatusIsSame");
    // Changing the password is exempt too, and succeeds with a session that was refused one line
    // earlier.
    EXPECT_EQ(call("updatePassword", with(second, {{"rep", "654321"}}), "POST")["msg"], "Success");
}

TEST_F(BackendSimTest, LoginWithAWrongPasswordAnswersAnEmptyResult) {
    auto answer = call("getLogin", {{"un", "13800000002"}, {"up", "bad"}, {"us", "1"}});
    // Comparing with an empty array also demands that the field is there: a missing `result` would
    // read as null and fail.
    EXPECT_EQ(answer["result"], Json::array());
}

TEST_F(BackendSimTest, PagesEndWithATrailerWhileMoreRemain) {
    // With two rows a page, fifteen notices make seven full pages and an eighth with one row. A
    // page that has more behind it holds three elements: two rows and the trailer.
    sim.state().setPageSize(2);
    auto session = login("13900000001", "1");
    session["cup"] = "1";
    auto first = call("getTongZhi", session)["result"];
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0]["id"], "103");
    // The trailer is an extra element after the rows, recognised by its `info` field, so a reader
    // must not take it for a notice.
    EXPECT_TRUE(first[2].contains("info"));
    session["cup"] = "2";
    auto second = call("getTongZhi", session)["result"];
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0]["id"], "101");
    // The seed's fifteen notices: the eighth page is the last, without a trailer.
    session["cup"] = "8";
    // Page 8 starts at row (8 - 1) * 2 = 14, the last of the fifteen. Since 14 + 2 is not below
    // 15, no trailer follows.
    auto last = call("getTongZhi", session)["result"];
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0]["id"], "89");
    // Page 9 starts at row 16, past the end, and is empty. "-4" and "x" fall back to page 1, whose
    // two rows and trailer give the upper bound of three.
    for (const char* page : {"9", "1e300", "-4", "x"}) {
        session["cup"] = page;
        auto rows = call("getTongZhi", session)["result"];
        EXPECT_TRUE(rows.is_array()) << page;
        EXPECT_LE(rows.size(), 3u) << page;
    }
}

// Follows a notice from its sender to its recipients, then checks who may delete it. The four
// sessions cover the sender, a recipient, a parent who was not addressed and the head.
TEST_F(BackendSimTest, NoticeFormPostReachesItsRecipientsAndOnlyTheHeadDeletesTheirOwn) {
    auto teacher = login("13800000002", "1");
    auto parent = login("13900000001", "2");
    auto otherParent = login("13900000002", "3");
    auto head = login("13800000001", "4");
    // Notices are posted as a form, so this lambda signs the parameters itself and puts data and
    // secret in the body rather than in the URL.
    auto form = [&](const Json& parameters) {
        auto signature = achieveJsonData::sign(parameters, ARSecurityUtil::scrambleKey());
        return fetch(HttpRequest::postForm(sim.baseUrl() + "/api/ServiceCenter.do",
                                           {{"action", "addTongZhi"},
                                            {"data", signature.base64},
                                            {"format", "json"},
                                            {"pv", "1.0"},
                                            {"secret", signature.secret}}));
    };
    // Returns just the message, which is enough for the refusals. The value() call expects the
    // body to be JSON even when the notice is refused.
    auto publish = [&](const Json& who, const char* hfb) { return pj::parse(form(with(who, {{"hfb", hfb}})).body).value()["msg"]; };
    auto response = form(with(teacher, {{"hfb", R"([{"title":"春游","files":"","content":"带水壶 \u0026 帽子","sendto":["13900000001"]}])"}}));
    ASSERT_EQ(response.status, 200) << response.body;
    EXPECT_EQ(pj::parse(response.body).value()["msg"], "Success");
    // Confirms that the signature built by hand in the lambda was accepted.
    EXPECT_EQ(sim.signatureFailures(), 0u);

    // Refusals: a parent, no recipient, a title over 20 characters, no text, no record.
    EXPECT_EQ(publish(parent, R"([{"title":"x","files":"","content":"y","sendto":["13900000002"]}])"), "NoPermission");
    // The list has one entry, but that entry is empty, which counts as no recipient.
    EXPECT_EQ(publish(teacher, R"([{"title":"x","files":"","content":"y","sendto":[""]}])"), "Failure");
    // The title is 21 characters long, ten numerals twice and one more, so it is just over the
    // limit.
    EXPECT_EQ(publish(teacher, R"([{"title":"一二三四五六七八九十一二三四五六七八九十一","files":"","content":"y","sendto":["13900000001"]}])"), "Failure");
    EXPECT_EQ(publish(teacher, R"([{"title":"x","files":"","content":"","sendto":["13900000001"]}])"), "Failure");
    EXPECT_EQ(publish(teacher, "not json"), "Failure");

    // The newest notice comes first. Finding the first one here also shows that none of the
    // refused notices reached this parent.
    auto newest = call("getTongZhi", with(parent, {{"cup", "1"}}))["result"][0];
    EXPECT_EQ(newest["title"], "春游");
    EXPECT_EQ(newest["content"], "带水壶 & 帽子");
    auto id = newest["id"].get<std::string>();
    // The sender sees the notice in their own list as well, while the other parent and the head,
    // who were not addressed, do not.
    EXPECT_EQ(call("getTongZhi", with(teacher, {{"cup", "1"}}))["result"][0]["id"], id);
    EXPECT_NE(call("getTongZhi", with(otherParent, {{"cup", "1"}}))["result"][0]["id"], id);
    EXPECT_NE(call("getTongZhi", with(head, {{"cup", "1"}}))["result"][0]["id"], id);

    // Deletes: never a teacher's or a parent's; the head only their own.
    EXPECT_EQ(call("deleteTongZhi", with(parent, {{"tzi", id}}))["msg"], "NoPermission");
    EXPECT_EQ(call("deleteTongZhi", with(teacher, {{"tzi", id}}))["msg"], "NoPermission");
    // The head's role alone is not enough, because this notice was sent by the teacher.
    EXPECT_EQ(call("deleteTongZhi", with(head, {{"tzi", id}}))["msg"], "NoPermission");
    // An unknown id answers "Failure" and not "NoPermission", so the two causes can be told apart.
    EXPECT_EQ(call("deleteTongZhi", with(head, {{"tzi", "no such id"}}))["msg"], "Failure");
    // Here two recipients share one text, joined by a comma, instead of being two list entries.
    // The reads below check that both of them got the notice.
    EXPECT_EQ(publish(head, R"([{"title":"校园开放日","files":"","content":"欢迎","sendto":["13800000002,13900000002"]}])"), "Success");
    auto own = call("getTongZhi", with(otherParent, {{"cup", "1"}}))["result"][0];
    EXPECT_EQ(own["title"], "校园开放日");
    EXPECT_EQ(call("getTongZhi", with(teacher, {{"cup", "1"}}))["result"][0]["id"], own["id"]);
    EXPECT_EQ(call("deleteTongZhi", with(head, {{"tzi", own["id"].get<std::string>()}}))["msg"], "Success");
    // Read as a recipient, to show that the delete removes the notice from other users' lists and
    // not just from the head's.
    EXPECT_NE(call("getTongZhi", with(otherParent, {{"cup", "1"}}))["result"][0]["id"], own["id"]);
}

TEST_F(BackendSimTest, HomeworkReachesItsClassAndOnlyItsTeacherDeletesIt) {
    auto teacher = login("13800000002", "1");
    auto otherTeacher = login("13800000003", "2");
    auto parent = login("13900000001", "3");
    auto otherClass = login("13900000003", "4");
    // Unlike notices, homework goes through call with its default method, so the record travels in
    // the signed URL.
    auto add = [&](const Json& who, const char* hfb) { return call("addZuoYe", with(who, {{"hfb", hfb}}))["msg"]; };
    // The record itself is complete, so the sender's role is the reason for this refusal; the next
    // one has the right role but no content.
    EXPECT_EQ(add(parent, R"([{"title":"x","files":"","content":"y"}])"), "NoPermission");
    EXPECT_EQ(add(teacher, R"([{"title":"x","files":"","content":""}])"), "Failure");
    // The record names no class, so the class it reaches follows from the sender. The emoji takes
    // four bytes in UTF-8 and must come back unchanged.
    EXPECT_EQ(add(teacher, R"([{"title":"小一班2026年12月28日作业","files":"","content":"读绘本 📚"}])"), "Success");
    auto newest = call("getZuoYe", with(parent, {{"cup", "1"}}))["result"][0];
    EXPECT_EQ(newest["content"], "读绘本 📚");
    const auto id = newest["id"].get<std::string>();
    EXPECT_NE(call("getZuoYe", with(otherClass, {{"cup", "1"}}))["result"][0]["id"], id);
    // The ids to delete are sent as a bracketed list, for example "[1000]". The other teacher has
    // the right role but did not set this homework.
    EXPECT_EQ(call("deleteZuoYe", with(otherTeacher, {{"zyi", "[" + id + "]"}}))["msg"], "NoPermission");
    EXPECT_EQ(call("deleteZuoYe", with(teacher, {{"zyi", "[" + id + "]"}}))["msg"], "Success");
    EXPECT_NE(call("getZuoYe", with(parent, {{"cup", "1"}}))["result"][0]["id"], id);
}

TEST_F(BackendSimTest, WritesChangeTheStateAndRoleRulesHold) {
    auto teacher = login("13800000002", "1");
    auto parent = login("13900000001", "2");
    EXPECT_EQ(call("addJiHuaInfo",
                   with(parent, {{"hfb", R"([{"info":"x","type":"1","class_id":"11","school_id":"1"}])"}}),
                   "POST")["msg"],
              "NoPermission");
    // Has the same fields as the parent's refused record apart from the text, so the role makes
    // the difference.
    EXPECT_EQ(call("addJiHuaInfo",
                   with(teacher, {{"hfb", R"([{"info":"唱歌","type":"1","class_id":"11","school_id":"1"}])"}}),
                   "POST")["msg"],
              "Success");
    auto plans = call("getJiHuaInfo", teacher)["result"];
    // The total includes the entry just added and depends on the seed's plan entries for this
    // class.
    ASSERT_EQ(plans.size(), 6u);
    EXPECT_EQ(plans[1]["info"], "唱歌");

    EXPECT_EQ(call("updateBlessing",
                   with(parent, {{"hfb", R"([{"nick_name":"张小明","student_id":"503","content":"快乐","img":"3"}])"}}))["msg"],
              "Success");
    // Here `aid` is the student id the blessing was written to. One row means that child had none
    // before, and it fits on the first page, so no trailer is added.
    auto blessings = call("getBlessing", with(parent, {{"cup", "1"}, {"aid", "503"}}))["result"];
    ASSERT_EQ(blessings.size(), 1u);
    EXPECT_EQ(blessings[0]["content"], "快乐");

    EXPECT_EQ(call("updatePassword", with(parent, {{"rep", "654321"}}), "POST")["msg"], "Success");
    // Signs in with the new password instead of reusing `parent`, whose stored password is now out
    // of date. A single result row means the login worked.
    EXPECT_EQ(call("getLogin", {{"un", "13900000001"}, {"up", "654321"}, {"us", "3"}})["result"].size(), 1u);
}

// The part named 参数2 is sent before 参数1, so an answer sorted by part name would fail; the order of
// sending must decide.
TEST_F(BackendSimTest, UploadAnswersOneFileUrlPerPartInOrder) {
    auto response = fetch(HttpRequest::postMultipart(
        sim.baseUrl() + "/api/uploadFile",
        {platform::MultipartPart::field("username", "13800000002"),
         platform::MultipartPart::fileBytes("参数2", "test.jpg", "image/jpg", "second"),
         platform::MultipartPart::fileBytes("参数1", "test.jpg", "image/jpg", "first")}));
    ASSERT_EQ(response.status, 200);
    auto answer = pj::parse(response.body).value();
    ASSERT_TRUE(answer.is_array());
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(fetch(HttpRequest::get(answer[0]["fileurl"].get<std::string>())).body, "second");
    EXPECT_EQ(fetch(HttpRequest::get(answer[1]["fileurl"].get<std::string>())).body, "first");
    auto log = sim.requests("uploadFile");
    ASSERT_EQ(log.size(), 1u);
    // The log keeps the text field as a part too, so three parts are logged although only the two
    // files got an address.
    ASSERT_EQ(log[0].parts.size(), 3u);
    EXPECT_EQ(log[0].parts[0].name, "username");
    EXPECT_EQ(log[0].parts[0].data, "13800000002");
    EXPECT_EQ(log[0].parts[1].name, "参数2");
    // The type is logged exactly as sent, not turned into the standard "image/jpeg".
    EXPECT_EQ(log[0].parts[1].contentType, "image/jpg");
}

TEST_F(BackendSimTest, AVoiceNoteUploadKeepsItsExtensionAndEchoesItsLength) {
    auto response = fetch(HttpRequest::postMultipart(
        sim.baseUrl() + "/api/uploadFile",
        {platform::MultipartPart::field("username", "13900000001"), platform::MultipartPart::field("filelength", "7"),
         platform::MultipartPart::fileBytes("file", "rec_20261216101010.mp3", "audio/mpeg", "ID3 bytes")}));
    ASSERT_EQ(response.status, 200);
    auto answer = pj::parse(response.body).value();
    ASSERT_EQ(answer.size(), 1u);
    const auto url = answer[0]["fileurl"].get<std::string>();
    // The stored name may differ from the one uploaded, so just the ending is checked.
    EXPECT_TRUE(url.ends_with(".mp3")) << url;
    // The length comes back as the text that was sent, not as a number.
    EXPECT_EQ(answer[0]["filelength"], "7");
    auto served = fetch(HttpRequest::get(url));
    EXPECT_EQ(served.body, "ID3 bytes");
    EXPECT_EQ(served.mimeType(), "audio/mpeg");
}

TEST_F(BackendSimTest, ScriptedFaultsShapeTheNextAnswers) {
    struct Case {
        Fault fault;
        long status;
        std::string mimeType;
        std::string body;  // a prefix of the body; empty: not checked
    };
    // The html row sends a JSON body under an HTML type, so type and body disagree on purpose. The
    // jsonList row starts with a bare list where callers expect an object.
    const Case cases[] = {
        {{Fault::Kind::message, "Failure"}, 200, "application/json", R"({"msg":"Failure")"},
        {{Fault::Kind::sessionLost}, 200, "application/json", R"({"msg":"UserStatusIsSame")"},
        {{Fault::Kind::emptyResult}, 200, "application/json", R"({"msg":"Success","result":[]})"},
        {{Fault::Kind::jsonList}, 200, "application/json", "[{"},
        {{Fault::Kind::nonJson}, 200, "application/json", "<<not json>>"},
        {{Fault::Kind::html}, 200, "text/html", R"({"msg":"Success")"},
        {{Fault::Kind::status500}, 500, "application/json", ""},
        {{Fault::Kind::delay, "", std::chrono::milliseconds(20)}, 200, "application/json", R"({"msg":"Success")"},
    };
    for (const auto& c : cases) {
        sim.scriptFault("getHomeSlides", c.fault);
        // No user is given, so the ordinary session check does not apply and "UserStatusIsSame"
        // can only come from the fault.
        auto response = fetch(HttpRequest::get(signedUrl("getHomeSlides", {})));
        EXPECT_EQ(response.status, c.status) << static_cast<int>(c.fault.kind);
        EXPECT_EQ(response.mimeType(), c.mimeType) << static_cast<int>(c.fault.kind);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the body begins with the text. An empty text matches every body.
        EXPECT_EQ(response.body.rfind(c.body, 0), 0u) << response.body;
        // A fault lasts for its count only.
        EXPECT_EQ(pj::parse(fetch(HttpRequest::get(signedUrl("getHomeSlides", {}))).body).value()["msg"], "Success");
    }
    // A dropped connection gives no status or body to compare, so it stands outside the table and
    // is recognised by the client's error.
    sim.scriptFault("getHomeSlides", {Fault::Kind::drop});
    auto dropped = fetch(HttpRequest::get(signedUrl("getHomeSlides", {})));
    EXPECT_TRUE(dropped.error) << dropped.status;
}

TEST_F(BackendSimTest, TheControlEndpointScriptsAndClearsFaultsAtRunTime) {
    // Starts from a POST and then replaces the method, so the DELETE goes to the same address.
    auto control = [&](const std::string& method, const std::string& body) {
        HttpRequest request = HttpRequest::post(sim.baseUrl() + "/sim/faults", body, "application/json");
        request.method = method;
        return fetch(std::move(request));
    };
    auto homeSlides = [&] { return pj::parse(fetch(HttpRequest::get(signedUrl("getHomeSlides", {}))).body).value(); };

    // A count of 2 affects exactly two answers; the third is normal again.
    ASSERT_EQ(control("POST", R"({"action":"getHomeSlides","kind":"message","text":"NoPermission","count":2})").status, 200);
    EXPECT_EQ(homeSlides()["msg"], "NoPermission");
    EXPECT_EQ(homeSlides()["msg"], "NoPermission");
    EXPECT_EQ(homeSlides()["msg"], "Success");

    // A count of -1 does not run out, so the fault stays until the DELETE clears it.
    ASSERT_EQ(control("POST", R"({"action":"getHomeSlides","kind":"sessionLost","count":-1})").status, 200);
    EXPECT_EQ(homeSlides()["msg"], "UserStatusIsSame");
    EXPECT_EQ(homeSlides()["msg"], "UserStatusIsSame");
    ASSERT_EQ(control("DELETE", "").status, 200);
    EXPECT_EQ(homeSlides()["msg"], "Success");

    // Pairs each refused body with a word its error must contain, so a refusal for the wrong
    // reason fails. Although -1 is a valid count, 0 is not.
    const std::pair<const char*, const char*> refused[] = {
        {"not json", "not JSON"},
        {R"(["getHomeSlides"])", "object"},
        {R"({"kind":"drop"})", "action"},
        {R"({"action":"getHomeSlides","kind":"explode"})", "explode"},
        {R"({"action":"getHomeSlides","kind":"delay","delayMs":-5})", "delayMs"},
        {R"({"action":"getHomeSlides","count":0})", "count"},
    };
    for (const auto& [body, reason] : refused) {
        auto answer = control("POST", body);
        EXPECT_EQ(answer.status, 400) << body;
        EXPECT_NE(answer.body.find(reason), std::string::npos) << answer.body;
    }
    EXPECT_EQ(homeSlides()["msg"], "Success");  // a refused record scripts nothing
}

TEST_F(BackendSimTest, LogKeepsTheDecodedParameters) {
    // The answer is ignored, since the log is what counts. The second value contains a bare
    // ampersand on purpose.
    call("getTongZhi", {{"cup", "1"}, {"tzi", "你 & 好"}});
    auto log = sim.requests("getTongZhi");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(find(log[0].parameters, "cup"), "1");
    // An unescaped "&" inside a value splits it: the backend cannot tell it from a separator.
    EXPECT_EQ(find(log[0].parameters, "tzi"), "你 ");
    // Fields of the URL itself, such as the action, are logged apart from the parameters decoded
    // out of data.
    EXPECT_EQ(find(log[0].queryFields, "action"), "getTongZhi");
}

}  // namespace
}  // namespace backendsim
