/*
 * Checks the list's rules on snapshots built in memory, without a screen or services. Small
 * builders make conversations and bodies, and lambdas or keyOnly stand in for the name and word
 * lookups, so an expected value shows which source was used. The larger rules run through tables
 * of named cases, where the name is traced to tell which case failed.
 */
#include "Chat/ConversationList/ConversationListRules.h"

#include <gtest/gtest.h>

namespace chatui {
namespace {

using platform::Json;

ChatMessageBodySnapshot body(int kind, std::string text = "") {
    ChatMessageBodySnapshot b;
    b.kind = kind;
    b.text = std::move(text);
    return b;
}

// The default time 0 still makes a latest message, stamped 0; only nullopt leaves the conversation
// without one, and then the bodies and the message extension are unused.
ChatConversationSnapshot conversation(std::string chatter, int type = 0,
                                      std::optional<std::int64_t> time = 0,
                                      std::vector<ChatMessageBodySnapshot> bodies = {body(1, "hi")},
                                      Json messageExt = nullptr) {
    ChatConversationSnapshot c;
    c.chatter = std::move(chatter);
    c.conversationType = type;
    if (time) {
        ChatMessageSnapshot m;
        m.timestamp = *time;
        m.bodies = std::move(bodies);
        m.ext = std::move(messageExt);
        c.latestMessage = m;
    }
    return c;
}

std::vector<std::string> chattersOf(const std::vector<ChatConversationSnapshot>& conversations) {
    std::vector<std::string> chatters;
    for (const auto& c : conversations) chatters.push_back(c.chatter);
    return chatters;
}

// Wraps the key instead of translating it, so an expected "<message.image1>" shows which key was
// asked for and that the text went through the lookup.
std::string keyOnly(std::string_view key) {
    return "<" + std::string(key) + ">";
}

TEST(ConversationListRules, NewestFirstWithEqualTimesInTheirOrderAndNoMessageLast) {
    // The 300s come first as b, d, then the 100s as a, c. "empty" has no message and counts as 0,
    // so it ties with "zero" and stays ahead of it by input order.
    const std::vector<ChatConversationSnapshot> list = {
        conversation("a", 0, 100), conversation("empty", 0, std::nullopt),
        conversation("b", 0, 300), conversation("c", 0, 100),
        conversation("d", 0, 300), conversation("zero", 0, 0)};
    EXPECT_EQ(chattersOf(sortedNewestFirst(list)),
              (std::vector<std::string>{"b", "d", "a", "c", "empty", "zero"}));
    // Many equal times: a strict order, so no sort ever reads past the list.
    std::vector<ChatConversationSnapshot> same;
    // With all times equal the output has to be the input, so any reordering among the 200 shows.
    for (int i = 0; i < 200; ++i) same.push_back(conversation(std::to_string(i), 0, 5));
    EXPECT_EQ(chattersOf(sortedNewestFirst(same)), chattersOf(same));
}

TEST(ConversationListRules,
     TheLoadPrunesEmptyAndChatroomConversationsTheChatroomCleanUpOnlyChatrooms) {
    // "emptyRoom" is both empty and a chatroom but must be listed once; "g" has a message and is
    // no chatroom, so neither clean-up takes it.
    const std::vector<ChatConversationSnapshot> all = {conversation("a"),
                                                       conversation("empty", 0, std::nullopt),
                                                       conversation("room", 2, 9),
                                                       conversation("g", 1, 9),
                                                       conversation("emptyGroup", 1, std::nullopt),
                                                       conversation("emptyRoom", 2, std::nullopt)};
    EXPECT_EQ(prunedChatters(all),
              (std::vector<std::string>{"empty", "room", "emptyGroup", "emptyRoom"}));
    // The chatroom clean-up takes "emptyRoom" for its type and leaves the other empty
    // conversations.
    EXPECT_EQ(chatroomChatters(all), (std::vector<std::string>{"room", "emptyRoom"}));
}

TEST(ConversationListRules, TheSummaryByTheKindOfTheLastBody) {
    // The extension marks the message as a robot menu. Its title differs from the body text "Pick
    // one\nA", so the summary shows which of the two was used.
    const Json menu = Json::parse(
        R"({"qk_robot_message":true,"msgtype":{"choice":{"title":"Pick one","list":["A"]}}})");
    struct Case {
        const char* name;
        ChatConversationSnapshot conversation;
        std::string summary;
    };
    // Kinds 6 and 7 have no word of their own and give an empty summary, even when the body has
    // text as in the command case. With several bodies the last one counts: a picture after a text
    // gives the picture's word.
    const Case cases[] = {
        {"text with emoticon codes", conversation("a", 0, 1, {body(1, "hi [):] [:D]")}),
         "hi \U0001F60A \U0001F603"},
        {"a robot's menu: its title", conversation("robot", 0, 1, {body(1, "Pick one\nA")}, menu),
         "Pick one"},
        {"picture", conversation("a", 0, 1, {body(2)}), "<message.image1>"},
        {"video", conversation("a", 0, 1, {body(3)}), "<message.video1>"},
        {"location", conversation("a", 0, 1, {body(4)}), "<message.location1>"},
        {"voice", conversation("a", 0, 1, {body(5)}), "<message.voice1>"},
        {"file", conversation("a", 0, 1, {body(6)}), ""},
        {"command", conversation("a", 0, 1, {body(7, "action")}), ""},
        {"the last of several bodies", conversation("a", 0, 1, {body(1, "text"), body(2)}),
         "<message.image1>"},
        {"a message without bodies", conversation("a", 0, 1, {}), ""},
        {"an empty conversation", conversation("a", 0, std::nullopt), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(summaryOf(c.conversation, keyOnly), c.summary);
    }
}

TEST(ConversationListRules, RowNamesAndPicturesWithTheGroupNameCache) {
    ChatGroupSnapshot open{.groupId = "g1", .subject = "Sunflowers", .isPublic = true};
    // isPublic is left at its default of false, which makes this the private group.
    ChatGroupSnapshot closed{.groupId = "g2", .subject = "Roses"};
    const std::vector<ChatGroupSnapshot> groups = {open, closed};
    // Always returns a name, as rowLookOf expects; the lookup for searches further down may return
    // nothing instead.
    auto nick = [](const std::string& name) {
        return name == "robot" ? std::string("Helper") : name;
    };
    // Takes the conversation by value, so each case gets its own copy with the extension set.
    auto withExt = [](ChatConversationSnapshot c, Json ext) {
        c.ext = std::move(ext);
        return c;
    };
    // The cached subject differs from the group's present "Roses", so the name in the result tells
    // whether the cache or the group list was used.
    const Json cachedRoses = {{"groupSubject", "Old name"}, {"isPublic", false}};
    struct Case {
        const char* name;
        ChatConversationSnapshot conversation;
        bool useCache;
        RowLook look;
    };
    // The last value of each look is the extension to store. It is filled only when the cache is
    // in use, was incomplete, and the group was found; the public group's case also shows that an
    // unrelated key, "top", is kept.
    const Case cases[] = {
        {"one-to-one", conversation("velto_2"), true, {"velto_2", kChatterPicture, std::nullopt}},
        {"a robot", conversation("robot"), true, {"Helper", kChatterPicture, std::nullopt}},
        {"a public group, looked up and cached",
         withExt(conversation("g1", 1), {{"top", 1}}),
         true,
         {"Sunflowers", kPublicGroupPicture,
          Json{{"top", 1}, {"groupSubject", "Sunflowers"}, {"isPublic", true}}}},
        {"a private group",
         conversation("g2", 1),
         true,
         {"Roses", kPrivateGroupPicture, Json{{"groupSubject", "Roses"}, {"isPublic", false}}}},
        {"cached: the cache wins over a changed subject",
         withExt(conversation("g2", 1), cachedRoses),
         true,
         {"Old name", kPrivateGroupPicture, std::nullopt}},
        {"half cached: looked up again",
         withExt(conversation("g2", 1), {{"isPublic", false}}),
         true,
         {"Roses", kPrivateGroupPicture, Json{{"isPublic", false}, {"groupSubject", "Roses"}}}},
        {"search rows look the group up and cache nothing",
         withExt(conversation("g2", 1), cachedRoses),
         false,
         {"Roses", kPrivateGroupPicture, std::nullopt}},
        {"a group not in the list: its id, the public picture",
         conversation("g9", 1),
         true,
         {"g9", kPublicGroupPicture, std::nullopt}},
        {"a chatroom", conversation("room", 2), true, {"room", kPublicGroupPicture, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the name, the picture and the extension together, so an unexpected cache write
        // fails a case too.
        EXPECT_EQ(rowLookOf(c.conversation, groups, nick, c.useCache), c.look);
    }
}

TEST(ConversationListRules, TheNameASearchMatches) {
    // Returns nothing for other names, which makes searchNameOf fall back to the user name:
    // velto_2 stays velto_2.
    auto robots = [](const std::string& name) -> std::optional<std::string> {
        return name == "robot" ? std::optional<std::string>("Helper") : std::nullopt;
    };
    auto group = [](Json ext) {
        auto c = conversation("g1", 1);
        c.ext = std::move(ext);
        return c;
    };
    EXPECT_EQ(searchNameOf(conversation("velto_2"), robots), "velto_2");
    EXPECT_EQ(searchNameOf(conversation("robot"), robots), "Helper");
    EXPECT_EQ(searchNameOf(group({{"groupSubject", "Sunflowers"}, {"isPublic", true}}), robots),
              "Sunflowers");
    // The flag alone counts as cached, so there is no name to match. The next check has no
    // extension at all and falls back to the id.
    EXPECT_EQ(searchNameOf(group({{"isPublic", true}}), robots), std::nullopt);
    EXPECT_EQ(searchNameOf(group(nullptr), robots), "g1");
    EXPECT_EQ(searchNameOf(conversation("room", 2), robots), "room");
}

TEST(ConversationListRules, TheBadgeFontBySizeOfTheCount) {
    // The counts sit on both sides of each limit: 0 and 1 for showing a badge, 9 and 10 for 13 or
    // 12 points, 99 and 100 for 12 or 10.
    const std::pair<std::int64_t, std::optional<double>> cases[] = {
        {-3, std::nullopt}, {0, std::nullopt}, {1, 13},  {8, 13},   {9, 13},
        {10, 12},           {98, 12},          {99, 12}, {100, 10}, {12345, 10}};
    for (const auto& [count, size] : cases) EXPECT_EQ(badgeFontSize(count), size) << count;
}

}  // namespace
}  // namespace chatui
