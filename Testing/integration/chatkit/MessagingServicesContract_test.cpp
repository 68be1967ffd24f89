// What the conversation screen may rely on from ChatServices' messaging, whichever stands behind
// it: the scripted fake, or the real services over the chat library and the chat-service
// simulator (anna logged in through the chat manager, with its messaging part).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Chat/Kit/Quorvix/QuorvixChatServices.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/ChatScreens/FakeChatServices.h"
#include "Testing/integration/messaging/MessagingHarness.h"

namespace {

// Runs each case against the fake and the real services, as the Kind parameter decides in SetUp;
// both worlds are logged in as anna from the start. A case has its world store thirty texts from
// bob, then reads them back through page(), which waits for the answer and turns it into texts.
// Sending and removing return at once and are checked by reading pages again. Since times and
// texts both follow from an index, an expected page can be written as a range of indexes.
constexpr const char* kPeer = msgtest::kBob;
// The stored conversation: 30 texts a second apart, "t0" the oldest.
constexpr int kStored = 30;
// In milliseconds and in the past, so that a message stamped at its sending is newer than all the
// stored ones. The send case relies on this.
constexpr std::int64_t kOldest = 1'700'000'000'000;
// timeOf(29) is the newest stored text. timeOf(30) is one second after it, so a page before that
// time can reach the whole conversation.
std::int64_t timeOf(int index) { return kOldest + index * 1000; }
std::string textOf(int index) { return "t" + std::to_string(index); }

// Has no logIn: a world is ready for use once it is made.
class World {
public:
    virtual ~World() = default;
    virtual ChatServices& services() = 0;
    // kStored texts from kPeer to the login user, read.
    virtual void storeConversation() = 0;
};

class FakeWorld : public World {
public:
    FakeWorld() { fake->username = msgtest::kAnna; }
    ChatServices& services() override { return *fake; }
    void storeConversation() override {
        // Appended oldest first, with the ids "m0" to "m29" to tell them apart.
        for (int i = 0; i < kStored; ++i) {
            ChatMessageSnapshot message;
            message.messageId = "m" + std::to_string(i);
            message.conversationChatter = kPeer;
            message.from = kPeer;
            message.to = msgtest::kAnna;
            message.timestamp = timeOf(i);
            message.bodies = {{.kind = 1, .text = textOf(i)}};
            fake->conversationMessages[kPeer].push_back(message);
        }
    }
    std::shared_ptr<chatscreens::FakeChatServices> fake = std::make_shared<chatscreens::FakeChatServices>();
};

class RealWorld : public World {
public:
    // The harness's messaging part is the chat manager's for the services.
    RealWorld() {
        // Attached before the login, so the messaging part is in place when the session starts.
        harness.manager->setChat(harness.chat, qkLibraryKey());
        // Only noted here, because a gtest ASSERT cannot be used in a constructor; SetUp asserts
        // it.
        loggedIn = harness.loginAnna() == 0;
    }
    // The harness is still alive while this body runs, so the manager lets go of the messaging
    // part before either is destroyed.
    ~RealWorld() override { harness.manager->setChat(nullptr, qkLibraryKey()); }
    ChatServices& services() override { return *real; }
    void storeConversation() override {
        for (int i = 0; i < kStored; ++i) {
            // The receiver comes first: these go from bob to anna. They are written to the
            // library's store without being sent, which lets the case choose their times.
            auto message = QKMessage::initWithReceiver(
                msgtest::kAnna, kPeer, {QKTextMessageBody::initWithChatObject(QKChatText::initWithText(textOf(i)))});
            // An incoming message belongs to the conversation with its sender, the name the pages
            // are asked for by.
            message->setConversationChatter(kPeer);
            message->setTimestamp(timeOf(i));
            message->setDeliveryState(QKMessageDeliveryStateDelivered);
            message->setIsRead(true);
            // A failure leaves only this method; the case itself goes on with fewer messages and
            // fails at its pages.
            ASSERT_TRUE(harness.chat->insertMessageToDB(message, true));
        }
    }
    msgtest::MessagingHarness harness;
    bool loggedIn = false;
    std::shared_ptr<ChatServices> real = makeQuorvixChatServices();
};

enum class Kind { fake, real };

class MessagingServicesContract : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        if (GetParam() == Kind::fake) {
            world = std::make_unique<FakeWorld>();
        } else {
            auto real = std::make_unique<RealWorld>();
            // Asserted before the world is handed over. When it fails, gtest skips the body of the
            // case, so no case meets a null world.
            ASSERT_TRUE(real->loggedIn);
            world = std::move(real);
        }
    }
    ChatServices& chat() { return world->services(); }

    // The texts of a page, which must come later, on the main queue, without an error.
    std::vector<std::string> page(std::int64_t before, int count) {
        std::optional<ChatServices::Messages> answer;
        chat().loadMessages(kPeer, 0, before, count, [&](const ChatServices::Messages& messages, const QKErrorPtr& error) {
            EXPECT_TRUE(platform::isMainThread());
            EXPECT_FALSE(error);
            answer = messages;
        });
        // The main loop has not been pumped yet, so an answer already here would have come from
        // inside the call.
        EXPECT_FALSE(answer) << "answered before the call returned";
        EXPECT_TRUE(platform::pumpUntil([&] { return answer.has_value(); }));
        std::vector<std::string> texts;
        // Without an answer this is an empty page, so the case fails on its comparison instead of
        // reading an empty optional.
        for (const auto& message : answer.value_or(ChatServices::Messages{})) {
            EXPECT_EQ(message.conversationChatter, kPeer);
            // A message without a body becomes "?", which matches no stored text and so shows up
            // in the comparison.
            texts.push_back(message.bodies.empty() ? "?" : message.bodies.front().text);
        }
        // Keeps the whole snapshots, since removeMessage takes a message and not its text.
        lastPage = answer.value_or(ChatServices::Messages{});
        return texts;
    }
    // `to` is left out: texts(15, 25) is "t15" to "t24", ten texts.
    static std::vector<std::string> texts(int from, int to) {
        std::vector<std::string> out;
        for (int i = from; i < to; ++i) out.push_back(textOf(i));
        return out;
    }

    std::unique_ptr<World> world;
    ChatServices::Messages lastPage;
};

TEST_P(MessagingServicesContract, PagesAreStrictlyOlderThanTheTimeOldestFirstAndAtMostTheCount) {
    world->storeConversation();
    // The second case leaves out "t25", which is exactly at the given time; one millisecond more
    // lets it in and pushes "t15" out, as the count stays 10. Before timeOf(5) there are only five
    // texts, however many are asked for, and before the oldest there are none.
    struct Case {
        std::int64_t before;
        int count;
        std::vector<std::string> expected;
    } cases[] = {
        {timeOf(kStored), 20, texts(10, kStored)},
        {timeOf(25), 10, texts(15, 25)},
        {timeOf(25) + 1, 10, texts(16, 26)},
        {timeOf(5), 20, texts(0, 5)},
        {timeOf(0), 20, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(page(c.before, c.count), c.expected) << c.before << " " << c.count;
}

TEST_P(MessagingServicesContract, ASentMessageComesBackAtOnceAndIsTheNewestOfItsConversation) {
    world->storeConversation();
    ChatServices::OutgoingMessage outgoing;
    outgoing.to = kPeer;
    outgoing.body.kind = 1;
    outgoing.body.text = "see you at four";
    const auto sent = chat().sendMessage(outgoing);
    EXPECT_FALSE(sent.messageId.empty());
    EXPECT_EQ(sent.conversationChatter, kPeer);
    EXPECT_EQ(sent.from, msgtest::kAnna);
    EXPECT_EQ(sent.messageType, 0);
    ASSERT_EQ(sent.bodies.size(), 1u);
    EXPECT_EQ(sent.bodies.front().text, "see you at four");
    EXPECT_GT(sent.timestamp, timeOf(kStored - 1)) << "stamped at the send";
    // One past the message's own time, because a page leaves out the time it is given. Two are
    // asked for, so that being last among others is what gets checked.
    const auto newest = page(sent.timestamp + 1, 2);
    ASSERT_EQ(newest.size(), 2u);
    EXPECT_EQ(newest.back(), "see you at four");
}

TEST_P(MessagingServicesContract, RemovedMessagesLeaveThePages) {
    world->storeConversation();
    // Called for lastPage, which then holds "t27", "t28" and "t29".
    page(timeOf(kStored), 3);
    ASSERT_EQ(lastPage.size(), 3u);
    EXPECT_TRUE(chat().removeMessage(lastPage[1]));
    // "t28" was the middle one. The page is still full, as "t26" moves up into the free place.
    EXPECT_EQ(page(timeOf(kStored), 3), (std::vector<std::string>{textOf(26), textOf(27), textOf(29)}));
    EXPECT_TRUE(chat().removeAllMessages(kPeer, 0));
    // Asks for more than were ever stored, so nothing left over can hide behind the count.
    EXPECT_EQ(page(timeOf(kStored), 50), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(FakeAndReal, MessagingServicesContract, ::testing::Values(Kind::fake, Kind::real),
                         [](const auto& info) { return info.param == Kind::fake ? "fake" : "real"; });

}  // namespace
