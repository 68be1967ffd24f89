/*
 * Runs the menu readers over one table of extension texts, each parsed from JSON, and compares all
 * their answers row by row.
 */
#include "Chat/Text/RobotMenu.h"

#include <gtest/gtest.h>

#include "Platform/Core/Json.h"

namespace chatui {
namespace {

using platform::Json;

TEST(RobotMenu, ReadsTheMenuOfARobotMessageOnly) {
    // A null optional is expected for a menu without a title, "" for a message that is no menu.
    // The list [1,"二"] under the title "N" gives the lines N, 1 and 二, as the number is written in
    // its JSON form. The last two rows are not objects at all.
    struct Case {
        const char* ext;
        bool isMenu;
        std::optional<std::string> digest, content;
    } cases[] = {
        {R"({"qk_robot_message":true,"msgtype":{"choice":{"title":"Pick one","list":["A","B"]}}})",
         true, "Pick one", "Pick one\nA\nB"},
        {R"({"qk_robot_message":1,"msgtype":{"choice":{"title":"Menu"}}})", true, "Menu", "Menu"},
        {R"({"qk_robot_message":true,"msgtype":{"choice":{"list":["A"]}}})", true, std::nullopt,
         std::nullopt},
        {R"({"qk_robot_message":true,"msgtype":{"choice":{"title":"N","list":[1,"二"]}}})", true, "N",
         "N\n1\n二"},
        {R"({"msgtype":{"choice":{"title":"Pick one"}}})", false, "", ""},
        {R"({"qk_robot_message":true,"msgtype":"choice"})", false, "", ""},
        {R"({"qk_robot_message":true,"msgtype":{"other":{}}})", false, "", ""},
        {R"({"qk_robot_message":true})", false, "", ""},
        {R"(null)", false, "", ""},
        {R"([1,2])", false, "", ""},
    };
    for (const auto& c : cases) {
        // Adds the row's JSON to a failure message, since the rows share the same checks.
        SCOPED_TRACE(c.ext);
        const auto ext = Json::parse(c.ext);
        EXPECT_EQ(c.isMenu, isRobotMenuMessage(ext));
        EXPECT_EQ(c.digest, getRobotMenuMessageDigest(ext));
        EXPECT_EQ(c.content, getRobotMenuMessageContent(ext));
    }
}

}  // namespace
}  // namespace chatui
