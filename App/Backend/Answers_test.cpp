/*
 * Feeds small JSON literals to the answer readers and compares the resulting texts. The first
 * tests cover how single values are rendered and how answers of the wrong shape read; the later
 * ones take the readers in groups, with numbers, nulls and lists placed where texts are expected.
 * Table-driven cases print their input on failure, so the failing row can be found. The tests
 * share only the parsing helper and no state.
 */
#include "App/Backend/Answers.h"

#include <gtest/gtest.h>

#include <tuple>

using platform::Json;

namespace {

// Dereferences the parse result unchecked, so every literal passed in must be well-formed JSON.
Json parsed(const char* text) { return *platform::json::parse(text); }

TEST(AnswersTest, FieldTextIsThePercentAtTextOfAnyValue) {
    const Json record = parsed(R"({"s":"text","i":12,"f":1.5,"w":2.0,"b":true,"n":null,"o":{"a":1}})");
    // 2.0 loses its fraction and true becomes "1". Null is a present value with a text of its own,
    // so only the missing key falls back to "-".
    const std::pair<const char*, const char*> cases[] = {
        {"s", "text"}, {"i", "12"}, {"f", "1.5"}, {"w", "2"}, {"b", "1"}, {"n", "<null>"}, {"o", R"({"a":1})"},
        {"missing", "-"},
    };
    for (const auto& [key, text] : cases) EXPECT_EQ(answers::fieldText(record, key, "-"), text) << key;
    // A list has no keys, so it reads like an object without the field.
    EXPECT_EQ(answers::fieldText(Json::array({1}), "s", "-"), "-");
}

// Answers of the wrong shape read as absent: no record, no rows, empty texts.
TEST(AnswersTest, MalformedAnswersReadAsAbsent) {
    // The rows go layer by layer: values that are not lists, then an empty list, then lists whose
    // first element is not an object.
    const char* const malformed[] = {
        "null", "7", R"("text")", "{}", R"({"power":"0"})", "[]", "[null]", "[7]", R"(["x"])", "[[1,2]]",
    };
    for (const char* text : malformed) {
        SCOPED_TRACE(text);
        const Json result = parsed(text);
        // The loop accepts both outcomes: "{}" gives no rows, while "[7]" gives one row whose
        // texts are empty.
        for (const auto& branch : answers::branches(result)) EXPECT_EQ(branch.kind_name + branch.id, "");
        EXPECT_FALSE(answers::newestNotice(result).has_value());
        EXPECT_FALSE(answers::mailBooks(result).student.has_value());
        EXPECT_EQ(answers::loadConfig(result).serverIp, "");
        EXPECT_EQ(answers::tabPage(result), "(null)");
        // Conditional because login refuses "[]" but returns a record of empty fields for
        // "[null]".
        if (const auto record = answers::login(result)) {
            EXPECT_EQ(record->power, "");
        }
        for (const auto& slide : answers::slides(result)) EXPECT_EQ(slide.pic_url, "");
        EXPECT_FALSE(answers::helpContent(result).has_value());
        // "{}" gives no list at all, "[]" an empty one and "[7]" a single "".
        if (const auto urls = answers::uploadedFiles(result)) {
            for (const auto& url : *urls) EXPECT_EQ(url, "");
        }
    }
}

TEST(AnswersTest, UploadedFilesInPartOrderAndHelpOnlyAsText) {
    // The number 7 is not a text, so the second entry is "" and the third address stays at index
    // 2.
    EXPECT_EQ(answers::uploadedFiles(parsed(R"([{"fileurl":"http://h/1.jpg"},{"fileurl":7},{"fileurl":"http://h/3.jpg"}])")),
              (std::vector<std::string>{"http://h/1.jpg", "", "http://h/3.jpg"}));
    EXPECT_FALSE(answers::uploadedFiles(parsed(R"({"fileurl":"http://h/1.jpg"})")).has_value());
    EXPECT_EQ(answers::helpContent(parsed(R"([{"content":"<p>帮助</p>"}])")), "<p>帮助</p>");
    // The number 12 is not rendered as "12" here, because helpContent reads through textOnly.
    EXPECT_FALSE(answers::helpContent(parsed(R"([{"content":12}])")).has_value());
}

TEST(AnswersTest, LoginRecordKeepsNumbersAsTheirText) {
    // Numbers and texts are mixed on purpose: 3 must come out as "3", and the absent password as
    // "" without spoiling the record.
    const auto record = answers::login(parsed(R"([{"power":3,"user_id":"u7","class_id":12,"school_name":"阳光"}])"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->power, "3");
    EXPECT_EQ(record->user_id, "u7");
    EXPECT_EQ(record->class_id, "12");
    EXPECT_EQ(record->school_name, "阳光");
    EXPECT_EQ(record->password, "");
    EXPECT_FALSE(answers::login(parsed("[]")));
}

TEST(AnswersTest, BranchIdsComeAsTextsOrNumbers) {
    // The third element has a list as its id and the fourth is a bare number. Both must still
    // produce a row, hence four.
    const auto list = answers::branches(parsed(R"([{"kind_name":"东园","id":5},{"kind_name":"西园","id":"w"},{"id":[1]},3])"));
    // ASSERT stops the test here on a wrong size, so the indexing below cannot run past the end.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].kind_name, "东园");
    EXPECT_EQ(list[0].id, "5");
    EXPECT_EQ(list[1].id, "w");
    EXPECT_EQ(list[2].kind_name, "");
    EXPECT_EQ(list[2].id, "");
    EXPECT_EQ(list[3].id, "");
}

TEST(AnswersTest, NoticeKeepsOnlyTextsWhereTheListShowsTexts) {
    // The three optional fields get a number, a text and a null, and only the text survives. The
    // number in "id" is kept as "41", since that field accepts any value.
    const auto n = answers::notice(parsed(R"({"id":41,"power":"2","title":"开会","student_name":7,"thistime":"2015-03-12 08:05:09","files":null})"));
    EXPECT_EQ(n.id, "41");
    EXPECT_EQ(n.power, "2");
    EXPECT_FALSE(n.student_name.has_value());
    EXPECT_EQ(n.thistime, "2015-03-12 08:05:09");
    EXPECT_FALSE(n.files.has_value());
    EXPECT_EQ(n.tfrom, "");
}

TEST(AnswersTest, MailBooksAndConfigurationOfTheFirstRecord) {
    const auto books = answers::mailBooks(parsed(R"([{"student":[{"user_id":"1"}]}])"));
    // The next line dereferences the optional, so the test has to stop here if it is empty.
    ASSERT_TRUE(books.student);
    EXPECT_EQ(books.student->size(), 1u);
    EXPECT_FALSE(books.teacher);
    // The boolean gives "" because loadConfig takes only texts and numbers; fieldText would have
    // made it "1".
    const auto config = answers::loadConfig(parsed(R"([{"telephone":4001234567,"serverIp":"h:1","welcomePic":true}])"));
    EXPECT_EQ(config.telephone, "4001234567");
    EXPECT_EQ(config.serverIp, "h:1");
    EXPECT_EQ(config.welcomePic, "");
}

}  // namespace

namespace {

TEST(AnswersTest, CommunityPostsKeepTextsWhereCardsShowTextsAndSplitSwapPictures) {
    // A number in "area" and a null in "thistime" are dropped, while the number in "praise"
    // becomes "4". "contentcount" feeds `comments`.
    const auto saying = answers::saying(parsed(
        R"({"id":12,"user_id":"u1","student_name":"小明","area":3,"thistime":null,"file":"http://f/1.jpg","praise":4,"contentcount":"2"})"));
    EXPECT_EQ(saying.id, "12");
    EXPECT_EQ(saying.name, "小明");
    EXPECT_FALSE(saying.area);
    EXPECT_FALSE(saying.thistime);
    EXPECT_EQ(saying.praise, "4");
    EXPECT_EQ(saying.comments, "2");
    EXPECT_EQ(saying.file, "http://f/1.jpg");

    struct Case {
        const char* element;
        std::vector<std::string> pictures;
        std::optional<std::string> views;
    };
    // The first two rows split: in the second, "x" is kept although it lacks the prefix, and the
    // view count may be a number or a text. The remaining rows give no pictures, for an empty
    // text, a null, another scheme and a list. A view count that is null or missing stays unset.
    const Case cases[] = {
        {R"({"pic_url":"http://a|http://b|http://c","view_count":99})", {"http://a", "http://b", "http://c"}, "99"},
        {R"({"pic_url":"http://a|x","view_count":"100"})", {"http://a", "x"}, "100"},
        {R"({"pic_url":"","view_count":null})", {}, std::nullopt},
        {R"({"pic_url":null})", {}, std::nullopt},
        {R"({"pic_url":"ftp://a"})", {}, std::nullopt},
        {R"({"pic_url":["http://a"]})", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto post = answers::swapPost(parsed(c.element));
        EXPECT_EQ(answers::swapPictures(post), c.pictures) << c.element;
        EXPECT_EQ(post.view_count, c.views) << c.element;
    }
    const auto comment = answers::swapComment(parsed(R"({"user_name":"王老师","content":"好","thistime":"2015-06-12 10:23:45"})"));
    EXPECT_EQ(comment.name, "王老师");
    // Sayings look under "student_name", so the same "user_name" record gives an empty name here.
    EXPECT_EQ(answers::sayingComment(parsed(R"({"user_name":"王老师"})")).name, "");
    EXPECT_EQ(answers::forumArticle(parsed(R"({"id":15})")).title, "");
    EXPECT_EQ(answers::forumArticle(parsed(R"({"id":15})")).id, "15");
}

// The three album records of `getClassAlbums`: which key opens, labels, titles and covers each.
TEST(AnswersTest, AlbumsOpenLabelAndCoverByTheirKind) {
    // Each element is read twice, as a listed album and as the parent's own child's album, with a
    // separate expected result for each reading.
    struct Case {
        const char* element;
        answers::Album listed, own;
    };
    // In the last row "listClassAlbum" is a text, so it does not count as a list; the cover falls
    // back to "pic_url", which is missing too, and ends as "".
    const Case cases[] = {
        {R"({"cid":301,"name":"春游","listClassAlbum":[{"pic_url":"http://h/a.jpg"},{"pic_url":"http://h/b.jpg"}]})",
         {"301", "春游", "春游", "http://h/a.jpg"}, {"301", "春游", "春游", "http://h/a.jpg"}},
        {R"({"cid":"302","name":"空","listClassAlbum":[]})", {"302", "空", "空", ""}, {"302", "空", "空", ""}},
        // The child's own album: `aid`, the record's own picture, the child's name.
        {R"({"aid":"k501","pic_url":"http://h/c.jpg"})", {"", "", "", ""}, {"k501", "张小明", "张小明", "http://h/c.jpg"}},
        {R"({"aid":"k501","name":"宝宝","pic_url":"http://h/c.jpg"})", {"", "宝宝", "宝宝", ""},
         {"k501", "宝宝", "张小明", "http://h/c.jpg"}},
        {R"({"cid":"9","listClassAlbum":"none"})", {"9", "", "", ""}, {"9", "张小明", "张小明", ""}},
    };
    for (const auto& c : cases) {
        const auto listed = answers::listedAlbum(parsed(c.element));
        const auto own = answers::ownChildAlbum(parsed(c.element), "张小明");
        // Album declares no equality operator, so the four fields are tied and compared together.
        EXPECT_EQ(std::tie(listed.id, listed.name, listed.title, listed.cover),
                  std::tie(c.listed.id, c.listed.name, c.listed.title, c.listed.cover)) << c.element;
        EXPECT_EQ(std::tie(own.id, own.name, own.title, own.cover), std::tie(c.own.id, c.own.name, c.own.title, c.own.cover))
            << c.element;
    }
    const auto child = answers::childAlbum(parsed(R"({"id":"k502","name":"刘欣怡","pic_url":"http://h/d.jpg"})"));
    EXPECT_EQ(std::tie(child.id, child.name, child.cover), std::tie("k502", "刘欣怡", "http://h/d.jpg"));
    const auto photo = answers::albumPhoto(parsed(R"({"id":401,"pic_url":"http://h/e.jpg"})"));
    EXPECT_EQ(std::tie(photo.id, photo.pic_url), std::tie("401", "http://h/e.jpg"));
}

}  // namespace
