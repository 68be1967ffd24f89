// What the public-group and chatroom screens may rely on from ChatServices, whichever stands
// behind it: the scripted fake, or the real services over the library and the simulator.
#include <gtest/gtest.h>

#include <cstdio>

#include "ChatService/Groups/QKChatManagerChatroom.h"
#include "ChatService/Groups/QKChatManagerGroup.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "Testing/integration/chatkit/ServicesContractTestSupport.h"

namespace {

// Chosen against the page size of 50 used below: two full pages and a last one of 20, so both a
// full and a partial page are covered.
constexpr int kPublicGroups = 120;

// Pads to three digits, so 7 gives "pg007" and 119 gives "pg119". With equal lengths the text
// order of the ids is the index order, which the paging test expects of the rows.
std::string publicGroupId(int index) {
    char id[16];
    std::snprintf(id, sizeof id, "pg%03d", index);
    return id;
}
// Every third group needs the owner's approval; the others are open.
bool needsApproval(int index) { return index % 3 == 0; }

// One description of a room that both worlds translate into their own form, so a test compares its
// results with the same source on either side.
struct Chatroom {
    std::string id;
    std::string name;
    std::string description;
    std::string owner;
    std::vector<std::string> members;
    std::int64_t maxUsers;
};
// The owner is not among the members. Both worlds pass her on separately, and the detail is
// expected to list her after them.
const Chatroom kLobby{"lobby", "Parents' lobby", "Talk before pick-up", "olga", {"anna", "bob"}, 300};

// The services and the means to put one state behind them.
class World : public chatcontract::World {
public:
    // kPublicGroups public groups owned by "olga", and one private group, "secret".
    virtual void servePublicGroups() = 0;
    virtual void serveChatroom(const Chatroom& chatroom) = 0;
};

class FakeWorld : public chatcontract::FakeSide<World> {
public:
    void servePublicGroups() override {
        for (int i = 0; i < kPublicGroups; ++i) {
            const auto id = publicGroupId(i);
            fake->publicGroups.push_back({id, "Public " + id, "", "olga", {}, true});
            // Style 2 where approval is needed, 3 where it is not: index 3 gets 2, index 4 gets 3.
            // The info test reads back these two.
            fake->publicGroupStyles[id] = needsApproval(i) ? 2 : 3;
        }
        // Kept in the same list as the public groups, so the fake itself has to leave it out of
        // the pages and the search.
        fake->publicGroups.push_back({"secret", "Secret", "", "olga", {}, false});
        fake->publicGroupStyles["secret"] = 0;
    }
    void serveChatroom(const Chatroom& chatroom) override {
        // A copy, because the description is const. Adding the owner at the end gives the order
        // the test expects: "anna", "bob", "olga".
        auto occupants = chatroom.members;
        occupants.push_back(chatroom.owner);
        // Stored by id, so serving a room again under the same id replaces the earlier one.
        fake->chatroomDetails[chatroom.id] = {
            {chatroom.id, chatroom.name, chatroom.description, chatroom.maxUsers}, occupants};
    }
};

class RealWorld : public chatcontract::RealSide<World> {
public:
    // Both parts are made by their member initialisers from the base's manager, so they exist by
    // the time this body hands them over.
    RealWorld() {
        manager->setGroups(groups, qkLibraryKey());
        manager->setChatrooms(chatrooms, qkLibraryKey());
    }
    // Takes the parts off the manager before this object lets go of its own pointers to them.
    ~RealWorld() override {
        manager->setGroups(nullptr, qkLibraryKey());
        manager->setChatrooms(nullptr, qkLibraryKey());
    }
    void servePublicGroups() override {
        for (int i = 0; i < kPublicGroups; ++i) {
            chatsim::SimRoom room;
            room.id = publicGroupId(i);
            room.name = "Public " + room.id;
            room.owner = "olga";
            room.isPublic = true;
            // The real side is given no style number. It gets this flag, and the services have to
            // derive the style from it: true must come out as 2, false as 3.
            room.membersOnly = needsApproval(i);
            sim.state->rooms().addRoom(room);
        }
        // isPublic is not set, so the room keeps SimRoom's default; the search test relies on that
        // making it impossible to find.
        chatsim::SimRoom secret;
        secret.id = "secret";
        secret.name = "Secret";
        secret.owner = "olga";
        sim.state->rooms().addRoom(secret);
    }
    void serveChatroom(const Chatroom& chatroom) override {
        chatsim::SimRoom room;
        room.id = chatroom.id;
        room.name = chatroom.name;
        room.description = chatroom.description;
        // The owner has a field of her own and is not added to the members, so here it is up to
        // the services to place her last among the occupants.
        room.owner = chatroom.owner;
        room.members = chatroom.members;
        room.maxUsers = chatroom.maxUsers;
        // Marks the room as a chatroom; the rooms made in servePublicGroups() leave this flag
        // alone.
        room.chatroom = true;
        room.isPublic = true;
        room.membersOnly = false;
        sim.state->rooms().addRoom(room);
    }
    std::shared_ptr<QKChatManagerGroup> groups = QKChatManagerGroup::create(manager);
    std::shared_ptr<QKChatManagerChatroom> chatrooms = QKChatManagerChatroom::create(manager);
};

class ChatroomServicesContract : public chatcontract::ContractTest<World, FakeWorld, RealWorld> {
protected:
    // An empty cursor asks for the first page; for the next one, pass the cursor that came with
    // the page before.
    std::pair<ChatPage<ChatGroupSnapshot>, int> publicPage(const std::string& cursor) {
        return answerOf<ChatPage<ChatGroupSnapshot>>(
            [&](auto answer) { chat().fetchPublicGroups(cursor, 50, std::move(answer)); });
    }
};

TEST_P(ChatroomServicesContract, PublicGroupsComeInPagesOfTheSizeAskedUpToTheLast) {
    world->servePublicGroups();
    world->logIn();
    std::vector<std::string> ids;
    std::vector<std::size_t> sizes;
    std::string cursor;
    // The test comes at the end because an empty cursor means both "start" and "no more pages"; a
    // plain while loop would stop before the first fetch.
    do {
        const auto [page, code] = publicPage(cursor);
        ASSERT_EQ(code, 0);
        sizes.push_back(page.rows.size());
        for (const auto& group : page.rows) {
            ids.push_back(group.groupId);
            EXPECT_EQ(group.subject, "Public " + group.groupId);
        }
        cursor = page.cursor;
        // Three pages are expected. The fifth page fails the test, so a cursor that keeps coming
        // back cannot loop forever.
        ASSERT_LT(sizes.size(), 5u) << "the cursor never ends";
    } while (!cursor.empty());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{50, 50, 20}));
    ASSERT_EQ(ids.size(), std::size_t(kPublicGroups));
    // Compares position by position, so a repeated, missing or misplaced group shows up even when
    // the page sizes are right.
    for (int i = 0; i < kPublicGroups; ++i) EXPECT_EQ(ids[i], publicGroupId(i));
}

TEST_P(ChatroomServicesContract, TheIdSearchFindsPublicGroupsOnlyAndTheInfoTellsTheStyle) {
    world->servePublicGroups();
    world->logIn();
    const auto [found, foundCode] = answerOf<ChatGroupSnapshot>(
        [&](auto answer) { chat().searchPublicGroup("pg007", std::move(answer)); });
    EXPECT_EQ(foundCode, 0);
    EXPECT_EQ(found.groupId, "pg007");
    EXPECT_EQ(found.subject, "Public pg007");
    const auto [hidden, hiddenCode] = answerOf<ChatGroupSnapshot>(
        [&](auto answer) { chat().searchPublicGroup("secret", std::move(answer)); });
    EXPECT_EQ(hiddenCode, 404) << "a private group is not found";

    // One group of each sort: 3 divides by three and needs approval, so style 2; 4 does not, so
    // style 3.
    for (int index : {3, 4}) {
        const auto [info, code] = answerOf<ChatServices::PublicGroupInfo>([&](auto answer) {
            chat().fetchPublicGroupInfo(publicGroupId(index), std::move(answer));
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(info.group.owner, "olga");
        EXPECT_EQ(info.style, needsApproval(index) ? 2 : 3) << index;
    }
}

TEST_P(ChatroomServicesContract, AChatroomsDetailIsItsInfoAndItsMembersThenItsOwner) {
    world->serveChatroom(kLobby);
    world->logIn();
    const auto [detail, code] = answerOf<ChatServices::ChatroomDetail>(
        [&](auto answer) { chat().fetchChatroomDetail("lobby", std::move(answer)); });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(detail.chatroom, (ChatServices::ChatroomInfo{"lobby", kLobby.name,
                                                           kLobby.description, 300}));
    EXPECT_EQ(detail.occupants, (ChatServices::Names{"anna", "bob", "olga"}));

    const auto [none, missing] = answerOf<ChatServices::ChatroomDetail>(
        [&](auto answer) { chat().fetchChatroomDetail("nowhere", std::move(answer)); });
    // The code itself is left open, but the result must be an empty detail. The plain info lookup
    // behaves differently: for an unknown room it still returns a record with the id that was
    // asked for.
    EXPECT_NE(missing, 0);
    EXPECT_EQ(none, ChatServices::ChatroomDetail{});
    EXPECT_EQ(chat().chatroomInfo("nowhere").chatroomId, "nowhere");
}

TEST_P(ChatroomServicesContract, WhileLoggedOutEveryFetchIsAnErrorWithNothing) {
    // The groups are there although nobody logs in, so the empty page comes from the failed call
    // and not from an empty server.
    world->servePublicGroups();
    const auto [page, code] = publicPage("");
    EXPECT_EQ(code, int(QKErrorNotLogin));
    EXPECT_TRUE(page.rows.empty());
}

CHAT_SERVICES_CONTRACT(ChatroomServicesContract);

}  // namespace
