// Interop: the player core against nginx's RTMP module fed by the ffmpeg command-line tool.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "LiveVideo/player/LivePlayerDecoder.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/LivePeers/NginxRtmpFixture.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

class LivePlayerNginx : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        av_log_set_level(AV_LOG_ERROR);
        skipReason_ = livepeers::NginxRtmpFixture::unavailableReason();
        if (!skipReason_.empty()) return;
        fixture_ = new livepeers::NginxRtmpFixture();
        std::string why;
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

    static inline livepeers::NginxRtmpFixture* fixture_ = nullptr;
    static inline std::string skipReason_;
    static inline std::string failure_;
};

TEST_F(LivePlayerNginx, OpensTheLiveStreamAndDecodesVideoAndAudio) {
    auto statuses = std::make_shared<std::vector<int>>();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    LivePlayerDecoder decoder;
    decoder.setInterruptCallback([stop] { return stop->load(); });
    decoder.setRtmpCallbacks({[statuses](int s) { statuses->push_back(s); }, nullptr, nullptr});
    LivePlayerError error;
    ASSERT_TRUE(decoder.openFile(fixture_->url(), &error)) << error.text;
    EXPECT_TRUE(decoder.isLive());
    EXPECT_TRUE(decoder.validVideo());
    EXPECT_EQ(std::vector<int>(statuses->begin(), statuses->begin() + 3),
              (std::vector<int>{1, 2, 6}));
    ASSERT_TRUE(decoder.setupVideoFrameFormat(1));

    auto network = platform::DispatchQueue::create("NetWork");
    auto finished = std::make_shared<std::atomic<bool>>(false);
    network->async([&decoder, finished] {
        decoder.decodeFrames(0);
        *finished = true;
    });
    std::shared_ptr<LiveVideoFrame> video;
    std::shared_ptr<LiveAudioFrame> audio;
    const bool got = platform::pumpUntil(
        [&] {
            if (!video && decoder.getVideoQueueSize() > 0) video = decoder.getVideoFrame();
            if (!audio && decoder.validAudio() && decoder.getAudioQueueSize() > 0)
                audio = decoder.getAudioFrame();
            return (video && audio) || finished->load();
        },
        std::chrono::seconds(15));
    *stop = true;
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

}  // namespace
