/*
 * Runs the chat manager's group part against a simulated REST service, a stub stream and a real
 * account database. A list test places rooms on the simulated server and groups in memory, runs a
 * fetch, and compares the returned list, the login list, the stored rows and the number of
 * requests. A notice test feeds XMPP events in directly and reads what a registered listener
 * recorded, pumping the run loop because delivery happens after the call returns. The manager and
 * the database are shared by the whole process, so the fixture and the tests put back what they
 * change.
 */
#include "ChatService/Groups/QKChatManagerGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/Groups/QKGroupRecords.h"
#include "ChatService/Groups/internal/QKGroupsXmppEvents.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"
#include "ChatService/QKChatManager/internal/QKStreamConnection.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/ChatTestKit/ChatCoreFixture.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/database/DXDBManager.h"

namespace {

// The logged-in account. A room counts as joined when this name is its owner or among its members;
// the other "velto_" names play foreign users.
constexpr const char* kMe = "velto_me";

// A stream without a network: only the connected flag matters. Login reports no error, and logoff
// calls its callback before returning.
class Stream : public QKStreamConnection {
public:
    bool isConnected() const override { return connected; }
    void disconnect() override {}
    void reconnect() override {}
    void clearSendState() override {}
    QKErrorPtr login(const std::string&, const std::string&) override { return nullptr; }
    void logoff(std::function<void(const QKErrorPtr&)> done) override { done(nullptr); }
    std::atomic<bool> connected{true};
};

// The group part over the simulated service's REST side, logged in as kMe with a connected
// stream and the account's database open.
class GroupListTest : public ::testing::Test {
protected:
    // The group part is created last, from a manager that already has its stream and login state.
    // A test thus starts logged in and connected, and one that needs another state changes it
    // itself.
    void SetUp() override {
        service.loginAs(kMe, "pw");
        QKErrorPtr error;
        ASSERT_TRUE(QKConfigManager::shareManager().fetchTokenFromServerWithError(&error));
        DXDBOpenOptions options;
        options.libraryDirectory = platform::AppFolders::library();
        options.payloadKey = chatsim::kTestPayloadKey;
        std::string reason;
        ASSERT_TRUE(DXDBManager::sharedInstance().openDatabaseForAccount(kMe, options, &reason)) << reason;
        chatManager = QKChatManager::sharedInstance();
        chatManager->setStreamConnection(stream, qkLibraryKey());
        chatManager->setLoginState(QKLoginStateLoggedIn, qkLibraryKey());
        // Swallows outgoing stanzas: a room operation can send, but no answer will ever come back.
        QKGroupInternal::setRoomOptions({.send = [](XMPPElement::Ptr) {}});
        groups = QKChatManagerGroup::create(chatManager);
    }
    // Undoes SetUp on the objects that outlive the fixture. The login state goes first, so the
    // manager is never marked logged in without a stream.
    void TearDown() override {
        chatManager->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
        chatManager->setStreamConnection(nullptr, qkLibraryKey());
        QKGroupInternal::setRoomOptions({});
        DXDBManager::sharedInstance().closeDatabase();
    }

    // The owner is given apart from the members and need not be repeated there. A failed assertion
    // here marks the test as failed but leaves only this helper; the calling test goes on.
    void addRoom(const std::string& id, const std::string& name, const std::string& owner,
                 std::vector<std::string> members = {}, bool isPublic = false) {
        chatsim::SimRoom room;
        room.id = id;
        room.name = name;
        room.owner = owner;
        room.members = std::move(members);
        room.isPublic = isPublic;
        ASSERT_TRUE(service.state->rooms().addRoom(room));
    }
    // Sorted, so comparisons do not depend on the order of the list. Duplicates stay in, so a
    // group listed twice makes a comparison fail.
    static std::vector<std::string> ids(const std::vector<QKGroupPtr>& list) {
        std::vector<std::string> result;
        for (const auto& group : list) result.push_back(group->groupId());
        std::sort(result.begin(), result.end());
        return result;
    }
    // Reads the rows from the database, not the groups in memory. A fetch that gives no value
    // counts as no rows.
    std::vector<std::string> storedIds() {
        std::vector<std::string> result;
        for (const auto& record : DXDBManager::sharedInstance().fetchAllGroupsForAccount(kMe).value_or(std::vector<DXGroupRecord>{})) {
            result.push_back(record.groupId);
        }
        std::sort(result.begin(), result.end());
        return result;
    }
    // Counts by substring, each match adding 1: "/chatgroups/g1" also matches
    // "/chatgroups/g1/users" or "/chatgroups/g10". The count covers the requests recorded so far,
    // so where a test calls this matters.
    int requestsTo(const std::string& pathPart) {
        int count = 0;
        for (const auto& record : service.rest->requests()) count += record.path.find(pathPart) != std::string::npos;
        return count;
    }

    // Declared first and therefore destroyed last, after the references to the group part, the
    // manager and the stream are released.
    chatsim::ChatCoreFixture service;
    // Shared with the manager, so a test can still flip its connected flag after handing it over.
    std::shared_ptr<Stream> stream = std::make_shared<Stream>();
    std::shared_ptr<QKChatManager> chatManager;
    std::shared_ptr<QKChatManagerGroup> groups;
};

// Covers the four cases of a merge: "kept" is in memory and on the server, "gone" only in memory,
// "new" only on the server, and "other" is on the server but has this account neither as owner nor
// as member.
TEST_F(GroupListTest, RefreshMergesNewUpdatedAndVanishedGroups) {
    // Known before: "kept" with a style, "gone" that the server no longer lists.
    auto kept = QKGroup::groupWithId("kept");
    auto style = std::make_shared<QKGroupStyleSetting>();
    style->setGroupStyle(QKGroupStyleApprovalJoin);
    kept->internal()->setGroupSetting(style);
    auto gone = QKGroup::groupWithId("gone");
    groups->resetLoginGroups({kept, gone}, qkLibraryKey());
    // The rows are seeded too. Without a row for "gone", the later check of the stored ids would
    // pass even if the refresh deleted nothing.
    DXDBManager::sharedInstance().insertGroups({groupRecord(*kept->internal()), groupRecord(*gone->internal())});
    addRoom("kept", "Sunflowers", "velto_t", {kMe});
    addRoom("new", "Roses", kMe);
    addRoom("other", "Not mine", "velto_t");

    QKErrorPtr error;
    auto list = groups->fetchMyGroupsListWithError(&error);
    ASSERT_TRUE(list);
    EXPECT_FALSE(error);
    EXPECT_EQ(ids(*list), (std::vector<std::string>{"kept", "new"}));
    // Read through the pointer made before the fetch: the refresh has to update the existing
    // object, since callers may still hold it.
    EXPECT_EQ(kept->groupSubject(), "Sunflowers");
    // Compares pointers, so an equal copy of the setting would not do.
    EXPECT_EQ(kept->groupSetting(), style) << "a group that stays keeps its setting";
    auto added = groups->loginGroupById("new");
    EXPECT_EQ(added->groupSubject(), "Roses");
    EXPECT_FALSE(added->groupSetting()) << "unknown until its information is fetched";
    EXPECT_EQ(added->internal()->delegate(), groups);
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"kept", "new"}));
    EXPECT_TRUE(chatManager->hasFetchedMyGroupsFromServer());

    // An empty list from the server empties the list and the rows.
    service.state->rooms().removeRoom("kept");
    service.state->rooms().removeRoom("new");
    list = groups->fetchMyGroupsListWithError(&error);
    // An empty list is a success and differs from a missing one, which is how a refused refresh
    // answers when logged out.
    EXPECT_TRUE(list && list->empty());
    EXPECT_TRUE(storedIds().empty());
}

// Both refusals happen before a request is made, but they differ in the result: a lost connection
// gives 1003 together with the list already in memory, a missing login gives 1002 and no list.
TEST_F(GroupListTest, RefreshPreconditions) {
    auto kept = QKGroup::groupWithId("kept");
    groups->resetLoginGroups({kept}, qkLibraryKey());
    stream->connected = false;
    QKErrorPtr error;
    auto list = groups->fetchMyGroupsListWithError(&error);
    EXPECT_EQ(error->errorCode(), 1003);
    EXPECT_EQ(ids(list.value()), (std::vector<std::string>{"kept"}));
    chatManager->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
    // The stream is still disconnected here, so getting 1002 and not 1003 shows that the login
    // state is checked before the connection.
    EXPECT_FALSE(groups->fetchMyGroupsListWithError(&error));
    EXPECT_EQ(error->errorCode(), 1002);
    EXPECT_EQ(requestsTo("joined_chatgroups"), 0);
}

// Follows one room through its information, its occupants and its bans. It belongs to another
// user, and this account is a plain member, which the refusal of the bans depends on.
TEST_F(GroupListTest, GroupInformationMembersAndBans) {
    addRoom("g1", "Sunflowers", "velto_t", {"velto_b", kMe});
    // Sets what addRoom has no parameter for. The two flags together decide the style: public and
    // members only must come back as QKGroupStyleApprovalJoin.
    service.state->rooms().updateRoom("g1", [](chatsim::SimRoom& room) {
        room.maxUsers = 2000;
        room.admins = {"velto_c"};
        room.isPublic = true;
        room.membersOnly = true;
    });
    QKErrorPtr error;
    auto group = groups->fetchGroupInfo("g1", &error);
    ASSERT_TRUE(group) << (error ? error->errorCode() : 0);
    EXPECT_EQ(group->groupSubject(), "Sunflowers");
    EXPECT_EQ(group->owner(), "velto_t");
    EXPECT_EQ(group->groupSetting()->groupMaxUsersCount(), 2000);
    EXPECT_EQ(group->groupSetting()->groupStyle(), QKGroupStyleApprovalJoin);
    EXPECT_EQ(group->groupOnlineOccupantsCount(), 1);
    auto members = group->internal()->members().value();
    EXPECT_EQ(std::count(members.begin(), members.end(), "velto_t"), 0) << "the owner is no member";
    // Counted before the occupant fetch, whose requests could match the same path part.
    EXPECT_EQ(requestsTo("/chatgroups/g1"), 1);
    EXPECT_EQ(storedIds(), std::vector<std::string>{"g1"}) << "the information is kept even for a foreign group";

    auto occupants = groups->fetchOccupantList("g1", &error);
    ASSERT_TRUE(occupants);
    // The occupant list starts with the owner, whereas the member list checked above leaves the
    // owner out.
    EXPECT_EQ(occupants->front(), "velto_t");
    // Read from the object that the information fetch returned: the occupant fetch fills in the
    // same group.
    EXPECT_EQ(group->internal()->admins(), std::optional<std::vector<std::string>>({"velto_c"}));
    // A present but empty list: the bans count as known and none, not as unknown.
    EXPECT_EQ(group->internal()->bans(), std::optional<std::vector<std::string>>(std::vector<std::string>{}));

    // Only the owner sees the bans, whatever the server would answer.
    EXPECT_FALSE(groups->fetchGroupBansList("g1", &error));
    EXPECT_EQ(error->errorCode(), 1008);

    // Unknown, empty and invalid ids.
    EXPECT_FALSE(groups->fetchGroupInfo("nope", &error));
    EXPECT_EQ(error->errorCode(), 404);
    // A malformed id gets 1015, distinct from the 404 of the well-formed but unknown "nope".
    for (const char* bad : {"", "a/b"}) {
        EXPECT_FALSE(groups->fetchGroupInfo(bad, &error)) << bad;
        EXPECT_EQ(error->errorCode(), 1015) << bad;
    }
}

// Three rooms with a page size of 2 give two pages: the empty cursor starts with p1 and p2 and
// returns "2", and passing "2" gives p3 and no cursor, which marks the end.
TEST_F(GroupListTest, PublicGroupsPageByPage) {
    addRoom("p1", "One", "velto_t", {}, true);
    addRoom("p2", "Two", "velto_t", {}, true);
    addRoom("p3", "Three", kMe, {}, true);
    groups->resetLoginGroups({QKGroup::groupWithId("p3")}, qkLibraryKey());
    // Sets the delegate that the listing must leave alone; the check after the last page relies on
    // it.
    groups->loginGroupById("p3")->internal()->setDelegate(groups);
    QKErrorPtr error;
    auto first = groups->fetchPublicGroupsFromServerWithCursor("", 2, &error);
    ASSERT_TRUE(first);
    EXPECT_EQ(ids(first->list), (std::vector<std::string>{"p1", "p2"}));
    EXPECT_EQ(first->cursor, std::optional<std::string>("2"));
    EXPECT_FALSE(first->list[0]->internal()->delegate()) << "a group not joined has no delegate";
    auto last = groups->fetchPublicGroupsFromServerWithCursor(*first->cursor, 2, &error);
    EXPECT_EQ(ids(last->list), (std::vector<std::string>{"p3"}));
    EXPECT_FALSE(last->cursor);
    EXPECT_EQ(groups->loginGroupById("p3")->internal()->delegate(), groups) << "a joined one keeps it";

    // Walks the pages by itself and returns joined and foreign groups in one list.
    auto all = groups->fetchAllPublicGroupsWithError(&error);
    EXPECT_EQ(ids(all.value()), (std::vector<std::string>{"p1", "p2", "p3"}));
}

// The first request brings the cursor "next" and the second, made with it, brings "next" again.
// The listing must stop there, or it would ask forever.
TEST_F(GroupListTest, PublicListingEndsWhenTheCursorRepeats) {
    addRoom("p1", "One", "velto_t", {}, true);
    service.state->rooms().setStuckPublicCursor("next");
    QKErrorPtr error;
    auto all = groups->fetchAllPublicGroupsWithError(&error);
    ASSERT_TRUE(all);
    // The helper keeps duplicates, so this also shows that p1 is listed once after two requests.
    EXPECT_EQ(ids(*all), std::vector<std::string>{"p1"});
    EXPECT_EQ(requestsTo("publicchatgroups"), 2);
}

// Calls the login hooks by hand in place of a whole login and logout: one loads the stored rows
// into the login list, the other empties it.
TEST_F(GroupListTest, LoginStepsLoadAndDropTheGroups) {
    auto stored = QKGroup::groupWithId("s1");
    stored->internal()->setGroupSubject("Stored");
    DXDBManager::sharedInstance().insertGroup(groupRecord(*stored->internal()));
    // Drops this test's reference, so that the subject found later comes from the stored row and
    // not from an object kept alive here.
    stored.reset();
    // The hooks sit on the shared manager. The saved ones go back at the end, so that later tests
    // do not run hooks tied to this group part.
    auto saved = chatManager->loginHooks();
    groups->installLoginHooks(qkLibraryKey());
    chatManager->loginHooks().loadData(kMe);
    auto loaded = groups->loginGroupById("s1");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->groupSubject(), "Stored");
    EXPECT_EQ(loaded->internal()->delegate(), groups);
    chatManager->loginHooks().clearMemoryInfo();
    EXPECT_TRUE(groups->groupList().empty());
    // The test still holds the group, so the object outlives the clearing; its delegate has to be
    // removed explicitly.
    EXPECT_FALSE(loaded->internal()->delegate());
    chatManager->setLoginHooks(saved, qkLibraryKey());
}

// The inviter reaches listeners as a user name, also from a server that names it by the room
// nickname (the library's members use their user names as nicknames).
TEST_F(GroupListTest, InvitersAreNamedByUserNameOrByRoomNickname) {
    // Records "group:inviter" in order of arrival. The lock is needed because the waiting
    // condition reads the list as well.
    struct Invitations : QKChatManagerDelegate {
        void didReceiveGroupInvitationFrom(const std::string& groupId, const std::string& inviter, const std::string&,
                                           const QKErrorPtr&) override {
            std::lock_guard lock(mutex);
            seen.push_back(groupId + ":" + inviter);
        }
        std::mutex mutex;
        std::vector<std::string> seen;
    };
    auto invitations = std::make_shared<Invitations>();
    chatManager->addDelegate(invitations, nullptr);
    // The flag lives on the shared manager, so it is set back to true at the end.
    chatManager->setIsAutoAcceptGroupInvitation(false);
    const QKUsernameConverter names;
    const auto room = names.groupId2Key("g1");
    auto& events = QKChatManagerGroup::XmppEvents::of(*groups);
    // The inviter comes as a full user key here and as the room key plus a nickname in the next
    // call. Both must be reduced to the bare name, as the group key is reduced to "g1".
    events.didReceiveGroupInvitationFrom(room, names.username2Key("velto_bob"), std::nullopt, std::nullopt);
    events.didReceiveGroupInvitationFrom(room, room + "/velto_carl", std::nullopt, std::nullopt);
    const std::vector<std::string> expected{"g1:velto_bob", "g1:velto_carl"};
    // Waits for the exact sequence, so both the order and the number of events count.
    EXPECT_TRUE(platform::pumpUntil([&] {
        std::lock_guard lock(invitations->mutex);
        return invitations->seen == expected;
    }));
    chatManager->setIsAutoAcceptGroupInvitation(true);
    chatManager->removeDelegate(invitations.get());
}

// Each notice reaches listeners in its plain form when it came without an error, and always in
// the form with its error.
TEST_F(GroupListTest, NoticesComePlainWithoutAnErrorAndAlwaysWithIt) {
    // Overrides both forms of each notice and writes them into one list, the prefix telling them
    // apart. That makes a missing form, an extra one and a wrong order all visible.
    struct Notices : QKChatManagerDelegate {
        void didReceiveGroupInvitationFrom(const std::string& g, const std::string& who, const std::string&) override {
            add("invited " + g + " " + who);
        }
        void didReceiveGroupInvitationFrom(const std::string& g, const std::string& who, const std::string&,
                                           const QKErrorPtr& e) override {
            add("invited " + g + " " + who, e);
        }
        void didReceiveGroupRejectFrom(const std::string& g, const std::string& who, const std::string&) override {
            add("declined " + g + " " + who);
        }
        void didReceiveGroupRejectFrom(const std::string& g, const std::string& who, const std::string&,
                                       const QKErrorPtr& e) override {
            add("declined " + g + " " + who, e);
        }
        void didReceiveApplyToJoinGroup(const std::string& g, const std::string&, const std::string& who,
                                        const std::string&) override {
            add("applied " + g + " " + who);
        }
        void didReceiveApplyToJoinGroup(const std::string& g, const std::string&, const std::string& who,
                                        const std::string&, const QKErrorPtr& e) override {
            add("applied " + g + " " + who, e);
        }
        // This notice carries no group id, so its entry uses the group's name.
        void didReceiveRejectApplyToJoinGroupFrom(const std::string& who, const std::string& name,
                                                  const std::string&) override {
            add("refused " + name + " " + who);
        }
        void didReceiveRejectApplyToJoinGroupFrom(const std::string& who, const std::string& name, const std::string&,
                                                  const QKErrorPtr& e) override {
            add("refused " + name + " " + who, e);
        }
        void didReceiveAcceptApplyToJoinGroup(const std::string& g, const std::string& name) override {
            add("accepted " + g + " " + name);
        }
        void didReceiveAcceptApplyToJoinGroup(const std::string& g, const std::string& name, const QKErrorPtr& e) override {
            add("accepted " + g + " " + name, e);
        }
        // "form:event", the form "plain" or the error code ("0" for none).
        void add(const std::string& event, const QKErrorPtr& error) {
            // The explicit false selects the other overload and suppresses its "plain:" prefix;
            // code 403 gives "403:invited g1 velto_bob".
            add(std::to_string(error ? error->errorCode() : 0) + ":" + event, false);
        }
        void add(const std::string& event, bool plain = true) {
            std::lock_guard lock(mutex);
            seen.push_back(plain ? "plain:" + event : event);
        }
        // Reads and empties the list under one lock, so the next round starts from nothing and no
        // entry is lost in between.
        std::vector<std::string> take() {
            std::lock_guard lock(mutex);
            return std::exchange(seen, {});
        }
        std::size_t count() {
            std::lock_guard lock(mutex);
            return seen.size();
        }
        std::mutex mutex;
        std::vector<std::string> seen;
    };
    auto notices = std::make_shared<Notices>();
    chatManager->addDelegate(notices, nullptr);  // the main queue: the events in the order sent
    chatManager->setIsAutoAcceptGroupInvitation(false);
    const QKUsernameConverter names;
    const auto room = names.groupId2Key("g1");
    const auto bob = names.username2Key("velto_bob");
    auto& events = QKChatManagerGroup::XmppEvents::of(*groups);
    // One kind of notice: the call that raises it with a given error, and the text its entries
    // must carry after the prefix.
    struct Case {
        std::function<void(const XMPPNoticeError&)> notice;
        const char* event;
        bool plainToo;  // false: the notice without an error needs more than this test has
    };
    // The closures capture the local keys and events by reference, which holds because they run
    // only inside this test.
    const Case cases[] = {
        {[&](const XMPPNoticeError& e) { events.didReceiveGroupInvitationFrom(room, bob, "hi", e); },
         "invited g1 velto_bob", true},
        {[&](const XMPPNoticeError& e) { events.didReceiveGroupRejectFrom(room, bob, "no", e); }, "declined g1 velto_bob",
         true},
        {[&](const XMPPNoticeError& e) { events.didReceiveApplyJoinGroup(room, bob, "Sunflowers", "me", e); },
         "applied g1 velto_bob", true},
        {[&](const XMPPNoticeError& e) { events.didReceiveRejectApplyJoinGroupFrom(bob, "Sunflowers", "full", e); },
         "refused Sunflowers velto_bob", true},
        // Without an error an acceptance is acted on only from the group's owner (the end-to-end tests).
        {[&](const XMPPNoticeError& e) { events.didReceiveAcceptApplyJoinGroup(room, bob, "Sunflowers", bob, e); },
         "accepted g1 Sunflowers", false},
    };
    for (const auto& c : cases) {
        // The error case runs first, then the empty one. Five notices in two rounds, less the
        // skipped acceptance without an error, make nine rounds.
        for (const XMPPNoticeError& error : {XMPPNoticeError{{403, "forbidden"}}, XMPPNoticeError{}}) {
            if (!error && !c.plainToo) continue;
            c.notice(error);
            const std::string event = c.event;
            // With an error one entry is due, "403:...". Without one there are two, the plain form
            // before the form with code 0, and the comparison keeps that order.
            const std::vector<std::string> expected =
                error ? std::vector<std::string>{"403:" + event} : std::vector<std::string>{"plain:" + event, "0:" + event};
            // Waits for the number of entries, not their text, so a wrong text ends the wait and
            // shows up in the comparison below.
            EXPECT_TRUE(platform::pumpUntil([&] { return notices->count() >= expected.size(); })) << event;
            EXPECT_EQ(notices->take(), expected) << event;
        }
    }
    chatManager->setIsAutoAcceptGroupInvitation(true);
    chatManager->removeDelegate(notices.get());
}

}  // namespace

namespace {

// What the asynchronous forms delivered: on which queue, and the arguments as text.
struct Delivered {
    // Completions arrive on a queue of their own and on the main queue, while the test reads, so
    // each access takes the lock.
    std::mutex mutex;
    std::vector<std::string> seen;
    void add(std::string what) {
        std::lock_guard lock(mutex);
        seen.push_back(std::move(what));
    }
    // Returns a copy and leaves the list as it is, so it can be polled repeatedly.
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return seen;
    }
};

// A null error reads as "0", the same convention as in the notice test.
std::string codeOf(const QKErrorPtr& error) { return std::to_string(error ? error->errorCode() : 0); }

// Writes listener events into the same list as the completions, so one comparison covers both.
// Shared ownership keeps that list alive for a late callback.
struct GroupEvents : QKChatManagerDelegate {
    explicit GroupEvents(std::shared_ptr<Delivered> to) : delivered(std::move(to)) {}
    // Only whether a group was passed is recorded, as "group" or "none"; the reason number and the
    // error code follow.
    void didLeave(const GroupPtr& group, std::int64_t reason, const QKErrorPtr& error) override {
        delivered->add("didLeave " + std::string(group ? "group" : "none") + " " + std::to_string(reason) + " " + codeOf(error));
    }
    void groupDidUpdateInfo(const GroupPtr& group, const QKErrorPtr& error) override {
        delivered->add("groupDidUpdateInfo " + std::string(group ? "group" : "none") + " " + codeOf(error));
    }
    void didFetchGroupBans(const std::string& groupId, const std::vector<std::string>&, const QKErrorPtr& error) override {
        delivered->add("didFetchGroupBans " + groupId + " " + codeOf(error));
    }
    void didAcceptApplyJoinGroup(const std::string& groupId, const std::string& username, const QKErrorPtr& error) override {
        delivered->add("didAcceptApplyJoinGroup " + groupId + " " + username + " " + codeOf(error));
    }
    std::shared_ptr<Delivered> delivered;
};

}  // namespace

// Each asynchronous form runs its blocking form and reports the same outcome: completions on
// the queue given (the main queue for none), events to the listeners. Disconnected, every
// operation fails at once with 1003, which shows the arguments each form hands on.
TEST_F(GroupListTest, AsynchronousFormsReportTheBlockingOutcome) {
    stream->connected = false;
    auto delivered = std::make_shared<Delivered>();
    auto listener = std::make_shared<GroupEvents>(delivered);
    chatManager->addDelegate(listener, nullptr);
    // A queue distinct from the main one, so that a completion delivered on the wrong queue can be
    // noticed.
    auto queue = platform::DispatchQueue::create("test.completions");
    // Must be called from inside a completion, as it asks about the queue running at that moment.
    // Null stands for the main queue.
    auto on = [](const std::shared_ptr<platform::DispatchQueue>& expected) {
        return expected ? expected->isCurrent() : platform::DispatchQueue::main()->isCurrent();
    };
    // Builds a completion for the forms that deliver a group and an error. On the wrong queue it
    // appends " wrong queue", which breaks the final comparison. The captures are by value because
    // the completion runs later.
    auto group = [=](const char* name, std::shared_ptr<platform::DispatchQueue> expected) {
        return [=](const QKGroupPtr& result, const QKErrorPtr& error) {
            delivered->add(std::string(name) + " " + (result ? "group" : "none") + " " + codeOf(error) +
                           (on(expected) ? "" : " wrong queue"));
        };
    };
    // Leaving is expected to report reason 2 and destroying, just below, reason 3; this tells the
    // two operations apart although both fail with the same code.
    groups->asyncLeaveGroup("g1", [=](const QKGroupPtr&, const std::int64_t& reason, const QKErrorPtr& error) {
        delivered->add("leave " + std::to_string(reason) + " " + codeOf(error) + (on(queue) ? "" : " wrong queue"));
    }, queue);
    groups->asyncDestroyGroup("g1", [=](const QKGroupPtr&, const std::int64_t& reason, const QKErrorPtr& error) {
        delivered->add("destroy " + std::to_string(reason) + " " + codeOf(error) + (on(nullptr) ? "" : " wrong queue"));
    }, nullptr);
    // Records the occupant and the welcome text, showing that the arguments reach the completion
    // unchanged even on failure.
    groups->asyncAddOccupants({"bob"}, "g1", "hi", [=](const auto& occupants, const QKGroupPtr&, const std::string& welcome,
                                                       const QKErrorPtr& error) {
        delivered->add("add " + occupants.front() + " " + welcome + " " + codeOf(error));
    }, queue);
    groups->asyncChangeGroupSubject("Roses", "g1", group("subject", queue), queue);
    groups->asyncBlockGroup("g1", group("blockGroup", nullptr), nullptr);
    groups->asyncAcceptApplyJoinGroup("g1", "Roses", "bob", [=](const QKErrorPtr& error) {
        delivered->add("acceptApply " + codeOf(error));
    }, queue);
    // The exception among these calls: it is expected to end with 1038, not 1003. No invitation
    // from "g1" has come in during this test.
    groups->asyncAcceptInvitationFromGroup("g1", group("acceptInvitation", queue), queue);
    // From here on no completion is given, so the outcome shows only through the listener: this
    // call accounts for the groupDidUpdateInfo entry, and the next three for didLeave,
    // didFetchGroupBans and didAcceptApplyJoinGroup.
    groups->asyncRemoveOccupants({"bob"}, "g1");
    groups->asyncLeaveGroup("g1");
    groups->asyncFetchGroupBansList("g1");
    groups->asyncAcceptApplyJoinGroup("g1", "Roses", "bob");
    // A form without a completion still runs its operation (here: nothing to see but no crash).
    groups->asyncJoinPublicGroup("g1", nullptr, nullptr);

    // Seven completions and four events, in alphabetical order because two queues give no fixed
    // order of arrival. Leaving is called twice but didLeave is listed once: a form with a
    // completion does not raise the event too.
    const std::vector<std::string> expected = {
        "acceptApply 1003",
        "acceptInvitation none 1038",
        "add bob hi 1003",
        "blockGroup none 1003",
        "destroy 3 1003",
        "didAcceptApplyJoinGroup g1 bob 1003",
        "didFetchGroupBans g1 1003",
        "didLeave none 2 1003",
        "groupDidUpdateInfo none 1003",
        "leave 2 1003",
        "subject none 1003",
    };
    ASSERT_TRUE(platform::pumpUntil([&] { return delivered->snapshot().size() >= expected.size(); }));
    auto seen = delivered->snapshot();
    // Brings the entries into the order of the expected list; any extra or altered entry still
    // fails the comparison.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, expected);
}
