// The roads a person takes through the public-group and chatroom screens, over the real chat
// library and the chat-service simulator: anna's library wired as the app program wires it, bob
// (a raw XMPP peer) the owner of the public groups and chatrooms. The library's shared XMPP
// manager trusts one server for the whole program, so the tests share one simulator.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>

#include "App/ChatSeam/QuorvixChatLibrary.h"
#include "Chat/Contacts/Chatrooms/ChatroomDetailViewController.h"
#include "Chat/Contacts/Chatrooms/ChatroomListViewController.h"
#include "Chat/Contacts/Chatrooms/MyChatroomListViewController.h"
#include "Chat/Contacts/PublicGroups/PublicGroupDetailViewController.h"
#include "Chat/Contacts/PublicGroups/PublicGroupListViewController.h"
#include "Chat/Kit/ChatKeys.h"
#include "Chat/Kit/Quorvix/QuorvixChatServices.h"
#include "Chat/Text/RealtimeSearchUtil.h"
#include "ChatService/Groups/QKChatManagerChatroom.h"
#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UIDriver.h"
#include "Testing/ChatScreens/RecordingChatRoutes.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/integration/messaging/MessagingHarness.h"
#include "Testing/testkit/EventRecorder.h"
#include "Utility/IMCommon/XMPPManager/XMPPMUCNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"

namespace {

using namespace std::chrono_literals;
using msgtest::kAnna;
using msgtest::kBob;
using namespace platform;

// The tests name pub200, pub203 and pub217, so the count has to stay above 217. With the ten
// groups that the paging test removes, 220 remain: four full pages and one of 20.
constexpr int kPublicGroups = 230;  // five pages of 50, the last of 30

// Pads the number to three digits, so 7 gives pub007 and the ids sort as text in the order of
// their numbers up to 999.
std::string publicId(int index) {
    char id[16];
    std::snprintf(id, sizeof id, "pub%03d", index);
    return id;
}

// The conversation screen as far as these roads need it: opening a chatroom's conversation joins
// the chatroom and records it as joined once, as that screen does.
class JoiningRoutes : public chatscreens::RecordingChatRoutes {
public:
    explicit JoiningRoutes(std::map<std::string, std::string> subjects) : subjects_(std::move(subjects)) {}
    void openConversation(ViewController& from, const std::string& chatter, ConversationKind kind,
                          const ConversationOpening& opening = {}) override {
        // Recorded before the join is asked for, so `opened` holds the conversation even while the
        // join is still unanswered.
        RecordingChatRoutes::openConversation(from, chatter, kind, opening);
        // The join is answered after this call has returned, so the callback holds its own copies
        // of the id and the subject and does not touch this object. An id missing from `subjects_`
        // gives an empty subject.
        QKChatManager::sharedInstance()->chatrooms()->asyncJoinChatroom(
            chatter, [chatter, subject = subjects_[chatter]](const QKChatroomPtr&, const QKErrorPtr& error) {
                // Error 1041 still counts as joined and is recorded. Any other error leaves the
                // stored chatrooms as they were.
                if (error && error->errorCode() != 1041) return;
                auto defaults = UserDefaults::standard();
                const auto key = chatKey::onceJoinedChatrooms(kAnna);
                auto stored = defaults->dictionaryForKey(key);
                // Nothing may be stored under the key yet, so the dictionary starts as an empty
                // object before it is asked for its keys.
                if (!stored.is_object()) stored = Json::object();
                // The first subject stored for a chatroom stays; joining it again does not
                // overwrite it.
                if (!stored.contains(chatter)) stored[chatter] = subject;
                defaults->setObject(stored, key);
            });
    }

private:
    std::map<std::string, std::string> subjects_;  // what the conversation is titled with
};

// Chatroom ids and their names, used both for the simulator's rooms and for the titles of the
// conversations. The map goes through its ids in sorted order, lobby before yard, which is the row
// order the chatroom test expects.
const std::map<std::string, std::string> kChatrooms = {{"lobby", "Parents' lobby"}, {"yard", "Play yard"}};

// What the whole suite shares. The order of the members matters: `trust` takes the certificate
// file from `harness`, and the constructor's body makes the library after both exist. Destruction
// runs the other way, so the library is released while the setting and the simulator are still
// there.
struct World {
    World() {
        // This setting belongs to the whole program, not to this object, so the destructor puts it
        // back to 0.
        QKGroupInternal::setWaitSeconds(10);
        library = makeQuorvixChatLibrary(false);
        auto& rooms = harness.sim.state->rooms();
        for (int i = 0; i < kPublicGroups; ++i) {
            chatsim::SimRoom room;
            room.id = publicId(i);
            room.name = "Class " + std::to_string(i);
            room.owner = kBob;
            room.isPublic = true;
            room.membersOnly = i == 217;  // pub217 needs the owner's approval (the paging test removes the first ten)
            rooms.addRoom(room);
        }
        // `isPublic` is not set here, in contrast to the rooms above; the id search relies on this
        // room not being found.
        chatsim::SimRoom secret;
        secret.id = "secret1";
        secret.name = "Secret";
        secret.owner = kBob;
        rooms.addRoom(secret);
        for (const auto& [id, name] : kChatrooms) {
            chatsim::SimRoom chatroom;
            chatroom.id = id;
            chatroom.name = name;
            chatroom.description = "Before pick-up";
            chatroom.owner = kBob;
            // Occupants other than the owner, so that the detail screen has names to put before
            // bob's.
            chatroom.members = {"carl", "dora"};
            chatroom.maxUsers = 300;
            // The chatrooms are public as well, yet the public-group list must hold exactly 230
            // entries, so this mark has to keep them out of it.
            chatroom.chatroom = true;
            chatroom.isPublic = true;
            chatroom.membersOnly = false;
            rooms.addRoom(chatroom);
        }
    }
    // The body runs before any member is destroyed, so the log-off still has a running simulator
    // to talk to.
    ~World() {
        library->logoff();
        QKGroupInternal::setWaitSeconds(0);
    }
    msgtest::MessagingHarness harness;
    // Before the library's XMPP manager exists: it reads the setting once.
    ScopedSetting trust{"chat.xmpp.trustStoreFile", harness.server->caFile()};
    ScopedUITestEnvironment ui;
    std::shared_ptr<ChatLibrary> library;
};

// Anna and bob log in once for the suite, and what a test changes on the server stays for the
// tests after it: ten groups removed, pub203 and pub217 joined, the yard destroyed. A new test
// needs ids that the others leave alone. The services, the routes and the navigation controller
// are made anew for each test.
class ChatroomScreensRoads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        world = new World;
        // Shared with the callback, so an answer that comes after the time limit still writes to
        // living memory. The optional tells "no answer yet" from "refused".
        auto loggedIn = std::make_shared<std::optional<bool>>();
        world->library->login(kAnna, msgtest::kPassword, [loggedIn](bool ok) { *loggedIn = ok; });
        ASSERT_TRUE(pumpUntil([&] { return loggedIn->has_value(); }, 30s));
        // The first star goes through the shared pointer, the second through the optional, which
        // the wait above has shown to be filled.
        ASSERT_TRUE(**loggedIn);
        ASSERT_TRUE(world->harness.loginBob());
    }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }
    // `hints()` reads every toast on record, so the record is emptied to keep one test's hints out
    // of the next one's comparison.
    void SetUp() override { UIRecorder::shared().reset(); }

    UIDriver& driver() { return world->ui.driver(); }
    ChatContext context() { return {chat, routes}; }
    // Makes the screen the root of a new navigation controller and shows it. Calling it twice in a
    // test replaces `nav`, so later uses of `nav` mean the newest screen's controller. As a root
    // the screen has nothing beneath it to go back to.
    template <class Screen, class... Extra>
    std::shared_ptr<Screen> show(Extra... extra) {
        auto screen = std::make_shared<Screen>(AppServices::none(), context(), extra...);
        nav = std::make_shared<NavigationController>(screen);
        world->ui.show(nav);
        driver().settle();
        return screen;
    }
    // Until the HUD of the screen has gone (the library's answer came and the HUD faded).
    bool hudGone(ViewController& screen) {
        // Each probe moves the interface on by 0.1 s so that the fade can finish. With no HUD up
        // the first probe already succeeds, so call this after the step that raises the HUD, and
        // check the outcome separately.
        return pumpUntil([&] {
            driver().wait(0.1);
            return ProgressHUD::hudsForView(*screen.view()).empty();
        }, 20s);
    }
    static std::vector<std::string> hints() {
        std::vector<std::string> texts;
        for (const auto& record : UIRecorder::shared().recordsOf(UIEventRecord::Kind::toastShown))
            texts.push_back(record.text);
        return texts;
    }
    // The room's full address, which bob's raw connection needs; the screens and the simulator's
    // room table take the bare id.
    static std::string roomJid(const std::string& id) { return QKUsernameConverter().groupId2Key(id); }
    // Bob's request to the room as its owner: an IQ set with one query child.
    static void bobAsksRoom(const std::string& id, const char* xmlns, const std::function<void(XMPPElement&)>& fill) {
        auto iq = XMPPElement::make("iq", xmppns::kClient);
        iq->setAttribute("type", "set");
        iq->setAttribute("id", "owner-" + id);
        iq->setAttribute("to", roomJid(id));
        fill(*iq->addChild("query", xmlns));
        world->harness.bob->xmpp()->sendElement(iq);
    }
    // Counts the answered requests for the public-group list. One whose status is still 0 is left
    // out, so a rise in the count means an answer and not just a request.
    std::size_t publicGroupRequests() const {
        std::size_t count = 0;
        for (const auto& request : world->harness.sim.rest->requests())
            if (request.path.find("publicchatgroups") != std::string::npos && request.status != 0) ++count;
        return count;
    }
    // The list shows its last row, until the next page has been taken.
    bool pageOn(PublicGroupListViewController& list) {
        auto& table = *list.tableView();
        // Needs at least one row: with an empty list the unsigned subtraction would wrap round.
        const std::size_t last = list.dataSource().size() - 1;
        // Calls by hand what the table calls when a row scrolls into view; the last row is what
        // makes the list ask for its next page.
        list.willDisplayCell(table, *list.cellForRowAtIndexPath(table, {0, last}), {0, last});
        // As the tests use the footer's states, 1 means more pages can be asked for, 2 that a page
        // is under way and 3 that the end is reached. A footer that has gone ends the wait too.
        return pumpUntil([&] { return !list.footerView() || list.footerView()->state() != 2; }, 20s);
    }

    // Set for the length of the suite, null before and after it.
    static World* world;
    std::shared_ptr<ChatServices> chat = makeQuorvixChatServices();
    std::shared_ptr<JoiningRoutes> routes = std::make_shared<JoiningRoutes>(kChatrooms);
    std::shared_ptr<NavigationController> nav;
};

World* ChatroomScreensRoads::world = nullptr;

TEST_F(ChatroomScreensRoads, PublicGroupsPageToTheEndAndAPullToRefreshNeverMixesTheLists) {
    auto list = show<PublicGroupListViewController>();
    ASSERT_TRUE(hudGone(*list));
    // One page before any scrolling. The loop below takes four more, 50 + 50 + 50 + 50 + 30 = 230,
    // and stops as soon as the footer leaves state 1.
    ASSERT_EQ(list->dataSource().size(), 50u);
    while (list->footerView()->state() == 1) ASSERT_TRUE(pageOn(*list));
    ASSERT_EQ(list->footerView()->state(), 3) << "the end: " << localizedString("noMore");
    ASSERT_EQ(list->dataSource().size(), std::size_t(kPublicGroups));
    // Compares position by position, so a page appended out of order fails even when the total is
    // right.
    for (int i = 0; i < kPublicGroups; ++i) EXPECT_EQ(list->dataSource()[i].groupId, publicId(i));

    // A next page is under way when the user pulls down; meanwhile the first groups go away.
    driver().pullToRefresh(list->tableView());
    ASSERT_TRUE(hudGone(*list));
    // Counted after the first refresh has finished, so the two further answers awaited below are
    // the next page and the second refresh.
    const auto before = publicGroupRequests();
    auto& table = *list->tableView();
    // The refresh left one page, so row 49 is the last. This is the step of `pageOn` without its
    // wait, because the page must still be under way when the pull comes.
    list->willDisplayCell(table, *list->cellForRowAtIndexPath(table, {0, 49}), {0, 49});
    ASSERT_EQ(list->footerView()->state(), 2);
    // With ten groups gone, a fresh first page runs from pub010 to pub059, while the old second
    // page would begin at pub050. Appending the old page to the new list would show pub050 to
    // pub059 twice.
    for (int i = 0; i < 10; ++i) world->harness.sim.state->rooms().removeRoom(publicId(i));
    driver().pullToRefresh(list->tableView());
    // Both answers must have come before the list is judged; otherwise a late page could still be
    // added after the checks.
    ASSERT_TRUE(pumpUntil([&] { return publicGroupRequests() >= before + 2; }, 20s)) << "both answered";
    ASSERT_TRUE(hudGone(*list));
    while (list->footerView()->state() == 1) ASSERT_TRUE(pageOn(*list));
    // A set drops duplicates, so it is smaller than the list if any group appears twice.
    std::set<std::string> ids;
    for (const auto& group : list->dataSource()) ids.insert(group.groupId);
    EXPECT_EQ(ids.size(), list->dataSource().size()) << "no group twice";
    EXPECT_EQ(list->dataSource().size(), std::size_t(kPublicGroups - 10));
    EXPECT_EQ(list->dataSource().front().groupId, publicId(10));
}

TEST_F(ChatroomScreensRoads, TheIdSearchAsksTheServerForAGroupNotLoaded) {
    auto list = show<PublicGroupListViewController>();
    ASSERT_TRUE(hudGone(*list));
    // Runs one whole search and returns the ids found: type the text, let the live search finish,
    // press the search button, wait for the server's answer.
    const auto search = [&](const std::string& text) {
        auto bar = list->search()->searchBar();
        // Closes the search left from the call before, so that each call begins with the tap that
        // opens it.
        list->search()->display()->setActive(false);
        driver().tap(bar->textField());
        driver().type(text);
        // The marker is queued behind the live search started by the typing, so once it has run
        // that search is over and cannot replace the server's result later. This relies on the
        // queue taking its work in order. The flag is atomic because the queue may run it on
        // another thread.
        auto searched = std::make_shared<std::atomic<bool>>(false);
        chatui::RealtimeSearchUtil::currentUtil().searchQueue()->async([searched] { *searched = true; });
        EXPECT_TRUE(pumpUntil([&] { return searched->load(); }));
        driver().settle();
        list->search()->searchButtonClicked(*bar);
        EXPECT_TRUE(hudGone(*list));
        std::vector<std::string> found;
        for (const auto& group : list->search()->display()->resultsSource) found.push_back(group.groupId);
        return found;
    };
    EXPECT_EQ(search("pub200"), (std::vector<std::string>{"pub200"})) << "beyond the first page";
    EXPECT_TRUE(search("secret1").empty()) << "a private group is not found";
    // One hint for two searches: the first found its group and said nothing.
    EXPECT_EQ(hints(), (std::vector<std::string>{localizedString("notFound")}));
}

TEST_F(ChatroomScreensRoads, AnOpenGroupIsJoinedFromItsDetail) {
    auto detail = show<PublicGroupDetailViewController>(publicId(203));
    ASSERT_TRUE(hudGone(*detail));
    EXPECT_EQ(detail->nameLabel()->text(), "Class 203");
    // A successful join pops the detail screen, which needs something beneath it. The empty
    // controller stands in for the list.
    auto root = std::make_shared<ViewController>();
    nav->setViewControllers({root, detail}, false);
    driver().settle();
    driver().tap(detail->footerButton());
    // Settling inside the wait lets the pop's animation run; without it the top controller might
    // not change.
    ASSERT_TRUE(pumpUntil([&] { driver().settle(); return nav->topViewController() == root; }, 20s))
        << "a join goes back to the list";
    const auto groups = chat->groupList();
    EXPECT_TRUE(std::any_of(groups.begin(), groups.end(), [](const auto& g) { return g.groupId == publicId(203); }));

    // A new screen over the same group has to learn of the membership itself, as the first one's
    // state is not carried over.
    auto again = show<PublicGroupDetailViewController>(publicId(203));
    ASSERT_TRUE(hudGone(*again));
    EXPECT_FALSE(again->footerButton()->isEnabled());
    EXPECT_EQ(again->footerButton()->currentTitle(), localizedString("group.joined"));
}

// The applications that reach bob, the owner, as "room|applicant|group name|reason".
struct OwnersApplications : XMPPDelegate {
    // Joins the four values into one string, so that a test can compare the whole notice at once.
    void didReceiveApplyJoinGroup(const std::string& room, const std::string& applicant, const std::string& groupname,
                                  const std::string& reason, const XMPPNoticeError&) override {
        log.add(room + "|" + applicant + "|" + groupname + "|" + reason);
    }
    EventRecorder<std::string> log;
};

TEST_F(ChatroomScreensRoads, AGroupNeedingApprovalIsAppliedToAndTheOwnersAcceptanceMakesHerAMember) {
    auto applications = std::make_shared<OwnersApplications>();
    // Registered before anna applies, so the notice cannot arrive unheard. Bob's connection is
    // shared by the suite, so the delegate has to come off again.
    world->harness.bob->xmpp()->addDelegate(applications, DispatchQueue::global());
    const auto id = publicId(217);
    auto detail = show<PublicGroupDetailViewController>(id);
    ASSERT_TRUE(hudGone(*detail));
    driver().tap(detail->footerButton());
    auto alert = UIRecorder::shared().visibleAlert();
    ASSERT_TRUE(alert) << "the application asks for a few words";
    alert->textField()->setText("我是家长");
    alert->clickButton(alert->firstOtherButtonIndex());
    ASSERT_TRUE(hudGone(*detail));
    // The whole list of toasts is compared, so a second hint would fail the test as well.
    EXPECT_EQ(hints(), (std::vector<std::string>{localizedString("group.sendApplyRepeat")}));
    const auto annaJid = QKUsernameConverter().username2Key(kAnna);
    const auto heard = applications->log.waitFor([](const std::string&) { return true; }, 20s);
    // Removed before the next assertion, since a failing ASSERT leaves the test at once and would
    // keep the delegate on the shared connection.
    world->harness.bob->xmpp()->removeDelegate(applications.get());
    ASSERT_TRUE(heard) << "the owner hears the application";
    EXPECT_EQ(*heard, roomJid(id) + "|" + annaJid + "|Class 217|我是家长");
    // Asks the simulator's room itself, so the check does not depend on what anna's library
    // believes.
    EXPECT_FALSE(world->harness.sim.state->rooms().room(id)->isAffiliated(kAnna)) << "not before the owner accepts";

    // Bob accepts as the owner's applications screen does: anna becomes a member, is told, and
    // has the group.
    bobAsksRoom(id, xmppns::kMUCAdmin, [&](XMPPElement& query) {
        auto item = query.addChild("item");
        item->setAttribute("affiliation", "member");
        item->setAttribute("jid", annaJid);
    });
    // The request above changes the room's membership; this message is what tells anna. Both go
    // over bob's one connection in this order, so the membership is asked for before she hears of
    // it.
    world->harness.bob->xmpp()->acceptApplyJoinGroup(roomJid(id), "Class 217", annaJid, "");
    ASSERT_TRUE(pumpUntil([&] {
        const auto groups = chat->groupList();
        return std::any_of(groups.begin(), groups.end(), [&](const auto& g) { return g.groupId == id; });
    }, 20s)) << "the accepted group is hers";
    EXPECT_TRUE(world->harness.sim.state->rooms().room(id)->isAffiliated(kAnna));
    auto again = show<PublicGroupDetailViewController>(id);
    ASSERT_TRUE(hudGone(*again));
    EXPECT_FALSE(again->footerButton()->isEnabled());
    EXPECT_EQ(again->footerButton()->currentTitle(), localizedString("group.joined"));
}

TEST_F(ChatroomScreensRoads, ChatroomsJoinedFromTheListAreListedOnceJoinedUntilTheyAreLeftForAReason) {
    auto joined = show<MyChatroomListViewController>();
    EXPECT_TRUE(joined->dataSource().empty());
    // Row 0 of section 0 is the way to the server's list, not a chatroom, which is why it can be
    // tapped while nothing is joined.
    joined->tableView()->tapRow({0, 0});
    driver().settle();
    // Null when another kind of screen is on top, which the next line catches. The pointer also
    // keeps this screen alive after it is popped, for the checks at the end.
    auto list = std::dynamic_pointer_cast<ChatroomListViewController>(nav->topViewController());
    ASSERT_TRUE(list);
    ASSERT_TRUE(hudGone(*list));
    ASSERT_EQ(list->dataSource().size(), 2u);

    // Both chatrooms joined from the list, in their conversations.
    for (std::size_t row : {0, 1}) list->tableView()->tapRow({0, row});
    // The joins are answered separately and each writes its own entry, so the wait is for both.
    ASSERT_TRUE(pumpUntil([] {
        return UserDefaults::standard()->dictionaryForKey(chatKey::onceJoinedChatrooms(kAnna)).size() == 2;
    }, 20s));
    EXPECT_EQ(routes->opened, (std::vector<std::string>{"openConversation lobby chatroom",
                                                        "openConversation yard chatroom"}));
    ASSERT_EQ(routes->conversationOpenings.size(), 2u);
    EXPECT_EQ(routes->conversationOpenings[0].title, "Parents' lobby");
    EXPECT_EQ(routes->conversationOpenings[1].title, "Play yard");

    // The lobby's detail: its occupants with the owner last, and the count against the maximum.
    auto detail = std::make_shared<ChatroomDetailViewController>(AppServices::none(), context(), "lobby");
    nav->pushViewController(detail, false);
    driver().settle();
    ASSERT_TRUE(hudGone(*detail));
    EXPECT_EQ(detail->navigationItem().title(), "Parents' lobby");
    ASSERT_FALSE(detail->dataSource().empty());
    EXPECT_EQ(detail->dataSource().back(), kBob) << "the owner last";
    // Taken from the screen's own occupants, so three names must read "3 / 300"; the 300 is the
    // `maxUsers` given to the simulator.
    const auto count = std::to_string(detail->dataSource().size()) + " / 300";
    EXPECT_EQ(detail->tableView()->cellForRowAtIndexPath({0, 3})->detailTextLabel()->text(), count);
    // One subview for each occupant, the owner included.
    EXPECT_EQ(detail->scrollView()->subviews().size(), detail->dataSource().size());
    // Two pops, as the detail lies on the server's list and that lies on the joined list.
    nav->popViewController(false);
    nav->popViewController(false);  // back to the joined list, which reads them again
    driver().settle();
    ASSERT_EQ(joined->dataSource().size(), 2u);
    EXPECT_EQ(joined->dataSource()[0].chatroomName, "Parents' lobby");

    // The server's list opened again: listing the chatrooms leaves the joined ones joined.
    joined->tableView()->tapRow({0, 0});
    driver().settle();
    ASSERT_TRUE(hudGone(*nav->topViewController()));
    nav->popViewController(false);
    driver().settle();

    // The owner removes anna from the lobby: forgotten as joined, still in the server's list
    // (the first one, which this test keeps).
    bobAsksRoom("lobby", xmppns::kMUCAdmin, [](XMPPElement& query) {
        auto item = query.addChild("item");
        item->setAttribute("nick", kAnna);  // her nickname in the room
        item->setAttribute("role", "none");
    });
    // The removal reaches the screen as an event from the server, so the interface has to be
    // settled between the looks at its list.
    ASSERT_TRUE(pumpUntil([&] { driver().settle(); return joined->dataSource().size() == 1; }, 20s));
    EXPECT_EQ(joined->dataSource()[0].chatroomId, "yard");
    EXPECT_EQ(list->dataSource().size(), 2u) << "a removal keeps the chatroom in the server's list";

    // The owner destroys the yard: it leaves both lists.
    bobAsksRoom("yard", xmppns::kMUCOwner, [](XMPPElement& query) { query.addChild("destroy"); });
    ASSERT_TRUE(pumpUntil([&] { driver().settle(); return joined->dataSource().empty(); }, 20s));
    ASSERT_EQ(list->dataSource().size(), 1u);
    EXPECT_EQ(list->dataSource()[0].chatroomId, "lobby");
    // The stored record must be emptied too, or the chatrooms would be listed as joined the next
    // time the screen reads it.
    EXPECT_TRUE(UserDefaults::standard()->dictionaryForKey(chatKey::onceJoinedChatrooms(kAnna)).empty());
}

}  // namespace
