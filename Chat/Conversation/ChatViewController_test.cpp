// The conversation screen over the scripted chat services: pages, sending and its results,
// receiving, receipts, the menu, clearing, the group gone, chatrooms and the robot screen.
#include "Chat/Conversation/ChatViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "Chat/Cells/MessageCell.h"
#include "Chat/Cells/RouterEvents.h"
#include "Chat/Kit/ChatKeys.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/PhotoBrowser.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/Window.h"
#include "Platform/Core/FileSystem.h"
#include "Chat/Cells/ProfileStoreTestSupport.h"
#include "Chat/Media/QKVoiceConverter.h"
#include "Chat/Media/VoiceFixtures.h"
#include "Platform/Device/RecordPermission.h"
#include "Platform/Media/AudioDevice.h"
#include "Platform/Media/AudioRecorder.h"
#include "Testing/ChatScreens/ChatScreenTest.h"
#include "Testing/testkit/SourceTree.h"

namespace {

using platform::UIEventRecord;
using platform::UIRecorder;
constexpr const char* kPeer = "velto_peer";
constexpr const char* kGroup = "1700000000001";

// Each test fills chatServices, opens a screen and raises events as the library would. Calls to
// the services are kept as strings such as "loadMessages velto_peer 20", which called() and
// callsStartingWith() look up. The screen makes its rows on a queue of its own, so changes to rows
// are awaited with waitFor(), while deliver() suffices for what only passes the main queue.
class ConversationTest : public chatscreens::ChatScreenTest {
protected:
    static std::int64_t now() { return platform::Clock::shared().millisecondsSince1970(); }

    // A message of the peer (or of `sender` in a group), `secondsAgo` before now.
    static ChatMessageSnapshot message(const std::string& id, std::int64_t secondsAgo,
                                       ChatMessageBodySnapshot body = {.kind = 1, .text = "hello"},
                                       const std::string& chatter = kPeer, int type = 0,
                                       const std::string& sender = kPeer) {
        ChatMessageSnapshot m;
        m.messageId = id;
        m.conversationChatter = chatter;
        m.messageType = type;
        // One to one, the message comes from the sender. In a group it comes from the group itself
        // and the member is named apart: with kGroup, type 1 and "velto_teacher", from is the
        // group's id and groupSenderName is "velto_teacher".
        m.from = type == 0 ? sender : chatter;
        m.groupSenderName = type == 0 ? std::string() : sender;
        // Timestamps are in milliseconds, so 30 seconds ago is now less 30000.
        m.timestamp = now() - secondsAgo * 1000;
        m.bodies = {std::move(body)};
        return m;
    }
    // Stores messages oldest first, 10 seconds apart. With a count of 25, m0 is 250 seconds old
    // and m24 is 10 seconds old.
    void store(int count, const std::string& chatter = kPeer, int type = 0) {
        for (int i = 0; i < count; ++i)
            chatServices->conversationMessages[chatter].push_back(
                message("m" + std::to_string(i), (count - i) * 10, {.kind = 1, .text = "t" + std::to_string(i)},
                        chatter, type));
    }
    // The screen class is a parameter so that the robot's screen opens the same way. The type is
    // an int, which selects the constructor taking a conversation type and not the one with the
    // group flag.
    template <class Screen = ChatViewController>
    std::shared_ptr<Screen> open(const std::string& chatter = kPeer, int type = 0) {
        auto screen = std::make_shared<Screen>(services, chatContext(), chatter, type);
        // Replacing nav gives up the fixture's hold on the previous navigation controller. A test
        // that opens two screens keeps the first alive through its own pointer.
        nav = showInNavigation(screen);
        deliver();
        return screen;
    }
    // Polls for up to ten seconds and returns as soon as the condition holds, so the limit costs
    // time only when a test fails.
    bool waitFor(const std::function<bool()>& done) { return driver().waitUntil(done, 10); }
    // Time rows are left out, so the result can be compared with the number of messages.
    static std::size_t messageRows(const ChatViewController& screen) {
        return static_cast<std::size_t>(std::count_if(screen.rows().begin(), screen.rows().end(),
                                                      [](const auto& row) { return !row.isTime(); }));
    }
    // The pointer leads into the screen's own list of rows and is good only until that list
    // changes. Tests therefore look a row up again after each event; nullptr means that no row has
    // the id.
    static const conversation::ChatRow* rowOf(const ChatViewController& screen, const std::string& id) {
        for (const auto& row : screen.rows())
            if (!row.isTime() && row.message.messageId == id) return &row;
        return nullptr;
    }
    // Needs the whole call to match, arguments included. Use callsStartingWith() where the tail
    // may vary or the number of calls matters.
    bool called(const std::string& call) const {
        return std::find(chatServices->calls.begin(), chatServices->calls.end(), call) !=
               chatServices->calls.end();
    }
    std::size_t callsStartingWith(const std::string& prefix) const {
        return static_cast<std::size_t>(std::count_if(
            chatServices->calls.begin(), chatServices->calls.end(),
            [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
    }
    // Looks through all toasts recorded so far, not just the latest, so a hint shown by an earlier
    // step of the same test counts as well.
    static bool hintShown(const std::string& key) {
        const auto text = platform::localizedString(key);
        for (const auto& record : UIRecorder::shared().recordsOf(UIEventRecord::Kind::toastShown))
            if (record.text == text) return true;
        return false;
    }
    // The event carries its own copy of the message. The row does not exist yet when this returns,
    // so callers wait for it.
    void receive(const ChatMessageSnapshot& m) {
        chatServices->raise([m](ChatEvents& listener) { listener.messageDidReceive(m); });
    }

    // Keeps the navigation controller, and with it the shown screen, alive. The chatroom test has
    // to clear it before the screen can be destroyed.
    std::shared_ptr<platform::NavigationController> nav;
};

// Of the 25 stored messages m0 to m24, a page of 20 leaves the five oldest out and starts at m5.
TEST_F(ConversationTest, TheFirstPageIsTheNewestTwentyUnderTimeRowsWithTheirReceipts) {
    store(25);
    auto screen = open();
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 20; }));
    // The first message of a list has a time row above it. The next ones stand above the messages
    // 70 and 140 seconds later, so m5, m12 and m19 have one, which makes the three counted below.
    EXPECT_TRUE(screen->rows().front().isTime());
    EXPECT_EQ(screen->messages().front().messageId, "m5");
    EXPECT_EQ(screen->messages().back().messageId, "m24");
    // Messages 10 s apart: a time row opens every seventh.
    EXPECT_EQ(screen->rows().size(), 20u + 3u);
    EXPECT_TRUE(called("loadMessages velto_peer 20"));
    EXPECT_TRUE(called("markAllMessagesAsRead velto_peer"));
    // The ids of one page go out together in a single call, joined by commas in the order of the
    // page.
    EXPECT_EQ(callsStartingWith("sendReadReceipts m5,m6"), 1u) << "the page's texts are acknowledged";
    // The table must have been told of each row made, or later row updates would not match its
    // count.
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), screen->rows().size());
}

// The page's answer is held back while a message is sent, so the new row exists first. When the
// page then comes, its three messages must go in front of that row and not after it.
TEST_F(ConversationTest, AMessageSentWhileTheFirstPageIsReadStaysAfterIt) {
    store(3);
    // Has to be set before open(), because the screen asks for its first page as soon as its view
    // loads.
    chatServices->holdAnswers = true;
    auto screen = open();
    screen->sendTextMessage("sent while loading");
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 1; }));
    chatServices->holdAnswers = false;
    chatServices->releaseAll();
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 4; }));
    EXPECT_EQ(screen->messages().back().messageId, "sent1");
    ASSERT_NE(rowOf(*screen, "sent1"), nullptr);
    EXPECT_EQ(screen->rows().back().message.messageId, "sent1");
}

// The opening list names the senders, their profiles win over it, and a member's display
// entry decides what the cell shows; a sender without entry shows the profile, else the name.
TEST_F(ConversationTest, RowsNameTheirSendersByTheListThenTheProfileAndCellsByTheDisplayEntry) {
    // This delegate answers for whoever is asked, so a name without the "list:" prefix must have
    // come from somewhere else.
    struct Names : ChatViewControllerDelegate {
        std::optional<std::string> nickNameWithChatter(const std::string& chatter) override {
            return "list:" + chatter;
        }
        std::optional<std::string> avatarWithChatter(const std::string&) override {
            return std::string("http://list.example/head.png");
        }
    };
    // Only velto_bea has a profile and only velto_li has a display entry. velto_cid has neither,
    // so the three senders cover the three cases.
    chatui::test::ScopedProfileStore profiles(std::map<std::string, std::string>{{"velto_bea", "Bea"}});
    ASSERT_TRUE(profiles.ready());
    // The entry is stored under the sender's own name. The standard defaults outlive the test,
    // which is why the key is removed again at the end.
    platform::UserDefaults::standard()->setObject(
        platform::Json{{"kuoruiname", "Teacher Li"}, {"kuoruilogo", "http://entry.example/li.png"}}, "velto_li");
    const char* senders[] = {"velto_bea", "velto_li", "velto_cid"};
    for (int i = 0; i < 3; ++i)
        chatServices->conversationMessages[kGroup].push_back(
            message("g" + std::to_string(i), 30 - i, {.kind = 1, .text = "hi"}, kGroup, 1, senders[i]));
    auto names = std::make_shared<Names>();
    auto screen = std::make_shared<ChatViewController>(services, chatContext(), kGroup, 1);
    // Set before the screen is shown, because the first page is loaded and its rows are named as
    // soon as the view loads.
    screen->delelgate = names;
    nav = showInNavigation(screen);
    deliver();
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 3; }));

    // The model and the cell are compared apart, since they follow different rules. For g1 the
    // model keeps the list's name while the cell shows "Teacher Li"; for g2 the model has the
    // list's name and the cell the bare user name without a picture.
    struct Expected {
        const char* id;
        std::string modelName, modelAvatar, cellName, cellAvatar;
    } expected[] = {
        {"g0", "Bea", chatui::test::ScopedProfileStore::avatarURL("velto_bea"), "Bea",
         chatui::test::ScopedProfileStore::avatarURL("velto_bea")},
        {"g1", "list:velto_li", "http://list.example/head.png", "Teacher Li", "http://entry.example/li.png"},
        {"g2", "list:velto_cid", "http://list.example/head.png", "velto_cid", ""},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        const auto* row = rowOf(*screen, e.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->model.nickName, e.modelName);
        EXPECT_EQ(row->model.headImageURL, e.modelAvatar);
        // The row lies inside the list's storage, so the distance from its start is the index.
        // Time rows count too: with one on top, g0 has index 1.
        const auto index = static_cast<std::size_t>(row - screen->rows().data());
        auto cell = std::dynamic_pointer_cast<chatui::MessageCell>(
            screen->cellForRowAtIndexPath(*screen->tableView(), {0, index}));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->nameLabel()->text(), e.cellName);
        EXPECT_EQ(cell->headImageView()->imageURL(), e.cellAvatar);
    }
    platform::UserDefaults::standard()->removeObjectForKey("velto_li");
}

// A row rebuilt right after new rows arrived, before their reload: the table is told of the
// arrivals first, so the row update matches its count.
TEST_F(ConversationTest, ARowRebuiltRightAfterArrivalsUpdatesATableThatCountsThem) {
    store(1);
    auto screen = open();
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 1; }));
    auto& main = platform::RunLoop::main();
    // Blocks may already be waiting on the main queue, so the two expected answers are counted
    // from here.
    const auto queued = main.pendingBlocks();
    screen->addMessage(message("new1", 0, {.kind = 1, .text = "arrived"}));
    // Asks for the rebuilding of an old row while the row of new1 has not yet been shown to the
    // table.
    screen->reloadTableViewDataWithMessage(screen->messages().front());
    // Both rows are made on the screen's queue before the main queue runs either answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Only yields and never runs the main loop, so both answers pile up. That forces the order
    // under test: the arrival and the rebuilt row are handled back to back in one delivery.
    while (main.pendingBlocks() < queued + 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_GE(main.pendingBlocks(), queued + 2);
    // A row update against a table that still counts the old number of rows would throw here.
    EXPECT_NO_THROW(deliver());
    EXPECT_EQ(messageRows(*screen), 2u);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), screen->rows().size());
}

// The first page holds m5 to m24. Pulling adds the remaining m0 to m4 in front, and the time row
// on top must then belong to m0.
TEST_F(ConversationTest, PullingLoadsTheOlderPageInFrontAndStopsAtTheOldest) {
    store(25);
    auto screen = open();
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 20; }));
    screen->pullForOlderMessages();
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 25; }));
    EXPECT_EQ(screen->messages().front().messageId, "m0");
    EXPECT_TRUE(screen->rows().front().isTime());
    const auto rows = screen->rows().size();
    screen->pullForOlderMessages();  // nothing older
    // Nothing is expected to happen, so there is no condition to wait for. The fixed pause gives
    // an unwanted page time to show itself.
    driver().wait(0.2);
    EXPECT_EQ(screen->rows().size(), rows);
}

TEST_F(ConversationTest, TypedTextWithEmojiGoesOutAsCodesAndItsRowFollowsTheSend) {
    auto screen = open();
    auto field = screen->chatToolBar()->inputTextView();
    ASSERT_TRUE(driver().tap(field));
    ASSERT_TRUE(driver().type("Good morning \U0001F603 老师"));
    driver().pressReturn();
    // The send itself is immediate and needs no waiting; only the row comes later.
    ASSERT_EQ(chatServices->outgoing.size(), 1u);
    // The emoji travels as the code "[:D]" and is turned back into the emoji for the row, so the
    // two texts differ on purpose.
    EXPECT_EQ(chatServices->outgoing[0].body.text, "Good morning [:D] 老师");
    EXPECT_EQ(chatServices->outgoing[0].to, kPeer);
    EXPECT_TRUE(chatServices->outgoing[0].ext.is_null()) << "the plain screen sends no extension";
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 1; }));
    const auto* row = rowOf(*screen, "sent1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->model.content, "Good morning \U0001F603 老师");
    EXPECT_TRUE(row->model.isSender);
    EXPECT_EQ(row->model.status, chatui::DeliveryState::delivering);
    EXPECT_TRUE(screen->rows().front().isTime()) << "a first message opens a time row";

    // The server's acknowledgement gives the message the server's id, then its outcome.
    auto sent = row->message;
    // The outcome below carries the new id, so the change of id has to be raised first. Only then
    // does the outcome find the row that was made as sent1.
    sent.messageId = "server-1";
    // State 2 makes the row delivered; a later test uses 3 for failed.
    sent.deliveryState = 2;
    chatServices->raise([sent](ChatEvents& listener) {
        listener.messageIdDidChange("sent1", "server-1");
        listener.messageDidSend(sent, nullptr);
    });
    deliver();
    ASSERT_NE(rowOf(*screen, "server-1"), nullptr);
    EXPECT_EQ(rowOf(*screen, "server-1")->model.status, chatui::DeliveryState::delivered);
    EXPECT_EQ(rowOf(*screen, "server-1")->model.messageId, "server-1") << "the cell names it by the new id";
    EXPECT_EQ(screen->messages().back().messageId, "server-1");

    // An empty text sends nothing.
    screen->didSendText("");
    EXPECT_EQ(chatServices->outgoing.size(), 1u);
}

// A refusal counts only when it names this conversation and carries an error. The row then turns
// failed, which shows the retry button, and a resend brings it back to delivering.
TEST_F(ConversationTest, ARefusedSendTurnsFailedAndTheResendButtonSendsItAgain) {
    auto screen = open();
    screen->sendTextMessage("bad words");
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 1; }));
    // Another conversation's refusal, or one without error, changes nothing.
    chatServices->raise([](ChatEvents& l) {
        l.messageWasRefused("sent1", "velto_other", QKError::errorWithCode(1014));
        l.messageWasRefused("sent1", kPeer, nullptr);
    });
    deliver();
    EXPECT_EQ(rowOf(*screen, "sent1")->model.status, chatui::DeliveryState::delivering);

    chatServices->raise([](ChatEvents& l) {
        l.messageWasRefused("sent1", kPeer, QKError::errorWithCode(QKErrorMessageContainSensitiveWords));
    });
    ASSERT_TRUE(waitFor([&] { return rowOf(*screen, "sent1")->model.status == chatui::DeliveryState::failed; }));
    EXPECT_TRUE(hintShown("message.forbiddenWords"));

    // Lays the table out so that the cell exists and its button can be tapped.
    screen->tableView()->layoutIfNeeded();
    // Row 0 is the time row, so the index of the first message row is searched for and not
    // assumed.
    const auto index = std::find_if(screen->rows().begin(), screen->rows().end(),
                                    [](const auto& r) { return !r.isTime(); }) -
                       screen->rows().begin();
    auto cell = std::dynamic_pointer_cast<chatui::MessageCell>(
        screen->tableView()->cellForRowAtIndexPath({0, static_cast<std::size_t>(index)}));
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->retryButton() && !cell->retryButton()->isHidden());
    ASSERT_TRUE(driver().tap(cell->retryButton()));
    EXPECT_TRUE(called("resendMessage sent1"));
    // The state changes with the tap itself, before any answer from the service. That is what
    // keeps a second resend from going out.
    EXPECT_EQ(rowOf(*screen, "sent1")->model.status, chatui::DeliveryState::delivering);

    // A delivering message is not sent again.
    screen->resendMessage("sent1");
    EXPECT_EQ(callsStartingWith("resendMessage"), 1u);
}

// The outcome arrives when there is no row to change yet. The screen must keep it with the
// message, or the row would appear as delivering and stay so.
TEST_F(ConversationTest, ASendsOutcomeThatComesBeforeItsRowIsMadeStillReachesTheRow) {
    auto screen = open();
    screen->sendTextMessage("quick");
    // The scripted service stores what is sent, so the last stored message is the one just sent,
    // with the id the outcome needs.
    auto outcome = chatServices->conversationMessages[kPeer].back();
    outcome.deliveryState = 3;
    // Raised at once: the row is still being made on the screen's queue.
    chatServices->raise([outcome](ChatEvents& l) { l.messageDidSend(outcome, QKError::errorWithCode(1004)); });
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 1; }));
    // Gives a late answer time to overwrite the state, so the check covers the lasting state and
    // not a passing one.
    driver().wait(0.1);
    EXPECT_EQ(rowOf(*screen, outcome.messageId)->model.status, chatui::DeliveryState::failed);
}

// A voice note's download may end while its row is still being made: the row shows it downloaded.
TEST_F(ConversationTest, AnAttachmentThatArrivesBeforeItsRowIsMadeStillReachesTheRow) {
    auto screen = open();
    auto voice = message("v1", 0, {.kind = 5, .downloadStatus = 1});
    auto downloaded = voice;
    // The same message with status 2 in place of 1: the download has ended by the time the row is
    // shown.
    downloaded.bodies.front().downloadStatus = 2;
    // Raised one after the other: the row of the first is still being made on the screen's queue.
    chatServices->raise([voice, downloaded](ChatEvents& l) {
        l.messageDidReceive(voice);
        l.messageAttachmentsDidChange(downloaded, nullptr);
    });
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 1; }));
    EXPECT_TRUE(waitFor([&] { return rowOf(*screen, "v1")->message.bodies.front().downloadStatus == 2; }));
}

// Reading and acknowledging are separate here. The text r1 gets both, the picture r2 is marked
// read but gets no receipt yet, and x1 belongs to another conversation and gets neither a row nor
// a receipt.
TEST_F(ConversationTest, ArrivingMessagesJoinOnlyTheirConversationWithReceiptsByKind) {
    auto screen = open();
    receive(message("r1", 0));
    receive(message("r2", 0, {.kind = 2, .thumbnailDownloadStatus = 2}));
    receive(message("x1", 0, {.kind = 1, .text = "elsewhere"}, "velto_other"));
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 2; }));
    EXPECT_EQ(rowOf(*screen, "x1"), nullptr);
    EXPECT_TRUE(called("sendReadReceipts r1"));
    EXPECT_EQ(callsStartingWith("sendReadReceipts r2"), 0u) << "a picture is acknowledged once opened";
    EXPECT_TRUE(called("markMessagesAsRead velto_peer r1"));
    EXPECT_TRUE(called("markMessagesAsRead velto_peer r2"));
    EXPECT_EQ(callsStartingWith("sendReadReceipts x1"), 0u);

    // A command shows a hint and no row.
    auto command = message("c1", 0, {.kind = 7, .text = "refresh"});
    chatServices->raise([command](ChatEvents& l) { l.cmdMessageDidReceive(command); });
    deliver();
    EXPECT_TRUE(hintShown("receiveCmd"));
    EXPECT_EQ(messageRows(*screen), 2u);
}

TEST_F(ConversationTest, GroupMessagesNeverGetReceiptsAndHiddenScreensAcknowledgeOnReturn) {
    // The group screen is visible when g1 arrives, so the missing receipt comes from the group and
    // not from a hidden screen.
    auto group = open(kGroup, 1);
    receive(message("g1", 0, {.kind = 1, .text = "class news"}, kGroup, 1, "velto_teacher"));
    ASSERT_TRUE(waitFor([&] { return messageRows(*group) == 1; }));
    EXPECT_EQ(callsStartingWith("sendReadReceipts g1"), 0u);
    EXPECT_EQ(rowOf(*group, "g1")->model.username, "velto_teacher");

    auto screen = open();
    // While hidden, the screen still makes a row for h1 but neither acknowledges it nor marks it
    // read.
    screen->setIsInvisible(true);  // the picker is up
    receive(message("h1", 0));
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 1; }));
    EXPECT_EQ(callsStartingWith("sendReadReceipts h1"), 0u);
    EXPECT_EQ(callsStartingWith("markMessagesAsRead velto_peer h1"), 0u);
    screen->setIsInvisible(false);
    // The receipts are sent within the call itself, so no waiting is needed.
    EXPECT_TRUE(called("sendReadReceipts h1"));
    // Sent once: becoming visible again does not repeat it.
    screen->setIsInvisible(false);
    EXPECT_EQ(callsStartingWith("sendReadReceipts h1"), 1u);
}

// The unknown id comes first to show that it is passed over and does not keep the next receipt
// from reaching its row.
TEST_F(ConversationTest, ThePeersReadReceiptMarksTheSentRow) {
    auto screen = open();
    screen->sendTextMessage("are you there?");
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 1; }));
    chatServices->raise([](ChatEvents& l) {
        l.readReceiptDidReceive("unknown", kPeer);
        l.readReceiptDidReceive("sent1", kPeer);
    });
    deliver();
    EXPECT_TRUE(rowOf(*screen, "sent1")->model.isReadAcked);
}

// The menu remembers the id of the pressed message and not its row. The rows are moved while it is
// open, so an index kept from before would delete the wrong message.
TEST_F(ConversationTest, TheMenuActsOnThePressedMessageEvenAfterTheRowsMoved) {
    store(3);
    auto screen = open();
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 3; }));
    const auto row = std::find_if(screen->rows().begin(), screen->rows().end(),
                                  [](const auto& r) { return !r.isTime() && r.message.messageId == "m1"; }) -
                     screen->rows().begin();
    // The menu is shown for a row of the table, so the table is laid out first.
    screen->tableView()->layoutIfNeeded();
    screen->showMenuForRow(static_cast<std::size_t>(row));
    auto& menu = platform::MenuController::shared();
    ASSERT_TRUE(menu.isMenuVisible());
    ASSERT_EQ(menu.menuItems.size(), 2u) << "copy and delete for text";
    EXPECT_EQ(screen->menuMessageId(), "m1");

    // Older rows arrive in front and everything is rebuilt meanwhile.
    chatServices->conversationMessages[kPeer].insert(chatServices->conversationMessages[kPeer].begin(),
                                              message("old", 600, {.kind = 1, .text = "old"}));
    // The old message lies 570 seconds before m0, so m0 gets a time row of its own as well. m1
    // thereby moves from row 2 to row 4 while the menu is open.
    screen->pullForOlderMessages();
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 4; }));
    screen->reloadData();
    driver().wait(0.1);

    ASSERT_TRUE(menu.chooseItem(platform::localizedString("delete")));
    EXPECT_TRUE(called("removeMessage m1"));
    EXPECT_EQ(rowOf(*screen, "m1"), nullptr);
    EXPECT_NE(rowOf(*screen, "old"), nullptr);
    // Choosing an item also clears the remembered id, so a later choice cannot act on a message
    // already dealt with.
    EXPECT_EQ(screen->menuMessageId(), std::nullopt);

    // Copy puts the row's text on the pasteboard.
    const auto m2 = std::find_if(screen->rows().begin(), screen->rows().end(),
                                 [](const auto& r) { return !r.isTime() && r.message.messageId == "m2"; }) -
                    screen->rows().begin();
    screen->showMenuForRow(static_cast<std::size_t>(m2));
    ASSERT_TRUE(menu.chooseItem(platform::localizedString("copy")));
    EXPECT_EQ(platform::Pasteboard::general().string, "t2");

    // A picture offers only delete; a time row offers nothing.
    receive(message("p1", 0, {.kind = 2, .thumbnailDownloadStatus = 2}));
    ASSERT_TRUE(waitFor([&] { return rowOf(*screen, "p1") != nullptr; }));
    // The menu object is shared and still carries the last choice. Clearing it first makes sure
    // that a visible menu could only come from row 0, the time row.
    menu.reset();
    screen->showMenuForRow(0);
    EXPECT_FALSE(menu.isMenuVisible());
    // The picture has just arrived, so it is the last row.
    screen->showMenuForRow(screen->rows().size() - 1);
    EXPECT_EQ(menu.menuItems.size(), 1u);
}

// One to one, the screen asks the person first. For a group the notice arrives already decided and
// carries the id of the group to clear, so nothing is asked.
TEST_F(ConversationTest, ClearingAsksOnOneToOneAndFollowsTheGroupDetailsNotice) {
    store(2);
    auto screen = open();
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 2; }));
    screen->removeAllMessagesAsked();
    deliver();
    ASSERT_TRUE(driver().tapText(platform::localizedString("cancel")));
    deliver();
    EXPECT_EQ(messageRows(*screen), 2u) << "cancelling keeps every message";
    screen->removeAllMessagesAsked();
    deliver();
    ASSERT_TRUE(driver().tapText(platform::localizedString("ok")));
    deliver();
    EXPECT_TRUE(screen->rows().empty());
    EXPECT_TRUE(called("removeAllMessages velto_peer"));
    // With no rows left there is nothing to confirm: a hint appears in place of the question.
    screen->removeAllMessagesAsked();
    EXPECT_TRUE(hintShown("message.noMessage"));
    // The next message opens a time row again.
    screen->sendTextMessage("again");
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 1; }));
    // Clearing must also forget the time of the last message. Otherwise this one, sent moments
    // later, would stand without a time row.
    EXPECT_TRUE(screen->rows().front().isTime());

    store(2, kGroup, 1);
    auto group = open(kGroup, 1);
    ASSERT_TRUE(waitFor([&] { return messageRows(*group) == 2; }));
    auto& center = platform::NotificationCenter::defaultCenter();
    // A notice for another group reaches this screen too and must be ignored.
    center.post(chatNotification::removeAllMessages, std::make_shared<std::string>("another"));
    deliver();
    EXPECT_EQ(messageRows(*group), 2u);
    center.post(chatNotification::removeAllMessages, std::make_shared<std::string>(kGroup));
    deliver();
    EXPECT_TRUE(group->rows().empty());
    EXPECT_TRUE(called(std::string("removeAllMessages ") + kGroup));
}

// The conversation lies in the middle of the stack, below a detail screen. Going back to what was
// under the conversation therefore takes the detail away with it, from three controllers to one.
TEST_F(ConversationTest, TheScreenClosesWhenItsGroupIsGone) {
    auto root = std::make_shared<platform::ViewController>();
    nav = showInNavigation(root);
    auto screen = std::make_shared<ChatViewController>(services, chatContext(), kGroup, 1);
    nav->pushViewController(screen, false);
    auto detail = std::make_shared<platform::ViewController>();
    nav->pushViewController(detail, false);
    deliver();
    ChatGroupSnapshot other{"other"};
    // Leaving some other group must leave the stack as it is.
    chatServices->raise([other](ChatEvents& l) { l.didLeaveGroup(other, 1, nullptr); });
    deliver();
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    ChatGroupSnapshot gone{kGroup};
    chatServices->raise([gone](ChatEvents& l) { l.didLeaveGroup(gone, 3, nullptr); });
    deliver();
    // Leaves time for the animated pop to finish before the stack is counted.
    driver().wait(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "the detail and the conversation both go";
}

// Checks the button by its width and, for the group, by the route that a tap opens.
TEST_F(ConversationTest, TheBarButtonIsTheMemberListForGroupsAndClearingOneToOne) {
    auto group = open(kGroup, 1);
    auto item = group->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(item && item->customView);
    EXPECT_EQ(item->customView->frame().size.width, 60);
    ASSERT_TRUE(driver().tap(item->customView));
    EXPECT_EQ(chatRoutes->opened, std::vector<std::string>{std::string("openMemberList ") + kGroup});

    auto chat = open();
    auto clear = chat->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(clear && clear->customView);
    EXPECT_EQ(clear->customView->frame().size.width, 44);
}

TEST_F(ConversationTest, TouchesOnBubblesDownloadOpenAndRoute) {
    auto screen = open();
    // Status 3 is a voice whose download failed and 1 is one still under way. Tapping the first
    // starts a new download, while tapping the second must not start another.
    receive(message("v1", 0, {.kind = 5, .downloadStatus = 3}));
    receive(message("v2", 0, {.kind = 5, .downloadStatus = 1}));
    receive(message("i1", 0, {.kind = 2, .thumbnailDownloadStatus = 2}));
    receive(message("l1", 0, {.kind = 4, .latitude = 31.2, .longitude = 121.5, .address = "Gate B"}));
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 4; }));
    namespace router = chatui::router;
    // A failed voice download starts again; one still downloading only says so.
    screen->routerEvent(router::kRouterEventAudioBubbleTapEventName, {{router::kMessageKey, "v1"}});
    EXPECT_TRUE(called("fetchAttachmentInBackground v1"));
    EXPECT_TRUE(hintShown("message.downloadingAudio"));
    screen->routerEvent(router::kRouterEventAudioBubbleTapEventName, {{router::kMessageKey, "v2"}});
    EXPECT_EQ(callsStartingWith("fetchAttachmentInBackground v2"), 0u);

    // A picture not downloaded yet is fetched, then opened, and acknowledged once opened.
    auto fetched = message("i1", 0, {.kind = 2, .localPath = "", .downloadStatus = 2,
                                     .thumbnailDownloadStatus = 2});
    // The scripted service answers the fetch for i1 with this message. It says that the download
    // succeeded but names no file, so the screen shows the failure hint and presents nothing.
    chatServices->fetchedAttachments["i1"] = fetched;
    screen->routerEvent(router::kRouterEventImageBubbleTapEventName, {{router::kMessageKey, "i1"}});
    deliver();
    EXPECT_TRUE(called("fetchAttachment i1"));
    EXPECT_TRUE(hintShown("message.imageFail")) << "a download without a file shows the failure";
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    screen->routerEvent(router::kRouterEventLocationBubbleTapEventName, {{router::kMessageKey, "l1"}});
    screen->routerEvent(router::kRouterEventChatHeadImageTapEventName, {{router::kMessageKey, "l1"}});
    // An event with an unknown name must do nothing, which the exact list of opened routes below
    // confirms.
    screen->routerEvent("kSomethingElse", {{router::kMessageKey, "l1"}});
    EXPECT_EQ(chatRoutes->opened, std::vector<std::string>{"openProfile velto_peer"});
    driver().wait(1);
    // The map is pushed onto the navigation stack by the screen itself, so it is found there and
    // not among the routes.
    auto location = std::dynamic_pointer_cast<LocationViewController>(nav->topViewController());
    ASSERT_NE(location, nullptr) << "a place opens the map in show mode";
    EXPECT_FALSE(location->isSendLocation());
    EXPECT_DOUBLE_EQ(location->currentLocationCoordinate().latitude, 31.2);
}

// The screen does not append the batch but reads the conversation again: 20 shown and 5 new make a
// page of 25. From the 35 stored messages that gives m10 to m29, as before, followed by off0 to
// off4.
TEST_F(ConversationTest, AnOfflineBatchReloadsTheShownAndTheNewMessages) {
    store(30);
    auto screen = open();
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 20; }));
    std::vector<ChatMessageSnapshot> batch;
    for (int i = 0; i < 5; ++i) {
        batch.push_back(message("off" + std::to_string(i), 1, {.kind = 1, .text = "offline"}));
        // The messages go into the store as well as into the event, because the screen reads them
        // back from the store.
        chatServices->conversationMessages[kPeer].push_back(batch.back());
    }
    chatServices->raise([batch](ChatEvents& l) { l.offlineMessagesDidReceive(batch); });
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 25; }));
    EXPECT_TRUE(called("loadMessages velto_peer 25"));
    EXPECT_EQ(screen->messages().back().messageId, "off4");
}

// The join fails with the code for already being a member, which still has to be recorded. The
// screen's end then leaves the chatroom and removes its conversation.
TEST_F(ConversationTest, AChatroomIsJoinedRecordedAndLeftWithTheScreen) {
    chatServices->failNext("joinChatroom", QKErrorChatroomJoined);
    auto screen = open("room7", 2);
    EXPECT_TRUE(called("joinChatroom room7"));
    const auto joined = platform::UserDefaults::standard()->dictionaryForKey(
        chatKey::onceJoinedChatrooms("velto_me"));
    EXPECT_TRUE(joined.contains("room7")) << "already joined counts as joined";
    EXPECT_FALSE(hintShown("chatroom.joinFailed"));
    // The screen is held by the navigation controller, by the test and through the window. All
    // three must let go before its destructor runs and leaves the chatroom.
    nav.reset();
    screen.reset();
    driver().window()->setRootViewController(nullptr);
    deliver();
    EXPECT_TRUE(called("leaveChatroom room7"));
    // The word "messages" at the end shows that the stored messages were to be removed together
    // with the conversation.
    EXPECT_TRUE(called("removeConversation room7 messages"));

    // Put out of the chatroom: the screen goes and leaves nothing to undo.
    auto kicked = open("room8", 2);
    chatServices->raise([](ChatEvents& l) { l.kickedOutOfChatroom("room8", 1); });
    deliver();
    nav.reset();
    kicked.reset();
    driver().window()->setRootViewController(nullptr);
    deliver();
    // The user is already out, so the destructor must not send a leave for this chatroom.
    EXPECT_EQ(callsStartingWith("leaveChatroom room8"), 0u);
}

// Follows the movie file through the export: the original may go only once the new file exists,
// and a failed export must leave it where it was.
TEST_F(ConversationTest, APickedMovieIsSentOnlyAsAFinishedMpeg4FileAndKeptWhenTheExportFails) {
    auto screen = open();
    const std::string folder = root.path();
    const auto movie = folder + "/trip.mov";
    // Works on a copy in the test's own folder, because a successful export deletes its source.
    std::filesystem::copy_file(testkit::sourceTreePath("Platform/Media/testdata/plain_64x48_2s.mp4"), movie);
    platform::ImagePicker::Result picked;
    picked.isVideo = true;
    picked.mediaPath = movie;
    screen->imagePickerDidFinish(picked);
    ASSERT_TRUE(waitFor([&] { return !chatServices->outgoing.empty(); }));
    EXPECT_EQ(chatServices->outgoing[0].body.kind, 3);
    // The export goes into the same folder under the same base name, with only the ending changed:
    // trip.mov becomes trip.mp4.
    EXPECT_EQ(chatServices->outgoing[0].body.localPath, folder + "/trip.mp4");
    EXPECT_EQ(chatServices->outgoing[0].body.displayName, "video.mp4");
    EXPECT_TRUE(platform::files::exists(folder + "/trip.mp4"));
    EXPECT_FALSE(platform::files::exists(movie)) << "the movie goes once its export is there";

    // A movie the exporter refuses: nothing is sent, the movie stays, a hint says so.
    const auto broken = folder + "/broken.mov";
    // The write returns its error, so a false value means success.
    ASSERT_FALSE(platform::files::writeFileAtomically(broken, "not a film"));
    picked.mediaPath = broken;
    screen->imagePickerDidFinish(picked);
    ASSERT_TRUE(waitFor([&] { return hintShown("message.videoExportFail"); }));
    // The count is still 1 from the first movie, so the refused one added nothing.
    EXPECT_EQ(chatServices->outgoing.size(), 1u);
    EXPECT_TRUE(platform::files::exists(broken));
    // A refused export must not leave a partial file behind either.
    EXPECT_FALSE(platform::files::exists(folder + "/broken.mp4"));
}

// No recording was started, so stopping one yields no file. The screen then shows a HUD and
// disables the button for a second, which keeps the person from starting again at once.
TEST_F(ConversationTest, ARecordingThatCannotBeKeptSendsNothingAndRestsTheButtonForASecond) {
    auto screen = open();
    // Stopped with nothing recorded: the recorder refuses it.
    screen->didFinishRecoingVoiceAction(*screen->view());
    ASSERT_TRUE(waitFor([&] { return !screen->chatToolBar()->recordButton()->isEnabled(); }));
    EXPECT_TRUE(hudUp(*screen));
    // A little more than the second's rest, so that the button is enabled again by now.
    driver().wait(1.2);
    EXPECT_TRUE(screen->chatToolBar()->recordButton()->isEnabled());
    driver().wait(1);  // the HUD fades out
    EXPECT_FALSE(hudUp(*screen));
    EXPECT_TRUE(chatServices->outgoing.empty());
}

TEST_F(ConversationTest, RecordingAsksForTheMicrophoneAndInterruptionsCutRecordingAndPlaybackOff) {
    platform::media::ScopedVirtualAudioDevice device;
    platform::media::ScopedAudioInput microphone{platform::media::GeneratedAudioInput::tone(300, 0.5)};
    auto& permission = platform::RecordPermission::shared();
    // The permission object is shared by all tests. Resetting it in a destructor also covers the
    // case where a failed assertion leaves the test early.
    struct Restore {
        ~Restore() { platform::RecordPermission::shared().reset(); }
    } restore;
    // The screen uses this same shared manager, so its state can be read here directly.
    auto recorder = QKCDDeviceManager::sharedInstance();
    auto screen = open();
    auto overlay = screen->chatToolBar()->recordView;
    ASSERT_TRUE(overlay);
    using State = platform::RecordPermission::State;
    // The cases run in order and build on each other. The third starts undetermined, so recording
    // begins before the person refuses; that refusal is kept, so the fourth is refused although
    // the person would now agree.
    struct Case {
        const char* what;
        std::optional<State> state;  // none: as the case before left it
        bool personGrants;
        bool records;
    } cases[] = {
        {"granted", State::granted, true, true},
        {"refused before", State::denied, true, false},
        // The person is asked now; the refusal comes after the check.
        {"refused when asked", State::undetermined, false, true},
        {"refused when asked before", std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        if (c.state) permission.setState(*c.state);
        permission.setPersonAnswers(c.personGrants);
        screen->didStartRecordingVoiceAction(*overlay);
        EXPECT_EQ(recorder->isRecording(), c.records) << c.what;
        // The overlay is shown only when recording really starts; without permission it must not
        // appear.
        EXPECT_EQ(overlay->superview() == screen->view(), c.records) << c.what;
        // Lets the person's answer arrive before the next case depends on it.
        deliver();
        screen->didCancelRecordingVoiceAction(*overlay);
        // Without this the overlay of one case could still be on the view when the next case
        // checks for it.
        overlay->removeFromSuperview();
    }
    EXPECT_EQ(permission.state(), State::denied) << "the person's answer is kept";
    permission.setState(State::granted);

    // An interruption while recording: the overlay goes and the conversation is read.
    screen->didStartRecordingVoiceAction(*overlay);
    ASSERT_TRUE(recorder->isRecording());
    // Opening the screen has already marked the conversation, so the interruption's own call is
    // counted from here.
    const auto marks = callsStartingWith("markAllMessagesAsRead velto_peer");
    device->interrupt(true);
    deliver();
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_EQ(callsStartingWith("markAllMessagesAsRead velto_peer"), marks + 1);
    screen->didCancelRecordingVoiceAction(*overlay);

    // An interruption while a voice plays stops it.
    const std::string folder = root.path();
    // The voice is a real file, a generated tone written as wav and converted to amr, so that the
    // player has something to play.
    voicefixtures::writeBytes(folder + "/in.wav", voicefixtures::wavFile(voicefixtures::tone(8000, 440, 0.4)));
    ASSERT_EQ(QKVoiceConverter::wavToAmr(folder + "/in.wav", folder + "/voice.amr"), 0);
    receive(message("v1", 0, {.kind = 5, .localPath = folder + "/voice.amr", .downloadStatus = 2}));
    ASSERT_TRUE(waitFor([&] { return messageRows(*screen) == 1; }));
    screen->routerEvent(chatui::router::kRouterEventAudioBubbleTapEventName, {{chatui::router::kMessageKey, "v1"}});
    // Both sides are checked, the screen's flag and the device, because an interruption has to
    // reset the two together.
    ASSERT_TRUE(screen->isPlayingAudio());
    ASSERT_TRUE(recorder->isPlaying());
    device->interrupt(true);
    deliver();
    EXPECT_FALSE(screen->isPlayingAudio());
    EXPECT_FALSE(recorder->isPlaying());
    // The end of an interruption starts nothing again.
    device->interrupt(false);
    deliver();
    EXPECT_FALSE(recorder->isPlaying());
}

// One subview, the background picture, and an empty list of calls show that this screen does not
// take part in the chat at all.
TEST_F(ConversationTest, ThePlainScreenShowsOnlyTheBackground) {
    auto screen = std::make_shared<personageChatViewControllerViewController>(services, chatContext(),
                                                                              "anyone", true);
    nav = showInNavigation(screen);
    deliver();
    EXPECT_EQ(screen->view()->backgroundColor(), platform::Color(0xe6 / 255.0, 0xe6 / 255.0, 0xe6 / 255.0));
    ASSERT_EQ(screen->view()->subviews().size(), 1u);
    EXPECT_EQ(screen->view()->subviews()[0]->className(), "ImageView");
    EXPECT_TRUE(chatServices->calls.empty()) << "it calls nothing of the library";
}

// Sends in three ways, by typed text, by place and by a tapped menu item, since each of them has
// to carry the robot's mark.
TEST_F(ConversationTest, TheRobotScreenMarksEverythingItSends) {
    auto screen = open<RobotChatViewController>("robot_helper", 0);
    screen->sendTextMessage("menu");
    screen->sendLocationLatitude(1, 2, "here");
    // A tapped menu item of a robot's bubble is sent the same way.
    screen->routerEvent(chatui::router::kRouterEventMenuTapEventName, {{chatui::router::kTextKey, "1"}});
    ASSERT_EQ(chatServices->outgoing.size(), 3u);
    for (const auto& sent : chatServices->outgoing)
        EXPECT_EQ(sent.ext, platform::Json({{"qk_robot_message", true}}));
    EXPECT_EQ(screen->className(), "RobotChatViewController");
}

}  // namespace
