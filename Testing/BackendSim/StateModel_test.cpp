// The simulator's state model over loopback: answers follow their parameters and the day, and
// writes show in later reads; bad input gets the backend's refusal.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Testing/BackendSim/SimClientTestSupport.h"

namespace backendsim {
namespace {

namespace pj = platform::json;
using platform::HttpRequest;
using platform::Json;

// The demonstration seed on a fixed day, with what a test sets over it.
Json demoSeed(const std::string& today, const Json& extra = Json::object()) {
    std::ifstream file(BackendSim::demoSeedPath());
    std::stringstream content;
    content << file.rdbuf();
    Json seed = pj::parse(content.str()).value();
    seed["today"] = today;
    // The update replaces whole top-level keys: an "attendance" in `extra` takes the place of the
    // seed's, with no merging inside it. It runs after `today` is set, so a "today" in `extra`
    // would win.
    seed.update(extra);
    return seed;
}

// Children of the seed: 13900000001 (student 501) and 13900000002 (502) in class 11, 13900000003
// (503) in class 12; teachers 13800000002 (class 11) and 13800000003 (12); the head 13800000001.
class StateModelTest : public testing::Test, protected SimClient {
protected:
    // The client's calls reach the simulator through this and `sim` starts out null, so a test
    // must call start() or startWith() before login(), call() or fetch().
    BackendSim& simulator() override { return *sim; }
    // Runs before the fixture's members are destroyed, so the client hangs up while the simulator
    // still exists.
    void TearDown() override { hangUp(); }
    void start(const std::string& today, const Json& extra = Json::object()) { startWith(demoSeed(today, extra)); }
    void startWith(Json seed) {
        // The client must let go of the old simulator before the next line destroys it. A second
        // start in one test therefore begins from the given seed alone: earlier writes are gone
        // and users have to log in again.
        hangUp();
        sim = std::make_unique<BackendSim>(BackendState(std::move(seed)));
    }
    std::unique_ptr<BackendSim> sim;
};

// Wednesday 16 December 2026; 502 was away on the 3rd and 10th, 503 is on leave today.
const Json kAttendance = {{"attendance",
                           {{"absences", {{"13900000002", Json::array({"2026-12-03", "2026-12-10"})}}},
                            {"leave", {{"13900000003", Json::array({"2026-12-16"})}}}}}};

// A meal's dishes by name.
Json dishes(std::initializer_list<const char*> names) {
    // dishes({"粥"}) gives [{"name":"粥"}]; dishes({}) gives an empty list, which stands for a meal
    // with nothing on it.
    Json out = Json::array();
    for (const char* name : names) out.push_back({{"name", name}});
    return out;
}

// The attendance query as the backend takes it: JSON text of a list with one object. The innermost
// braces are the three key-value pairs, the next pair makes them an object and the outer pair is
// the list.
std::string hfb(const std::string& user, const std::string& type, const std::string& month) {
    return pj::serialize(Json::array({{{"user_id", user}, {"type", type}, {"month", month}}}));
}

// Asks for one child's attendance as a parent and as a teacher, then runs through the refusals.
// The counts can be worked out from the calendar because `today` is fixed and the only absences
// and leave are those in kAttendance.
TEST_F(StateModelTest, AttendanceFollowsChildMonthWeekendsAbsencesAndLeave) {
    start("2026-12-16", kAttendance);
    auto parent = login("13900000002", "p");
    auto own = call("getAttendance", with(parent, {{"hfb", hfb("13900000002", "1", "now")}}));
    EXPECT_EQ(own["msg"], "Success");
    // Twelve school days from Tuesday the 1st to today, less two absences.
    EXPECT_EQ(own["count"], "10");
    // Characters 8 and 9 of a date such as "2026-12-04" are its day, "04". The list shows which
    // days were counted, not just how many: the 5th, 6th, 12th and 13th are weekends, the 3rd and
    // 10th the absences.
    std::vector<std::string> days;
    for (const auto& row : own["result"]) days.push_back(row["atime"].get<std::string>().substr(8, 2));
    EXPECT_EQ(days, (std::vector<std::string>{"01", "02", "04", "07", "08", "09", "11", "14", "15", "16"}));
    // "month" is the month before today's and "lmonth" the one before that. November 2026 has five
    // Mondays and four of each other weekday, so 21; October has five Thursdays and Fridays and
    // four of the other three, so 22. December's absences take nothing off either.
    EXPECT_EQ(call("getAttendance", with(parent, {{"hfb", hfb("13900000002", "1", "month")}}))["count"], "21");  // November
    EXPECT_EQ(call("getAttendance", with(parent, {{"hfb", hfb("13900000002", "1", "lmonth")}}))["count"], "22");  // October

    auto teacher = login("13800000002", "t");
    // Type "3" is the staff view. This child has no absence, so all twelve school days count.
    EXPECT_EQ(call("getAttendance", with(teacher, {{"hfb", hfb("13900000001", "3", "now")}}))["count"], "12");

    struct Refusal {
        const char* who;
        std::string hfb;
        const char* msg;
    };
    // NoPermission answers a well-formed question the user may not ask. Failure answers one that
    // cannot be understood: an unknown month, an unknown child, an empty list or text that is not
    // JSON.
    const Refusal refusals[] = {
        {"parent", hfb("13900000001", "1", "now"), "NoPermission"},   // another family's child
        {"parent", hfb("13900000002", "3", "now"), "NoPermission"},   // a staff view
        {"teacher", hfb("13900000003", "3", "now"), "NoPermission"},  // a child of another class
        {"parent", hfb("13900000002", "1", "next"), "Failure"},
        {"parent", hfb("nobody", "1", "now"), "Failure"},
        {"parent", "[]", "Failure"},
        {"parent", "not json", "Failure"},
    };
    for (const auto& r : refusals) {
        // `who` is turned into a std::string because == on two const char* would compare
        // addresses, not text.
        auto answer = call("getAttendance", with(std::string(r.who) == "parent" ? parent : teacher, {{"hfb", r.hfb}}));
        EXPECT_EQ(answer["msg"], r.msg) << r.who << " " << r.hfb;
    }
}

// The monthly class table, the daily school table and the full-attendance list must agree with the
// day counts of the single child's view, 12 and 10 for class 11.
TEST_F(StateModelTest, ClassAndSchoolFiguresCountTheSameDays) {
    start("2026-12-16", kAttendance);
    auto teacher = login("13800000002", "t");
    auto month = call("getAttendCountByClassMonth", with(teacher, {{"cid", "11"}}))["result"];
    ASSERT_EQ(month.size(), 2u);
    // Comparing the whole object also catches a missing or extra key and a changed type: the
    // figures are strings here, while getAttendCount below answers its counts as numbers.
    EXPECT_EQ(month[0], (Json{{"student_name", "张小明"}, {"allDays", "12"}, {"yidao", "12"}, {"weidao", "0"}, {"user_id", "13900000001"}}));
    // The two figures add up to allDays: 10 days present and 2 away make 12.
    EXPECT_EQ(month[1]["yidao"], "10");
    EXPECT_EQ(month[1]["weidao"], "2");
    EXPECT_EQ(call("getAttendCountByClassMonth", with(teacher, {{"cid", "12"}}))["msg"], "NoPermission");
    // A parent is refused even for the class of their own child.
    EXPECT_EQ(call("getAttendCountByClassMonth", with(login("13900000001", "p"), {{"cid", "11"}}))["msg"], "NoPermission");

    auto head = login("13800000001", "h");
    // One row for each class, for today only. The absences of the 3rd and 10th do not matter here,
    // so class 11 has 2 of 2 present and "100%".
    auto today = call("getAttendCount", head)["result"];
    ASSERT_EQ(today.size(), 2u);
    EXPECT_EQ(today[0], (Json{{"id", "11"}, {"class_name", "小一班"}, {"co", 2}, {"yidao", 2}, {"weidao", 0}, {"chuqinlv", "100%"}}));
    EXPECT_EQ(today[1]["yidao"], 0) << "on leave today";
    // A child on leave counts as not present: class 12 has one child, so 0 of 1 gives "0%".
    EXPECT_EQ(today[1]["weidao"], 1);
    EXPECT_EQ(today[1]["chuqinlv"], "0%");
    // Only the child never away this month has full attendance.
    auto full = call("getQuanQin", head)["result"];
    // 502 drops out for the two absences and 503 for today's leave, which leaves 501.
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0]["student_name"], "张小明");

    start("2026-12-19", kAttendance);  // a Saturday: nobody is expected
    auto weekend = call("getAttendCount", login("13800000001", "h"))["result"];
    // Both figures are 0: children who are not expected are not counted as away either.
    EXPECT_EQ(weekend[0]["yidao"], 0);
    EXPECT_EQ(weekend[0]["weidao"], 0);
}

// The board is read on two dates, one with birthdays placed close together and one that makes the
// search for the next birthday run over the end of the year. Between them, blessings are written
// and read back.
TEST_F(StateModelTest, BirthdaysAreTheMonthsOfTheClassOrSchoolAndBlessingsStay) {
    Json seed = demoSeed("2026-03-12");
    // The loop takes a reference so that the dates land in `seed`. Accounts without a student_id
    // yield "" and stay as they are. Seen from 12 March, 501's birthday is today, 503's in two
    // days and 502's in eight.
    for (auto& account : seed["accounts"]) {
        auto student = account.value("student_id", "");
        if (student == "501") account["student_birthday"] = "2021-03-12";
        if (student == "502") account["student_birthday"] = "2021-03-20";
        if (student == "503") account["student_birthday"] = "2020-03-14";
    }
    startWith(seed);
    auto board = call("getShengRiInfo", login("13900000002", "p"))["result"];
    // The answer is three objects, each with its own key: [0] holds "slides", [1] "today" and [2]
    // "upcoming".
    ASSERT_EQ(board.size(), 3u);
    ASSERT_EQ(board[1]["today"].size(), 1u);
    EXPECT_EQ(board[1]["today"][0]["student_id"], "501");
    EXPECT_EQ(board[0]["slides"][0]["student_name"], "张小明");
    // 501 is not repeated here, since a birthday today is not an upcoming one.
    ASSERT_EQ(board[2]["upcoming"].size(), 1u) << "503 is in another class";
    EXPECT_EQ(board[2]["upcoming"][0]["student_id"], "502");
    // The head's board covers the whole school, so 503 joins 502.
    auto school = call("getShengRiInfo", login("13800000001", "h"))["result"];
    ASSERT_EQ(school[2]["upcoming"].size(), 2u);
    EXPECT_EQ(school[2]["upcoming"][0]["student_id"], "503") << "the 14th before the 20th";

    auto parent = login("13900000001", "p2");
    // Sends one blessing for `student` and returns the backend's verdict. An unknown student is
    // refused on writing, while reading the blessings of one gives an empty list.
    auto bless = [&](const std::string& student, const std::string& content) {
        return call("updateBlessing", with(parent, {{"hfb", pj::serialize(Json::array({{{"nick_name", "张小明"},
                                                                                         {"student_id", student},
                                                                                         {"content", content},
                                                                                         {"img", "2"}}}))}}))["msg"];
    };
    EXPECT_EQ(bless("502", "生日快乐"), "Success");
    EXPECT_EQ(bless("999", "无人"), "Failure");
    auto blessings = call("getBlessing", with(parent, {{"cup", "1"}, {"aid", "502"}}))["result"];
    EXPECT_EQ(blessings[0]["content"], "生日快乐");
    EXPECT_EQ(call("getBlessing", with(parent, {{"cup", "1"}, {"aid", "999"}}))["result"], Json::array());

    // The seed's birthdays: 501 on 12 March, 502 on 8 July. On 1 April nobody has a birthday,
    // and 502's comes round before 501's of the next year.
    start("2026-04-01");
    // start() read the seed afresh, so the March dates set above no longer apply.
    board = call("getShengRiInfo", login("13900000002", "p"))["result"];
    EXPECT_TRUE(board[1]["today"].empty());
    EXPECT_TRUE(board[0]["slides"].empty());
    ASSERT_EQ(board[2]["upcoming"].size(), 2u);
    // From 1 April 2026 it is 98 days to 8 July and 345 to 12 March 2027. Sorting by month and day
    // alone would put 501 first.
    EXPECT_EQ(board[2]["upcoming"][0]["student_id"], "502");
    EXPECT_EQ(board[2]["upcoming"][1]["student_id"], "501");
}

// Three days in a row show which menu applies: the weekday's on Thursday, the date's own on Friday
// and none on Saturday. The other lists are checked by kind and by role.
TEST_F(StateModelTest, MealsSlidesMenuAndHelpFollowDayKindAndRole) {
    Json meals = {{"meals",
                   {{"byDate", {{"2026-12-18", Json::array({dishes({"饺子"}), dishes({}), dishes({}), dishes({}), dishes({})})}}},
                    {"byWeekday", {{"5", Json::array({dishes({"粥"}), dishes({"苹果"}), dishes({}), dishes({}), dishes({})})}}}}},
                  {"leftMenu", Json::array({Json{{"title", "首页"}}, Json{{"title", "园务"}, {"roles", Json::array({"1", "2"})}}})}};
    // The entry under "5" is the one that answers on this Thursday, as when Sunday counts as 1.
    start("2026-12-17", meals);  // a Thursday
    auto parent = login("13900000001", "p");
    auto thursday = call("getYingYangInfo", parent)["result"];
    // The answer has five meals whatever the menu holds; a meal without dishes keeps its place
    // with an empty list.
    ASSERT_EQ(thursday.size(), 5u);
    EXPECT_EQ(thursday[0]["list"][0]["name"], "粥");
    EXPECT_EQ(thursday[1]["list"][0]["name"], "苹果");
    EXPECT_TRUE(thursday[4]["list"].empty());
    EXPECT_EQ(call("getSlides", with(parent, {{"typ", "2"}}))["result"].size(), 1u);
    // An unknown kind gives an empty list, not a refusal.
    EXPECT_TRUE(call("getSlides", with(parent, {{"typ", "9"}}))["result"].empty());
    EXPECT_EQ(call("getHomeSlides", parent)["result"].size(), 2u);
    // The menu entry without "roles" is shown to the parent as well; the one with roles "1" and
    // "2" appears only in the teacher's list below, hence 1 and 2 rows.
    EXPECT_EQ(call("getLeftMenuList", parent)["result"].size(), 1u);
    EXPECT_EQ(call("getLeftMenuList", login("13800000002", "t"))["result"].size(), 2u);
    // rfind with position 0 can match only at the start, so a result of 0 means the content begins
    // with "<p>".
    EXPECT_EQ(call("getHelpAndFeedback", parent)["result"][0]["content"].get<std::string>().rfind("<p>", 0), 0u);

    start("2026-12-18", meals);  // a Friday with its own menu
    EXPECT_EQ(call("getYingYangInfo", login("13900000001", "p"))["result"][0]["list"][0]["name"], "饺子");
    start("2026-12-19", meals);  // Saturday: no menu
    auto saturday = call("getYingYangInfo", login("13900000001", "p"))["result"];
    ASSERT_EQ(saturday.size(), 5u);
    EXPECT_TRUE(saturday[0]["list"].empty());
}

// Each write is checked through another path: the upload by fetching its address, the logo and
// password by signing in, the feedback in the simulator's own state.
TEST_F(StateModelTest, ProfileUploadPasswordAndFeedbackWritesShowInLaterReads) {
    start("2026-12-16");
    auto teacher = login("13800000002", "t");
    // The length is given because the bytes include a null, at which a plain C string would end.
    // 26 is the whole literal: 8 bytes of PNG signature, 15 of text, 2 more and the closing null.
    const std::string picture("\x89PNG\r\n\x1a\n picture bytes \x00\xff", 26);
    auto uploaded = fetch(HttpRequest::postMultipart(
        sim->baseUrl() + "/api/uploadFile", {platform::MultipartPart::field("username", "13800000002"),
                                             platform::MultipartPart::fileBytes("uploadimg", "asdf.jpg", "image/jpg", picture)}));
    auto addresses = pj::parse(uploaded.body).value();
    // A refusal is an object with "msg", so the shape is checked before the first element is read.
    ASSERT_TRUE(addresses.is_array());
    auto address = addresses[0]["fileurl"].get<std::string>();
    EXPECT_EQ(fetch(HttpRequest::get(address)).body, picture);

    // Captures `teacher` by reference, so the new `us` assigned below is used by the later calls.
    auto profile = [&](const std::string& logo) {
        return call("updateUserInfo", with(teacher, {{"hfb", pj::serialize(Json::array({{{"logo", logo}}}))}}), "POST")["msg"];
    };
    EXPECT_EQ(profile(address), "Success");
    EXPECT_EQ(call("getLogin", {{"un", "13800000002"}, {"up", "123456"}, {"us", "t2"}})["result"][0]["logo"], address);
    // The sign-in just above used a new `us`, and the calls that follow must carry the same one.
    teacher["us"] = "t2";
    // The logo must be an acceptable address; a script in its place is refused. The next line
    // sends text that is not JSON.
    EXPECT_EQ(profile("javascript:alert(1)"), "Failure");
    EXPECT_EQ(call("updateUserInfo", with(teacher, {{"hfb", "[{]"}}), "POST")["msg"], "Failure");

    // An upload with nothing to store is refused, not answered with an empty list.
    auto empty = fetch(HttpRequest::postMultipart(sim->baseUrl() + "/api/uploadFile",
                                                  {platform::MultipartPart::field("username", "13800000002")}));
    EXPECT_EQ(pj::parse(empty.body).value()["msg"], "Failure");

    teacher = login("13800000002", "t3");
    // Takes the login parameters as an argument so that one call can carry a wrong password with
    // an otherwise current login.
    auto feedback = [&](const Json& parameters, const std::string& content) {
        return call("upHelpAndFeedback", with(parameters, {{"hfb", pj::serialize(Json::array({{{"content", content}}}))}}), "POST")["msg"];
    };
    EXPECT_EQ(feedback(teacher, "希望增加相册"), "Success");
    EXPECT_EQ(feedback(teacher, ""), "Failure");
    EXPECT_EQ(feedback({{"un", "13800000002"}, {"up", "wrong"}, {"us", "t3"}}, "匿名"), "Failure");
    auto stored = sim->state().snapshot()["feedback"];
    // Three were sent and one is stored: neither the empty text nor the wrong password left a
    // trace.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["content"], "希望增加相册");
    EXPECT_EQ(stored[0]["user_id"], "13800000002");

    // An empty password and one of 33 characters are refused. Neither changes the old one, as
    // `teacher` still signs the successful change two lines down with it.
    EXPECT_EQ(call("updatePassword", with(teacher, {{"rep", ""}}), "POST")["msg"], "Failure");
    EXPECT_EQ(call("updatePassword", with(teacher, {{"rep", std::string(33, 'x')}}), "POST")["msg"], "Failure");
    EXPECT_EQ(call("updatePassword", with(teacher, {{"rep", "abc123"}}), "POST")["msg"], "Success");
    // A failed sign-in shows as an empty `result`. The helper's third argument below is the
    // password, given because it is no longer the seed's.
    EXPECT_TRUE(call("getLogin", {{"un", "13800000002"}, {"up", "123456"}, {"us", "t4"}})["result"].empty());
    login("13800000002", "t5", "abc123");
}

// Instructions go from a parent to the class's teacher, letters from parents and teachers to the
// head. The test writes both kinds, tries each role where it has no business, then checks what
// each reader sees.
TEST_F(StateModelTest, InstructionsAndLettersFollowTheRoles) {
    start("2026-12-16");
    auto parent = login("13900000001", "p");
    auto otherClassParent = login("13900000003", "q");
    auto teacher = login("13800000002", "t");
    auto otherTeacher = login("13800000003", "u");
    auto head = login("13800000001", "h");
    const std::string note = R"j([{"files":"http://h/x.mp3-3","content":"请多喝水"}])j";
    EXPECT_EQ(call("addZhuTuo", with(parent, {{"hfb", note}}))["msg"], "Success");
    // "(null)" in `files` means no recording. The raw strings need the delimiter j because the )"
    // in this value would end a plain one.
    EXPECT_EQ(call("addZhuTuo", with(otherClassParent, {{"hfb", R"j([{"files":"(null)","content":"午睡"}])j"}}))["msg"], "Success");

    struct Refusal {
        const char* what;
        // A reference to one of the logins above, which therefore have to outlive the table.
        const Json& who;
        const char* action;
        std::string hfb;
        const char* msg;
    };
    const Refusal refusals[] = {
        {"a teacher writes no instruction", teacher, "addZhuTuo", note, "NoPermission"},
        {"nothing to say", parent, "addZhuTuo", R"j([{"files":"(null)","content":""}])j", "Failure"},
        {"no record", parent, "addZhuTuo", "not json", "Failure"},
        {"a parent does not reply", parent, "addReZhuTuo", R"j([{"files":"(null)","content":"x","zhutuo_id":"1"}])j", "NoPermission"},
        {"the head writes no letter", head, "addXinXiang", note, "NoPermission"},
        {"only the head reads letters", teacher, "getXinXiang", "", "NoPermission"},
        {"only the head answers letters", teacher, "addReXinXiang", R"j([{"files":"","content":"x","xinxiang_id":"1"}])j", "NoPermission"},
    };
    for (const auto& r : refusals) EXPECT_EQ(call(r.action, with(r.who, {{"hfb", r.hfb}}))["msg"], r.msg) << r.what;

    auto ofParent = call("getZhuTuo", with(parent, {{"cup", "1"}}))["result"];
    // Two instructions are stored, but this parent sees only their own. That also shows the
    // refused ones were not kept.
    ASSERT_EQ(ofParent.size(), 1u);
    EXPECT_EQ(ofParent[0]["content"], "请多喝水");
    EXPECT_EQ(ofParent[0]["files"], "http://h/x.mp3-3");
    const auto id = ofParent[0]["id"].get<std::string>();
    EXPECT_EQ(call("getZhuTuo", with(teacher, {{"cup", "1"}}))["result"].size(), 1u);  // the class's
    EXPECT_EQ(call("getZhuTuo", with(head, {{"cup", "1"}}))["result"].size(), 2u);     // the school's

    // A teacher of another class cannot answer it; the class's teacher can, with a note alone.
    const std::string answerOf = R"j([{"files":"http://h/y.mp3-2","content":"","zhutuo_id":")j" + id + R"j("}])j";
    EXPECT_EQ(call("addReZhuTuo", with(otherTeacher, {{"hfb", answerOf}}))["msg"], "Failure");
    EXPECT_EQ(call("addReZhuTuo", with(teacher, {{"hfb", answerOf}}))["msg"], "Success");
    // Replies come nested in the instruction they answer. The single entry is the class teacher's;
    // the other teacher's refused attempt added nothing.
    auto replies = call("getZhuTuo", with(parent, {{"cup", "1"}}))["result"][0]["rezhutuo"];
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["files"], "http://h/y.mp3-2");

    EXPECT_EQ(call("addXinXiang", with(parent, {{"hfb", R"j([{"files":"(null)","content":"园长好"}])j"}}))["msg"], "Success");
    EXPECT_EQ(call("addXinXiang", with(teacher, {{"hfb", note}}))["msg"], "Success");
    auto letters = call("getXinXiang", with(head, {{"cup", "1"}}))["result"];
    ASSERT_EQ(letters.size(), 2u);
    EXPECT_EQ(letters[0]["student_name"], "王老师");  // newest first
    EXPECT_EQ(letters[1]["content"], "园长好");
}

// The ids of a listing's posts, trailer left out.
std::vector<std::string> ids(const Json& answer) {
    // A paged list may end with a row holding "info" in place of a post. describe() turns an id
    // into text, so ids compare the same whether sent as numbers or strings.
    std::vector<std::string> out;
    for (const auto& row : answer["result"])
        if (!row.contains("info")) out.push_back(pj::describe(row["id"]));
    return out;
}

// Two boards go through the same life: post, like, comment, a refused deletion by someone else,
// then the author's own. The forum is only read.
TEST_F(StateModelTest, CommunityBoardsCountLikesAndCommentsAndOnlyAuthorsDelete) {
    start("2026-12-28");
    auto parent = login("13900000001", "p");
    auto teacher = login("13800000002", "t");
    // Hides the attendance helper of the same name inside this test; it wraps any record in a
    // one-element list.
    auto hfb = [](const Json& record) { return pj::serialize(Json::array({record})); };

    // Kids' sayings: a new one comes first; liking and commenting show in every list.
    EXPECT_EQ(call("addQiuShi", with(parent, {{"hfb", hfb({{"content", "我要当宇航员"}, {"file", "http://x/1.jpg"}, {"area", "石家庄"}})}}), "POST")["msg"], "Success");
    EXPECT_EQ(call("addQiuShi", with(parent, {{"hfb", hfb({{"content", "没有图"}, {"file", ""}, {"area", "石家庄"}})}}), "POST")["msg"], "Failure");
    auto newest = call("getQiuShi", with(parent, {{"cup", "1"}, {"typ", "1"}}));
    // The seed's two sayings and the new one; the saying without a picture was refused and is not
    // among them.
    ASSERT_EQ(ids(newest).size(), 3u);
    const std::string mine = ids(newest)[0];
    EXPECT_EQ(newest["result"][0]["student_name"], "张小明");
    EXPECT_EQ(newest["result"][0]["contentcount"], "0");
    EXPECT_EQ(call("updateQiuShiPraise", with(teacher, {{"pid", mine}}))["msg"], "Success");
    EXPECT_EQ(call("updateQiuShiPraise", with(teacher, {{"pid", "999"}}))["msg"], "Failure");
    // The quotation mark in the comment has to survive being escaped in the request and again in
    // the answer.
    EXPECT_EQ(call("addReQiuShi", with(teacher, {{"hfb", hfb({{"q_id", mine}, {"content", "真棒\"！"}})}}))["msg"], "Success");
    auto comments = call("getReQiuShi", with(parent, {{"cup", "1"}, {"aid", mine}}));
    ASSERT_EQ(comments["result"].size(), 1u);
    EXPECT_EQ(comments["result"][0]["content"], "真棒\"！");
    EXPECT_EQ(comments["result"][0]["student_name"], "王老师");
    auto own = call("getQiuShi", with(parent, {{"cup", "1"}, {"typ", "3"}}));
    EXPECT_EQ(ids(own), (std::vector<std::string>{mine}));
    EXPECT_EQ(own["result"][0]["praise"], "1");
    EXPECT_EQ(own["result"][0]["contentcount"], "1");
    // The same three in another order: the new saying, first under type "1", comes last here.
    EXPECT_EQ(ids(call("getQiuShi", with(parent, {{"cup", "1"}, {"typ", "2"}}))), (std::vector<std::string>{"502", "501", mine}));
    EXPECT_EQ(call("deleteQiuShi", with(teacher, {{"hfb", "[" + mine + "]"}}))["msg"], "Failure");
    EXPECT_EQ(call("deleteQiuShi", with(parent, {{"hfb", "[" + mine + "]"}}))["msg"], "Success");
    // With the saying gone, its comments are gone from the listing too.
    EXPECT_TRUE(call("getReQiuShi", with(parent, {{"cup", "1"}, {"aid", mine}}))["result"].empty());
    EXPECT_EQ(ids(call("getQiuShi", with(parent, {{"cup", "1"}, {"typ", "3"}}))), std::vector<std::string>{});

    // The swap board: views and likes count apart; my posts are the signed-in user's.
    EXPECT_EQ(call("addHuanHuanBa", with(teacher, {{"hfb", hfb({{"pic_url", "http://x/a.jpg|http://x/b.jpg"}, {"content", "换绘本"}})}}))["msg"], "Success");
    EXPECT_EQ(call("addHuanHuanBa", with(teacher, {{"hfb", hfb({{"pic_url", ""}, {"content", ""}})}}))["msg"], "Failure");
    auto wall = call("getHuanBa", with(parent, {{"cup", "1"}}));
    // at() throws on an empty list, where [] would be undefined.
    const std::string post = ids(wall).at(0);
    EXPECT_EQ(wall["result"][0]["pic_url"], "http://x/a.jpg|http://x/b.jpg");
    EXPECT_EQ(wall["result"][0]["user_name"], "王老师");
    EXPECT_EQ(call("addHuanBaMu", with(parent, {{"hfb", hfb({{"id", post}, {"type", "1"}})}}))["msg"], "Success");
    EXPECT_EQ(call("addHuanBaMu", with(parent, {{"hfb", hfb({{"id", post}, {"type", "2"}})}}))["msg"], "Success");
    // Types "1" and "2" each raise one counter, which is why both counters read exactly 1 below;
    // "3" is no type.
    EXPECT_EQ(call("addHuanBaMu", with(parent, {{"hfb", hfb({{"id", post}, {"type", "3"}})}}))["msg"], "Failure");
    EXPECT_EQ(call("addReHuanBa", with(parent, {{"hfb", hfb({{"id", post}, {"content", "我想换"}})}}))["msg"], "Success");
    auto mineOnly = call("getHuanBa", with(teacher, {{"cup", "1"}, {"typ", "1"}}));
    EXPECT_EQ(ids(mineOnly), (std::vector<std::string>{post}));
    EXPECT_EQ(mineOnly["result"][0]["view_count"], "1");
    EXPECT_EQ(mineOnly["result"][0]["praise"], "1");
    EXPECT_EQ(mineOnly["result"][0]["cou"], "1");
    EXPECT_EQ(call("getReHuanBa", with(teacher, {{"cup", "1"}, {"aid", post}}))["result"][0]["user_name"], "张小明");
    EXPECT_EQ(call("delHuanBa", with(parent, {{"hfb", "[" + post + "]"}}))["msg"], "Failure");
    // The id is sent as a string here and as a number in the lines around it; both forms are
    // accepted. The second deletion fails because the post no longer exists.
    EXPECT_EQ(call("delHuanBa", with(teacher, {{"hfb", "[\"" + post + "\"]"}}))["msg"], "Success");
    EXPECT_EQ(call("delHuanBa", with(teacher, {{"hfb", "[" + post + "]"}}))["msg"], "Failure");

    // The forum pages by ten, and serves each article's page.
    auto first = call("getYuErBa", with(parent, {{"cup", "1"}}));
    // Ten articles and the trailer, which sits at index 10.
    EXPECT_EQ(first["result"].size(), 11u);
    EXPECT_TRUE(first["result"][10].contains("info"));
    EXPECT_EQ(call("getYuErBa", with(parent, {{"cup", "2"}}))["result"].size(), 2u);
    auto page = fetch(HttpRequest::get(sim->baseUrl() + "/api/static/yuerba.jsp?id=700"));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("宝宝挑食怎么办"), std::string::npos);
    EXPECT_EQ(fetch(HttpRequest::get(sim->baseUrl() + "/api/static/yuerba.jsp?id=1")).status, 404);
}

// Album names of a listing, in order.
std::vector<std::string> albumNames(const Json& answer) {
    // Unlike ids(), this skips no row, so a trailer in an album listing would show up as a
    // mismatch.
    std::vector<std::string> out;
    for (const auto& row : answer["result"]) out.push_back(pj::describe(row["name"]));
    return out;
}

// First who sees which albums, then what is refused, then one album from creation to deletion.
// Type "1" lists children's albums, "2" a class's and "3" the school's.
TEST_F(StateModelTest, AlbumsFollowTheRolesAndOnlyTheClassTeacherChangesThem) {
    start("2026-12-16");
    auto parent = login("13900000001", "p");
    auto otherClassParent = login("13900000003", "q");
    auto teacher = login("13800000002", "t");
    auto otherTeacher = login("13800000003", "u");
    auto head = login("13800000001", "h");

    // Who sees which albums.
    EXPECT_EQ(albumNames(call("getClassAlbums", with(parent, {{"typ", "2"}}))), std::vector<std::string>{"春游"});
    EXPECT_EQ(albumNames(call("getClassAlbums", with(otherClassParent, {{"typ", "2"}}))), std::vector<std::string>{"手工课"});
    // The head has no class of their own and picks one with `cid`. Without it, the head's list of
    // children's albums below is empty.
    EXPECT_EQ(albumNames(call("getClassAlbums", with(head, {{"typ", "2"}, {"cid", "12"}}))), std::vector<std::string>{"手工课"});
    EXPECT_EQ(albumNames(call("getClassAlbums", with(parent, {{"typ", "1"}}))), std::vector<std::string>{"张小明"});
    EXPECT_EQ(albumNames(call("getClassAlbums", with(teacher, {{"typ", "1"}}))), (std::vector<std::string>{"张小明", "刘欣怡"}));
    EXPECT_TRUE(call("getClassAlbums", with(head, {{"typ", "1"}}))["result"].empty());
    EXPECT_EQ(albumNames(call("getClassAlbums", with(otherClassParent, {{"typ", "3"}}))),
              (std::vector<std::string>{"运动会", "六一儿童节"}));
    EXPECT_EQ(call("getClassAlbum", with(otherClassParent, {{"aid", "301"}, {"cup", "1"}}))["msg"], "NoPermission");
    // A child's album has the id "k" and the student id, so "k501" belongs to 501 and is closed to
    // the parent of 503.
    EXPECT_EQ(call("getClassAlbum", with(otherClassParent, {{"aid", "k501"}, {"cup", "1"}}))["msg"], "NoPermission");
    EXPECT_EQ(call("getClassAlbum", with(head, {{"aid", "k501"}, {"cup", "1"}}))["result"].size(), 1u);

    struct Refusal {
        const char* what;
        const Json& who;
        const char* action;
        // Whole parameters, not just an `hfb`, because these actions read different names.
        Json keys;
        const char* msg;
    };
    const Refusal refusals[] = {
        {"a parent adds no album", parent, "addClassAlbum", {{"typ", "2"}, {"anm", "x"}}, "NoPermission"},
        {"the head adds no album", head, "addClassAlbum", {{"typ", "3"}, {"anm", "x"}}, "NoPermission"},
        {"an album needs a name", teacher, "addClassAlbum", {{"typ", "2"}, {"anm", ""}}, "Failure"},
        {"another class's album", otherTeacher, "deleteAlbum", {{"hfb", "[301]"}}, "NoPermission"},
        {"a child's album stays", teacher, "deleteAlbum", {{"hfb", "[\"k501\"]"}}, "Failure"},
        {"no such album", teacher, "deleteAlbum", {{"hfb", "[999]"}}, "Failure"},
        {"the head deletes no photo", head, "deleteClassAlbum", {{"hfb", "[401]"}}, "NoPermission"},
        {"another class's photo", otherTeacher, "deleteClassAlbum", {{"hfb", "[403]"}}, "NoPermission"},
    };
    for (const auto& r : refusals) EXPECT_EQ(call(r.action, with(r.who, r.keys))["msg"], r.msg) << r.what;

    // The class's teacher: an album, photos into it, one photo out, the album out.
    EXPECT_EQ(call("addClassAlbum", with(teacher, {{"typ", "2"}, {"anm", "画画"}}))["msg"], "Success");
    auto listed = call("getClassAlbums", with(parent, {{"typ", "2"}}))["result"];
    // Newest first. Exactly two names also means that no refused call above created or deleted an
    // album of this class.
    ASSERT_EQ(albumNames({{"result", listed}}), (std::vector<std::string>{"画画", "春游"}));
    // A listing gives the album's id as `cid`; the same value goes back as `album_id` in the
    // upload and `aid` when reading.
    const auto album = pj::describe(listed[0]["cid"]);
    // Uploads two pictures to the new album. `register_name` says who is uploading; only that
    // changes between the calls, and a refusal comes as HTTP status 403, not as a "msg".
    auto upload = [&](const std::string& registerName) {
        std::vector<platform::MultipartPart> parts = {
            platform::MultipartPart::field("school_id", "1"), platform::MultipartPart::field("class_id", "11"),
            platform::MultipartPart::field("register_name", registerName), platform::MultipartPart::field("album_id", album),
            platform::MultipartPart::fileBytes("uploadimg", "asdf.jpg", "image/jpg", "one"),
            platform::MultipartPart::fileBytes("uploadimg", "asdf.jpg", "image/jpg", "two")};
        return fetch(HttpRequest::postMultipart(sim->baseUrl() + "/api/UploadClassAlbum.do?", std::move(parts)));
    };
    EXPECT_EQ(upload("13800000003").status, 403) << "not that class's teacher";
    EXPECT_EQ(upload("13900000001").status, 403) << "a parent";
    ASSERT_EQ(upload("13800000002").status, 200);
    // `ls` sets the rows per page. With 1, the second photo is left for the next page and the
    // trailer follows the first.
    auto photos = call("getClassAlbum", with(parent, {{"aid", album}, {"cup", "1"}, {"ls", "1"}}))["result"];
    ASSERT_EQ(photos.size(), 2u) << "one photo a page and the trailer";
    EXPECT_TRUE(photos[1].contains("info"));
    EXPECT_EQ(fetch(HttpRequest::get(pj::describe(photos[0]["pic_url"]))).body, "one");
    const auto first = pj::describe(photos[0]["id"]);
    EXPECT_EQ(call("deleteClassAlbum", with(teacher, {{"hfb", "[" + first + "]"}}))["msg"], "Success");
    // Without `ls` the one photo left fits on the page, so the row counted here is the photo and
    // no trailer follows.
    EXPECT_EQ(call("getClassAlbum", with(parent, {{"aid", album}, {"cup", "1"}}))["result"].size(), 1u);
    EXPECT_EQ(call("deleteAlbum", with(teacher, {{"hfb", "[" + album + "]"}}))["msg"], "Success");
    EXPECT_EQ(albumNames(call("getClassAlbums", with(parent, {{"typ", "2"}}))), std::vector<std::string>{"春游"});
    // A deleted album is refused as unknown, not answered with an empty list.
    EXPECT_EQ(call("getClassAlbum", with(parent, {{"aid", album}, {"cup", "1"}}))["msg"], "Failure");
}


}  // namespace
}  // namespace backendsim
