/*
 * Checks the pure decisions behind the chat settings and chat login screens without building a
 * screen. The push cases go through the whole round: stored options are read into an edit, the
 * edit is changed, and the difference is compared as the JSON text of the update. The login cases
 * hold error codes and names against tables of expected answers.
 */
#include "Chat/Contacts/Settings/SettingsRules.h"

#include <gtest/gtest.h>

#include "Platform/Core/Json.h"

namespace chatsettings {
namespace {

// Both hours end up set here whatever the status is, so a test that needs options without hours
// has to reset them afterwards.
QKPushNotificationOptions stored(int style, int status, int start, int end, std::string nick) {
    QKPushNotificationOptions options;
    options.displayStyle = style;
    options.noDisturbStatus = status;
    options.noDisturbingStartH = start;
    options.noDisturbingEndH = end;
    options.nickname = std::move(nick);
    return options;
}

// The body the update sends, "" when nothing is sent.
std::string sent(const QKPushNotificationOptions& options, const PushOptionsEdit& edit) {
    // An empty string can stand for "nothing sent" because a JSON body, even one without fields,
    // does not print as empty text.
    const auto changes = pushOptionChanges(options, edit);
    return changes ? changes->updateBody().dump() : "";
}

TEST(PushOptions, OnlyWhatChangedIsSent) {
    // The starting point is a night period, 22 to 7, so choosing night again yields equal hours
    // and has to count as no change.
    const auto night = stored(1, 1, 22, 7, "anna");
    struct Case {
        const char* name;
        std::function<void(PushOptionsEdit&)> change;
        std::string body;
    } const cases[] = {
        {"nothing changed", [](PushOptionsEdit&) {}, ""},
        {"the detail switched off", [](PushOptionsEdit& e) { e.displayStyle = 0; },
         R"({"display_style":0})"},
        {"another nickname", [](PushOptionsEdit& e) { e.nickName = "Anna"; },
         R"({"nickname":"Anna"})"},
        {"the same nickname again", [](PushOptionsEdit& e) { e.nickName = "anna"; }, ""},
        {"an empty nickname is kept", [](PushOptionsEdit& e) { e.nickName = ""; }, ""},
        {"all day", [](PushOptionsEdit& e) { e.choose(kNoDisturbChoices[0]); },
         R"({"no_disturb_status":0,"no_disturb_start_hour":0,"no_disturb_end_hour":24})"},
        {"night chosen again", [](PushOptionsEdit& e) { e.choose(kNoDisturbChoices[1]); }, ""},
        // The service refuses -1 hours, and the whole update with them.
        {"off", [](PushOptionsEdit& e) { e.choose(kNoDisturbChoices[2]); },
         R"({"no_disturb_status":2})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The edit is read afresh for each case, so one case's change does not leak into the next.
        auto edit = PushOptionsEdit::fromOptions(night);
        c.change(edit);
        EXPECT_EQ(c.body, sent(night, edit));
        if (const auto changes = pushOptionChanges(night, edit)) {
            EXPECT_TRUE(changes->hasValidHours());
        }
    }
}

TEST(PushOptions, AQuietPeriodThatIsOffReadsAsMinusOneHours) {
    // The hours 22 and 7 are stored although the status is 2. It is the status that makes the edit
    // read -1, not a lack of hours.
    const auto off = stored(0, 2, 22, 7, "");
    const auto edit = PushOptionsEdit::fromOptions(off);
    EXPECT_EQ(2, edit.noDisturbingStatus);
    EXPECT_EQ(-1, edit.noDisturbingStart);
    EXPECT_EQ(-1, edit.noDisturbingEnd);
    // The stored hours differ from -1: "save" sends the period again, without hours.
    EXPECT_EQ(R"({"no_disturb_status":2})", sent(off, edit));
    // Without stored hours nothing is sent.
    auto bare = off;
    // The edit still holds -1, but there are no stored hours left to differ from it, so the same
    // "off" status now sends nothing.
    bare.noDisturbingStartH.reset();
    bare.noDisturbingEndH.reset();
    EXPECT_EQ("", sent(bare, PushOptionsEdit::fromOptions(bare)));
}

TEST(ChatLoginErrors, TheTableOfTexts) {
    struct Case {
        int code;
        const char* registration;
        const char* login;  // "": the error's description
    } const cases[] = {
        {0, "register.success", "login.fail"},
        {404, "register.fail", ""},
        {1003, "error.connectServerFail", "error.connectServerFail"},
        {1004, "error.connectServerTimeout", "error.connectServerTimeout"},
        {1005, "register.fail", ""},
        {1007, "register.repeat", "login.fail"},
        {1036, "error.connectNetworkFail", "error.connectNetworkFail"},
        {1002, "register.fail", "login.fail"},
        {500, "register.fail", "login.fail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // An empty key in the table compares equal to an ErrorText that asks for the error's own
        // description.
        EXPECT_EQ(ErrorText{c.registration}, registrationErrorText(c.code));
        EXPECT_EQ(ErrorText{c.login}, loginErrorText(c.code));
    }
}

TEST(ChatLoginNames, OnlyChineseCharactersFromU4E00ToU9FA5AreChinese) {
    struct Case {
        const char* text;
        bool chinese;
    } const cases[] = {
        {"张三", true}, {"一", true}, {"龥", true}, {"", false}, {"zhang三", false},
        {"张 三", false}, {"〇", false}, {"𠀀", false}, {"abc", false},
    };
    // The edges are 一 (U+4E00) and 龥 (U+9FA5). 〇 (U+3007) lies below the range and 𠀀 (U+20000)
    // above it, and a single letter or space makes the whole text fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.chinese, isChinese(c.text));
    }
}

}  // namespace
}  // namespace chatsettings
