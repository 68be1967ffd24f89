/*
 * Runs RtmpReader over loopback against a ScriptedRtmpServer and checks return codes, reported
 * states and FLV bytes. A typical test fills Server::Options, builds the server, opens its url,
 * reads the 13 bytes that start an FLV stream, and then looks at what the next read gives.
 * Recorder collects the status callbacks, and readBytes takes exact byte counts so that reads end
 * on tag boundaries. Tests about waiting put a ScopedVirtualClock in place before the server and
 * reader exist and move it by hand, so limits of several seconds pass without really waiting that
 * long.
 */
#include "LiveVideo/media/RtmpReader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>

#include "LiveVideo/media/RtmpErrors.h"
#include "Platform/Core/Clock.h"
#include "Testing/LivePeers/ScriptedRtmpServer.h"
#include "Testing/PeerProcess/Subprocess.h"

extern "C" {
#include <libavutil/error.h>
}

namespace live {
namespace {

using Server = livepeers::ScriptedRtmpServer;

// The callbacks capture `this`, so a Recorder has to be declared before the reader that uses its
// options and must not be moved or copied afterwards. The vector has no lock: tests look at it on
// the thread that also opens and reads.
struct Recorder {
    std::vector<int> statuses;
    int chunkSizeCalls = 0;
    RtmpReaderOptions options() {
        RtmpReaderOptions o;
        o.callbacks.statueInvoke = [this](int s) { statuses.push_back(s); };
        o.callbacks.readedInvoke = [this](int) { ++chunkSizeCalls; };
        return o;
    }
};

// A data tag with 8 payload bytes, which the reader serves as 11 + 8 + 4 = 23 bytes: tag header,
// payload, and the trailing size field. Tests that wait for this tag spell out that sum, so
// changing the payload means changing them too.
livepeers::FlvTag scriptTag() {
    livepeers::FlvTag tag;
    tag.type = 18;
    tag.data = {0x02, 0, 4, 't', 'e', 's', 't', 0x05};
    return tag;
}

// A video tag with 10 payload bytes, served as 11 + 10 + 4 = 25 bytes. Unlike scriptTag it counts
// as media for the no-media report.
livepeers::FlvTag videoTag(std::uint32_t time) {
    livepeers::FlvTag tag;
    tag.type = 9;
    tag.timestamp = time;
    tag.data = {0x17, 1, 0, 0, 0, 0, 0, 0, 1, 0x65};
    return tag;
}

// Reads until `count` more FLV bytes arrived or an error.
int readBytes(RtmpReader& reader, std::size_t count) {
    // One read may deliver fewer bytes than asked, hence the loop. Asking for count - got at most
    // keeps the next tag's bytes in the reader, so the following call starts exactly where this
    // one ended. On an error the bytes gathered so far are dropped and the reader's code is passed
    // on.
    std::vector<std::uint8_t> buffer(count);
    std::size_t got = 0;
    while (got < count) {
        const int n = reader.read(buffer.data() + got, static_cast<int>(count - got));
        if (n < 0) return n;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

TEST(RtmpAddress, SplitsAppAndPlaypath) {
    struct Case {
        std::string url, app, playpath, tcUrl;
    };
    // The rows pin the splitting rules. An app may have two segments ("live/inst"), but a name
    // starting with "mp4:" keeps its own slash, so "vod/mp4:a/b" splits after "vod". A query stays
    // with the name, ".flv" is cut off, and ".mp4" is kept and gains the "mp4:" prefix. tcUrl
    // repeats the port only where the address wrote one.
    const Case cases[] = {
        {"rtmp://h/live/test", "live", "test", "rtmp://h/live"},
        {"rtmp://h:1936/live/inst/cam?token=a", "live/inst", "cam?token=a",
         "rtmp://h:1936/live/inst"},
        {"rtmp://h/vod/clip.flv", "vod", "clip", "rtmp://h/vod"},
        {"rtmp://h/vod/clip.mp4", "vod", "mp4:clip.mp4", "rtmp://h/vod"},
        {"rtmp://h/vod/mp4:a/b", "vod", "mp4:a/b", "rtmp://h/vod"},
    };
    for (const auto& c : cases) {
        RtmpAddress address;
        ASSERT_TRUE(parseRtmpAddress(c.url, address)) << c.url;
        EXPECT_EQ(address.app, c.app) << c.url;
        EXPECT_EQ(address.playpath, c.playpath) << c.url;
        EXPECT_EQ(address.tcUrl, c.tcUrl) << c.url;
    }
    RtmpAddress address;
    EXPECT_FALSE(parseRtmpAddress("http://h/live/test", address));
}

TEST(RtmpReader, HandshakeVariants) {
    struct Case {
        Server::Handshake server;
        RtmpHandshake::Variant client;
        bool opens;
    };
    // A digest client also has to open against a server that answers with the plain handshake,
    // while a wrong digest or garbage must fail the open rather than be taken for a plain answer.
    const Case cases[] = {
        {Server::Handshake::digest, RtmpHandshake::Variant::digest, true},
        {Server::Handshake::plain, RtmpHandshake::Variant::digest, true},
        {Server::Handshake::plain, RtmpHandshake::Variant::plain, true},
        {Server::Handshake::badDigest, RtmpHandshake::Variant::digest, false},
        {Server::Handshake::garbage, RtmpHandshake::Variant::digest, false},
    };
    for (const auto& c : cases) {
        Server::Options options;
        options.handshake = c.server;
        options.afterPlay = {Server::status("status", "NetStream.Play.Start")};
        Server server(options);
        Recorder recorder;
        auto readerOptions = recorder.options();
        readerOptions.handshake = c.client;
        RtmpReader reader(readerOptions);
        const int rc = reader.open(server.url());
        EXPECT_EQ(rc == 0, c.opens) << static_cast<int>(c.server) << " rc " << rc;
        if (c.opens) {
            EXPECT_EQ(reader.state(), kRtmpPlaying);
            // Connecting, handshaked, playing: each is reported once, and nothing is reported
            // between the handshake and the start of the stream.
            EXPECT_EQ(recorder.statuses, (std::vector<int>{1, 2, 6}));
            EXPECT_EQ(server.receivedCommands(),
                      (std::vector<std::string>{"connect", "createStream", "FCSubscribe", "play"}));
            EXPECT_GE(reader.fileHandle(), 0);
        }
    }
}

TEST(RtmpReader, StatusTable) {
    struct Case {
        const char* name;
        std::vector<Server::Step> steps;
        int openResult;
        // Checked only in rows whose open succeeds; the 0 in the failing rows is a filler.
        int readResult;  // the first read after open
    };
    // The steps run after the play command. An expired token is recognised both as the status code
    // and as the description of an error, and takes precedence over the general kRtmpServerError.
    // Ends announced by the server give AVERROR_EOF, whereas a dropped connection or broken
    // framing gives AVERROR(EIO). In the last row no userInvoke is set, so "startPublish" goes
    // unanswered and the open still succeeds.
    const Case cases[] = {
        {"token expired as code",
         {Server::status("status", "NetConnection.Connect.TokenExpired")},
         kRtmpTokenExpired,
         0},
        {"token expired as error description",
         {Server::status("error", "NetStream.Play.Failed", "NetConnection.Connect.TokenExpired")},
         kRtmpTokenExpired,
         0},
        {"other error level",
         {Server::status("error", "NetStream.Play.StreamNotFound", "no such stream")},
         kRtmpServerError,
         0},
        {"unpublish stops",
         {Server::status("status", "NetStream.Play.Start"),
          Server::status("status", "NetStream.Play.UnpublishNotify")},
         0,
         AVERROR_EOF},
        {"stream EOF without a status stops",
         {Server::status("status", "NetStream.Play.Start"), Server::streamEof()},
         0,
         AVERROR_EOF},
        {"play stop stops",
         {Server::status("status", "NetStream.Play.Start"),
          Server::status("status", "NetStream.Play.Stop")},
         0,
         AVERROR_EOF},
        {"server closes",
         {Server::status("status", "NetStream.Play.Start"), Server::close()},
         0,
         AVERROR(EIO)},
        {"garbage framing",
         {Server::status("status", "NetStream.Play.Start"), Server::garbage({0xC9, 1, 2, 3, 4, 5})},
         0,
         AVERROR(EIO)},
        {"bandwidth and user commands are ignored",
         {Server::command("onBWDone"), Server::command("startPublish"),
          Server::status("status", "NetStream.Play.Start"), Server::close()},
         0,
         AVERROR(EIO)},
    };
    for (const auto& c : cases) {
        Server::Options options;
        options.afterPlay = c.steps;
        Server server(options);
        Recorder recorder;
        RtmpReader reader(recorder.options());
        const int rc = reader.open(server.url());
        EXPECT_EQ(rc, c.openResult) << c.name;
        if (rc != 0) continue;
        // The header must be served even when the script has already ended the stream. Taking all
        // 13 bytes first leaves nothing buffered, so the one-byte read below has to return the
        // outcome itself.
        ASSERT_EQ(readBytes(reader, 13), 0) << "the FLV header comes first: " << c.name;
        std::uint8_t byte;
        EXPECT_EQ(reader.read(&byte, 1), c.readResult) << c.name;
        if (c.readResult == AVERROR_EOF) {
            EXPECT_EQ(recorder.statuses.back(), 0) << c.name;
            // Stopping must not report playing a second time, even where further status messages
            // follow the start.
            EXPECT_EQ(std::count(recorder.statuses.begin(), recorder.statuses.end(), 6), 1)
                << c.name;
        }
    }
}

TEST(RtmpReader, AStreamIdNoIdCanHoldIsRefused) {
    struct Case {
        double streamId;
        bool opens;
    };
    // The id arrives as a double but is kept in 32 unsigned bits. 4294967295 is the largest value
    // that fits and 4294967296 is one too many. Converting a negative, oversized or NaN double to
    // an unsigned integer is undefined in C++, so the range has to be checked before the cast; NaN
    // needs care because comparisons such as `id < 0` are false for it.
    const Case cases[] = {
        {7, true},
        {4294967295.0, true},
        {-8.68522e+98, false},
        {-1, false},
        {4294967296.0, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const auto& c : cases) {
        Server::Options options;
        options.streamId = c.streamId;
        options.afterPlay = {Server::status("status", "NetStream.Play.Start")};
        Server server(options);
        RtmpReader reader;
        EXPECT_EQ(reader.open(server.url()), c.opens ? 0 : kRtmpServerError) << c.streamId;
    }
}

// Here the TCP connection and handshake succeed and the server turns down the connect command, so
// the code differs from that of a port nobody listens on.
TEST(RtmpReader, RefusedConnectFailsTheOpen) {
    Server::Options options;
    options.connectErrorDescription = "Connection rejected.";
    Server server(options);
    RtmpReader reader;
    EXPECT_EQ(reader.open(server.url()), kRtmpServerError);
}

TEST(RtmpReader, ReportsMissingMediaOnPingsAfterFiveSeconds) {
    platform::ScopedVirtualClock time;
    Server::Options options;
    options.chunkSize = 128;
    options.afterPlay = {Server::status("status", "NetStream.Play.Start")};
    Server server(options);
    Recorder recorder;
    RtmpReader reader(recorder.options());
    ASSERT_EQ(reader.open(server.url()), 0);
    ASSERT_EQ(readBytes(reader, 13), 0);
    // This tag sets the media time from which the pings below are measured.
    server.push(Server::media({videoTag(0)}));
    ASSERT_EQ(readBytes(reader, 11 + 10 + 4), 0);
    const auto before = recorder.statuses.size();

    // The limit is exclusive: exactly 5.0 s since the video tag is still quiet, and 5.1 s is
    // reported. Both stay below the default no-data limit of 15 s, so the reads don't time out.
    time->advance(platform::seconds(5.0));
    server.push(Server::ping(1));
    // The tag also gives readBytes something to wait for: messages are handled in order, so once
    // its 23 bytes are out the ping before it has been dealt with. Had it renewed the media time,
    // the pings after the next 0.1 s would report nothing.
    server.push(Server::media({scriptTag()}));  // data, not media: leaves the media time alone
    ASSERT_EQ(readBytes(reader, 11 + 8 + 4), 0);
    EXPECT_EQ(recorder.statuses.size(), before) << "5.0 s reports nothing";

    time->advance(platform::seconds(0.1));
    server.push(Server::ping(2));
    // A second ping at the same moment shows that a report does not restart the five seconds.
    server.push(Server::ping(3));
    server.push(Server::chunkSize(4096));
    server.push(Server::media({scriptTag()}));
    ASSERT_EQ(readBytes(reader, 11 + 8 + 4), 0);
    EXPECT_EQ(std::vector<int>(recorder.statuses.begin() + static_cast<long>(before),
                               recorder.statuses.end()),
              (std::vector<int>{kRtmpStatusNoMedia, kRtmpStatusNoMedia}))
        << "once per ping";
    EXPECT_EQ(recorder.chunkSizeCalls, 2) << "the connect answer's and this one";
}

TEST(RtmpReader, InterruptEndsAStalledReadPromptlyAndIsAskedBeforeEachPacket) {
    Server::Options options;
    options.afterPlay = {Server::status("status", "NetStream.Play.Start"), Server::stall()};
    Server server(options);
    std::atomic<bool> stop{false};
    RtmpReaderOptions readerOptions;
    readerOptions.interrupt = [&] { return stop.load(); };
    RtmpReader reader(readerOptions);
    ASSERT_EQ(reader.open(server.url()), 0);
    ASSERT_EQ(readBytes(reader, 13), 0);
    // Starts non-negative, so it can't be mistaken for the negative kRtmpUserBreak.
    std::atomic<int> result{1};
    std::thread thread([&] {
        std::uint8_t byte;
        result = reader.read(&byte, 1);
    });
    const auto started = std::chrono::steady_clock::now();
    // May happen before or after the thread enters its wait; the read has to end with
    // kRtmpUserBreak either way.
    stop = true;
    // The reader serves one thread at a time, so it is used again here only after the join.
    thread.join();
    EXPECT_EQ(result, kRtmpUserBreak);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2))
        << "the interrupt is asked every 50 ms";
    std::uint8_t byte;
    EXPECT_EQ(reader.read(&byte, 1), kRtmpUserBreak) << "asked again, state unchanged";
    EXPECT_EQ(reader.state(), kRtmpPlaying);
}

// A dry stream is only a pause, in contrast to the stream EOF in StatusTable, which ends the
// reading with AVERROR_EOF.
TEST(RtmpReader, StreamDryReportsNoMediaAndKeepsPlaying) {
    Server::Options options;
    options.afterPlay = {Server::status("status", "NetStream.Play.Start"), Server::streamDry(),
                         Server::media({videoTag(0)})};
    Server server(options);
    Recorder recorder;
    RtmpReader reader(recorder.options());
    ASSERT_EQ(reader.open(server.url()), 0);
    ASSERT_EQ(readBytes(reader, 13 + 11 + 10 + 4), 0) << "media after the dry spell still comes";
    EXPECT_EQ(recorder.statuses, (std::vector<int>{1, 2, 6, kRtmpStatusNoMedia}));
    EXPECT_EQ(reader.state(), kRtmpPlaying);
}

TEST(RtmpReader, FailuresKeepTheirCause) {
    Server::Options garbled;
    garbled.handshake = Server::Handshake::garbage;
    Server badHandshake(garbled);
    Server::Options refusing;
    refusing.connectErrorDescription = "Connection rejected.";
    Server rejecting(refusing);
    Server::Options expiring;
    expiring.afterPlay = {Server::status("status", "NetConnection.Connect.TokenExpired")};
    Server expired(expiring);
    struct Case {
        std::string url;
        RtmpFailure failure;
    };
    // All servers are built beforehand and outlive the loop, since the rows hold their urls. The
    // ".invalid" domain is reserved and never resolves. The rejected and expired rows both fail
    // after a good handshake, so they show that rtmpFailureOf can still tell the codes apart.
    const Case cases[] = {
        {"rtmp://127.0.0.1:" + std::to_string(peerprocess::freeLoopbackPort()) + "/live/test",
         RtmpFailure::refused},
        {"rtmp://no-such-host.invalid/live/test", RtmpFailure::hostNotFound},
        {badHandshake.url(), RtmpFailure::badHandshake},
        {rejecting.url(), RtmpFailure::rejected},
        {expired.url(), RtmpFailure::tokenExpired},
        {"rtmps://127.0.0.1/live/test", RtmpFailure::invalidAddress},
    };
    for (const auto& c : cases) {
        RtmpReader reader;
        const int rc = reader.open(c.url);
        EXPECT_EQ(rtmpFailureOf(rc), c.failure) << c.url << " rc " << rc;
    }
}

// Each step of a connection gives up on its own deadline when the peer goes silent there.
TEST(RtmpReader, SilentPeersTimeOutAtEachStep) {
    platform::ScopedVirtualClock time;
    // A listener that never accepts: the kernel completes the connect, nobody answers the
    // handshake; once its backlog is full, further connects never complete.
    int port = 0;
    const int silent = peerprocess::listenOnLoopback(0, port);
    ASSERT_GE(silent, 0);
    const std::string silentUrl = "rtmp://127.0.0.1:" + std::to_string(port) + "/live/test";

    Server::Options noStart;
    noStart.afterPlay = {Server::stall()};  // a stream name nobody publishes
    Server unpublished(noStart);
    Server::Options quiet;
    quiet.afterPlay = {Server::status("status", "NetStream.Play.Start"), Server::stall()};
    Server stalled(quiet);

    RtmpReaderOptions options;
    // In field order: connect 2 s, handshake 3 s, open 4 s, no data 5 s.
    options.timeouts = {2, 3, 4, 5};
    // Runs `work` on a thread, moving the virtual clock on until it answers.
    auto timed = [&](auto work) {
        // The work waits on real sockets while its deadlines follow the virtual clock. Each pass
        // allows 20 ms of real time and then adds 0.5 virtual seconds, so the 5 s limit is reached
        // after about ten passes. The 400 passes cap the advance at 200 virtual seconds; after
        // that, get() simply blocks until the work returns.
        auto answer = std::async(std::launch::async, work);
        for (int i = 0;
             i < 400 && answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready;
             ++i) {
            time->advance(platform::seconds(0.5));
        }
        return answer.get();
    };

    // This open has to come first: its connection occupies the listener's queue, which the connect
    // test below relies on.
    RtmpReader handshaking(options);
    EXPECT_EQ(timed([&] { return handshaking.open(silentUrl); }), AVERROR(ETIMEDOUT));
    EXPECT_EQ(handshaking.state(), kRtmpConnecting);

    // Fill the backlog, then a connect waits for an answer that never comes.
    RtmpReader connecting(options);
    EXPECT_EQ(timed([&] { return connecting.open(silentUrl); }), AVERROR(ETIMEDOUT));
    EXPECT_EQ(connecting.state(), kRtmpConnecting);

    RtmpReader opening(options);
    EXPECT_EQ(timed([&] { return opening.open(unpublished.url()); }), AVERROR(ETIMEDOUT));
    // The handshake was completed and the server then stayed silent, so the state shows how far
    // the open came.
    EXPECT_EQ(opening.state(), kRtmpHandshaked);

    RtmpReader reading(options);
    // Called without `timed`, because this server answers and the clock can stand still.
    ASSERT_EQ(reading.open(stalled.url()), 0);
    ASSERT_EQ(readBytes(reading, 13), 0);
    EXPECT_EQ(timed([&] {
                  std::uint8_t byte;
                  return reading.read(&byte, 1);
              }),
              AVERROR(ETIMEDOUT));
    EXPECT_EQ(reading.state(), kRtmpPlaying);
    // A caller asking again (libavformat retries once) is not granted a fresh silence.
    const auto timedOutAt = time->now();
    EXPECT_EQ(timed([&] {
                  std::uint8_t byte;
                  return reading.read(&byte, 1);
              }),
              AVERROR(ETIMEDOUT));
    // Holds only if the second read fails within the first 20 ms wait, before `timed` moves the
    // clock. It can, because the silence is counted from the last byte received and not from the
    // start of the call.
    EXPECT_EQ(time->now(), timedOutAt);
    ::close(silent);
}

TEST(RtmpReader, StoredOptionsAreKeptAndNeverSent) {
    struct Field {
        const char* name;
        std::optional<std::string> RtmpStoredOptions::*member;
        std::string value;
    };
    // The values are distinctive on purpose, so finding one in a payload can't be a chance match
    // with ordinary command text.
    const Field fields[] = {
        {"guid", &RtmpStoredOptions::guid, "guid-7f3a"},
        {"publishtoken", &RtmpStoredOptions::publishtoken, "publishtoken-51c2"},
        {"devid", &RtmpStoredOptions::devid, "devid-0099"},
        {"accesstoken", &RtmpStoredOptions::accesstoken, "accesstoken-e8d4"},
        {"devtype", &RtmpStoredOptions::devtype, "devtype-cam"},
        {"extjson", &RtmpStoredOptions::extjson, R"({"ext":"json-b6"})"},
    };
    Server::Options serverOptions;
    serverOptions.afterPlay = {Server::status("status", "NetStream.Play.Start")};
    Server server(serverOptions);
    RtmpReaderOptions options;
    for (const Field& f : fields) options.stored.*f.member = f.value;
    RtmpReader reader(options);
    ASSERT_EQ(reader.open(server.url()), 0);

    const RtmpReader unset;
    const auto payloads = server.receivedCommandPayloads();
    // Without this check the search below would pass on an empty list.
    ASSERT_FALSE(payloads.empty());
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(reader.storedOptions().*f.member, f.value);
        EXPECT_EQ(unset.storedOptions().*f.member, std::nullopt);
        for (const auto& payload : payloads) {
            const std::string bytes(payload.begin(), payload.end());
            EXPECT_EQ(bytes.find(f.value), std::string::npos);
        }
    }
}

TEST(RtmpReader, FileHandleIsMinusOneWithoutAConnection) {
    RtmpReader reader;
    EXPECT_EQ(reader.fileHandle(), -1);
    // An rtmps address is refused while parsing, so the open fails with AVERROR(EINVAL) and not
    // with a network error.
    EXPECT_EQ(reader.open("rtmps://h/live/test"), AVERROR(EINVAL));
}

}  // namespace
}  // namespace live
