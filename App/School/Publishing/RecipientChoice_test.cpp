/*
 * Checks the choice without any screen: what each mode lists, how toggling changes the summary and
 * the ids, and what unusable books give. Both modes read the same two small books, so the
 * differences between the expected results come from the mode alone.
 */
#include "App/School/Publishing/RecipientChoice.h"

#include <gtest/gtest.h>

using platform::Json;

namespace {

// Only 小一班 has two students, so it alone can be partly chosen.
const Json kStudents = Json::parse(R"([
    {"user_id":"1","student_name":"张小明","class_name":"小一班"},
    {"user_id":"2","student_name":"刘欣怡","class_name":"小一班"},
    {"user_id":"3","student_name":"陈浩然","class_name":"中一班"},
    {"user_id":"4","student_name":"周一","class_name":"大一班"}])");
// Two teachers share the name 王老师 and two share 中一班, while 大一班 has none; the head's test relies on
// all three.
const Json kTeachers = Json::parse(R"([
    {"user_id":"t1","student_name":"王老师","class_name":"小一班"},
    {"user_id":"t2","student_name":"赵老师","class_name":"中一班"},
    {"user_id":"t3","student_name":"王老师","class_name":"中一班"}])");

TEST(RecipientChoiceTest, ATeacherChoosesStudentsByClass) {
    RecipientChoice choice(RecipientChoice::Mode::teacher, kStudents, kTeachers);
    ASSERT_EQ(choice.numberOfSections(), 3u);
    EXPECT_EQ(choice.sectionTitle(0), "小一班");
    EXPECT_EQ(choice.sectionTitle(2), "大一班");
    EXPECT_FALSE(choice.isExpanded(0));
    EXPECT_EQ(choice.summary(), "");
    // Chosen out of order: the summary follows the book, the ids the order chosen.
    choice.toggle(0, 1);
    // The chosen ids are now "2", "1", yet a full class is written without names.
    choice.toggle(0, 0);
    EXPECT_TRUE(choice.isAllChosen(0));
    EXPECT_EQ(choice.summary(), "小一班。");
    choice.toggle(1, 0);
    EXPECT_EQ(choice.summary(), "小一班,中一班。");
    // Takes "1" out again, so the class is partly chosen and its remaining name appears in
    // brackets.
    choice.toggle(0, 0);
    EXPECT_EQ(choice.summary(), "小一班(刘欣怡),中一班。");
    EXPECT_EQ(choice.recipientIds(), (std::vector<std::string>{"2", "3"}));
    choice.toggleAll(2);
    EXPECT_EQ(choice.recipientIds(), (std::vector<std::string>{"2", "3", "4"}));
    // The section's only student is chosen, so a second call clears it.
    choice.toggleAll(2);
    EXPECT_FALSE(choice.isChosen(2, 0));
}

TEST(RecipientChoiceTest, TheHeadChoosesTeachersAndWholeClasses) {
    RecipientChoice choice(RecipientChoice::Mode::head, kStudents, kTeachers);
    ASSERT_EQ(choice.numberOfSections(), 2u);
    EXPECT_EQ(choice.sectionTitle(0), "幼儿园老师");
    EXPECT_EQ(choice.numberOfEntries(0), 3u);  // a repeated name is listed twice
    // Classes come from the teacher records: 大一班 has students but no teacher.
    ASSERT_EQ(choice.numberOfEntries(1), 2u);
    EXPECT_EQ(choice.entryName(1, 1), "中一班");
    choice.toggle(0, 0);
    // Row 0 was toggled; row 2 has the same name and so the same key.
    EXPECT_TRUE(choice.isChosen(0, 2)) << "one choice for both rows of the name";
    choice.toggle(1, 0);
    EXPECT_EQ(choice.summary(), "王老师,小一班。");
    // The class's students in the book's order, then every teacher of the chosen name.
    EXPECT_EQ(choice.recipientIds(), (std::vector<std::string>{"1", "2", "t1", "t3"}));
}

TEST(RecipientChoiceTest, EmptyOrMalformedBooks) {
    // Null, an empty list, a plain text and a list without a single record must all act as an
    // empty book.
    for (const Json& book : {Json(), Json::array(), Json("text"), Json::parse(R"([1,"x",null])")}) {
        RecipientChoice teacher(RecipientChoice::Mode::teacher, book, book);
        EXPECT_EQ(teacher.numberOfSections(), 0u);
        RecipientChoice head(RecipientChoice::Mode::head, book, book);
        // The head's two sections exist even with nothing to list, whereas a teacher's sections
        // arise from the students.
        ASSERT_EQ(head.numberOfSections(), 2u);
        EXPECT_TRUE(head.isAllChosen(0));  // 0 of 0
        EXPECT_TRUE(head.recipientIds().empty());
        EXPECT_EQ(head.summary(), "");
    }
}

}  // namespace
