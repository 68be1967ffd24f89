#include "Testing/XmppSim/XmppSimReceipts.h"

#include <gtest/gtest.h>

#include <mutex>

#include "Platform/Core/RunLoop.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPStream.h"

namespace {

constexpr const char* kReceipts = "urn:xmpp:receipts";

XMPPElement::Ptr message(const std::string& to, const std::string& id, const std::string& type,
                         const std::string& body) {
    auto m = XMPPElement::make("message", xmppns::kClient);
    m->setAttribute("to", to);
    if (!id.empty()) m->setAttribute("id", id);
    if (!type.empty()) m->setAttribute("type", type);
    if (!body.empty()) m->addChild("body")->setText(body);
    return m;
}

XMPPElement::Ptr ack(const std::string& to, const std::string& id, const char* kind) {
    auto m = message(to, id, "", id);
    m->addChild(kind, kReceipts)->setAttribute("id", id);
    return m;
}

XMPPElement::Ptr receiptAnswer(const std::string& to, const std::string& id) {
    auto m = message(to, id, "", "");
    m->addChild("received", kReceipts)->setAttribute("id", id);
    return m;
}

TEST(XmppSimReceipts, EachStanzaFormGetsItsTreatment) {
    XmppSimReceipts receipts;
    receipts.addSensitiveWord("forbidden");
    receipts.refuseSender("mallory@chat.test");
    struct Case {
        const char* name;
        XMPPElement::Ptr in;
        std::string sender;
        std::string ackChild;  // "received" (server ack), "error", "" none
        int errorCode;
        bool forwarded;
    };
    const Case cases[] = {
        {"chat", message("bob@chat.test", "c1", "chat", "hi"), "alice@chat.test/p", "received", 0, true},
        {"sensitive", message("bob@chat.test", "c2", "chat", "a forbidden word"), "alice@chat.test/p", "error", 408,
         false},
        {"refused sender", message("bob@chat.test", "c3", "chat", "hi"), "mallory@chat.test/x", "error", 406, false},
        {"read ack", ack("bob@chat.test", "srv1", "acked"), "alice@chat.test/p", "", 0, true},
        {"delivered ack", ack("bob@chat.test", "srv1", "delivery"), "alice@chat.test/p", "", 0, true},
        {"receipt answer", receiptAnswer("bob@chat.test", "srv1"), "alice@chat.test/p", "", 0, false},
        {"chat state", message("bob@chat.test", "c4", "chat", ""), "alice@chat.test/p", "", 0, true},
    };
    for (const auto& c : cases) {
        auto out = receipts.accept(*c.in, c.sender);
        EXPECT_EQ(out.forward != nullptr, c.forwarded) << c.name;
        if (c.ackChild.empty()) {
            EXPECT_FALSE(out.toSender) << c.name;
        } else if (c.ackChild == "received") {
            ASSERT_TRUE(out.toSender) << c.name;
            auto received = out.toSender->child("received", kReceipts);
            ASSERT_TRUE(received) << c.name;
            EXPECT_EQ(received->text(), c.in->attributeOr("id"));
            EXPECT_FALSE(out.toSender->childText("body").empty()) << "a server ack needs a body";
            EXPECT_FALSE(out.toSender->attribute("type")) << "no type: the client does not answer it";
            EXPECT_EQ(out.forward->attributeOr("id"), received->attributeOr("mid")) << "delivered under the server id";
        } else {
            ASSERT_TRUE(out.toSender) << c.name;
            EXPECT_EQ(out.toSender->attributeOr("type"), "error");
            EXPECT_EQ(out.toSender->attributeOr("id"), c.in->attributeOr("id"));
            EXPECT_EQ(out.toSender->child("error")->attributeOr("code"), std::to_string(c.errorCode)) << c.name;
        }
    }
    EXPECT_EQ(receipts.swallowedReceiptAnswers(), 1u);
    ASSERT_EQ(receipts.serverIds().size(), 1u);
    auto late = receipts.lateError(receipts.serverIds()[0], 408);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->attributeOr("id"), receipts.serverIds()[0] + "_late");
    EXPECT_EQ(late->attributeOr("to"), "alice@chat.test/p");
    EXPECT_FALSE(receipts.lateError("unknown", 408));

    receipts.setAcknowledging(false);
    auto dropped = receipts.accept(*message("bob@chat.test", "c5", "chat", "hi"), "alice@chat.test/p");
    EXPECT_FALSE(dropped.toSender);
    EXPECT_TRUE(dropped.forward);
}

class Recorder : public XMPPStreamDelegate {
public:
    void xmppStreamDidAuthenticate(StreamPtr) override {
        std::lock_guard lock(mutex);
        ++authenticated;
    }
    void didReceiveMessage(StreamPtr, XMPPElement::Ptr m) override {
        std::lock_guard lock(mutex);
        messages.push_back(m);
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return messages.size();
    }
    XMPPElement::Ptr at(std::size_t i) {
        std::lock_guard lock(mutex);
        return messages.at(i);
    }
    std::mutex mutex;
    int authenticated = 0;
    std::vector<XMPPElement::Ptr> messages;
};

class XmppSimMessaging : public ::testing::Test {
protected:
    struct Client {
        std::shared_ptr<XMPPStream> stream;
        std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    };

    XmppSimMessaging() {
        accounts->addAccount("alice", "pw-a");
        accounts->addAccount("bob", "pw-b");
        XmppSimServer::Options options;
        options.messaging = true;
        server = std::make_unique<XmppSimServer>(accounts, options);
    }

    Client login(const std::string& jid, const std::string& password) {
        XMPPStreamSettings settings;
        settings.hostName = "127.0.0.1";
        settings.hostPort = server->port();
        settings.trustStoreFile = server->caFile();
        Client client;
        client.stream = XMPPStream::create(settings);
        client.stream->addDelegate(client.recorder, nullptr);
        client.stream->connect(*XMPPJID::parse(jid), password);
        EXPECT_TRUE(platform::pumpUntil([&] {
            std::lock_guard lock(client.recorder->mutex);
            return client.recorder->authenticated == 1;
        }));
        client.stream->sendElement(XMPPElement::make("presence", xmppns::kClient));
        return client;
    }

    std::shared_ptr<XmppSimMemoryAccounts> accounts = std::make_shared<XmppSimMemoryAccounts>();
    std::unique_ptr<XmppSimServer> server;
};

TEST_F(XmppSimMessaging, AcknowledgesDeliversUnderServerIdRoutesAcksAndInjectsErrors) {
    auto alice = login("alice@chat.test/phone", "pw-a");
    auto bob = login("bob@chat.test/pad", "pw-b");
    server->receipts().addSensitiveWord("badword");

    alice.stream->sendElement(message("bob@chat.test", "client-1", "chat", "hello"));
    ASSERT_TRUE(platform::pumpUntil([&] { return alice.recorder->count() == 1 && bob.recorder->count() == 1; }));
    auto serverAck = alice.recorder->at(0)->child("received", kReceipts);
    ASSERT_TRUE(serverAck);
    EXPECT_EQ(serverAck->text(), "client-1");
    const std::string serverId = serverAck->attributeOr("mid");
    EXPECT_EQ(bob.recorder->at(0)->attributeOr("id"), serverId);
    EXPECT_EQ(bob.recorder->at(0)->attributeOr("from"), "alice@chat.test/phone");

    // Bob's delivery-receipt answer is swallowed; his read acknowledgement reaches alice.
    bob.stream->sendElement(receiptAnswer("alice@chat.test/phone", serverId));
    bob.stream->sendElement(ack("alice@chat.test", serverId, "acked"));
    ASSERT_TRUE(platform::pumpUntil([&] { return alice.recorder->count() == 2; }));
    EXPECT_TRUE(alice.recorder->at(1)->child("acked", kReceipts));
    EXPECT_EQ(server->receipts().swallowedReceiptAnswers(), 1u);

    // Errors: sensitive words, unknown receiver, late error.
    alice.stream->sendElement(message("bob@chat.test", "client-2", "chat", "a badword here"));
    alice.stream->sendElement(message("nobody@chat.test", "client-3", "chat", "hi"));
    ASSERT_TRUE(server->sendLateError(serverId, 406));
    ASSERT_TRUE(platform::pumpUntil([&] { return alice.recorder->count() == 5; }));
    std::map<std::string, std::string> codes;
    for (std::size_t i = 2; i < 5; ++i) {
        auto m = alice.recorder->at(i);
        EXPECT_EQ(m->attributeOr("type"), "error");
        codes[m->attributeOr("id")] = m->child("error")->attributeOr("code");
    }
    EXPECT_EQ(codes, (std::map<std::string, std::string>{
                         {"client-2", "408"}, {"client-3", "404"}, {serverId + "_late", "406"}}));
    EXPECT_EQ(bob.recorder->count(), 1u) << "refused messages reach nobody";
}

}  // namespace
