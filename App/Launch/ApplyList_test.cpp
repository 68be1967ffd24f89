/*
 * Checks the order and messages of the application list after repeated additions, using a local
 * list so that the shared one is not touched.
 */
#include "App/Launch/ApplyList.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Json;

Json apply(const char* username, int style, const char* message) {
    return {{"title", username}, {"username", username}, {"applyMessage", message}, {"applyStyle", style}};
}

// Puts order, style and message into one string, each entry followed by a space, so a single
// comparison also catches an extra entry.
std::string listed(const ApplyList& list) {
    std::string text;
    for (const auto& e : list.entries()) {
        text += e["username"].get<std::string>() + "/" + std::to_string(e["applyStyle"].get<int>()) + ":" +
                e["applyMessage"].get<std::string>() + " ";
    }
    return text;
}

TEST(ApplyListTest, ARepeatedApplicationMovesToTheTopWithItsNewMessage) {
    ApplyList list;
    list.addNewApply(apply("velto_1", 0, "a"));
    list.addNewApply(apply("velto_2", 0, "b"));
    list.addNewApply(apply("velto_3", 0, "c"));
    EXPECT_EQ(listed(list), "velto_1/0:a velto_2/0:b velto_3/0:c ");

    // velto_2 sits in the middle: velto_1 must move down one place while velto_3 stays where it
    // is.
    list.addNewApply(apply("velto_2", 0, "again"));
    EXPECT_EQ(listed(list), "velto_2/0:again velto_1/0:a velto_3/0:c ");

    // The same applicant in another style is another application.
    list.addNewApply(apply("velto_3", 2, "join"));
    EXPECT_EQ(listed(list), "velto_2/0:again velto_1/0:a velto_3/0:c velto_3/2:join ");

    // The top one applying again stays on top, with one entry.
    list.addNewApply(apply("velto_2", 0, "third"));
    EXPECT_EQ(listed(list), "velto_2/0:third velto_1/0:a velto_3/0:c velto_3/2:join ");
}

}  // namespace
