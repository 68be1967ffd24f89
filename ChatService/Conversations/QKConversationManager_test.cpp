/*
 * Drives the conversation manager against an account database and a recording listener, and
 * compares four things after each operation: the returned value, the list in memory, the stored
 * rows and the announced events. The events are read as strings, "unread" or "list:N" with N the
 * size of the announced list, and reading them with take() also empties the record. A test
 * therefore drains the listener after its preparation, so that what it reads next belongs to the
 * operation under test. The database, the message pool and the manager's list are separate states,
 * and several tests empty or fill just one of them to show which one an answer came from.
 */
#include "ChatService/Conversations/QKConversationManager.h"

#include <functional>
#include <thread>

#include <gmock/gmock.h>

#include "ChatService/Conversations/QKConversationsTestSupport.h"

using namespace qkconvtest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

// The helpers go through manager_, so they show and change the list in memory; what is stored is
// checked through db() instead.
class ConversationManagerTest : public ConversationsTest {
public:
    // A conversation kept in memory with `unread` unread messages.
    QKConversationPtr keptWithUnread(const std::string& chatter, int unread) {
        // This form keeps the conversation and announces it when it is new, so a caller that
        // compares events must drain the listener after using this helper.
        auto conversation = manager_->conversationForChatter(chatter, QKConversationTypeChat);
        // The times rise from 100: with unread = 3 they are 100, 101 and 102, so the last message
        // inserted is also the latest. With unread = 0 the conversation is kept without messages.
        for (int i = 0; i < unread; ++i) {
            // A fatal assertion cannot be used here, because it returns without a value and this
            // function returns a pointer. A failed insertion is reported and the loop goes on.
            EXPECT_TRUE(conversation->internal()->insertMessage(textMessage(chatter, 100 + i), true, false));
        }
        return conversation;
    }
    // Follows the order of the manager's snapshot, which is undefined, so lists of more than one
    // chatter have to be compared without regard to order.
    std::vector<std::string> chatters() {
        std::vector<std::string> result;
        for (const auto& conversation : manager_->conversations()) result.push_back(conversation->chatter());
        return result;
    }
};

// Each table entry is run from an empty state, and its events are compared as a whole vector: a
// missing event, an extra one or a different order fails the entry.
TEST_F(ConversationManagerTest, EventTableOfTheOperations) {
    struct Case {
        const char* name;
        std::function<void(ConversationManagerTest&)> setup;
        std::function<bool(QKConversationManager&)> operation;
        std::vector<std::string> events;
    };
    // The three unread messages matter: they give the deleting and reading operations a count that
    // can drop, and so an "unread" event to announce.
    auto one = [](ConversationManagerTest& t) { t.keptWithUnread("velto_anna", 3); };
    // Only one of the two conversations has unread messages, while the list events must count
    // both.
    auto two = [](ConversationManagerTest& t) {
        t.keptWithUnread("velto_anna", 3);
        t.keptWithUnread("velto_bob", 0);
    };
    auto none = [](ConversationManagerTest&) {};
    // Makes a row without an object in memory, which separates "stored" from "kept" in the entries
    // below. A failed assertion leaves only this lambda, so the operation of the entry still runs
    // afterwards.
    auto stored = [](ConversationManagerTest& t) {
        ASSERT_TRUE(t.db().insertConversation({"velto_anna"}, kAccount));
    };
    // Patterns to keep when adding entries: with append2Chat, deleting unread messages together
    // with conversations announces "unread" before the list, while keeping the messages announces
    // the list alone. Removing a single chatter that is not in memory succeeds silently, but the
    // form for several chatters announces the list even when none of them was in memory. Without
    // append2Chat the expected vector is empty, also when rows are deleted.
    const Case cases[] = {
        {"find new, mixed case", none,
         [](QKConversationManager& m) { return m.conversationForChatter("Velto_Anna", QKConversationTypeChat) != nullptr; },
         {"list:1"}},
        {"find kept, capitals", one,
         [](QKConversationManager& m) { return m.conversationForChatter("VELTO_ANNA", QKConversationTypeChat) != nullptr; },
         {}},
        {"find stored", stored,
         [](QKConversationManager& m) { return m.conversationForChatter("velto_anna", QKConversationTypeChat) != nullptr; },
         {}},
        {"find new, append NO", none,
         [](QKConversationManager& m) { return m.conversationForChatter("velto_anna", QKConversationTypeChat, false) != nullptr; },
         {}},
        {"load, append YES", two,
         [](QKConversationManager& m) { return m.loadAllConversationsFromDatabaseWithAppend2Chat(true).has_value(); },
         {"list:2"}},
        {"load, append NO", two,
         [](QKConversationManager& m) { return m.loadAllConversationsFromDatabaseWithAppend2Chat(false).has_value(); },
         {}},
        {"insert conversation", none,
         [](QKConversationManager& m) {
             // The object is built by hand and has no row yet, so the insertion has to both store
             // it and add it to the list.
             return m.insertConversationToDB(std::make_shared<QKConversation>(
                                                 QKConversationInternal::initWithChatter("velto_new", false)),
                                             true);
         },
         {"list:1"}},
        {"insert kept conversation", one,
         [](QKConversationManager& m) { return m.insertConversationToDB(m.conversationInMemory("velto_anna"), true); },
         {}},
        {"insert two conversations", none,
         [](QKConversationManager& m) {
             // The batch is announced once, after both were added: the expected event is a single
             // "list:2", not "list:1" followed by "list:2".
             return m.insertConversationsToDB(
                        {std::make_shared<QKConversation>(QKConversationInternal::initWithChatter("velto_x", false)),
                         std::make_shared<QKConversation>(QKConversationInternal::initWithChatter("velto_y", false))},
                        true) == 2;
         },
         {"list:2"}},
        {"remove, delete, append", one,
         [](QKConversationManager& m) { return m.removeConversationByChatter("velto_anna", true, true); },
         {"unread", "list:0"}},
        {"remove, keep messages, append", one,
         [](QKConversationManager& m) { return m.removeConversationByChatter("velto_anna", false, true); },
         {"list:0"}},
        {"remove, delete, append NO", one,
         [](QKConversationManager& m) { return m.removeConversationByChatter("velto_anna", true); }, {}},
        {"remove, not in memory", stored,
         [](QKConversationManager& m) { return m.removeConversationByChatter("velto_anna", true, true); }, {}},
        {"remove several, delete, append", two,
         [](QKConversationManager& m) { return m.removeConversationsByChatters({"velto_anna", "velto_bob"}, true, true) == 2; },
         {"unread", "list:0"}},
        {"remove several, keep messages", two,
         [](QKConversationManager& m) { return m.removeConversationsByChatters({"velto_anna", "velto_bob"}, false, true) == 2; },
         {"list:0"}},
        {"remove several, not in memory", stored,
         [](QKConversationManager& m) { return m.removeConversationsByChatters({"velto_anna", "velto_zed"}, true, true) == 2; },
         {"list:0"}},
        {"remove all, delete", two,
         [](QKConversationManager& m) { return m.removeAllConversationsWithDeleteMessages(true, true); },
         {"unread", "list:0"}},
        {"remove all, keep messages", two,
         [](QKConversationManager& m) { return m.removeAllConversationsWithDeleteMessages(false, true); }, {"list:0"}},
        {"remove all, append NO", two,
         [](QKConversationManager& m) { return m.removeAllConversationsWithDeleteMessages(true); }, {}},
        {"remove messages, append", one,
         [](QKConversationManager& m) { return m.removeAllMessagesByChatter("velto_anna", true); }, {"unread"}},
        {"remove messages, append NO", one,
         [](QKConversationManager& m) { return m.removeAllMessagesByChatter("velto_anna"); }, {}},
        {"update message, unread", one,
         [](QKConversationManager& m) { return m.updateMessageToDB(textMessage("velto_anna", 900)); }, {"unread"}},
        {"update message, read", one,
         [](QKConversationManager& m) { return m.updateMessageToDB(textMessage("velto_anna", 900, true)); }, {}},
        {"conversation marks all read", one,
         [](QKConversationManager& m) { return m.conversationInMemory("velto_anna")->markAllMessagesAsRead(true); },
         {"unread"}},
        {"insert message, append", none,
         [](QKConversationManager& m) { return m.insertMessageToDB(textMessage("velto_anna", 5), true); },
         {"list:1", "unread"}},
        {"insert message, append NO", none,
         [](QKConversationManager& m) { return m.insertMessageToDB(textMessage("velto_anna", 5)); }, {}},
        {"insert batch over chatters", none,
         [](QKConversationManager& m) {
             // Both messages are unread and two conversations are created, yet no event is
             // expected, because this form has no append2Chat flag and works silently.
             return m.insertMessagesToDB({textMessage("velto_anna", 5), textMessage("velto_bob", 6)}) == 2;
         },
         {}},
        {"insert batch for a chatter", none,
         [](QKConversationManager& m) {
             // Two unread messages give one "unread" event for the whole batch, after the "list:1"
             // of the conversation that had to be created for them.
             return m.insertMessagesToDB({textMessage("velto_anna", 5), textMessage("velto_anna", 6)}, "velto_anna", true);
         },
         {"list:1", "unread"}},
    };
    for (const auto& c : cases) {
        // Adds the entry's name to failure messages; without it the shared assertions below would
        // not tell which entry failed.
        SCOPED_TRACE(c.name);
        // The entries share one manager, one database and one pool, so all three are emptied
        // before the setup. Otherwise "velto_anna" from an earlier entry would still be found, and
        // an entry that expects "list:1" for a new conversation would see nothing.
        ASSERT_TRUE(db().deleteAllConversationsForAccount(kAccount, true));
        QKMessagePool::clearPool();
        manager_->clearConversations();
        c.setup(*this);
        // Drops the events of the setup: creating "velto_anna" announces "list:1" by itself, which
        // would otherwise stand in front of the expected events.
        listener_->take();
        EXPECT_TRUE(c.operation(*manager_));
        EXPECT_EQ(listener_->take(), c.events);
    }
    EXPECT_TRUE(listener_->allOnOwnQueue());
}

TEST_F(ConversationManagerTest, FindOrCreateKeepsOneObjectPerChatter) {
    auto created = manager_->conversationForChatter("Velto_Anna", QKConversationTypeChat);
    ASSERT_TRUE(created);
    // The chatter is lower-cased before the look-up and the storing, so "Velto_Anna" and
    // "VELTO_ANNA" lead to the same key and the same row.
    EXPECT_EQ(created->chatter(), "velto_anna");
    EXPECT_TRUE(db().fetchConversationForChatter("velto_anna", kAccount));
    // Another type does not make another conversation.
    EXPECT_EQ(manager_->conversationForChatter("VELTO_ANNA", true), created);
    EXPECT_EQ(manager_->conversationForChatter("", QKConversationTypeChat), nullptr);
}

// Six threads ask for the same 20 chatters in the same order, so they compete for the first
// creation of each one. The 120 calls must end in 20 objects and 20 announcements.
TEST_F(ConversationManagerTest, ConcurrentFindOrCreateKeepsOneObjectPerChatter) {
    constexpr int kThreads = 6;
    constexpr int kChatters = 20;
    // Sized in full before the threads start: each thread writes only its own row, found[t], and
    // nothing is reallocated, so the results need no lock.
    std::vector<std::vector<QKConversationPtr>> found(kThreads, std::vector<QKConversationPtr>(kChatters));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs. The
        // rest may be captured by reference, since the threads are joined before those variables
        // go out of scope.
        threads.emplace_back([&, t] {
            for (int c = 0; c < kChatters; ++c) {
                found[t][c] = manager_->conversationForChatter("velto_" + std::to_string(c), QKConversationTypeChat);
            }
        });
    }
    // The results may be read only after the joins, which make the writes of the threads visible
    // here.
    for (auto& thread : threads) thread.join();
    for (int c = 0; c < kChatters; ++c) {
        // Compares pointers, not contents: a thread that was handed its own duplicate object for
        // the same chatter would fail here.
        for (int t = 1; t < kThreads; ++t) EXPECT_EQ(found[t][c], found[0][c]) << c;
        EXPECT_EQ(manager_->conversationInMemory("velto_" + std::to_string(c)), found[0][c]);
    }
    EXPECT_EQ(manager_->conversations().size(), static_cast<std::size_t>(kChatters));
    // One event for each conversation created; the calls that merely found an existing one must
    // not announce anything.
    EXPECT_EQ(listener_->take().size(), static_cast<std::size_t>(kChatters));
}

TEST_F(ConversationManagerTest, StoredTypeWinsAndAppendNoKeepsNothing) {
    // The stored type is chat room while both look-ups ask for a plain chat, so the type returned
    // shows whether the row or the argument decided.
    DXConversationRecord room{"room_1", QKConversationTypeChatRoom};
    ASSERT_TRUE(db().insertConversation(room, kAccount));
    // With append2Chat false the caller gets a usable object that the manager does not keep, so
    // the list is still empty afterwards.
    auto loose = manager_->conversationForChatter("room_1", QKConversationTypeChat, false);
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->conversationType(), QKConversationTypeChatRoom);
    EXPECT_THAT(manager_->conversations(), IsEmpty());
    // Nothing was kept by the look-up before, so this one has to go to the row again, and now the
    // object it returns is the one in the list.
    auto kept = manager_->conversationForChatter("room_1", QKConversationTypeChat);
    EXPECT_THAT(manager_->conversations(), ElementsAre(kept));
}

TEST_F(ConversationManagerTest, RemovalByChattersSkipsEmptyChattersAndGoesOn) {
    keptWithUnread("velto_anna", 1);
    keptWithUnread("velto_bob", 1);
    keptWithUnread("velto_carl", 1);
    // The result is the number of chatters given, not of conversations removed: three entries, one
    // of them empty, give 3 although two conversations go. The empty entry must not stop the loop
    // before "velto_bob".
    EXPECT_EQ(manager_->removeConversationsByChatters({"velto_anna", "", "velto_bob"}, true, true), 3u);
    EXPECT_THAT(chatters(), ElementsAre("velto_carl"));
    EXPECT_FALSE(db().fetchConversationForChatter("velto_bob", kAccount));
    EXPECT_EQ(db().allMessagesCountForChatter("velto_bob"), 0);
    // The third conversation keeps its message, which shows that the deletion is limited to the
    // chatters given.
    EXPECT_EQ(db().allMessagesCountForChatter("velto_carl"), 1);
}

TEST_F(ConversationManagerTest, FailedDeletionsLeaveTheListExceptRemoveAll) {
    keptWithUnread("velto_anna", 1);
    // From here on the database gives no answer, so the conversation has to be prepared before
    // this line.
    DXDBManager::sharedInstance().closeDatabase();
    listener_->take();
    EXPECT_FALSE(manager_->removeConversationByChatter("velto_anna", true, true));
    EXPECT_EQ(manager_->removeConversationsByChatters({"velto_anna"}, true, true), 0u);
    EXPECT_FALSE(manager_->removeAllMessagesByChatter("velto_anna", true));
    EXPECT_THAT(chatters(), ElementsAre("velto_anna"));
    EXPECT_FALSE(manager_->removeConversationByChatter("", true, true));
    // Has to come after the other checks: it empties the list before asking the database, so it
    // returns false and still leaves no conversation in memory.
    EXPECT_FALSE(manager_->removeAllConversationsWithDeleteMessages(true, true));
    EXPECT_THAT(chatters(), IsEmpty());
    // Covers all the calls above, including the last one: even though the list was emptied, the
    // failure means that nothing is announced.
    EXPECT_THAT(listener_->take(), IsEmpty());
}

TEST_F(ConversationManagerTest, LoadingAtLoginReadsCountsAndLatestMessages) {
    {
        // A second manager writes the rows, so manager_ has none of these conversations in memory
        // and can only get them by loading.
        auto writer = QKConversationManager::create();
        ASSERT_TRUE(writer->insertMessageToDB(textMessage("velto_anna", 10)));
        ASSERT_TRUE(writer->insertMessageToDB(textMessage("velto_anna", 20, true)));
        ASSERT_TRUE(writer->insertMessageToDB(textMessage("group_1", 30, false, true, QKMessageTypeGroupChat)));
        // A conversation row without messages must be loaded too, with no latest message.
        ASSERT_TRUE(db().insertConversation({"velto_empty"}, kAccount));
    }
    // The pool is shared by the managers; emptying it ensures that a message found there later was
    // put there by the load.
    QKMessagePool::clearPool();
    // In memory without a row: the load replaces the list.
    manager_->withConversationsLocked([](QKConversationManager::Dictionary& dictionary) {
        // Written straight into the dictionary, which stores no row and announces nothing. The
        // manager's lock is held meanwhile, so calling the manager from here would deadlock.
        dictionary["velto_gone"] =
            std::make_shared<QKConversation>(QKConversationInternal::initWithChatter("velto_gone", false));
    });
    listener_->take();

    auto loaded = manager_->loadAllConversationsFromDatabaseWithAppend2Chat(true);
    ASSERT_TRUE(loaded);
    // Three rows were stored, for "velto_anna", "group_1" and "velto_empty"; "velto_gone" has no
    // row and must not be counted.
    EXPECT_EQ(loaded->size(), 3u);
    EXPECT_THAT(listener_->take(), ElementsAre("list:3"));
    EXPECT_THAT(chatters(), UnorderedElementsAre("velto_anna", "group_1", "velto_empty"));

    auto anna = manager_->conversationInMemory("velto_anna");
    ASSERT_TRUE(anna && anna->latestMessage());
    // Of the two messages, the one at time 10 is unread and the one at time 20 is read. The count
    // is therefore 1, while the latest message is the read one, because only time decides that.
    EXPECT_EQ(anna->unreadMessagesCount(), 1u);
    EXPECT_EQ(anna->latestMessage()->timestamp(), 20);
    // The pool and the conversation must hold the same object, so that a change to the message is
    // seen through both.
    EXPECT_EQ(QKMessagePool::messageWithMessageId(anna->latestMessage()->messageId()), anna->latestMessage());
    auto group = manager_->conversationInMemory("group_1");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->conversationType(), QKConversationTypeGroupChat);
    EXPECT_EQ(group->unreadMessagesCount(), 1u);
    EXPECT_EQ(manager_->conversationInMemory("velto_empty")->latestMessage(), nullptr);
    // One unread message of "velto_anna" and one of "group_1" add up to 2; "velto_empty" adds
    // nothing.
    EXPECT_EQ(manager_->loadTotalUnreadMessagesCountFromDatabase(), 2);
    EXPECT_EQ(manager_->unreadMessagesCountForConversation("velto_anna"), 1);

    // The loaded conversations announce through this manager.
    anna->markAllMessagesAsRead(true);
    EXPECT_THAT(listener_->take(), ElementsAre("unread"));

    // No answer from the database: the list stays.
    DXDBManager::sharedInstance().closeDatabase();
    EXPECT_FALSE(manager_->loadAllConversationsFromDatabaseWithAppend2Chat(true));
    EXPECT_EQ(manager_->conversations().size(), 3u);
    EXPECT_THAT(listener_->take(), IsEmpty());
}

TEST_F(ConversationManagerTest, MessagesMadeOutsideThePipelinesAreFiledUnderTheOtherParty) {
    auto body = QKTextMessageBody::initWithChatObject(QKChatText::initWithText("hi"));
    auto incoming = QKMessage::initWithReceiver(kAccount, "Velto_Anna", {body});
    incoming->setFrom("Velto_Anna");
    ASSERT_TRUE(manager_->insertMessageToDB(incoming, true));
    // The receiver is the login account, so the chatter is taken from the sender, in lower case.
    EXPECT_EQ(incoming->conversationChatter(), "velto_anna");
    EXPECT_EQ(incoming->from(), "velto_anna");

    // The opposite direction: the message goes to the group, so the receiver becomes the chatter.
    auto toGroup = QKMessage::initWithReceiver("Group_7", kAccount, {QKTextMessageBody::initWithChatObject(
                                                                         QKChatText::initWithText("hi"))});
    toGroup->setMessageType(QKMessageTypeGroupChat);
    toGroup->setGroupSenderName("Velto_Me");
    ASSERT_TRUE(manager_->insertMessageToDB(toGroup));
    EXPECT_EQ(toGroup->conversationChatter(), "group_7");
    EXPECT_EQ(toGroup->groupSenderName(), "velto_me");
    // Append NO: stored, not kept.
    EXPECT_THAT(chatters(), ElementsAre("velto_anna"));
    // Asks for a plain chat on purpose. The insertion stored the conversation with the type of the
    // group message, and the stored type wins.
    auto group = manager_->conversationForChatter("group_7", QKConversationTypeChat);
    EXPECT_EQ(group->conversationType(), QKConversationTypeGroupChat);
    EXPECT_EQ(db().allMessagesCountForChatter("group_7"), 1);
    EXPECT_FALSE(manager_->insertMessageToDB(nullptr, true));
}

TEST_F(ConversationManagerTest, BatchesOverChattersCreateTheirConversationsSilently) {
    auto kept = keptWithUnread("velto_anna", 1);
    const auto first = textMessage("velto_anna", 50);
    // Three messages, but the last has no chatter: it is left out without failing the batch, hence
    // the result 2.
    QKConversationManager::Messages batch{first, textMessage("room_9", 51, false, false, QKMessageTypeChatRoom), textMessage("", 52)};
    listener_->take();
    EXPECT_EQ(manager_->insertMessagesToDB(batch), 2);
    EXPECT_THAT(chatters(), UnorderedElementsAre("velto_anna", "room_9"));
    EXPECT_EQ(manager_->conversationInMemory("room_9")->conversationType(), QKConversationTypeChatRoom);
    // A conversation already in memory keeps its count and latest message.
    EXPECT_EQ(kept->unreadMessagesCount(), 1u);
    EXPECT_NE(kept->latestMessage(), first);
    // This form stores messages without pooling them, so a look-up by id finds nothing.
    EXPECT_EQ(QKMessagePool::messageWithMessageId(first->messageId()), nullptr);
    EXPECT_THAT(listener_->take(), IsEmpty());
    // Rows that exist already still count.
    EXPECT_EQ(manager_->insertMessagesToDB({first}), 1);
    // One message from the preparation and one from the batch make 2; inserting the same message
    // again reported 1 but added no row.
    EXPECT_EQ(db().allMessagesCountForChatter("velto_anna"), 2);
}

TEST_F(ConversationManagerTest, UpdateMessageReplacesTheRowAndCountsUnread) {
    auto conversation = keptWithUnread("velto_anna", 0);
    auto message = textMessage("velto_anna", 70, true);
    // The first version is read, so the unread count is still 0 before the update.
    ASSERT_TRUE(conversation->internal()->insertMessage(message, true));
    auto changed = textMessage("velto_anna", 70, false);
    // The shared id is what makes this message a replacement; with an id of its own it would be
    // stored as a second row.
    changed->setMessageId(message->messageId());
    EXPECT_TRUE(manager_->updateMessageToDB(changed));
    EXPECT_EQ(QKMessagePool::messageWithMessageId(message->messageId()), changed);
    // Equal time: the latest message stays.
    EXPECT_EQ(conversation->latestMessage(), message);
    // The count goes from 0 to 1 because the changed copy is unread, while the number of rows
    // stays at 1.
    EXPECT_EQ(conversation->unreadMessagesCount(), 1u);
    EXPECT_EQ(db().allMessagesCountForChatter("velto_anna"), 1);
    EXPECT_FALSE(manager_->updateMessageToDB(nullptr));
}

TEST_F(ConversationManagerTest, SearchGivesLiveMessages) {
    auto message = textMessage("velto_anna", 5);
    ASSERT_TRUE(manager_->insertMessageToDB(message, true));
    // Letter case is ignored in the criteria. The comparison is by pointer, so the search must
    // return the pooled object and not a fresh copy built from the row.
    EXPECT_THAT(manager_->searchMessagesWithCriteria("HELL", "velto_anna"), ElementsAre(message));
    EXPECT_THAT(manager_->searchMessagesWithCriteria("absent", "velto_anna"), IsEmpty());
    EXPECT_THAT(manager_->searchMessagesWithCriteria("hell"), IsEmpty());
}

TEST_F(ConversationManagerTest, FixedAnswersAndTypeMapping) {
    EXPECT_EQ(manager_->unreadConversationsCount(), 0u);
    EXPECT_EQ(manager_->saveAllConversations(), 0u);
    EXPECT_EQ(QKConversationManager::conversationTypeFromMessageType(2), QKConversationTypeChatRoom);
    EXPECT_EQ(QKConversationManager::conversationTypeFromMessageType(1), QKConversationTypeGroupChat);
    // 7 is outside the range 0 to 2 and falls back to a plain chat, whereas 1 and 2 keep their
    // value.
    EXPECT_EQ(QKConversationManager::conversationTypeFromMessageType(7), QKConversationTypeChat);
}

}  // namespace
