/*
 * Runs the manager's message operations against a database file and checks both their answers and
 * the rows left behind. The tests share a fixture that supplies the manager as `db`, a file opened
 * for kAccount, and helpers that insert rows or read the file directly. Most write a few small
 * records with hand-picked ids and times, call one operation, then read back through another, so a
 * wrong row shows even where the answer was right. Answers come in two strengths: an empty
 * optional or false means the call was refused, while an empty list or a zero count is a valid
 * result. Operations that take an account must also be given the one whose file is open.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <unordered_set>

#include "Utility/database/DXDBStatements.h"
#include "Utility/database/DXDBTestSupport.h"

using namespace dxdbtest;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using MessagesTest = DatabaseTest;

// The record's defaulted operator== compares every member, so a column lost or swapped on the way
// in or out fails the comparison. A new field in DXMessageRecord should get a value here that
// differs from its default, otherwise losing it would go unnoticed.
TEST_F(MessagesTest, RowKeepsEveryField) {
    DXMessageRecord message = makeMessage("18c1f", "alice", 1700000000123);
    message.from = "alice";
    message.to = "velto_1001";
    message.ext = R"({"k":"v"})";
    message.isRead = true;
    message.isReadAcked = true;
    message.isDeliveredAcked = true;
    message.deliveryState = 3;
    message.messageType = 2;
    message.groupSenderName = "bob";
    message.requireEncryption = true;
    message.isEncryptedOnServer = true;
    message.isAnonymous = true;
    message.isOfflineMessage = true;
    // A wrong chatter on purpose: the one passed to insertMessage wins, and it is written back
    // into the caller's record too, which is why the fetched row can equal `message`.
    message.conversationChatter = "someone-else";

    ASSERT_TRUE(db.insertMessage(message, "alice", kAccount));
    EXPECT_EQ(message.conversationChatter, "alice");
    EXPECT_EQ(db.fetchMessageForID("18c1f"), message);
    // The message type lives in the column isGroup.
    EXPECT_EQ(rawText("SELECT isGroup FROM MessageV1"), "2");
}

// A refused insert must leave the stored row alone: the time stays 10, not the 99 of the second
// record. The final count of 1 shows that neither the empty id nor the empty chatter left a row.
TEST_F(MessagesTest, InsertRefusesExistingAndEmptyIds) {
    auto first = makeMessage("a1", "alice", 10);
    ASSERT_TRUE(db.insertMessage(first, "alice", kAccount));
    auto again = makeMessage("a1", "alice", 99, textBodies("other"));
    EXPECT_FALSE(db.insertMessage(again, "alice", kAccount));
    EXPECT_EQ(db.fetchMessageForID("a1")->timestamp, 10);
    auto noId = makeMessage("", "alice", 10);
    EXPECT_FALSE(db.insertMessage(noId, "alice", kAccount));
    auto noChatter = makeMessage("a2", "alice", 10);
    EXPECT_FALSE(db.insertMessage(noChatter, "", kAccount));
    EXPECT_EQ(db.allMessagesCountForChatter("alice"), 1);
}

TEST_F(MessagesTest, BatchInsertSkipsBadRowsAndGivesTheChatter) {
    // Of these four rows two are stored. The first b1 has no chatter and takes bob from the call,
    // b2 keeps its own carol, the second b1 is a duplicate, and the last has no id.
    std::vector<DXMessageRecord> batch = {makeMessage("b1", "", 1), makeMessage("b2", "carol", 2),
                                          makeMessage("b1", "", 3), makeMessage("", "", 4)};
    // Skipped rows do not make the batch fail: the answer is true although two of the four were
    // not written.
    ASSERT_TRUE(db.insertMessages(batch, "bob", kAccount));
    EXPECT_EQ(batch[0].conversationChatter, "bob");
    EXPECT_EQ(batch[1].conversationChatter, "carol");
    EXPECT_EQ(db.allMessagesCountForChatter("bob"), 1);
    EXPECT_EQ(db.allMessagesCountForChatter("carol"), 1);
    // The earlier of two rows with the same id wins: time 1, not 3.
    EXPECT_EQ(db.fetchMessageForID("b1")->timestamp, 1);

    // Nothing to write counts as success. This overload takes no chatter, so each record has to
    // bring its own.
    std::vector<DXMessageRecord> none;
    EXPECT_TRUE(db.insertMessages(none, kAccount));
}

// A caller's transaction: the operations inside join it, and its writes stay or go as a whole,
// also those of an operation that is a transaction of its own.
TEST_F(MessagesTest, ACallersTransactionKeepsOrUndoesEveryWriteInside) {
    // Mixes three kinds of write: single inserts, a batch insert that is a transaction of its own,
    // and a receipt. With k1, k2 and k3 that makes four messages, the fourth being k1-nested, and
    // one receipt.
    auto insertAll = [&](const std::vector<std::string>& ids) {
        for (const auto& id : ids) {
            auto message = makeMessage(id, "alice", 1);
            db.insertMessage(message, "alice", kAccount);
        }
        std::vector<DXMessageRecord> nested = {makeMessage(ids.front() + "-nested", "alice", 2)};
        db.insertMessages(nested, "alice", kAccount);
        DXReceiptRecord receipt;
        receipt.chatId = ids.front();
        receipt.from = kAccount;
        receipt.to = "alice";
        db.insertReceipt(receipt);
    };
    // Only differences from this value are compared, since opening the file may already have
    // committed something.
    const auto before = db.commitCount();
    EXPECT_TRUE(db.inTransaction([&] {
        insertAll({"k1", "k2", "k3"});
        return true;
    }));
    // One commit for all the writes: the batch insert inside became a savepoint of the caller's
    // transaction and did not commit by itself.
    EXPECT_EQ(db.commitCount() - before, 1u);
    EXPECT_EQ(db.allMessagesCountForChatter("alice"), 4);
    EXPECT_TRUE(db.fetchReceiptForID("k1", 0));

    EXPECT_FALSE(db.inTransaction([&] {
        insertAll({"d1", "d2"});
        return false;
    }));
    // The exception does not reach the caller. It is turned into the answer false, and the writes
    // made before it are undone just as for a declined body.
    EXPECT_FALSE(db.inTransaction([&]() -> bool {
        insertAll({"t1", "t2"});
        throw std::runtime_error("the caller failed half-way");
    }));
    EXPECT_EQ(db.commitCount() - before, 1u);
    EXPECT_EQ(db.allMessagesCountForChatter("alice"), 4);
    EXPECT_FALSE(db.fetchMessageForID("d1-nested"));
    EXPECT_FALSE(db.fetchReceiptForID("d1", 0));

    // Nested: the inner one declined is undone, the outer keeps the rest.
    EXPECT_TRUE(db.inTransaction([&] {
        // o1 is written before the inner transaction starts, so its survival shows that rolling
        // back to the savepoint undoes the inner writes only.
        insertAll({"o1"});
        EXPECT_FALSE(db.inTransaction([&] {
            insertAll({"i1"});
            return false;
        }));
        return true;
    }));
    EXPECT_TRUE(db.fetchMessageForID("o1"));
    EXPECT_FALSE(db.fetchMessageForID("i1"));
    // The second commit is the outer transaction's; the declined inner one adds none.
    EXPECT_EQ(db.commitCount() - before, 2u);
    // Answers with those of the given ids that have a row. The undone i1, the empty id and the
    // unknown zz drop out without failing the call.
    EXPECT_EQ(db.storedMessageIDs({"k1", "i1", "", "o1", "zz"}), (std::unordered_set<std::string>{"k1", "o1"}));

    db.closeDatabase();
    EXPECT_FALSE(db.inTransaction([] { return true; }));
}

// The order is that of insertion, not of time: m3 comes first although its time, 30, is the
// latest.
TEST_F(MessagesTest, FetchAllKeepsRowOrder) {
    insert({makeMessage("m3", "alice", 30), makeMessage("m1", "alice", 10),
            makeMessage("x", "bob", 5), makeMessage("m2", "alice", 20)});
    EXPECT_THAT(idsOf(*db.fetchAllMessagesForChatter("alice", kAccount)),
                ElementsAre("m3", "m1", "m2"));
    // An unknown chatter gives an engaged but empty list, which is different from the empty
    // optional given for a wrong account.
    EXPECT_THAT(*db.fetchAllMessagesForChatter("nobody", kAccount), IsEmpty());
}

// m1 and m3 tie at time 20, and the later insertion, m3, wins. It was sent by the own account, so
// the received variant passes over it and picks m1, which is newer than m2.
TEST_F(MessagesTest, LatestMessageIsNewestThenLastInserted) {
    auto fromMe = makeMessage("m3", "alice", 20);
    fromMe.from = kAccount;
    insert({makeMessage("m1", "alice", 20), makeMessage("m2", "alice", 10), fromMe});
    EXPECT_EQ(db.fetchLatestMessageForChatter("alice", kAccount)->messageId, "m3");
    // The newest one the chatter sent.
    EXPECT_EQ(db.fetchLatestReceiveMessageForChatter("alice", kAccount)->messageId, "m1");
    EXPECT_FALSE(db.fetchLatestMessageForChatter("nobody", kAccount));
    EXPECT_FALSE(db.fetchLatestReceiveMessageForChatter("nobody", kAccount));
}

TEST_F(MessagesTest, PageIsStrictlyBeforeTheTimeNewestChosenOldestFirst) {
    // Three messages share time 20: the newest insertion counts as the newest.
    insert({makeMessage("t10", "alice", 10), makeMessage("t20a", "alice", 20),
            makeMessage("t20b", "alice", 20), makeMessage("t20c", "alice", 20),
            makeMessage("t30", "alice", 30), makeMessage("other", "bob", 15)});
    // `before` is exclusive. `limit` keeps the newest rows below it, and those are then returned
    // oldest first: with 31 and 2 the choice is t30 and t20c, handed back as t20c, t30.
    struct Case {
        std::int64_t before;
        std::int64_t limit;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {30, 10, {"t10", "t20a", "t20b", "t20c"}},  // the message at exactly 30 is left out
        {31, 10, {"t10", "t20a", "t20b", "t20c", "t30"}},
        {31, 2, {"t20c", "t30"}},
        {30, 2, {"t20b", "t20c"}},  // ties: newest insertion chosen first
        {21, 1, {"t20c"}},
        {20, 10, {"t10"}},
        {10, 10, {}},
        {31, 0, {}},
    };
    for (const auto& c : cases) {
        auto page = db.fetchMessagesForChatter("alice", c.before, c.limit, kAccount);
        ASSERT_TRUE(page) << c.before << "/" << c.limit;
        EXPECT_EQ(idsOf(*page), c.ids) << c.before << "/" << c.limit;
    }
    // SQLite takes a negative LIMIT as no limit at all. Here it is refused in both overloads, with
    // an empty optional instead of the empty page that a limit of 0 gives.
    EXPECT_FALSE(db.fetchMessagesForChatter("alice", 31, -1, kAccount));
    EXPECT_FALSE(db.fetchMessagesForChatter("alice", 31, -1, 1, kAccount));
}

// The filter relies on the compact form in which bodies are stored. The row `spaced` has a blank
// after the colon and is not found for kind 2, and 21 must not pass for a 2. A message with
// several bodies matches each of their kinds, so `mixed` appears for 1 and for 2.
TEST_F(MessagesTest, BodyTypeFilterMatchesTheStoredKindOnly) {
    insert({
        makeMessage("image", "alice", 1, imageBodies()),
        // A typed text that looks like the marker is escaped in the stored JSON.
        makeMessage("fake", "alice", 2, textBodies("\"messageBodyType\":2}")),
        makeMessage("text", "alice", 3),
        makeMessage("spaced", "alice", 4, R"([{"url":"u", "messageBodyType": 2}])"),
        makeMessage("two-digit", "alice", 5, R"([{"messageBodyType":21}])"),
        makeMessage("mixed", "alice", 6,
                    R"([{"text":"a","messageBodyType":1},{"messageBodyType":2,"url":"u"}])"),
    });
    EXPECT_THAT(idsOf(*db.fetchMessagesForChatter("alice", 100, 10, 2, kAccount)),
                ElementsAre("image", "mixed"));
    EXPECT_THAT(idsOf(*db.fetchMessagesForChatter("alice", 100, 10, 1, kAccount)),
                ElementsAre("fake", "text", "mixed"));
    // The filter comes before the limit. Below time 6 the rows `two-digit`, `spaced`, `text` and
    // `fake` are all newer than `image`, yet they do not use up the single place. `mixed`, at
    // exactly 6, is left out.
    EXPECT_THAT(idsOf(*db.fetchMessagesForChatter("alice", 6, 1, 2, kAccount)),
                ElementsAre("image"));
}

// Asks SQLite how it would run the two page queries. The index has to serve both the choice of
// rows and their order: SCAN would mean walking a whole table or index, and TEMP B-TREE a separate
// sort. Changing the query's ORDER BY or the index columns can break this without changing any
// result.
TEST_F(MessagesTest, PageOfOneChatterUsesTheIndex) {
    auto connection = raw();
    for (const char* sql : {dxdb::sql::kMessagePage, dxdb::sql::kMessagePageOfBodyType}) {
        SQLite::Statement plan(connection, std::string("EXPLAIN QUERY PLAN ") + sql);
        // EXPLAIN QUERY PLAN returns id, parent, an unused column and the description, so the text
        // is in column 3.
        std::string details;
        while (plan.executeStep()) details += plan.getColumn(3).getString() + "\n";
        EXPECT_THAT(details, testing::HasSubstr("USING INDEX MessageV1_chatter_time"));
        EXPECT_THAT(details, testing::Not(testing::HasSubstr("SCAN")));
        EXPECT_THAT(details, testing::Not(testing::HasSubstr("TEMP B-TREE")));
    }
}

TEST_F(MessagesTest, SearchLooksAtTextsAndAddressesOnly) {
    insert({
        makeMessage("t1", "alice", 1, textBodies("Lunch at noon")),
        makeMessage("t2", "alice", 2, textBodies("100% sure_thing")),
        makeMessage("loc", "alice", 3, locationBodies("Lunch Street 5")),
        makeMessage("img", "alice", 4, imageBodies()),
        makeMessage("broken", "alice", 5, "not json"),
        makeMessage("t3", "bob", 6, textBodies("lunch too")),
    });
    // Percent sign and underscore are wildcards in SQL LIKE but have to match only themselves
    // here, so each finds just t2. The search for json shows that a row whose bodies cannot be
    // parsed is passed over and does not fail the search.
    struct Case {
        std::string criteria;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"lunch", {"loc", "t1"}},  // newest first, letters without case
        {"%", {"t2"}},
        {"_", {"t2"}},
        {"0% s", {"t2"}},
        {"messageBodyType", {}},  // keys are not text
        {"chatfiles", {}},        // nor other kinds' fields
        {"json", {}},
    };
    for (const auto& c : cases) {
        auto found = db.searchMessagesWithCriteria(c.criteria, "alice");
        ASSERT_TRUE(found) << c.criteria;
        EXPECT_EQ(idsOf(*found), c.ids) << c.criteria;
    }
    // An empty text or an empty chatter is refused, and so is a search without a chatter, although
    // three stored rows contain the word.
    EXPECT_FALSE(db.searchMessagesWithCriteria("", "alice"));
    EXPECT_FALSE(db.searchMessagesWithCriteria("lunch", ""));
    EXPECT_FALSE(db.searchMessagesWithCriteria("lunch"));
}

// The replaced row keeps its place: m1 still comes before m2 in insertion order. An id that has no
// row yet is inserted instead.
TEST_F(MessagesTest, ReplaceOverwritesInPlace) {
    insert({makeMessage("m1", "alice", 1), makeMessage("m2", "alice", 2)});
    auto changed = makeMessage("m1", "", 1, textBodies("edited"));
    changed.deliveryState = 2;
    ASSERT_TRUE(db.replaceMessage(changed, "alice"));
    // `changed` was built without a chatter, so this equality also needs replaceMessage to have
    // filled in alice in the caller's record.
    EXPECT_EQ(db.fetchMessageForID("m1"), changed);
    EXPECT_THAT(idsOf(*db.fetchAllMessagesForChatter("alice", kAccount)), ElementsAre("m1", "m2"));
    auto fresh = makeMessage("m3", "", 3);
    ASSERT_TRUE(db.replaceMessage(fresh, "bob"));
    EXPECT_EQ(db.fetchMessageForID("m3")->conversationChatter, "bob");
    // With no chatter in the record or in the call there is no conversation to file the row under,
    // and it is refused.
    auto orphan = makeMessage("m4", "", 3);
    EXPECT_FALSE(db.replaceMessage(orphan, ""));
}

TEST_F(MessagesTest, UnreadCountsAndMarkingRead) {
    auto read = makeMessage("r", "alice", 3);
    read.isRead = true;
    insert({makeMessage("a", "alice", 1), makeMessage("b", "alice", 2), read,
            makeMessage("c", "bob", 1)});
    // a, b and c are unread and r is not: three in all, two of them from alice. Marking alice's
    // messages leaves only c, so the update stays within one chatter.
    EXPECT_EQ(db.unreadMessagesCount(), 3);
    EXPECT_EQ(db.unreadMessagesCountForChatter("alice"), 2);
    ASSERT_TRUE(db.updateAllMessagesForChatter("alice", true, kAccount));
    EXPECT_EQ(db.unreadMessagesCountForChatter("alice"), 0);
    EXPECT_EQ(db.unreadMessagesCount(), 1);
    // The flag can be taken back as well, which makes the message count as unread again.
    ASSERT_TRUE(db.updateMessageForIDToRead("a", false));
    EXPECT_EQ(db.unreadMessagesCountForChatter("alice"), 1);
}

TEST_F(MessagesTest, SingleColumnUpdates) {
    insert({makeMessage("m", "alice", 1)});
    using Check = std::function<bool(const DXMessageRecord&)>;
    // The cases run in order on the same row, so `ext cleared` removes the value that `ext` has
    // just stored. A null Json empties the column to "" and does not store the text null.
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> update;
        Check check;
    };
    const Case cases[] = {
        {"state", [&](auto& id) { return db.updateMessageForIDToState(id, 3); },
         [](auto& m) { return m.deliveryState == 3; }},
        {"delivered", [&](auto& id) { return db.updateMessageForIDToDelivered(id, true); },
         [](auto& m) { return m.isDeliveredAcked; }},
        {"read acked", [&](auto& id) { return db.updateMessageForIDToReadAcked(id, true); },
         [](auto& m) { return m.isReadAcked; }},
        {"read", [&](auto& id) { return db.updateMessageForIDToRead(id, true); },
         [](auto& m) { return m.isRead; }},
        {"ext",
         [&](auto& id) {
             return db.updateMessageForIDToExt(id, {{"a", 1}});
         },
         [](auto& m) { return m.ext == R"({"a":1})"; }},
        {"ext cleared", [&](auto& id) { return db.updateMessageForIDToExt(id, nullptr); },
         [](auto& m) { return m.ext.empty(); }},
        {"bodies",
         [&](auto& id) {
             // The stored text has no blanks and keeps the keys in the order given here, text
             // before messageBodyType.
             return db.updateMessageForIDToBodies(
                 id, platform::Json::array({{{"text", "x"}, {"messageBodyType", 1}}}));
         },
         [](auto& m) { return m.messageBodies == R"([{"text":"x","messageBodyType":1}])"; }},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.update("m")) << c.name;
        EXPECT_TRUE(c.check(*db.fetchMessageForID("m"))) << c.name;
        EXPECT_FALSE(c.update("")) << c.name << " with an empty id";
    }
}

// Bytes that are not valid UTF-8 cannot be written as JSON, and an empty body array is refused as
// well. Each refusal has to come before the column is touched, so the old bodies and the empty ext
// remain.
TEST_F(MessagesTest, UnwritableJsonLeavesTheColumn) {
    insert({makeMessage("m", "alice", 1)});
    const std::string before = db.fetchMessageForID("m")->messageBodies;
    const std::string invalidUtf8 = "\xff\xfe";
    EXPECT_FALSE(db.updateMessageForIDToBodies("m", platform::Json::array()));
    EXPECT_FALSE(db.updateMessageForIDToBodies(
        "m", platform::Json::array({{{"text", invalidUtf8}, {"messageBodyType", 1}}})));
    EXPECT_FALSE(db.updateMessageForIDToExt("m", {{"k", invalidUtf8}}));
    auto stored = db.fetchMessageForID("m");
    EXPECT_EQ(stored->messageBodies, before);
    EXPECT_EQ(stored->ext, "");
}

// The row is renamed in place, so server-1 stays ahead of `later`. A taken id is refused because
// the ids are unique, and an empty old or new id is refused too.
TEST_F(MessagesTest, NewIdKeepsTheRowAndRefusesATakenId) {
    insert({makeMessage("local", "alice", 1), makeMessage("later", "alice", 2)});
    ASSERT_TRUE(db.updateMessageForIDToNewID("local", "server-1"));
    EXPECT_FALSE(db.fetchMessageForID("local"));
    EXPECT_THAT(idsOf(*db.fetchAllMessagesForChatter("alice", kAccount)),
                ElementsAre("server-1", "later"));
    EXPECT_FALSE(db.updateMessageForIDToNewID("later", "server-1"));
    EXPECT_FALSE(db.updateMessageForIDToNewID("", "x"));
    EXPECT_FALSE(db.updateMessageForIDToNewID("later", ""));
}

TEST_F(MessagesTest, DeletingAChattersMessagesRemovesItsAttachmentFolder) {
    namespace fs = std::filesystem;
    insert({makeMessage("a", "alice", 1), makeMessage("b", "bob", 1)});
    // The attachments of a chatter are under appdata, the account, chat, the chatter and then
    // messages. Bob's folder is the control that must outlive the removal of alice's.
    fs::path chat = fs::path(library()) / "appdata" / kAccount / "chat";
    fs::create_directories(chat / "alice" / "messages");
    std::ofstream(chat / "alice" / "messages" / "photo.jpg") << "x";
    fs::create_directories(chat / "bob" / "messages");

    ASSERT_TRUE(db.deleteAllMessagesForChatter("alice", kAccount));
    EXPECT_EQ(db.allMessagesCountForChatter("alice"), 0);
    EXPECT_EQ(db.allMessagesCountForChatter("bob"), 1);
    EXPECT_FALSE(fs::exists(chat / "alice" / "messages"));
    EXPECT_TRUE(fs::exists(chat / "bob" / "messages"));

    // A chatter that is not a plain name never reaches the file system.
    ASSERT_TRUE(db.deleteAllMessagesForChatter("..", kAccount));
    // The call before this one still answers true, as having no rows to delete is not a failure.
    // Only an empty chatter is refused.
    EXPECT_TRUE(fs::exists(chat / "bob" / "messages"));
    EXPECT_FALSE(db.deleteAllMessagesForChatter("", kAccount));

    ASSERT_TRUE(db.deleteMessageForID("b"));
    EXPECT_EQ(db.allMessagesCountForChatter("bob"), 0);
    EXPECT_FALSE(db.deleteMessageForID(""));
}

TEST_F(MessagesTest, OtherAccountAndClosedFileGetNothing) {
    insert({makeMessage("a", "alice", 1)});
    auto message = makeMessage("n", "alice", 2);
    std::vector<DXMessageRecord> batch = {makeMessage("n2", "alice", 3)};
    const auto& other = kOtherAccount;
    EXPECT_FALSE(db.insertMessage(message, "alice", other));
    EXPECT_FALSE(db.insertMessages(batch, "alice", other));
    EXPECT_FALSE(db.insertMessages(batch, other));
    EXPECT_FALSE(db.fetchAllMessagesForChatter("alice", other));
    EXPECT_FALSE(db.fetchLatestMessageForChatter("alice", other));
    EXPECT_FALSE(db.fetchLatestReceiveMessageForChatter("alice", other));
    EXPECT_FALSE(db.fetchMessagesForChatter("alice", 100, 10, other));
    EXPECT_FALSE(db.fetchMessagesForChatter("alice", 100, 10, 1, other));
    EXPECT_FALSE(db.updateAllMessagesForChatter("alice", true, other));
    EXPECT_FALSE(db.deleteAllMessagesForChatter("alice", other));
    // An empty account never matches, whichever file is open.
    EXPECT_FALSE(db.fetchAllMessagesForChatter("alice", ""));
    // These two counts take no account, so they can show that the refused calls did nothing: no
    // row was added or deleted, and the one message is still unread.
    EXPECT_EQ(db.allMessagesCountForChatter("alice"), 1);
    EXPECT_EQ(db.unreadMessagesCount(), 1);

    db.closeDatabase();
    EXPECT_EQ(db.openAccount(), "");
    EXPECT_EQ(db.allMessagesCountForChatter("alice"), 0);
    EXPECT_EQ(db.unreadMessagesCount(), 0);
    EXPECT_FALSE(db.fetchMessageForID("a"));
    EXPECT_FALSE(db.updateMessageForIDToState("a", 2));
    EXPECT_FALSE(db.deleteMessageForID("a"));
    // The account is the right one here, so the refusal comes from the closed file alone.
    EXPECT_FALSE(db.insertMessage(message, "alice", kAccount));
    EXPECT_FALSE(db.replaceMessage(message, "alice"));
}

}  // namespace
