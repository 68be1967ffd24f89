/*
 * Drives the publisher against a scripted RTMP server and checks both ends: return codes, states
 * and callbacks on the client, received commands and media on the server. A virtual clock decides
 * when the hook thread takes its turn, while waits for the server's side use real time. The cases
 * cover a whole publishing session, the stored options, and numbers from the server that do not
 * fit their type.
 */
#include "LiveVideo/media/RtmpPublisher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LiveVideo/media/Amf0.h"
#include "LiveVideo/media/RtmpErrors.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/Json.h"
#include "Testing/LivePeers/ScriptedRtmpServer.h"

namespace live {
namespace {

using Server = livepeers::ScriptedRtmpServer;

// Waits (bounded, real time) for the server to have seen something.
template <typename Predicate>
bool eventually(Predicate ready) {
    // Uses the steady clock rather than the platform clock, which the tests may have made virtual
    // and which would then not reach the deadline by itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Answers the first received command of that name, decoded, or an empty vector when the server has
// not seen one.
std::vector<Amf0Value> commandNamed(Server& server, const std::string& name) {
    for (const auto& payload : server.receivedCommandPayloads()) {
        auto values = Amf0Reader(payload.data(), payload.size()).readAll();
        if (!values.empty() && values[0].isString() && values[0].string == name) return values;
    }
    return {};
}

TEST(RtmpPublisher, PublishesWithTheConfiguredTokenAndAnswersServerCommands) {
    platform::ScopedVirtualClock time;  // the hook thread's turns
    platform::ScopedSetting token("liveMedia.rtmp.publishToken", "token-from-settings");
    Server::Options options;
    // Taken from the same clock that the connect answer is compared with, so the offset comes out
    // as exactly 120.
    options.serverTime = platform::Clock::shared().secondsSince1970() + 120;
    options.afterPublish = {Server::command("startPublish", 7, "camera-1")};
    Server server(options);

    std::vector<int> statuses;
    std::vector<std::string> invoked, results;
    RtmpReaderOptions readerOptions;
    readerOptions.publishing = RtmpPublishSettings::fromSettings();
    readerOptions.publishing->streamProperty = 3;
    readerOptions.callbacks.statueInvoke = [&](int s) { statuses.push_back(s); };
    readerOptions.callbacks.userInvoke = [&](const std::string& command,
                                             const std::string* userData, std::string& output) {
        invoked.push_back(command + ":" + (userData ? *userData : "-"));
        output = "ready";
        return 0;
    };
    readerOptions.callbacks.userCommandResult = [&](const std::string& text) {
        results.push_back(text);
    };
    // Answers with a transaction number above callid are not passed to the callback, and connect
    // is the first command sent.
    readerOptions.callbacks.callid = 1;  // the connect answer only
    RtmpPublisher publisher(readerOptions);

    const std::uint8_t tag[] = {0x17, 1, 0, 0, 0, 0x65};
    EXPECT_EQ(publisher.write(9, 0, tag, sizeof tag), -1) << "not connected";
    ASSERT_EQ(publisher.open(server.url("live/cam")), 0);
    EXPECT_EQ(publisher.state(), kRtmpConnectedForPublishing);
    EXPECT_EQ(publisher.serverTimeOffset(), 120);
    EXPECT_EQ(publisher.write(9, 0, tag, sizeof tag), -1) << "connected, not yet publishing";
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NE(results[0].find("NetConnection.Connect.Success"), std::string::npos);

    ASSERT_EQ(publisher.publish(), 0);
    EXPECT_EQ(publisher.state(), kRtmpPublishing);
    // Connecting, handshaked, connected for publishing, publishing: the order in which the reader
    // sets its states.
    EXPECT_EQ(statuses, (std::vector<int>{1, 2, 3, 8}));
    const auto publish = commandNamed(server, "publish");
    // Name, transaction number, the object with the token, stream name and publish type.
    ASSERT_EQ(publish.size(), 5u);
    EXPECT_EQ(publish[2].stringProperty("dynamictoken"), "token-from-settings");
    ASSERT_NE(publish[2].find("streamproperty"), nullptr);
    EXPECT_EQ(publish[2].find("streamproperty")->number, 3);
    EXPECT_EQ(publish[3].string, "cam");
    EXPECT_EQ(publish[4].string, "live");

    for (std::uint32_t t = 0; t < 3; ++t) ASSERT_EQ(publisher.write(9, t * 40, tag, sizeof tag), 0);
    EXPECT_TRUE(eventually([&] { return server.receivedMediaMessages() == 3; }));

    // The server's command waits for the hook thread's next turn.
    ASSERT_TRUE(eventually([&] { return time->waitingThreads() > 0; }));
    time->advance(std::chrono::milliseconds(800));
    ASSERT_TRUE(eventually([&] { return !commandNamed(server, "_result").empty(); }));
    // The callback ran before its answer was sent, so the record is complete once the server has
    // the _result.
    EXPECT_EQ(invoked, (std::vector<std::string>{"startPublish:camera-1"}));
    const auto answer = commandNamed(server, "_result");
    ASSERT_EQ(answer.size(), 4u);
    // The answer must repeat the transaction number of the server's own command, 7 here.
    EXPECT_EQ(answer[1].number, 7);
    EXPECT_EQ(answer[3].stringProperty("userData"), "ready");

    publisher.close();
    EXPECT_EQ(publisher.state(), kRtmpStopped);
    EXPECT_EQ(publisher.write(9, 200, tag, sizeof tag), -1);
    EXPECT_TRUE(eventually([&] { return server.clientClosed(); }));
    // Closing just drops the socket, without telling the server about the stream.
    for (const char* unsent : {"deleteStream", "FCUnpublish"})
        EXPECT_TRUE(commandNamed(server, unsent).empty()) << unsent;
}

TEST(RtmpPublisher, KeepsTheStoredOptionsItWasGiven) {
    RtmpReaderOptions options;
    options.stored.devid = "devid-0099";
    options.stored.extjson = R"({"ext":"json-b6"})";
    RtmpPublisher publisher(options);
    EXPECT_EQ(publisher.storedOptions().devid, "devid-0099");
    EXPECT_EQ(publisher.storedOptions().extjson, R"({"ext":"json-b6"})");
    EXPECT_EQ(publisher.storedOptions().guid, std::nullopt);
}

TEST(RtmpPublisher, ServerNumbersOutsideTheirRangeAreNotTaken) {
    // The clock is not advanced here, so the hook thread stays in its first wait and publish()
    // reads the answers itself.
    platform::ScopedVirtualClock time;
    struct Case {
        double serverTime;
        double streamId;
        int publishResult;
    };
    // 0x1p31 is 2147483648, one above the largest int; a stream id must lie between 0 and
    // 4294967295, which a negative number and 0x1p40 both miss.
    const Case cases[] = {
        {1e300, 1, 0},                   // no usable time: no offset, publishing goes on
        {-5, 1, 0},                      // before 1970
        {0x1p31, 1, 0},                  // past what the local clock's int holds
        {0, -8.68522e+98, kRtmpServerError},  // (0: no time sent)
        {0, 0x1p40, kRtmpServerError},
    };
    for (const auto& c : cases) {
        Server::Options options;
        options.serverTime = c.serverTime;
        options.streamId = c.streamId;
        Server server(options);
        RtmpReaderOptions readerOptions;
        readerOptions.publishing = RtmpPublishSettings::fromSettings();
        RtmpPublisher publisher(readerOptions);
        ASSERT_EQ(publisher.open(server.url("live/cam")), 0) << c.serverTime;
        // An unusable time leaves the offset at its initial 0 instead of failing the connect.
        EXPECT_EQ(publisher.serverTimeOffset(), 0) << c.serverTime;
        EXPECT_EQ(publisher.publish(), c.publishResult) << c.streamId;
    }
}

}  // namespace
}  // namespace live
