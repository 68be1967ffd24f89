/*
 * Checks the request pattern at two levels. Tests on the plain fixture hand a ready-made
 * HttpResponse to handleResponse and compare what the recording site, the fake login presenter and
 * the notification counter saw. Tests on the loopback fixture send real requests to a simulator
 * that checks signatures, and pump the run loop until an answer, a failure or the simulator's
 * request count ends the wait. Both kinds go through the process-wide SessionLostRoad, so the
 * fixture gives it a new presenter before each test and takes it away afterwards.
 */
#include "App/Backend/BackendRequest.h"

#include <gtest/gtest.h>

#include <atomic>

#include "App/Backend/BackendAddress.h"
#include "App/Backend/Hfb.h"
#include "App/Backend/parameter_Dict.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/UserDefaults.h"
#include "Testing/BackendSim/BackendSim.h"

namespace backend {
namespace {

namespace pj = platform::json;
using platform::HttpResponse;
using platform::Json;

// Writes every screen effect into one list in call order, so a comparison with the expected list
// also catches an extra effect or a wrong order.
struct RecordingSite : BackendCallSite {
    std::vector<std::string> events;
    void showRequestHud() override { events.push_back("showHud"); }
    void hideRequestHud() override { events.push_back("hideHud"); }
    void endRefreshing() override { events.push_back("endRefresh"); }
    void showFailureToast(const std::string& text) override { events.push_back("toast:" + text); }
    void popToRootScreen() override { events.push_back("popToRoot"); }
};

// Holds the presentation open until finish(), like an animated presentation.
struct FakePresenter : LoginPresenter {
    int presented = 0;
    bool up = false;
    std::vector<std::string> toasts;
    std::function<void()> pending;
    // The screen counts as up from this moment, while the completion is merely stored. That gap
    // lets a test look at the state between the start of the presentation and its end.
    void presentLoginScreen(std::function<void()> presentedBlock) override {
        ++presented;
        up = true;
        pending = std::move(presentedBlock);
    }
    bool isLoginScreenUp() const override { return up; }
    void showToastBar(const std::string& text) override { toasts.push_back(text); }
    // Empties `pending` before running the block, so a second finish() does nothing and a
    // presentation started from inside the block would keep its own completion.
    void finish() {
        if (auto block = std::exchange(pending, nullptr)) block();
    }
};

// Sets the type both as the field and as a header, so the two agree. The error keeps its default,
// which leaves status, type and body to decide the outcome.
HttpResponse response(long status, std::string type, std::string body) {
    HttpResponse r;
    r.status = status;
    r.contentType = std::move(type);
    r.headers.emplace_back("Content-Type", r.contentType);
    r.body = std::move(body);
    return r;
}

class BackendRequestTest : public testing::Test {
protected:
    void SetUp() override {
        presenter = std::make_shared<FakePresenter>();
        SessionLostRoad::shared().setPresenter(presenter);
        // The tests read `posted` right after finish() without pumping the run loop, so the block
        // has to run within the post itself.
        token = platform::NotificationCenter::defaultCenter().addObserverForName(
            kSessionLostNotification, {}, nullptr, [this](const platform::Notification&) { ++posted; });
    }
    // The road outlives the fixture; without this it would keep the presenter of a finished test.
    void TearDown() override { SessionLostRoad::shared().setPresenter(nullptr); }

    // Runs one answer through the handler; returns what reached the screen's answer block.
    std::optional<BackendAnswer> run(const std::string& action, const HttpResponse& answer,
                                     FailureForm failure = FailureForm::hide) {
        // The answer block captures this local by reference, which works because handleResponse
        // calls it before returning. With the default failure form the three outcomes differ: an
        // accepted answer returns a value, a failure leaves "hideHud", and an ignored answer
        // leaves neither.
        std::optional<BackendAnswer> received;
        BackendCall call;
        call.action = action;
        call.failure = failure;
        call.failureText = "发布失败";
        call.onAnswer = [&](const BackendAnswer& a) { received = a; };
        BackendRequest::handleResponse(site, call, answer);
        return received;
    }

    // Declared first, so it is set up before the other members and torn down after them, including
    // those of derived fixtures.
    platform::ScopedAppRoot root;
    std::shared_ptr<RecordingSite> site = std::make_shared<RecordingSite>();
    std::shared_ptr<FakePresenter> presenter;
    std::shared_ptr<platform::NotificationObserverToken> token;
    int posted = 0;
};

TEST_F(BackendRequestTest, AcceptsByStatusAndContentType) {
    struct Case {
        const char* action;
        long status;
        const char* type;
        const char* body;
        bool accepted;
    };
    // Status, type and body are varied one at a time. 199 and 300 sit just outside the accepted
    // range and 200 and 299 are its ends; a charset suffix does not spoil the type; text/html
    // passes for addTongZhi but not for getTongZhi.
    const Case cases[] = {
        {"getTongZhi", 200, "application/json", R"({"msg":"Success"})", true},
        {"getTongZhi", 200, "text/json; charset=utf-8", R"({"msg":"Success"})", true},
        {"getTongZhi", 299, "text/javascript", R"({"msg":"Success"})", true},
        {"getTongZhi", 200, "text/html", R"({"msg":"Success"})", false},
        {"getTongZhi", 200, "text/plain", R"({"msg":"Success"})", false},
        {"getTongZhi", 300, "application/json", R"({"msg":"Success"})", false},
        {"getTongZhi", 500, "application/json", R"({"msg":"Success"})", false},
        {"getTongZhi", 199, "application/json", R"({"msg":"Success"})", false},
        {"getTongZhi", 200, "application/json", "not json", false},
        {"addTongZhi", 200, "text/html", R"({"msg":"Success"})", true},
        {"addTongZhi", 200, "text/plain", R"({"msg":"Success"})", false},
    };
    for (const auto& c : cases) {
        site->events.clear();
        auto received = run(c.action, response(c.status, c.type, c.body));
        EXPECT_EQ(received.has_value(), c.accepted) << c.action << " " << c.status << " " << c.type;
        // Acceptance leaves no event at all: the handler does not hide the HUD after a good
        // answer, so that stays with the screen's answer block.
        EXPECT_EQ(site->events, c.accepted ? std::vector<std::string>{} : std::vector<std::string>{"hideHud"})
            << c.action << " " << c.status << " " << c.type;
    }
    // Carries an error code and nothing else, the way a failed connection arrives, and must end in
    // the same failure form as a bad status.
    HttpResponse transport;
    transport.error.code = platform::HttpError::Code::cannotConnect;
    site->events.clear();
    EXPECT_FALSE(run("getTongZhi", transport));
    EXPECT_EQ(site->events, std::vector<std::string>{"hideHud"});
}

TEST_F(BackendRequestTest, AnswersThatAreNotObjectsReachOnlyTheCallsThatTakeThem) {
    // The flag says whether onNonObject runs. `null` is valid JSON and so counts as a non-object,
    // while "not json" fails to parse and goes down the failure path, where neither counter moves.
    const std::pair<const char*, bool> cases[] = {
        {"[1,2]", true}, {"\"text\"", true}, {"3", true}, {"null", true}, {R"({"msg":"Success"})", false}, {"not json", false},
    };
    for (const auto& [body, nonObject] : cases) {
        int nonObjects = 0, answers = 0;
        BackendCall call{.action = "getNotices", .failure = FailureForm::nothing};
        call.onAnswer = [&](const BackendAnswer&) { ++answers; };
        call.onNonObject = [&] { ++nonObjects; };
        BackendRequest::handleResponse(site, call, response(200, "application/json", body));
        EXPECT_EQ(nonObjects, nonObject ? 1 : 0) << body;
        EXPECT_EQ(answers, std::string(body).starts_with("{") ? 1 : 0) << body;
    }
}

// The body is valid JSON, so the 500 alone causes the failure. The toast form makes a single call
// on the site, with the call's failureText; hiding the HUD is part of that call and gives no event
// of its own.
TEST_F(BackendRequestTest, EachFailureFormHasItsOwnEffect) {
    const std::pair<FailureForm, std::vector<std::string>> cases[] = {
        {FailureForm::nothing, {}},
        {FailureForm::hide, {"hideHud"}},
        {FailureForm::endRefresh, {"endRefresh"}},
        {FailureForm::toast, {"toast:发布失败"}},
    };
    for (const auto& [form, expected] : cases) {
        site->events.clear();
        run("getZuoYe", response(500, "application/json", "{}"), form);
        EXPECT_EQ(site->events, expected) << static_cast<int>(form);
    }
}

// Here onNonObject is not set. The failure form is `hide`, so an empty event list after all four
// bodies shows that they were ignored rather than treated as failures.
TEST_F(BackendRequestTest, AnswersThatAreNotObjectsAreIgnored) {
    for (const char* body : {R"([{"msg":"Success"}])", "\"Success\"", "12", "null"}) {
        EXPECT_FALSE(run("getTongZhi", response(200, "application/json", body))) << body;
    }
    EXPECT_TRUE(site->events.empty());
    auto answer = run("getTongZhi", response(200, "application/json", R"({"msg":"Success","result":[{"id":"1"}]})"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->msg, "Success");
    EXPECT_EQ(answer->result[0]["id"], "1");
    // A `msg` that is not a text does not reject the answer: it arrives as an empty string, and
    // the absent `result` as null.
    auto noMsg = run("getTongZhi", response(200, "application/json", R"({"msg":[],"other":1})"));
    ASSERT_TRUE(noMsg);
    EXPECT_EQ(noMsg->msg, "");
    EXPECT_TRUE(noMsg->result.is_null());
}

// Each name becomes a test instance of its own. An action that starts or stops looking for the
// session-lost message has to move between this list and kExemptActions.
const char* const kRoadActions[] = {
    "getMailList",   "updateUserInfo", "upHelpAndFeedback", "getLeftMenuList", "getHomeSlides",
    "getNotices",    "getKindInfo",    "getTeachersShowInfo", "getKindScenery", "getTongZhi",
    "deleteTongZhi", "getSlides",      "addTongZhi",        "getClasses",      "getZuoYe",
    "deleteZuoYe",   "addZuoYe",       "getJiHuaInfo",      "addJiHuaInfo",    "getAttendCount",
    "getQuanQin",    "getAttendance",  "getAttendCountByClassMonth", "getShengRiInfo", "getBlessing",
    "updateBlessing", "getYingYangInfo",
};
const char* const kExemptActions[] = {"getLogin", "getSchoolIds", "getHelpAndFeedback", "updatePassword"};
// Well formed and of an accepted type, so nothing but the `msg` decides between the road and the
// screen.
const char* const kSessionLostBody = R"({"msg":"UserStatusIsSame","result":[]})";

class RoadTest : public BackendRequestTest, public testing::WithParamInterface<const char*> {};

// run() returns nothing because the road consumes the answer: the screen's answer block is not
// called for it.
TEST_P(RoadTest, UserStatusIsSameTakesTheRoadOnce) {
    EXPECT_FALSE(run(GetParam(), response(200, "application/json", kSessionLostBody)));
    EXPECT_EQ(presenter->presented, 1);
    // The HUD goes at once; the rest waits for the presentation.
    EXPECT_EQ(site->events, std::vector<std::string>{"hideHud"});
    EXPECT_EQ(posted, 0);
    // Toast, pop to root and notification all happen inside this completion, so they can be
    // checked on the next lines without waiting.
    presenter->finish();
    EXPECT_EQ(presenter->toasts, std::vector<std::string>{"您的账号在异地登录"});
    EXPECT_EQ(site->events, (std::vector<std::string>{"hideHud", "popToRoot"}));
    EXPECT_EQ(posted, 1);
}

INSTANTIATE_TEST_SUITE_P(EveryRoadAction, RoadTest, testing::ValuesIn(kRoadActions));

class ExemptTest : public BackendRequestTest, public testing::WithParamInterface<const char*> {};

// Uses the same body as the road test, but here it must arrive as an ordinary answer, with no
// login screen and no effect on the HUD.
TEST_P(ExemptTest, UserStatusIsSameGoesToTheScreen) {
    auto answer = run(GetParam(), response(200, "application/json", kSessionLostBody));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->msg, "UserStatusIsSame");
    EXPECT_EQ(presenter->presented, 0);
    EXPECT_EQ(posted, 0);
    EXPECT_TRUE(site->events.empty());
}

INSTANTIATE_TEST_SUITE_P(FourExemptActions, ExemptTest, testing::ValuesIn(kExemptActions));

TEST_F(BackendRequestTest, ASecondSessionLossWhileTheLoginScreenIsUpDoesNothingMore) {
    auto other = std::make_shared<RecordingSite>();
    run("getMailList", response(200, "application/json", kSessionLostBody));
    BackendCall call;
    call.action = "getAttendCount";
    // First repeat: the presentation has begun but its completion has not run yet.
    BackendRequest::handleResponse(other, call, response(200, "application/json", kSessionLostBody));
    presenter->finish();
    // Second repeat: the completion has run and the login screen is still up. The other site gets
    // "hideHud" both times and is never popped, since the road belongs to the site that started
    // it.
    BackendRequest::handleResponse(other, call, response(200, "application/json", kSessionLostBody));
    EXPECT_EQ(presenter->presented, 1);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(presenter->toasts.size(), 1u);
    EXPECT_EQ(other->events, (std::vector<std::string>{"hideHud", "hideHud"}));

    // Once that login screen has gone, a new loss runs the road again.
    presenter->up = false;
    run("getTongZhi", response(200, "application/json", kSessionLostBody));
    presenter->finish();
    EXPECT_EQ(presenter->presented, 2);
    EXPECT_EQ(posted, 2);
}

// The form cannot be told from the name: addTongZhi is a form POST, addJiHuaInfo a POST of the
// signed URL and addZuoYe a GET. A new action therefore needs its own decision in formForAction.
TEST_F(BackendRequestTest, ActionsAreSentInTheirForms) {
    EXPECT_EQ(formForAction("addTongZhi"), RequestForm::formPost);
    for (const char* action : {"updateUserInfo", "updatePassword", "upHelpAndFeedback", "addJiHuaInfo", "addQiuShi"}) {
        EXPECT_EQ(formForAction(action), RequestForm::postSignedUrl) << action;
    }
    for (const char* action : {"getTongZhi", "addZuoYe", "updateBlessing", "getLogin", "addHuanHuanBa"}) {
        EXPECT_EQ(formForAction(action), RequestForm::get) << action;
    }
}

TEST_F(BackendRequestTest, EveryFormOfCallEndsAtTheCallDeadlineAndIsNeverRepeated) {
    // Set before the requests are built, because each request carries its deadline with it.
    platform::ScopedSetting deadline("backend.callDeadlineSeconds", 7);
    // The configuration request is built outside BackendRequest::httpRequest, so it is wrapped by
    // hand; the three actions below then add one request of each form.
    std::vector<platform::HttpRequest> calls{backendCall(platform::HttpRequest::get(loadConfigUrl()))};
    for (const char* action : {"getKindInfo", "updatePassword", "addTongZhi"}) {
        calls.push_back(BackendRequest::httpRequest(action, Json::object()));
    }
    for (const auto& request : calls) {
        EXPECT_EQ(request.deadline, platform::seconds(7)) << request.url;
        // GET requests must be marked as well, since some writing actions, such as addZuoYe, are
        // sent as GET.
        EXPECT_EQ(request.effectiveRepeatSafety(), platform::RepeatSafety::harmful) << request.url;
    }
}

// The stored `un` is blank and the call's value replaces it in the merged copy. The store must
// stay blank, or one screen's keys would leak into the next request.
TEST_F(BackendRequestTest, ScreenKeysWinInTheRequestOnly) {
    parameter_Dict::store(parameter_Dict::getGeneralParameters(1));
    auto merged = BackendRequest::mergedParameters(Json{{"un", "13800000002"}, {"cup", "1"}});
    EXPECT_EQ(merged.size(), 35u);
    EXPECT_EQ(merged["un"], "13800000002");
    EXPECT_EQ(parameter_Dict::stored()["un"], "");
}

// Client and simulator over real loopback sockets.
class BackendLoopbackTest : public BackendRequestTest {
protected:
    // The simulator's address and the general parameters have to be stored before the first send,
    // because the URL and the merged parameters are read from the stored values at that time.
    void SetUp() override {
        BackendRequestTest::SetUp();
        platform::UserDefaults::standard()->setString(sim.address(), "serverIp");
        parameter_Dict::store(parameter_Dict::getGeneralParameters(1));
    }

    // Sends through the real client and blocks until the call has ended. With `ignoredOk` set it
    // may return as soon as the simulator has counted the request, before the answer is handled,
    // so the caller must wait for later effects itself.
    std::optional<BackendAnswer> send(const std::string& action, Json own, FailureForm failure = FailureForm::hide) {
        // Shared with the handlers, which may run after an ignored answer has been waited out.
        struct Outcome {
            std::optional<BackendAnswer> received;
            bool done = false;
        };
        auto outcome = std::make_shared<Outcome>();
        BackendCall call;
        call.action = action;
        call.parameters = std::move(own);
        call.failure = failure;
        call.onAnswer = [outcome](const BackendAnswer& a) {
            outcome->received = a;
            outcome->done = true;
        };
        call.onFailure = [outcome] { outcome->done = true; };
        // Ignored answers and the road end neither way: then wait for the simulator's answer.
        auto before = sim.requestCount();
        BackendRequest::send(site, std::move(call));
        EXPECT_TRUE(platform::pumpUntil([&] { return outcome->done || (ignoredOk && sim.requestCount() > before); }));
        return outcome->received;
    }

    // Prepares the login request, sends it, then stores the ids and power from the single record
    // returned, so later calls in the test go out with them. It returns void because ASSERT macros
    // need that; a failed one leaves this helper, not the calling test.
    void login(const std::string& user) {
        auto request = parameter_Dict::prepareLoginRequest(user, "123456");
        auto answer = send("getLogin", Json{{"un", user}, {"up", "123456"}});
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->result.size(), 1u);
        const auto& record = answer->result[0];
        parameter_Dict::storeLogin(request, record["school_id"].get<std::string>(),
                                   record["class_id"].get<std::string>(), record["power"].get<std::string>());
    }

    // A member, so it is running before SetUp asks for its address. Each test loads the seed anew,
    // so a notice published in one is not seen by another.
    backendsim::BackendSim sim{backendsim::BackendState::fromFile(backendsim::BackendSim::demoSeedPath())};
    // Set to true around calls whose answer is ignored or takes the road, as these run neither
    // onAnswer nor onFailure.
    bool ignoredOk = false;
};

TEST_F(BackendLoopbackTest, LoginThenEveryFormOfRequestVerifies) {
    login("13800000002");
    EXPECT_EQ(parameter_Dict::stored().size(), 37u);

    auto notices = send("getTongZhi", Json{{"cup", "1"}, {"tzi", ""}});
    ASSERT_TRUE(notices);
    EXPECT_EQ(notices->msg, "Success");
    EXPECT_EQ(notices->result[0]["id"], "103");

    // Quotes, an ampersand, a line break and Chinese text would each show a mistake in JSON or
    // form encoding; reading the notice back must give the same string.
    auto typed = std::string("带\"水壶\" & 帽子\n第二行");
    auto published = send("addTongZhi", Json{{"hfb", makeHfb({{"title", std::string("春游")},
                                                              {"files", std::string("")},
                                                              {"content", typed},
                                                              {"sendto", std::vector<std::string>{"11"}}})}});
    ASSERT_TRUE(published);
    EXPECT_EQ(published->msg, "Success");
    auto newest = send("getTongZhi", Json{{"cup", "1"}, {"tzi", ""}});
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->result[0]["content"], typed);

    auto plan = send("addJiHuaInfo", Json{{"hfb", makeHfb({{"info", std::string("唱歌")},
                                                           {"type", std::string("2")},
                                                           {"class_id", std::string("11")},
                                                           {"school_id", std::string("1")}})}});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->msg, "Success");

    // The log follows the order of sending: 0 login, 1 first list, 2 publish, 3 second list, 4
    // plan. A call added above shifts these indexes.
    auto log = sim.requests();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[2].method, "POST");
    EXPECT_EQ(backendsim::find(log[2].formFields, "action"), "addTongZhi");
    // A form POST keeps everything in the body, whereas the plan request below has its action in
    // the URL although it is a POST too.
    EXPECT_TRUE(log[2].queryFields.empty());
    EXPECT_EQ(log[4].method, "POST");
    EXPECT_EQ(backendsim::find(log[4].queryFields, "action"), "addJiHuaInfo");
    // The list call passed just `cup` and `tzi`, so `po` and `up` can have come from nowhere but
    // the parameters stored at login.
    EXPECT_EQ(backendsim::find(log[1].parameters, "po"), "1");
    EXPECT_EQ(backendsim::find(log[1].parameters, "up"), "123456");
    EXPECT_EQ(sim.signatureFailures(), 0u);
}

// A screen that goes while its calls run.
struct ReleasedSite : BackendCallSite {
    std::atomic<int>* onMain;
    std::atomic<int>* elsewhere;
    ReleasedSite(std::atomic<int>* main, std::atomic<int>* other) : onMain(main), elsewhere(other) {}
    ~ReleasedSite() override { ++(platform::isMainThread() ? *onMain : *elsewhere); }
};

TEST_F(BackendLoopbackTest, ACallSiteDroppedWhileItsCallRunsIsReleasedOnTheMainThread) {
    constexpr int kCalls = 30;
    std::atomic<int> onMain{0};
    std::atomic<int> elsewhere{0};
    int answered = 0;
    // Whether the worker or the main thread lets go last depends on timing, so one call would
    // prove little; many calls give a wrong release the chance to show.
    for (int i = 0; i < kCalls; ++i) {
        BackendCall call;
        call.action = "getLogin";
        call.parameters = Json{{"un", "13800000002"}, {"up", "123456"}};
        call.onAnswer = [&answered](const BackendAnswer&) { ++answered; };
        // The site is a temporary, so after this line the request in flight is its sole owner.
        BackendRequest::send(std::make_shared<ReleasedSite>(&onMain, &elsewhere), std::move(call));
    }
    // Waits for the releases rather than the answers, because a site may still be held after its
    // answer block has run.
    ASSERT_TRUE(platform::pumpUntil([&] { return onMain + elsewhere == kCalls; }));
    EXPECT_EQ(answered, kCalls);
    EXPECT_EQ(elsewhere.load(), 0) << "a screen was released on an HTTP worker";
}

TEST_F(BackendLoopbackTest, ConfigurationGoesUnsignedToTheDefaultAddress) {
    platform::ScopedSetting address("backend.defaultServerIp", sim.address());
    // A stored address different from the default shows that the configuration URL ignores it.
    platform::UserDefaults::standard()->setString("10.9.9.9:1", "serverIp");
    EXPECT_EQ(loadConfigUrl(), sim.baseUrl() + "/api/ServiceCenter.do?action=getLoadConfig&format=json");
    std::optional<HttpResponse> answer;
    platform::HttpClient::shared()->send(platform::HttpRequest::get(loadConfigUrl()),
                                         [&](HttpResponse r) { answer = std::move(r); });
    ASSERT_TRUE(platform::pumpUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(platform::isAcceptableJsonResponse(*answer));
    auto body = pj::parse(answer->body).value();
    // Accepting the address from the answer replaces the stored one, which is why serverAddress()
    // then gives the simulator's.
    EXPECT_TRUE(acceptServerAddress(body["result"][0]["serverIp"].get<std::string>()));
    EXPECT_EQ(serverAddress(), sim.address());
    EXPECT_EQ(sim.requests("getLoadConfig").size(), 1u);
}

TEST_F(BackendLoopbackTest, ASessionTakenOverElsewhereBringsTheLoginScreenBack) {
    login("13900000001");
    // Must follow the login: the stored parameters still belong to the session that has just been
    // taken over.
    sim.state().takeOverSession("13900000001");
    // Drops the login's own "showHud", so the list checked below starts with the getMailList call.
    site->events.clear();
    ignoredOk = true;
    send("getMailList", Json::object());
    EXPECT_TRUE(platform::pumpUntil([&] { return presenter->presented == 1; }));
    presenter->finish();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(site->events, (std::vector<std::string>{"showHud", "hideHud", "popToRoot"}));
    // The password change never looks for it.
    ignoredOk = false;
    auto changed = send("updatePassword", Json{{"rep", "654321"}});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->msg, "Success");
}

TEST_F(BackendLoopbackTest, FaultsReachTheScreenAsFailuresOrAreIgnored) {
    using Kind = backendsim::Fault::Kind;
    // A scripted fault serves one request of its action, which is why the last getSlides call
    // below succeeds. send() sets no failureText, so the toast event ends after its colon.
    sim.scriptFault("getSlides", {Kind::html});
    EXPECT_FALSE(send("getSlides", Json{{"typ", "2"}}, FailureForm::toast));
    EXPECT_EQ(site->events.back(), "toast:");
    sim.scriptFault("addTongZhi", {Kind::html});
    login("13800000002");
    // The same kind of fault that failed getSlides is delivered here as an answer, because
    // addTongZhi accepts text/html.
    auto html = send("addTongZhi", Json{{"hfb", makeHfb({{"title", std::string("t")}})}});
    ASSERT_TRUE(html);
    sim.scriptFault("getSlides", {Kind::drop});
    site->events.clear();
    EXPECT_FALSE(send("getSlides", Json::object(), FailureForm::endRefresh));
    EXPECT_EQ(site->events, (std::vector<std::string>{"showHud", "endRefresh"}));
    sim.scriptFault("getSlides", {Kind::jsonList});
    site->events.clear();
    ignoredOk = true;
    EXPECT_FALSE(send("getSlides", Json::object()));
    // A later answer is handled after the ignored one: by then it has done nothing.
    ignoredOk = false;
    EXPECT_TRUE(send("getSlides", Json::object(), FailureForm::hide));
    // Two HUDs shown and none hidden: neither the ignored list nor the accepted answer touches the
    // HUD, and a failure of the second call would have left "hideHud".
    EXPECT_EQ(site->events, (std::vector<std::string>{"showHud", "showHud"}));
}

}  // namespace
}  // namespace backend
