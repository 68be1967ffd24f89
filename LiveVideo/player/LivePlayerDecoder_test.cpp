/*
 * Runs the player's decoder against fixture clips, a scripted RTMP server and a local HTTP server,
 * and checks what opening reports, what frames come out and how reading ends. A test opens an
 * input on its own thread, then starts the read loop on a queue; that loop fills the packet
 * queues, while the test thread takes video and either it or a separate render thread takes audio.
 * Null from a frame getter is normal, since a queue starts with a flush marker that yields no
 * frame, so the helpers poll. The read loop holds a plain reference to the decoder, so it must
 * have returned before the decoder leaves scope.
 */
#include "LiveVideo/player/LivePlayerDecoder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/LivePeers/MediaFixtures.h"
#include "Testing/LivePeers/ScriptedRtmpServer.h"
#include "Testing/PeerProcess/Subprocess.h"
#include "Testing/testkit/HttpTestServer.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using livepeers::MediaFixture;
using Server = livepeers::ScriptedRtmpServer;

// Shared helpers for running one read loop at a time. The loop's state sits in members that each
// start replaces, so a test with several decoders has to finish one loop before it starts the
// next.
class LivePlayerDecoderTest : public ::testing::Test {
protected:
    // GTEST_SKIP inside SetUp also keeps the test body from running, so a machine without the tool
    // reports skipped tests instead of failures. The log level is set first and leaves libav's
    // warnings out of the output.
    void SetUp() override {
        av_log_set_level(AV_LOG_ERROR);
        if (!livepeers::ffmpegAvailable())
            GTEST_SKIP() << "/usr/bin/ffmpeg is missing (package ffmpeg)";
    }

    // The audio render thread: asks the decoder for audio on its own until a frame comes. The
    // frame is read only once the thread has ended.
    class AudioRenderThread {
    public:
        // The lambda keeps a reference to the decoder, so an object of this class must be declared
        // after the decoder: it is then destroyed, and its thread joined, first.
        explicit AudioRenderThread(LivePlayerDecoder& decoder)
            : thread_([this, &decoder] {
                  // Ends on the first frame or on stop(), whichever comes first. A null answer, as
                  // for the flush marker, leaves has_ false and the loop asks again.
                  while (!done_ && !has_) {
                      // The size is tested before the call so that an empty queue is just polled
                      // again. audio_ is stored before has_ turns true, so hasAudio() does not
                      // report a frame that is still being written.
                      if (decoder.getAudioQueueSize() > 0 && (audio_ = decoder.getAudioFrame())) has_ = true;
                      std::this_thread::yield();
                  }
              }) {}
        // Joins when a failed assertion leaves the test early; destroying a std::thread that is
        // still joinable would end the process.
        ~AudioRenderThread() { stop(); }
        bool hasAudio() const { return has_; }
        // Can be called repeatedly: joinable() is false after the first join, so the destructor's
        // later call just returns the same frame. The join comes before audio_ is read because
        // audio_ itself is not atomic.
        std::shared_ptr<LiveAudioFrame> stop() {
            done_ = true;
            if (thread_.joinable()) thread_.join();
            return audio_;
        }

    private:
        std::atomic<bool> done_{false}, has_{false};
        std::shared_ptr<LiveAudioFrame> audio_;
        std::thread thread_;  // last: it starts once the fields above exist
    };

    // Runs the read loop on a "NetWork" queue; `finished` turns true when it returns.
    // The read loop leaves a blocking network read only through the interrupt (as the
    // controller's stop does): every started loop gets one.
    void startReadLoop(LivePlayerDecoder& decoder) {
        // A fresh flag for each loop: reusing the old one would leave it true after an earlier
        // stopReadLoop and interrupt the new loop at once.
        stopping_ = std::make_shared<std::atomic<bool>>(false);
        // A callback the test installed itself is kept. In that case stopping_ is not consulted by
        // the decoder, and stopReadLoop relies on abort() alone. The lambda owns its flag, so it
        // stays valid when stopping_ is replaced.
        if (!decoder.interruptCallback())
            decoder.setInterruptCallback([stop = stopping_] { return stop->load(); });
        network_ = platform::DispatchQueue::create("NetWork");
        finished_ = std::make_shared<std::atomic<bool>>(false);
        // The task captures copies of these pointers and not the fixture, so it goes on writing to
        // its own loop's results even if the members are replaced by a later start.
        auto finished = finished_;
        auto collected = collected_ = std::make_shared<std::vector<LivePlayerFramePtr>>();
        network_->async([&decoder, finished, collected] {
            // The frames are moved out before finished turns true, so whoever sees
            // readLoopFinished() may read collected_ without a lock. With nullopt the vector just
            // stays empty.
            if (auto frames = decoder.decodeFrames(0)) *collected = std::move(*frames);
            *finished = true;
        });
    }
    // Also false when no loop was started, since finished_ is then null.
    bool readLoopFinished() const { return finished_ && *finished_; }
    // Call it before the decoder goes out of scope. It does nothing if no loop was started and
    // passes at once if the loop has already ended. A failed ASSERT here returns from this helper
    // only, not from the calling test.
    void stopReadLoop(LivePlayerDecoder& decoder) {
        if (!finished_) return;
        *stopping_ = true;
        // Both ways out are used: the flag serves the callback installed by startReadLoop, abort()
        // serves a decoder whose callback belongs to the test.
        decoder.abort();
        ASSERT_TRUE(
            platform::pumpUntil([this] { return readLoopFinished(); }, std::chrono::seconds(10)));
    }

    // Waits up to 10 s for a picture and keeps the run loop going meanwhile. It returns null when
    // time runs out or when the read loop has ended with nothing left in the queue, so callers
    // assert the result.
    std::shared_ptr<LiveVideoFrame> nextVideoFrame(LivePlayerDecoder& decoder) {
        std::shared_ptr<LiveVideoFrame> frame;
        platform::pumpUntil(
            [&] {
                if (decoder.getVideoQueueSize() > 0) frame = decoder.getVideoFrame();
                // Both conditions are needed to give up: a finished loop may leave packets still
                // to be decoded, and an empty queue may just mean that the loop has not read far
                // enough.
                return frame != nullptr || (readLoopFinished() && decoder.getVideoQueueSize() == 0);
            },
            std::chrono::seconds(10));
        return frame;
    }

    std::shared_ptr<platform::DispatchQueue> network_;
    std::shared_ptr<std::atomic<bool>> finished_;
    std::shared_ptr<std::vector<LivePlayerFramePtr>> collected_;  // what the read loop returned
    std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
};

// The same checks run over a bare path, a file: address, HTTP and RTMP. They separate two
// properties: HTTP is network but not live, RTMP is both, and a file: prefix makes an input
// neither.
TEST_F(LivePlayerDecoderTest, OpensByAddressKind) {
    const std::string mp4 = livepeers::mediaFixturePath(MediaFixture::mp4);
    const std::string ts = livepeers::mediaFixturePath(MediaFixture::mpegts);
    ASSERT_FALSE(mp4.empty());
    platform::HttpTestServer http;
    const auto bytes = livepeers::mediaFixtureBytes(MediaFixture::mp4);
    http.answer("GET", "/clip.mp4",
                platform::TestAnswer::bytes(std::string(bytes.begin(), bytes.end()), "video/mp4"));

    Server::Options rtmp;
    rtmp.afterPlay = {Server::status("status", "NetStream.Play.Start"),
                      Server::media(livepeers::parseFlvTags(
                          livepeers::mediaFixtureBytes(MediaFixture::flvVideoFirst)))};
    Server server(rtmp);

    struct Case {
        std::string address;
        bool network, live;
        const char* format;
    };
    const Case cases[] = {
        {mp4, false, false, "mov,mp4,m4a,3gp,3g2,mj2"},
        {"file:" + ts, false, false, "mpegts"},
        {http.url("/clip.mp4"), true, false, "mov,mp4,m4a,3gp,3g2,mj2"},
        {server.url(), true, true, "flv"},
    };
    for (const auto& c : cases) {
        LivePlayerDecoder decoder;
        LivePlayerError error;
        ASSERT_TRUE(decoder.openFile(c.address, &error)) << c.address << ": " << error.text;
        EXPECT_EQ(decoder.isNetwork(), c.network) << c.address;
        EXPECT_EQ(decoder.isLive(), c.live) << c.address;
        EXPECT_TRUE(decoder.validVideo()) << c.address;
        EXPECT_TRUE(decoder.validAudio()) << c.address;
        EXPECT_EQ(decoder.info()["format"], c.format);
        EXPECT_TRUE(decoder.info().contains("video"));
        EXPECT_EQ(decoder.vs()->is_live, c.live ? 1 : 0);
        EXPECT_EQ(decoder.getVideoQueueSize(), 1) << "started with the flush marker";
        // Closing is allowed straight away because no read loop was started on this decoder.
        decoder.closeFile();
        decoder.closeFile();  // a second close does nothing
        EXPECT_FALSE(decoder.validVideo());
    }
}

// Each address fails at a different stage, so one code can carry several causes: code 1 covers a
// missing file, a refused connection, an unknown host, a bad handshake and two server refusals,
// which cause alone tells apart.
TEST_F(LivePlayerDecoderTest, OpenErrorsByCode) {
    Server::Options noVideo;
    // The server sends audio and then closes, so the address itself opens and the failure comes
    // while stream information is gathered: code 2 with connectionLost, not code 1.
    noVideo.afterPlay = {Server::status("status", "NetStream.Play.Start"),
                         Server::media(livepeers::parseFlvTags(
                             livepeers::mediaFixtureBytes(MediaFixture::flvAudioOnly))),
                         Server::close()};
    Server audioOnlyServer(noVideo);
    Server::Options expired;
    // The status code alone only says that play failed; the expiry is in the description, and the
    // decoder must report it as tokenExpired.
    expired.afterPlay = {
        Server::status("error", "NetStream.Play.Failed", "NetConnection.Connect.TokenExpired")};
    Server expiredServer(expired);
    Server::Options rejecting;
    rejecting.connectErrorDescription = "Connection rejected.";
    Server rejectingServer(rejecting);
    Server::Options garbled;
    garbled.handshake = Server::Handshake::garbage;
    Server garbledServer(garbled);
    using live::RtmpFailure;
    struct Case {
        std::string address;
        int code;
        RtmpFailure cause;
    };
    // The .invalid ending is reserved and does not resolve, which gives hostNotFound. The loopback
    // address with port 1 gives refused as long as nothing listens there.
    const Case cases[] = {
        {"/nonexistent/clip.mp4", 1, RtmpFailure::other},
        {"rtmp://127.0.0.1:1/live/test", 1, RtmpFailure::refused},
        {"rtmp://no-such-host.invalid/live/test", 1, RtmpFailure::hostNotFound},
        {garbledServer.url(), 1, RtmpFailure::badHandshake},
        {rejectingServer.url(), 1, RtmpFailure::rejected},
        {expiredServer.url(), 1, RtmpFailure::tokenExpired},
        {audioOnlyServer.url(), 2, RtmpFailure::connectionLost},
    };
    for (const auto& c : cases) {
        LivePlayerDecoder decoder;
        LivePlayerError error;
        EXPECT_FALSE(decoder.openFile(c.address, &error)) << c.address;
        EXPECT_EQ(error.code, c.code) << c.address;
        EXPECT_EQ(error.text, livePlayerErrorText(c.code));
        EXPECT_EQ(error.cause, c.cause) << c.address << " input error " << error.inputError;
    }
}

TEST_F(LivePlayerDecoderTest, AFailedOpenLogsItsCauseButNotTheStreamsToken) {
    platform::ScopedAppRoot root;
    // Logging goes to rolling files so that the test can read back what the failed open wrote. It
    // starts after the app root is replaced, because the file is looked up under that root's
    // caches folder.
    ASSERT_FALSE(platform::log::enableRollingFiles("LiveLog"));
    LivePlayerDecoder decoder;
    LivePlayerError error;
    // A port that is free at this moment has no listener, so the connection is refused and a cause
    // is logged. The query after cam carries the token that must not appear.
    EXPECT_FALSE(
        decoder.openFile("rtmp://127.0.0.1:" + std::to_string(peerprocess::freeLoopbackPort()) +
                             "/live/cam?token=secret123",
                         &error));
    // Flushed before reading, as lines still waiting to be written would be missing from the text.
    platform::log::flushAll();
    // An unreadable file becomes empty text, which fails the first two searches below; without
    // them the check for the absent token would pass on an empty log.
    const std::string text =
        platform::files::readFile(platform::AppFolders::caches() + "/LiveLog/LiveLog.log")
            .value_or("");
    // Closed while the replaced root still exists, since root is destroyed at the end of the test.
    platform::log::disableRollingFiles();
    EXPECT_NE(text.find("connection refused"), std::string::npos) << text;
    EXPECT_NE(text.find("cam?<redacted>"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret123"), std::string::npos) << text;
}

// The same server and clip are opened twice, and only the configured authority file differs. The
// second open succeeding shows that the first was refused for its certificate and not for its
// content.
TEST_F(LivePlayerDecoderTest, HttpsInputsVerifyTheirPeer) {
    platform::HttpTestServer::Options tls;
    tls.tls = true;
    platform::HttpTestServer https(tls);
    const auto bytes = livepeers::mediaFixtureBytes(MediaFixture::mp4);
    https.answer("GET", "/clip.mp4",
                 platform::TestAnswer::bytes(std::string(bytes.begin(), bytes.end()), "video/mp4"));
    {
        LivePlayerDecoder decoder;
        LivePlayerError error;
        EXPECT_FALSE(decoder.openFile(https.url("/clip.mp4"), &error))
            << "a certificate nobody vouches for is refused";
        EXPECT_EQ(error.code, 1);
        EXPECT_EQ(error.cause, live::RtmpFailure::tlsFailed) << "not a lost connection";
    }
    // Must be set before the second openFile and holds until the end of the test, so other tests
    // are not affected by the added authority.
    platform::ScopedSetting trust("liveMedia.input.caBundlePath", https.caCertificatePath());
    LivePlayerDecoder decoder;
    LivePlayerError error;
    EXPECT_TRUE(decoder.openFile(https.url("/clip.mp4"), &error)) << error.text;
    EXPECT_TRUE(decoder.validVideo());
}

TEST_F(LivePlayerDecoderTest, AnHttpInputWithoutDataEndsWithItsOrdinaryError) {
    // The deadline of 0.2 s is far below the 20 s the answer is held back, so the open has to end
    // by the deadline and not by receiving the clip.
    platform::ScopedSetting deadline("liveMedia.input.noDataTimeoutSeconds", 0.2);
    platform::HttpTestServer http;
    // A good clip, but only after a silence longer than the deadline.
    const auto bytes = livepeers::mediaFixtureBytes(MediaFixture::mp4);
    auto silent = platform::TestAnswer::bytes(std::string(bytes.begin(), bytes.end()), "video/mp4");
    silent.delay = std::chrono::seconds(20);  // ended at once when the server goes
    http.answer("GET", "/silent.mp4", silent);
    LivePlayerDecoder decoder;
    LivePlayerError error;
    EXPECT_FALSE(decoder.openFile(http.url("/silent.mp4"), &error));
    EXPECT_EQ(error.code, 1);
    // One request in total: running into the deadline must not make the input ask for the clip
    // again.
    EXPECT_EQ(http.requestCount("GET", "/silent.mp4"), 1u);
}

// A missing video stream is no error as long as audio opens. The null error pointer also covers
// callers that do not want the details.
TEST_F(LivePlayerDecoderTest, AudioOnlyInputOpensWithoutVideo) {
    LivePlayerDecoder decoder;
    ASSERT_TRUE(decoder.openFile(livepeers::mediaFixturePath(MediaFixture::flvAudioOnly), nullptr));
    EXPECT_FALSE(decoder.validVideo());
    EXPECT_TRUE(decoder.validAudio());
    EXPECT_EQ(decoder.getVideoQueueSize(), 1) << "the video queue is started anyway";
    EXPECT_EQ(decoder.frameWidth(), 0);
    EXPECT_FALSE(decoder.videoStreamFormatName().has_value());
}

// The loop is called directly on the test thread, which is fine because without an open stream it
// returns at once instead of blocking.
TEST_F(LivePlayerDecoderTest, ReadLoopWithoutStreamsAnswersNothing) {
    LivePlayerDecoder decoder;
    EXPECT_FALSE(decoder.decodeFrames(0).has_value());
}

// Runs once for each picture format, 1 for separate YUV planes and 0 for packed RGB, with a new
// decoder each time. The audio output is fixed at 48000 Hz stereo, so the sample checks do not
// depend on the machine's device.
TEST_F(LivePlayerDecoderTest, DecodesYuvRgbAndFloatAudio) {
    for (const int format : {1, 0}) {
        LivePlayerDecoder decoder(std::make_shared<FixedAudioOutputFormat>(48000.0, 2));
        ASSERT_TRUE(decoder.openFile(livepeers::mediaFixturePath(MediaFixture::mp4), nullptr));
        EXPECT_TRUE(decoder.setupVideoFrameFormat(format));
        startReadLoop(decoder);
        auto frame = nextVideoFrame(decoder);
        ASSERT_TRUE(frame) << "format " << format;
        EXPECT_EQ(frame->type(), 1);
        EXPECT_EQ(frame->format(), format);
        EXPECT_EQ(frame->width, 160u);
        EXPECT_EQ(frame->height, 120u);
        // 0.04 s a frame corresponds to 25 frames a second.
        EXPECT_NEAR(frame->duration, 0.04, 1e-6);
        if (format == 1) {
            auto yuv = std::dynamic_pointer_cast<LiveVideoFrameYUV>(frame);
            ASSERT_TRUE(yuv);
            // For 160 by 120 the luma plane has 19200 bytes. Both chroma planes are halved in each
            // direction, 80 by 60, so 4800 bytes each. The exact sizes also show that the rows
            // carry no padding.
            EXPECT_EQ(yuv->luma.size(), 160u * 120u);
            EXPECT_EQ(yuv->chromaB.size(), 80u * 60u);
            EXPECT_EQ(yuv->chromaR.size(), 80u * 60u);
        } else {
            auto rgb = std::dynamic_pointer_cast<LiveVideoFrameRGB>(frame);
            ASSERT_TRUE(rgb);
            // Three bytes a pixel without row padding: 160 * 3 = 480 bytes a line, and 480 * 120 =
            // 57600 bytes for the picture.
            EXPECT_EQ(rgb->linesize, 160u * 3u);
            EXPECT_EQ(rgb->rgb.size(), rgb->linesize * 120u);
        }
        std::shared_ptr<LiveAudioFrame> audio;
        ASSERT_TRUE(platform::pumpUntil([&] {
            if (decoder.getAudioQueueSize() > 0) audio = decoder.getAudioFrame();
            return audio != nullptr;
        }));
        EXPECT_EQ(audio->type(), 0);
        ASSERT_FALSE(audio->samples.empty());
        // Samples of the two channels are stored together in one vector, so a whole number of
        // stereo pairs gives an even count.
        EXPECT_EQ(audio->samples.size() % 2, 0u);
        float peak = 0;
        for (float s : audio->samples) peak = std::max(peak, std::fabs(s));
        // The lower bound rules out silence, the upper one checks that the floats are scaled to
        // the range -1 to 1.
        EXPECT_GT(peak, 0.01f);
        EXPECT_LE(peak, 1.0f);
        // After a frame is handed out the audio clock stands at the end of that frame, not at its
        // start.
        EXPECT_NEAR(decoder.vs()->audio_clock, audio->position + audio->duration, 1e-9);
        stopReadLoop(decoder);
    }
}

TEST_F(LivePlayerDecoderTest, LiveAudioBeforeVideoHandsOutTheKeptPacketsFirst) {
    const auto tags = livepeers::audioBeforeVideoTags(10);
    // Stays -1 if the tags hold no such packet, and the position check further down then fails.
    double firstKeyFrame = -1;
    for (const auto& tag : tags) {
        // In FLV, type 9 is video and a second byte of 1 marks coded picture data; a 0 there is
        // the decoder configuration, which gives no picture and is passed over. Tag times are in
        // milliseconds, frame positions in seconds.
        if (tag.type == 9 && tag.data.size() > 1 && tag.data[1] == 1) {
            firstKeyFrame = tag.timestamp / 1000.0;
            break;
        }
    }
    Server::Options options;
    options.afterPlay = {Server::status("status", "NetStream.Play.Start"), Server::media(tags)};
    Server server(options);
    LivePlayerDecoder decoder;
    ASSERT_TRUE(decoder.openFile(server.url(), nullptr));
    ASSERT_TRUE(decoder.validVideo());
    ASSERT_TRUE(decoder.validAudio());
    EXPECT_EQ(decoder.frameWidth(), 0) << "the size comes with the first decoded picture";
    startReadLoop(decoder);
    auto frame = nextVideoFrame(decoder);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 160u);
    EXPECT_NEAR(frame->position, firstKeyFrame, 1e-9)
        << "the first key frame is the one fast information read";
    // No one takes audio in this test, so the queue only fills: 1 marker + 10 early frames = 11 at
    // least.
    EXPECT_GE(decoder.getAudioQueueSize(), 11)
        << "marker and the ten audio frames read before the video";
    stopReadLoop(decoder);
}

// A player that joins a second before the next key frame gets that second of audio first.
// Audio is the clock the pictures follow, so kept it would hold every picture a second late:
// the first picture and the first sound come within one audio frame of each other.
TEST_F(LivePlayerDecoderTest, AudioOlderThanTheFirstPictureIsDropped) {
    Server::Options options;
    // The audio leads by 1000 ms, and the stall afterwards keeps the connection open, so no end of
    // stream interferes with the comparison.
    options.afterPlay = {Server::status("status", "NetStream.Play.Start"),
                         Server::media(livepeers::audioLeadingVideoTags(1000)), Server::stall()};
    Server server(options);
    LivePlayerDecoder decoder;
    ASSERT_TRUE(decoder.openFile(server.url(), nullptr));
    ASSERT_TRUE(decoder.validAudio());
    // Started before the read loop so that audio is already being asked for when the first packets
    // arrive, as in playback. Old audio that was not dropped would be caught here as the first
    // frame.
    AudioRenderThread render(decoder);
    startReadLoop(decoder);
    auto picture = nextVideoFrame(decoder);
    // The result is not checked here; if no sound came, stop() returns null and the assertion on
    // audio below reports it, after both threads have ended.
    platform::pumpUntil([&] { return render.hasAudio(); });
    const auto audio = render.stop();
    stopReadLoop(decoder);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(audio);
    EXPECT_GE(picture->position, 1.0) << "the video starts a second in";
    EXPECT_NEAR(audio->position, picture->position, audio->duration)
        << "audio from " << audio->position << " s, picture at " << picture->position << " s";
}

// After its media the server goes silent with the connection open, so the loop sits in a network
// read that only the interrupt can end soon. The test installs its own callback, which
// startReadLoop then leaves in place.
TEST_F(LivePlayerDecoderTest, InterruptEndsTheLiveReadLoopPromptly) {
    Server::Options options;
    options.afterPlay = {Server::status("status", "NetStream.Play.Start"),
                         Server::media(livepeers::parseFlvTags(
                             livepeers::mediaFixtureBytes(MediaFixture::flvVideoFirst))),
                         Server::stall()};
    Server server(options);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    LivePlayerDecoder decoder;
    decoder.setInterruptCallback([stop] { return stop->load(); });
    ASSERT_TRUE(decoder.openFile(server.url(), nullptr));
    startReadLoop(decoder);
    // A decoded picture proves that the loop is running and past the start before the time is
    // taken.
    ASSERT_TRUE(nextVideoFrame(decoder));
    const auto started = std::chrono::steady_clock::now();
    *stop = true;
    // The wait allows 5 s although 2 s is the limit, so a slow stop is reported by the time check
    // below and not as a loop that hangs.
    ASSERT_TRUE(
        platform::pumpUntil([this] { return readLoopFinished(); }, std::chrono::seconds(5)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2))
        << "the interrupt is asked every 50 ms";
    EXPECT_TRUE(decoder.isEOF());
}

// However often the demuxer asks again after a time-out, the silence of an open stream ends
// the read loop once, at the no-data deadline after the last byte.
TEST_F(LivePlayerDecoderTest, ALiveStreamThatStopsSendingEndsAtTheNoDataDeadline) {
    // With the virtual clock the 15 s deadline can be reached without waiting for it in real time.
    platform::ScopedVirtualClock time;
    Server::Options options;
    options.afterPlay = {Server::status("status", "NetStream.Play.Start"),
                         Server::media(livepeers::parseFlvTags(
                             livepeers::mediaFixtureBytes(MediaFixture::flvVideoFirst))),
                         Server::stall()};
    Server server(options);
    LivePlayerDecoder decoder;
    ASSERT_TRUE(decoder.openFile(server.url(), nullptr));
    // Taken after opening but before the clock is first advanced, so the media read later still
    // counts from this same moment.
    const auto lastByte = platform::Clock::shared().now();
    startReadLoop(decoder);
    ASSERT_TRUE(nextVideoFrame(decoder));
    // 160 steps of 0.25 s cover at most 40 s of virtual time. The short real wait in each step
    // lets the read thread notice the new time; larger steps could overshoot the 16 s limit
    // checked below.
    for (int step = 0; step < 160 && !readLoopFinished(); ++step) {
        time->advance(platform::seconds(0.25));
        platform::pumpUntil([this] { return readLoopFinished(); }, std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(readLoopFinished()) << "still reading 40 s after the last byte";
    const double silence =
        std::chrono::duration<double>(platform::Clock::shared().now() - lastByte).count();
    EXPECT_GE(silence, 15.0);
    EXPECT_LT(silence, 16.0) << "one deadline of 15 s, not one per retry";
    EXPECT_TRUE(decoder.isEOF());
}

TEST_F(LivePlayerDecoderTest, LiveStreamEndSetsEndOfInput) {
    // A server says so with a status, or (a publisher that left) only with "Stream EOF".
    for (const Server::Step& end :
         {Server::status("status", "NetStream.Play.UnpublishNotify"), Server::streamEof()}) {
        Server::Options options;
        options.afterPlay = {Server::status("status", "NetStream.Play.Start"),
                             Server::media(livepeers::parseFlvTags(
                                 livepeers::mediaFixtureBytes(MediaFixture::flvVideoFirst))),
                             end};
        Server server(options);
        LivePlayerDecoder decoder;
        ASSERT_TRUE(decoder.openFile(server.url(), nullptr));
        startReadLoop(decoder);
        // No stop has been requested yet, so the loop must end by itself on the server's signal.
        ASSERT_TRUE(
            platform::pumpUntil([this] { return readLoopFinished(); }, std::chrono::seconds(10)));
        EXPECT_TRUE(decoder.isEOF());
        // Nothing was taken out of the queue, so its size still shows all that was read, plus the
        // start marker.
        EXPECT_GT(decoder.getVideoQueueSize(), 20) << "every video packet of the second was queued";
        stopReadLoop(decoder);
    }
}

TEST_F(LivePlayerDecoderTest, SubtitleFramesFromTimedText) {
    const std::string path = livepeers::mediaFixturePath(MediaFixture::mp4Subtitles);
    ASSERT_FALSE(path.empty());
    LivePlayerDecoder decoder;
    ASSERT_TRUE(decoder.openFile(path, nullptr));
    ASSERT_EQ(decoder.subtitleStreamsCount(), 1);
    // Chosen before the loop starts, so that the packets of this stream are decoded from the
    // beginning. The index counts among the subtitle streams, not among all streams of the file.
    decoder.setSelectedSubtitleStream(0);
    ASSERT_EQ(decoder.selectedSubtitleStream(), 0);
    // Drain the queues on the side so the read loop never blocks on a full queue.
    startReadLoop(decoder);
    ASSERT_TRUE(platform::pumpUntil([&] {
        while (decoder.getVideoQueueSize() > 0) decoder.getVideoFrame();
        while (decoder.getAudioQueueSize() > 0) decoder.getAudioFrame();
        return readLoopFinished();
    }));
    stopReadLoop(decoder);
    // Subtitles come back as the read loop's return value, not through a queue, so they can be
    // looked at only once the loop has ended.
    ASSERT_EQ(collected_->size(), 1u);
    auto subtitle = std::dynamic_pointer_cast<LiveSubtitleFrame>(collected_->front());
    ASSERT_TRUE(subtitle);
    // The frame types seen in these tests are 0 for audio, 1 for video, 2 for artwork and 3 for
    // subtitles.
    EXPECT_EQ(subtitle->type(), 3);
    // Override blocks are removed; white space before each kept piece goes with them.
    EXPECT_EQ(subtitle->text, "Helloworld");
    EXPECT_NEAR(subtitle->duration, 0.8, 1e-9);
}

// One case has odd dimensions, the other a source without halved chroma. The second cannot be
// handed out as YUV planes, so format 1 is refused and the caller has to fall back to RGB.
TEST_F(LivePlayerDecoderTest, FrameFormatFollowsTheDecoderAndEachFramesSize) {
    struct Case {
        MediaFixture fixture;
        bool yuvAccepted;
        std::uint64_t width, height;
        // Odd sizes are halved rounding down: 641 by 121 gives chroma planes of 320 by 60, or
        // 19200 bytes each, beside 77561 bytes of luma. The zeros of the RGB case are not used.
        std::size_t chromaWidth, chromaHeight;
    };
    const Case cases[] = {
        {MediaFixture::mp4OddWidth, true, 641, 121, 320, 60},
        {MediaFixture::mp4Yuv444, false, 160, 120, 0, 0},
    };
    for (const auto& c : cases) {
        LivePlayerDecoder decoder;
        ASSERT_TRUE(decoder.openFile(livepeers::mediaFixturePath(c.fixture), nullptr));
        EXPECT_EQ(decoder.setupVideoFrameFormat(1), c.yuvAccepted);
        // Asks again with a format the source allows; a refused request must still leave the
        // decoder able to take format 0.
        EXPECT_TRUE(decoder.setupVideoFrameFormat(c.yuvAccepted ? 1 : 0));
        startReadLoop(decoder);
        auto frame = nextVideoFrame(decoder);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->width, c.width);
        EXPECT_EQ(frame->height, c.height);
        if (c.yuvAccepted) {
            auto yuv = std::dynamic_pointer_cast<LiveVideoFrameYUV>(frame);
            ASSERT_TRUE(yuv);
            EXPECT_EQ(yuv->luma.size(), c.width * c.height);
            EXPECT_EQ(yuv->chromaB.size(), c.chromaWidth * c.chromaHeight);
        } else {
            auto rgb = std::dynamic_pointer_cast<LiveVideoFrameRGB>(frame);
            ASSERT_TRUE(rgb);
            EXPECT_EQ(rgb->rgb.size(), rgb->linesize * c.height);
        }
        stopReadLoop(decoder);
    }
}

TEST_F(LivePlayerDecoderTest, RgbFramesAndCoverPicturesBecomeImages) {
    LivePlayerDecoder decoder;
    ASSERT_TRUE(decoder.openFile(livepeers::mediaFixturePath(MediaFixture::mp4), nullptr));
    ASSERT_TRUE(decoder.setupVideoFrameFormat(0));
    startReadLoop(decoder);
    auto rgb = std::dynamic_pointer_cast<LiveVideoFrameRGB>(nextVideoFrame(decoder));
    // The frame is shared and owns its bytes, so it can be used after the loop has stopped.
    // Stopping here also frees the fixture's loop state for the second decoder below.
    stopReadLoop(decoder);
    ASSERT_TRUE(rgb);
    const platform::Image image = rgb->asImage();
    ASSERT_FALSE(image.isEmpty());
    EXPECT_EQ(image.pixelWidth(), 160);
    EXPECT_EQ(image.pixelHeight(), 120);
    const std::uint8_t* first = rgb->rgb.data();
    const platform::Color corner = image.pixelAt(0, 0);
    // Colour parts run from 0 to 1 and are scaled back to bytes; a difference of 1 is allowed for
    // rounding. Comparing all three also catches swapped red and blue.
    EXPECT_NEAR(corner.r * 255, first[0], 1);
    EXPECT_NEAR(corner.g * 255, first[1], 1);
    EXPECT_NEAR(corner.b * 255, first[2], 1);
    // A copy is cut to half, 28800 of 57600 bytes, while width and height stay the same. The
    // conversion has to compare them and answer an empty image instead of reading past the end.
    LiveVideoFrameRGB cut = *rgb;
    cut.rgb.resize(cut.rgb.size() / 2);
    EXPECT_TRUE(cut.asImage().isEmpty()) << "too few bytes for the frame's size";

    LivePlayerDecoder cover;
    ASSERT_TRUE(cover.openFile(livepeers::mediaFixturePath(MediaFixture::mp4Cover), nullptr));
    startReadLoop(cover);
    ASSERT_TRUE(platform::pumpUntil([&] {
        while (cover.getAudioQueueSize() > 0) cover.getAudioFrame();
        return readLoopFinished();
    }));
    ASSERT_EQ(collected_->size(), 1u);
    auto artwork = std::dynamic_pointer_cast<LiveArtworkFrame>(collected_->front());
    ASSERT_TRUE(artwork);
    EXPECT_EQ(artwork->asImage().pixelWidth(), 160);
    // Bytes that are no picture must give an empty image, as artwork comes straight from the input
    // file.
    LiveArtworkFrame broken;
    broken.picture = {'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'};
    EXPECT_TRUE(broken.asImage().isEmpty());
}

TEST_F(LivePlayerDecoderTest, ErrorTextsComeFromTheStringTable) {
    peerprocess::TempFolder resources("live-strings-");
    std::filesystem::create_directories(resources.path() + "/zh-Hans.lproj");
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the table is reloaded.
    std::ofstream(resources.path() + "/zh-Hans.lproj/Localizable.strings")
        << "\"Unable to open file\" = \"无法打开文件\";\n";
    // The path must be set before reload(), which reads the table from it. Both are process-wide,
    // so the end of the test puts the path back and reloads again, or later tests would see these
    // strings.
    platform::Bundle::setResourcesPath(resources.path());
    platform::LocalizedStrings::main().reload();
    EXPECT_EQ(livePlayerErrorText(1), "无法打开文件");
    EXPECT_EQ(livePlayerErrorText(2), "Unable to find stream information") << "no entry: as is";
    LivePlayerDecoder decoder;
    LivePlayerError error;
    EXPECT_FALSE(decoder.openFile("/nonexistent/clip.mp4", &error));
    EXPECT_EQ(error.text, "无法打开文件");
    platform::Bundle::setResourcesPath("");
    platform::LocalizedStrings::main().reload();
}

TEST_F(LivePlayerDecoderTest, SeekQueuesAFlushForTheConsumerAndRestartsAtTheTarget) {
    LivePlayerDecoder decoder;
    ASSERT_TRUE(decoder.openFile(livepeers::mediaFixturePath(MediaFixture::mp4), nullptr));
    ASSERT_TRUE(decoder.setupVideoFrameFormat(1));
    // Taking the start marker first empties the queue, so the next marker seen can only come from
    // the seek.
    ASSERT_EQ(decoder.getVideoFrame(), nullptr) << "the start marker";
    // Seeking searches forward from the target for a key frame: the clip has one, at 0.
    decoder.setSeeKInfo(1, 0.0);
    startReadLoop(decoder);
    // The read thread never flushes the decoder itself (the consumer may be decoding): it
    // queues a marker that the consumer's own call turns into the flush.
    ASSERT_TRUE(platform::pumpUntil([&] { return decoder.getVideoQueueSize() > 1; }));
    EXPECT_EQ(decoder.getVideoFrame(), nullptr) << "the marker answers no picture";
    auto frame = nextVideoFrame(decoder);
    ASSERT_TRUE(frame);
    EXPECT_DOUBLE_EQ(frame->position, 0.0);
    // The request is cleared once served; left set, it would make the loop seek again.
    EXPECT_EQ(decoder.vs()->seek_req, 0);
    stopReadLoop(decoder);
}

TEST_F(LivePlayerDecoderTest, LateLiveAudioIsTakenUpAndDecodedOnTheAudioSide) {
    // Every video tag first: at open the input has no audio stream yet.
    auto tags = livepeers::parseFlvTags(livepeers::mediaFixtureBytes(MediaFixture::flvVideoFirst));
    // Moves the audio tags, type 8, behind all others. The stable form keeps the order within both
    // groups, so each stream's times still rise.
    std::stable_partition(tags.begin(), tags.end(),
                          [](const livepeers::FlvTag& tag) { return tag.type != 8; });
    Server::Options options;
    options.afterPlay = {Server::status("status", "NetStream.Play.Start"), Server::media(tags)};
    Server server(options);
    LivePlayerDecoder decoder;
    ASSERT_TRUE(decoder.openFile(server.url(), nullptr));
    ASSERT_FALSE(decoder.validAudio());
    // Starts asking while there is no audio stream at all, so the stream is taken up by the read
    // thread while this thread is already polling the decoder.
    AudioRenderThread render(decoder);
    startReadLoop(decoder);
    // Video is drained along the way: the audio comes after all of it, and a full video queue
    // would keep the loop from reaching it.
    const bool got = platform::pumpUntil([&] {
        while (decoder.getVideoQueueSize() > 0) decoder.getVideoFrame();
        return render.hasAudio();
    });
    const auto audio = render.stop();
    stopReadLoop(decoder);
    // Checked before audio is used, which is null if no frame came; both threads have ended by
    // then.
    ASSERT_TRUE(got);
    EXPECT_TRUE(decoder.validAudio());
    EXPECT_FALSE(audio->samples.empty());
}

// The rate and channel count change in the middle of the clip while the output stays at 44100 Hz
// stereo. A resampler still set for the first half would give the wrong number of samples for the
// second.
TEST_F(LivePlayerDecoderTest, ResamplerFollowsAChangeOfRateAndChannels) {
    LivePlayerDecoder decoder(std::make_shared<FixedAudioOutputFormat>(44100.0, 2));
    ASSERT_TRUE(
        decoder.openFile(livepeers::mediaFixturePath(MediaFixture::mpegtsRateChange), nullptr));
    ASSERT_TRUE(decoder.validAudio());
    startReadLoop(decoder);
    std::size_t samples = 0;
    ASSERT_TRUE(platform::pumpUntil([&] {
        while (decoder.getAudioQueueSize() > 0) {
            if (auto frame = decoder.getAudioFrame()) samples += frame->samples.size();
        }
        // The loop can end with packets still queued, so the count is complete only when the queue
        // is empty as well.
        return readLoopFinished() && decoder.getAudioQueueSize() == 0;
    }));
    stopReadLoop(decoder);
    // Both halves come out at the output's rate and channel count: a second of stereo.
    EXPECT_NEAR(static_cast<double>(samples) / (44100.0 * 2), 1.0, 0.08);
}

TEST_F(LivePlayerDecoderTest, CoverPicturesBecomeArtworkFrames) {
    {
        LivePlayerDecoder decoder;
        ASSERT_TRUE(decoder.openFile(livepeers::mediaFixturePath(MediaFixture::mp4Cover), nullptr));
        EXPECT_FALSE(decoder.validVideo());
        EXPECT_TRUE(decoder.validAudio());
        // This is the stream's index in the file, here the second stream; the cover is kept apart
        // from video, which is why validVideo() is false.
        EXPECT_EQ(decoder.artworkStream(), 1);
        startReadLoop(decoder);
        ASSERT_TRUE(platform::pumpUntil([&] {
            while (decoder.getAudioQueueSize() > 0) decoder.getAudioFrame();
            return readLoopFinished();
        }));
        ASSERT_EQ(collected_->size(), 1u);
        auto artwork = std::dynamic_pointer_cast<LiveArtworkFrame>(collected_->front());
        ASSERT_TRUE(artwork);
        EXPECT_EQ(artwork->type(), 2);
        // Ends the test if the picture is too short, since the two bytes after it are read by
        // index. FF D8 is the marker every JPEG file begins with.
        ASSERT_GE(artwork->picture.size(), 2u);
        EXPECT_EQ(artwork->picture[0], 0xFF);
        EXPECT_EQ(artwork->picture[1], 0xD8) << "a JPEG picture";
    }
    LivePlayerDecoder decoder;
    LivePlayerError error;
    // With neither playable video nor audio the open fails, whereas the same kind of cover next to
    // an audio stream opened above.
    EXPECT_FALSE(decoder.openFile(livepeers::mediaFixturePath(MediaFixture::mp4CoverOnly), &error));
    EXPECT_EQ(error.code, 3) << "a cover alone is no video stream";
}

}  // namespace
