// Interop: the player core against nginx's RTMP module fed by the ffmpeg command-line tool.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "LiveVideo/media/RtmpPublisher.h"
#include "LiveVideo/player/LivePlayerDecoder.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/LivePeers/MediaFixtures.h"
#include "Testing/LivePeers/NginxRtmpFixture.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// One server serves the whole suite, because starting it for each test would be wasteful. The
// suite's set-up only records why it can't run or what went wrong, and SetUp turns that into a
// skip or a failure for each test.
class LivePlayerNginx : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        av_log_set_level(AV_LOG_ERROR);
        skipReason_ = livepeers::NginxRtmpFixture::unavailableReason();
        // A missing tool leaves fixture_ null; deleting a null pointer in the tear-down does
        // nothing.
        if (!skipReason_.empty()) return;
        fixture_ = new livepeers::NginxRtmpFixture();
        std::string why;
        // Kept apart from the skip reason: a server that is available but does not start must fail
        // the tests, not skip them.
        if (!fixture_->start({}, &why)) failure_ = why;
    }
    static void TearDownTestSuite() {
        delete fixture_;
        fixture_ = nullptr;
    }
    void SetUp() override {
        if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
        ASSERT_TRUE(failure_.empty()) << failure_;
    }

    // Runs the decoder's read loop on a "NetWork" queue; the flag turns true when it returns.
    std::shared_ptr<std::atomic<bool>> startReadLoop(LivePlayerDecoder& decoder) {
        network_ = platform::DispatchQueue::create("NetWork");
        auto finished = std::make_shared<std::atomic<bool>>(false);
        // The task holds the decoder by reference, so a test has to wait for the flag before its
        // decoder goes out of scope. The flag is shared and may outlive the test's own copy.
        network_->async([&decoder, finished] {
            decoder.decodeFrames(0);
            *finished = true;
        });
        return finished;
    }

    std::shared_ptr<platform::DispatchQueue> network_;
    static inline livepeers::NginxRtmpFixture* fixture_ = nullptr;
    static inline std::string skipReason_;
    static inline std::string failure_;
};

TEST_F(LivePlayerNginx, OpensTheLiveStreamAndDecodesVideoAndAudio) {
    auto statuses = std::make_shared<std::vector<int>>();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    LivePlayerDecoder decoder;
    // The callback owns a share of the flag, so it stays valid for as long as the decoder keeps
    // the callback.
    decoder.setInterruptCallback([stop] { return stop->load(); });
    decoder.setRtmpCallbacks({[statuses](int s) { statuses->push_back(s); }, nullptr, nullptr});
    LivePlayerError error;
    ASSERT_TRUE(decoder.openFile(fixture_->url(), &error)) << error.text;
    EXPECT_TRUE(decoder.isLive());
    EXPECT_TRUE(decoder.validVideo());
    EXPECT_EQ(std::vector<int>(statuses->begin(), statuses->begin() + 3),
              (std::vector<int>{1, 2, 6}));
    // Asks for YUV frames before the read loop starts; the format() check at the end relies on it.
    ASSERT_TRUE(decoder.setupVideoFrameFormat(1));

    const auto finished = startReadLoop(decoder);
    std::shared_ptr<LiveVideoFrame> video;
    std::shared_ptr<LiveAudioFrame> audio;
    // Ends early once both frames are there, but also when the read loop returns. A true result
    // therefore does not prove that frames came, and video and audio are asserted separately.
    const bool got = platform::pumpUntil(
        [&] {
            if (!video && decoder.getVideoQueueSize() > 0) video = decoder.getVideoFrame();
            if (!audio && decoder.validAudio() && decoder.getAudioQueueSize() > 0)
                audio = decoder.getAudioFrame();
            return (video && audio) || finished->load();
        },
        std::chrono::seconds(15));
    *stop = true;
    // The loop is told to stop and waited for before the first assertion on the frames, since a
    // failed assertion leaves the test and destroys the decoder.
    decoder.abort();
    ASSERT_TRUE(platform::pumpUntil([&] { return finished->load(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(got);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width, 320u);
    EXPECT_EQ(video->height, 240u);
    EXPECT_EQ(video->format(), 1);
    ASSERT_TRUE(audio);
    EXPECT_FALSE(audio->samples.empty());
}

// Sends a clip again and again as one live stream, in real time, until stopped.
class LoopingFeed {
public:
    // The publisher is held by reference and must outlive the thread, which ends after the given
    // number of loops, on stop() or at the first failed write.
    LoopingFeed(live::RtmpPublisher& publisher, std::vector<livepeers::FlvTag> tags, int loops)
        : thread_([this, &publisher, tags = std::move(tags), loops] {
              const auto started = std::chrono::steady_clock::now();
              for (int loop = 0; loop < loops; ++loop) {
                  for (const auto& tag : tags) {
                      // Each loop moves the clip on by 1000 ms to keep timestamps rising: a tag at
                      // 40 ms is sent as 3040 in the fourth loop.
                      const std::uint32_t at = tag.timestamp + 1000u * static_cast<unsigned>(loop);
                      std::unique_lock lock(mutex_);
                      // Waits against the common start time, so slow writes do not add up to a
                      // drift. True means stopping; false means the tag is due.
                      if (stopped_.wait_until(lock, started + std::chrono::milliseconds(at),
                                              [this] { return stopping_; }))
                          return;
                      // The lock is released for the write, so stop() can set its flag while a
                      // write is in progress.
                      lock.unlock();
                      if (publisher.write(tag.type, at, tag.data.data(), tag.data.size()) != 0)
                          return;
                  }
              }
          }) {}
    ~LoopingFeed() { stop(); }
    void stop() {
        {
            // Set under the mutex, so the change can't slip in between the thread's check of the
            // flag and its wait and go unnoticed.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stopped_.notify_all();
        // The joinable check lets the destructor call stop() again after an explicit call.
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    // Declared last because members are initialised in this order: the thread starts at once and
    // uses the mutex, the condition and the flag.
    std::thread thread_;
};

TEST_F(LivePlayerNginx, OurPublisherFeedsOurPlayerAndTheFfmpegToolUntilItLeaves) {
    const auto tags = livepeers::parseFlvTags(
        livepeers::mediaFixtureBytes(livepeers::MediaFixture::flvVideoFirst));
    ASSERT_FALSE(tags.empty());
    const std::string url = fixture_->url("ours");
    live::RtmpPublisher publisher;
    ASSERT_EQ(publisher.open(url), 0);
    ASSERT_EQ(publisher.publish(), 0);
    // Ten loops of 1000 ms keep the stream alive for about ten seconds, while both players join
    // and read.
    LoopingFeed feed(publisher, tags, 10);  // a key frame every second

    peerprocess::TempFolder logs("live-publish-");
    peerprocess::Subprocess tool;
    // The tool stops by itself after three video frames and throws them away, so exit status 0
    // means that it could play the stream.
    ASSERT_TRUE(tool.start(
        {"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-fpsprobesize", "0",
         "-flags", "low_delay", "-i", url, "-frames:v", "3", "-f", "null", "-"},
        logs.path() + "/ffmpeg.log"));

    auto stop = std::make_shared<std::atomic<bool>>(false);
    LivePlayerDecoder decoder;
    decoder.setInterruptCallback([stop] { return stop->load(); });
    LivePlayerError error;
    ASSERT_TRUE(decoder.openFile(url, &error)) << error.text;
    ASSERT_TRUE(decoder.setupVideoFrameFormat(1));
    const auto finished = startReadLoop(decoder);
    std::shared_ptr<LiveVideoFrame> video;
    // The result is not looked at here; video is asserted at the end, once the feed, the publisher
    // and the read loop have been wound down.
    platform::pumpUntil(
        [&] {
            if (!video && decoder.getVideoQueueSize() > 0) video = decoder.getVideoFrame();
            return video || finished->load();
        },
        std::chrono::seconds(10));
    int status = -1;
    const bool toolEnded = tool.wait(std::chrono::seconds(10), &status);

    // The publisher leaves: the server tells players only with "Stream EOF".
    feed.stop();
    // Closed only after stop() has joined the feeding thread, which writes through the same
    // publisher.
    publisher.close();
    // Taken before the stop flag is set, so a true value shows that the loop ended because the
    // stream did, not because the test interrupted it.
    const bool ended = platform::pumpUntil(
        [&] {
            while (decoder.getVideoQueueSize() > 0) decoder.getVideoFrame();
            while (decoder.getAudioQueueSize() > 0) decoder.getAudioFrame();
            return finished->load();
        },
        std::chrono::seconds(10));
    *stop = true;
    decoder.abort();
    // Covers the case where the stream's end was not noticed: the loop must still return after the
    // interrupt, before the decoder is destroyed.
    ASSERT_TRUE(platform::pumpUntil([&] { return finished->load(); }, std::chrono::seconds(10)));

    ASSERT_TRUE(video) << "our player decoded what our publisher sent";
    EXPECT_EQ(video->width, 160u);
    EXPECT_EQ(video->height, 120u);
    EXPECT_TRUE(toolEnded && status == 0) << "the ffmpeg tool played it back, status " << status;
    EXPECT_TRUE(ended) << "the read loop ends when the publisher leaves";
    EXPECT_TRUE(decoder.isEOF());
}

}  // namespace
