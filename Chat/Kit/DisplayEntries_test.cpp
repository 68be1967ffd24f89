/*
 * Checks the display entries at two levels. The plain tests inspect the list that
 * displayEntriesForGroup returns, without touching storage; the StoredEntries tests pass such
 * lists through writeDisplayEntries and read them back with displayEntryOf. Both levels draw on
 * the same two address books, whose gaps and shared user id the expected values depend on, so
 * changing one person there affects several tests.
 */
#include "Chat/Kit/DisplayEntries.h"

#include <gtest/gtest.h>

#include "App/Kit/ChatLibrary.h"
#include "Chat/Kit/ChatKeys.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/UserDefaults.h"

namespace chatui {
namespace {

using platform::Json;

// Five people, of whom three give a write: user 2 has a numeric id and no avatar, user 3 has no
// name, the fourth person has no id, and user 4 has an id but neither name nor avatar.
const Json kStudents = Json::parse(R"js([
    {"user_id": "1", "student_name": "Ann", "logo": "http://x/1.png", "class_name": "Small"},
    {"user_id": 2, "student_name": "Bob", "class_name": "Middle"},
    {"user_id": "3", "logo": "http://x/3.png", "class_name": "Small"},
    {"student_name": "Nobody", "logo": "http://x/n.png", "class_name": "Small"},
    {"user_id": "4", "class_name": "Small"}
])js");
// User id 1 is also in the students' book, with another name, avatar and class, which makes the
// order of writes and the class filter visible.
const Json kTeachers = Json::parse(R"js([
    {"user_id": "9", "student_name": "Ms Lee", "logo": "http://x/9.png", "class_name": "Small"},
    {"user_id": "1", "student_name": "Ann (teacher)", "logo": "http://x/1t.png", "class_name": "Middle"}
])js");

// Keeps order and duplicates, so a comparison also checks which write comes last.
std::vector<std::string> keysOf(const std::vector<DisplayEntryWrite>& writes) {
    std::vector<std::string> keys;
    for (const auto& write : writes) keys.push_back(write.key);
    return keys;
}

TEST(DisplayEntries, TheClassOfAHeadsGroupIsTheSubjectsLastPart) {
    EXPECT_EQ(classNameOfGroupSubject("School-Branch-Small"), "Small");
    EXPECT_EQ(classNameOfGroupSubject("Small"), "Small");
    // A trailing dash leaves an empty class, which for a head selects nobody.
    EXPECT_EQ(classNameOfGroupSubject("Small-"), "");
    EXPECT_EQ(classNameOfGroupSubject(""), "");
}

TEST(DisplayEntries, WhoGetsAnEntryByRoleSubjectAndBooks) {
    struct Case {
        const char* name;
        std::string role, subject;
        Json students, teachers;
        std::vector<std::string> keys;
    };
    // A default-constructed Json is null, so it fails the is_array check and the book is skipped.
    const Json none;  // a book that was never stored
    // Where everyone is taken, velto_1 appears twice, once per book, because duplicates are
    // settled only on storing. For a head, "School-Small" keeps students 1 and 3 and teacher 9,
    // while "Middle" keeps student 2 and the teacher with id 1.
    const Case cases[] = {
        {"parent: everyone of both books, in order",
         "0",
         "Anything",
         kStudents,
         kTeachers,
         {"velto_1", "velto_2", "velto_3", "velto_9", "velto_1"}},
        {"teacher: the same",
         "1",
         "",
         kStudents,
         kTeachers,
         {"velto_1", "velto_2", "velto_3", "velto_9", "velto_1"}},
        {"no role stored: the same",
         "",
         "G",
         kStudents,
         kTeachers,
         {"velto_1", "velto_2", "velto_3", "velto_9", "velto_1"}},
        {"head: only the group's class",
         "2",
         "School-Small",
         kStudents,
         kTeachers,
         {"velto_1", "velto_3", "velto_9"}},
        {"head, subject without dash: compared whole",
         "2",
         "Middle",
         kStudents,
         kTeachers,
         {"velto_2", "velto_1"}},
        {"head, class names compare case-sensitively", "2", "small", kStudents, kTeachers, {}},
        {"head without subject: nobody", "2", "", kStudents, kTeachers, {}},
        {"no students' book: the teachers still",
         "0",
         "G",
         none,
         kTeachers,
         {"velto_9", "velto_1"}},
        {"no teachers' book: the students",
         "0",
         "G",
         kStudents,
         none,
         {"velto_1", "velto_2", "velto_3"}},
        {"books that are not arrays: nobody", "0", "G", Json("x"), Json::object(), {}},
    };
    for (const auto& c : cases) {
        // Names the table row in a failure message, since all rows share one expectation.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keysOf(displayEntriesForGroup(c.role, c.subject, c.students, c.teachers)),
                  c.keys);
    }
}

TEST(DisplayEntries, AnEntryHoldsOnlyTheFieldsThePersonHas) {
    const auto writes = displayEntriesForGroup("0", "G", kStudents, Json());
    // ASSERT stops the test here on a wrong size, before the indexing below could run past the
    // end.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].value, Json({{kDisplayName, "Ann"}, {kDisplayLogo, "http://x/1.png"}}));
    // No avatar: no avatar address at all, never the text of a missing value.
    EXPECT_EQ(writes[1].value, Json({{kDisplayName, "Bob"}}));
    // No name: the avatar is kept.
    EXPECT_EQ(writes[2].value, Json({{kDisplayLogo, "http://x/3.png"}}));
}

TEST(DisplayEntries, TheKeyIsTheChatUserNameTheMemberLogsInWith) {
    // Readers pass the chat user name a message or an occupant carries: never prefixed again.
    EXPECT_EQ(chatKey::displayEntry("velto_13900000003"), "velto_13900000003");
    const auto writes = displayEntriesForGroup(
        "0", "G", Json::array({{{"user_id", "13900000003"}, {"student_name", "Sue"}}}), Json());
    ASSERT_EQ(writes.size(), 1u);
    // Compared with both the helper and the literal text, so a changed prefix fails here even if
    // writer and helper still agree.
    EXPECT_EQ(writes[0].key, chatUsernameOfUserId("13900000003"));
    EXPECT_EQ(writes[0].key, "velto_13900000003");
}

class StoredEntries : public ::testing::Test {
protected:
    // Members are built in declaration order and destroyed in reverse, so the root exists before
    // the defaults are obtained and outlasts this pointer to them.
    platform::ScopedAppRoot root;
    std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::standard();
};

TEST_F(StoredEntries, LaterWritesWinAndReadersFindThemByChatUserName) {
    writeDisplayEntries(*defaults, displayEntriesForGroup("0", "G", kStudents, kTeachers));
    // Present in both books: the teacher's values, written later.
    EXPECT_EQ(displayEntryOf(*defaults, "velto_1"),
              (DisplayEntry{"Ann (teacher)", "http://x/1t.png"}));
    EXPECT_EQ(displayEntryOf(*defaults, "velto_2"), (DisplayEntry{"Bob", std::nullopt}));
    // Student 4 has an id but neither name nor avatar, so no entry was written.
    EXPECT_EQ(displayEntryOf(*defaults, "velto_4"), std::nullopt);
    // The person without an id must be skipped, not stored under a key made from the text of a
    // missing value.
    EXPECT_EQ(displayEntryOf(*defaults, "velto_(null)"), std::nullopt);
}

TEST_F(StoredEntries, AKeyHoldingSomethingElseIsNeitherOverwrittenNorReadAsAnEntry) {
    // The login user's own chat user name may hold other data (the stored applications).
    const Json applications = Json::array({{{"title", "velto_9"}, {"applyStyle", 0}}});
    defaults->setObject(applications, "velto_9");
    // Both teachers are in the list: velto_9 is passed over because it holds an array, and the
    // loop still goes on to store velto_1.
    writeDisplayEntries(*defaults, displayEntriesForGroup("0", "G", Json(), kTeachers));
    EXPECT_EQ(defaults->objectForKey("velto_9"), applications);
    EXPECT_EQ(displayEntryOf(*defaults, "velto_9"), std::nullopt);
    EXPECT_TRUE(displayEntryOf(*defaults, "velto_1").has_value());
}

}  // namespace
}  // namespace chatui
