// Glass to glass on loopback: our publisher sends a live stream to nginx-rtmp, encoded as it is
// drawn (H.264 with the low-delay encoder settings, and AAC in the audio variant); the player's
// controller plays it and the time from a picture's capture to the moment the controller has
// drawn it is read back from the drawn pixels. Each picture carries its number as a bar code in
// its top rows (and the complement below it, so a misread is refused).
//
// Variants: video only; audio and video; audio and video with a 500 ms stall of the publisher
// after 10 s (pictures captured during the stall are sent at once when it ends), which shows
// how the player's catch-up (only above 1 s of backlog) treats a half-second backlog.
//
// ffplay with its low-latency options plays the same variants in the same run, interleaved
// with ours, each a join of its own (where a join falls against the next key frame decides
// much of the figure with audio). Its pictures cannot be read back, so two of its own reports
// stand for them: its showinfo filter passes a picture when it is decoded, before its picture
// queue and its wait for the audio clock ("decoded", a lower bound), and its status line gives
// the clock of the picture on screen ("shown", the figure to compare with ours).
//
// Where our time goes, per drawn picture: "received" is the capture to the packet's arrival in
// the video queue, "audio lag" the wall clock less the audio clock (what the pictures follow
// with sound), "ahead" the picture's time less the audio clock when it was drawn.
//
//   live_player_glass_bench [seconds per join, default 30] [joins per variant, default 3]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LiveVideo/media/RtmpPublisher.h"
#include "LiveVideo/player/LivePlayerController.h"
#include "LiveVideo/player/LivePlayerDecoder.h"
#include "LiveVideo/player/LivePlayerGLView.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/UI/Window.h"
#include "Testing/LivePeers/NginxRtmpFixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFps = 25;
constexpr int kBits = 20;             // picture numbers up to about 1,000,000
constexpr int kBlock = kWidth / kBits;  // 32 x 32 pixels a bit
constexpr int kSampleRate = 44100;

// Bit i of `number` as a block in the first row of blocks, its complement in the second.
void drawBarCode(AVFrame* frame, int number) {
    for (int row = 0; row < 2 * kBlock; ++row) {
        std::uint8_t* line = frame->data[0] + static_cast<std::ptrdiff_t>(row) * frame->linesize[0];
        for (int bit = 0; bit < kBits; ++bit) {
            bool on = ((number >> bit) & 1) != 0;
            if (row >= kBlock) on = !on;
            std::fill(line + bit * kBlock, line + (bit + 1) * kBlock, on ? 235 : 16);
        }
    }
}

// Something that moves below the bar code, so the encoder has real work.
void drawPicture(AVFrame* frame, int number) {
    for (int y = 2 * kBlock; y < kHeight; ++y) {
        std::uint8_t* line = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < kWidth; ++x) line[x] = static_cast<std::uint8_t>((x + y + number * 4) & 0xFF);
    }
    for (int plane = 1; plane < 3; ++plane) {
        for (int y = 0; y < kHeight / 2; ++y) {
            std::uint8_t* line = frame->data[plane] + static_cast<std::ptrdiff_t>(y) * frame->linesize[plane];
            std::fill(line, line + kWidth / 2, static_cast<std::uint8_t>(y < kBlock ? 128 : 128 + (number & 63)));
        }
    }
    drawBarCode(frame, number);
}

// Reads the number from the drawn picture: the video's rectangle comes from the quad's corners.
int readBarCode(const LivePlayerGLView& view) {
    const platform::Image image = view.image();
    if (image.isEmpty()) return -1;
    const auto& v = view.vertices();  // lower-left, lower-right, upper-left, upper-right
    const double left = (v[0] + 1) / 2 * image.pixelWidth();
    const double right = (v[2] + 1) / 2 * image.pixelWidth();
    const double top = (1 - v[5]) / 2 * image.pixelHeight();
    const double bottom = (1 - v[1]) / 2 * image.pixelHeight();
    const auto at = [&](double videoX, double videoY) {
        const int x = static_cast<int>(left + (right - left) * videoX / kWidth);
        const int y = static_cast<int>(top + (bottom - top) * videoY / kHeight);
        return image.pixelAt(x, y).r > 0.5;
    };
    int number = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const double x = bit * kBlock + kBlock / 2.0;
        const bool on = at(x, kBlock / 2.0);
        if (on == at(x, kBlock * 1.5)) return -1;  // the complement disagrees
        if (on) number |= 1 << bit;
    }
    return number;
}

struct Variant {
    const char* name;
    bool audio;
    bool stall;
    bool ffplay = false;
};

// Encodes and publishes in real time on its own thread; records each picture's capture time.
class Source {
public:
    Source(live::RtmpPublisher& publisher, const Variant& variant, int seconds)
        : publisher_(publisher), variant_(variant), captured_(static_cast<std::size_t>(seconds + 25) * kFps) {
        for (auto& t : captured_) t = -1;
    }
    ~Source() { stop(); }

    bool start(std::string* why) {
        if (!openEncoders(why) || !openMuxer(why)) return false;
        thread_ = std::thread([this] { run(); });
        return true;
    }
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        if (muxer_) {
            av_write_trailer(muxer_);
            avio_context_free(&muxer_->pb);
            avformat_free_context(muxer_);
            muxer_ = nullptr;
        }
        avcodec_free_context(&video_);
        avcodec_free_context(&audio_);
    }
    // Microseconds of the bench clock when picture `number` was drawn; -1 when unknown.
    long long capturedAt(int number) const {
        if (number < 0 || static_cast<std::size_t>(number) >= captured_.size()) return -1;
        return captured_[static_cast<std::size_t>(number)].load();
    }
    // The picture drawn at `ms` after publishing began, its stream time.
    long long capturedAtStreamTime(double ms) const { return capturedAt(static_cast<int>(std::lround(ms * kFps / 1000))); }
    // Microseconds of the bench clock at stream time `ms` (pictures and sound are stamped with
    // the milliseconds since publishing began), for clocks that run between pictures.
    long long wallAtStreamTime(double ms) const { return started_.load() + std::llround(ms * 1000); }
    int published() const { return published_.load(); }
    bool failed() const { return failed_.load(); }

private:
    static int collect(void* opaque, std::uint8_t* data, int size) {
        auto* self = static_cast<Source*>(opaque);
        self->flv_.insert(self->flv_.end(), data, data + size);
        return size;
    }

    bool openEncoders(std::string* why) {
        const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
        if (!h264) return (*why = "no H.264 encoder"), false;
        video_ = avcodec_alloc_context3(h264);
        video_->width = kWidth;
        video_->height = kHeight;
        video_->pix_fmt = AV_PIX_FMT_YUV420P;
        video_->time_base = {1, 1000};
        video_->framerate = {kFps, 1};
        video_->gop_size = kFps;
        video_->max_b_frames = 0;
        video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(video_->priv_data, "preset", "ultrafast", 0);
        av_opt_set(video_->priv_data, "tune", "zerolatency", 0);
        if (avcodec_open2(video_, h264, nullptr) < 0) return (*why = "the H.264 encoder did not open"), false;
        if (!variant_.audio) return true;
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac) return (*why = "no AAC encoder"), false;
        audio_ = avcodec_alloc_context3(aac);
        audio_->sample_rate = kSampleRate;
        audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&audio_->ch_layout, 2);
        audio_->bit_rate = 128000;
        audio_->time_base = {1, kSampleRate};
        audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(audio_, aac, nullptr) < 0) return (*why = "the AAC encoder did not open"), false;
        return true;
    }

    bool openMuxer(std::string* why) {
        if (avformat_alloc_output_context2(&muxer_, nullptr, "flv", nullptr) < 0)
            return (*why = "no FLV muxer"), false;
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(1 << 16));
        muxer_->pb = avio_alloc_context(buffer, 1 << 16, 1, this, nullptr, collect, nullptr);
        muxer_->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;
        AVStream* video = avformat_new_stream(muxer_, nullptr);
        avcodec_parameters_from_context(video->codecpar, video_);
        video->time_base = {1, 1000};
        if (audio_) {
            AVStream* audio = avformat_new_stream(muxer_, nullptr);
            avcodec_parameters_from_context(audio->codecpar, audio_);
            audio->time_base = {1, 1000};
        }
        AVDictionary* options = nullptr;
        av_dict_set(&options, "flvflags", "no_duration_filesize", 0);
        const int status = avformat_write_header(muxer_, &options);
        av_dict_free(&options);
        if (status < 0) return (*why = "the FLV header was refused"), false;
        avio_flush(muxer_->pb);
        flvRead_ = 13;  // the file header and the first back pointer
        return true;
    }

    // Hands every complete FLV tag produced so far to the publisher (or keeps it while stalled).
    void sendTags(bool hold) {
        while (flv_.size() >= flvRead_ + 11) {
            const std::uint8_t* tag = flv_.data() + flvRead_;
            const std::size_t size = (std::size_t{tag[1]} << 16) | (std::size_t{tag[2]} << 8) | tag[3];
            if (flv_.size() < flvRead_ + 11 + size + 4) break;
            const std::uint32_t timestamp =
                (std::uint32_t{tag[7]} << 24) | (std::uint32_t{tag[4]} << 16) | (std::uint32_t{tag[5]} << 8) | tag[6];
            held_.push_back({tag[0], timestamp, std::vector<std::uint8_t>(tag + 11, tag + 11 + size)});
            flvRead_ += 11 + size + 4;
        }
        if (hold) return;
        for (const auto& t : held_) {
            if (publisher_.write(t.type, t.timestamp, t.data.data(), t.data.size()) != 0) failed_ = true;
        }
        held_.clear();
        flv_.erase(flv_.begin(), flv_.begin() + static_cast<std::ptrdiff_t>(flvRead_));
        flvRead_ = 0;
    }

    void drain(AVCodecContext* encoder, int streamIndex) {
        AVPacket* packet = av_packet_alloc();
        while (avcodec_receive_packet(encoder, packet) == 0) {
            av_packet_rescale_ts(packet, encoder->time_base, muxer_->streams[streamIndex]->time_base);
            packet->stream_index = streamIndex;
            av_write_frame(muxer_, packet);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        avio_flush(muxer_->pb);
    }

    // Audio up to `untilSamples`: a 440 Hz tone, in the encoder's frame size.
    void encodeAudio(long long untilSamples) {
        AVFrame* frame = av_frame_alloc();
        while (samples_ + audio_->frame_size <= untilSamples) {
            frame->nb_samples = audio_->frame_size;
            frame->format = audio_->sample_fmt;
            frame->sample_rate = kSampleRate;
            av_channel_layout_copy(&frame->ch_layout, &audio_->ch_layout);
            av_frame_get_buffer(frame, 0);
            for (int c = 0; c < 2; ++c) {
                auto* out = reinterpret_cast<float*>(frame->data[c]);
                for (int i = 0; i < frame->nb_samples; ++i)
                    out[i] = 0.2f * static_cast<float>(std::sin(2 * M_PI * 440 * static_cast<double>(samples_ + i) / kSampleRate));
            }
            frame->pts = samples_;
            samples_ += frame->nb_samples;
            avcodec_send_frame(audio_, frame);
            av_frame_unref(frame);
            drain(audio_, 1);
        }
        av_frame_free(&frame);
    }

    void run() {
        AVFrame* picture = av_frame_alloc();
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = kWidth;
        picture->height = kHeight;
        av_frame_get_buffer(picture, 0);
        const auto started = SteadyClock::now();
        started_ = std::chrono::duration_cast<std::chrono::microseconds>(started.time_since_epoch()).count();
        const auto stallFrom = started + std::chrono::seconds(10);
        const auto stallUntil = stallFrom + std::chrono::milliseconds(500);
        for (int number = 0; !stopping_ && static_cast<std::size_t>(number) < captured_.size(); ++number) {
            std::this_thread::sleep_until(started + std::chrono::microseconds(1000000LL * number / kFps));
            const auto now = SteadyClock::now();
            const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count();
            if (audio_) encodeAudio(ms * kSampleRate / 1000);
            av_frame_make_writable(picture);
            drawPicture(picture, number);
            picture->pts = ms;
            captured_[static_cast<std::size_t>(number)] =
                std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now().time_since_epoch()).count();
            avcodec_send_frame(video_, picture);
            drain(video_, 0);
            sendTags(variant_.stall && now >= stallFrom && now < stallUntil);
            published_ = number + 1;
        }
        av_frame_free(&picture);
    }

    struct Tag {
        std::uint8_t type;
        std::uint32_t timestamp;
        std::vector<std::uint8_t> data;
    };

    live::RtmpPublisher& publisher_;
    Variant variant_;
    std::vector<std::atomic<long long>> captured_;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVFormatContext* muxer_ = nullptr;
    std::vector<std::uint8_t> flv_;
    std::size_t flvRead_ = 0;
    std::vector<Tag> held_;
    long long samples_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> failed_{false};
    std::atomic<int> published_{0};
    std::atomic<long long> started_{0};
    std::thread thread_;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

struct Sample {
    double at;       // seconds since the first picture was shown
    double latency;  // milliseconds
    int queued;      // video packets waiting when this one was drawn
    int number;      // the picture's number: its capture time in frames since publishing began
    // Where the time went, in milliseconds (NaN where a player does not tell):
    double received = NAN;   // capture to the packet's arrival in the player's video queue
    double audioLag = NAN;   // how far the audio clock was behind the wall clock at the drawing
    double aheadOfAudio = NAN;  // the picture's time less the audio clock at the drawing
    int audioQueued = 0;     // audio packets waiting at the drawing
};

void playWithController(const std::string& url, const Source& source, int seconds, std::vector<Sample>& samples, int& shown,
                        int& unreadable, SteadyClock::time_point& firstShown);
double report(const std::string& row, const Variant& variant, int join, int seconds, const std::vector<Sample>& samples,
              int shown, int unreadable, double firstAfter, const Source& source);

// What ffplay tells of its pictures, each line with the moment it arrived: its showinfo filter
// passes a picture when it is decoded, before its picture queue and its wait for the audio
// clock (`decoded`); its status line, every 30 ms, gives the master clock and the distance of
// the video clock to it, and the video clock is the time of the picture on screen advanced by
// the time since it was shown, so the wall clock less the stream time of the video clock is
// the glass to glass of the picture on screen (`displayed`, to the status line's 10 ms).
struct FfplayRun {
    std::vector<Sample> decoded, displayed;
    int shown = 0;
    SteadyClock::time_point firstShown{};
};

FfplayRun ffplaySamples(const std::string& url, const Source& source, int seconds, bool audio) {
    const std::string command =
        "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy exec ffplay -hide_banner -loglevel info -fflags nobuffer "
        "-flags low_delay -framedrop -vf showinfo '" + url + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    FfplayRun run;
    if (pipe == nullptr) return run;
    std::string line;
    const auto deadline = SteadyClock::now() + std::chrono::seconds(seconds + 20);
    const auto sinceFirst = [&](SteadyClock::time_point now) {
        return run.shown == 0 ? 0.0 : std::chrono::duration<double>(now - run.firstShown).count();
    };
    for (int c; (c = std::fgetc(pipe)) != EOF && SteadyClock::now() < deadline;) {
        if (c != '\n' && c != '\r') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        const auto now = SteadyClock::now();
        const long long presented = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
        const auto at = line.find(" pts_time:");
        const auto clocks = line.find(audio ? " A-V:" : " M-V:");
        if (at != std::string::npos && line.find("Parsed_showinfo") != std::string::npos) {
            if (run.shown++ == 0) run.firstShown = now;
            const double ms = std::atof(line.c_str() + at + 10) * 1000;
            const long long captured = source.capturedAtStreamTime(ms);
            if (captured >= 0)
                run.decoded.push_back({sinceFirst(now), (presented - captured) / 1000.0, 0, static_cast<int>(ms * kFps / 1000)});
            if (sinceFirst(now) >= seconds) break;
        } else if (clocks != std::string::npos && run.shown > 0) {
            const double master = std::atof(line.c_str());
            const double distance = std::atof(line.c_str() + clocks + 5);
            const double videoMs = (master - distance) * 1000;
            const auto aq = line.find("aq=");
            if (!std::isnan(master) && videoMs > 0) {
                Sample sample{sinceFirst(now), (presented - source.wallAtStreamTime(videoMs)) / 1000.0, 0,
                              static_cast<int>(videoMs * kFps / 1000)};
                if (audio) {
                    sample.audioLag = (presented - source.wallAtStreamTime(master * 1000)) / 1000.0;
                    sample.aheadOfAudio = -distance * 1000;
                    if (aq != std::string::npos) sample.audioQueued = std::atoi(line.c_str() + aq + 3);  // KB here
                }
                run.displayed.push_back(sample);
            }
        }
        line.clear();
    }
    ::pclose(pipe);  // ffplay ends when its input does
    return run;
}

// The median of the steady part of one join (NaN when nothing was shown).
double runVariant(const livepeers::NginxRtmpFixture& nginx, const Variant& variant, int seconds, int join) {
    const std::string url = nginx.url(std::string("glass-") + (variant.ffplay ? "ffplay-" : "") + (variant.audio ? "av" : "v") +
                                      (variant.stall ? "-stall" : "") + "-" + std::to_string(join));
    live::RtmpPublisher publisher;
    if (publisher.open(url) != 0 || publisher.publish() != 0) {
        std::printf("%s: publishing failed\n", variant.name);
        return NAN;
    }
    Source source(publisher, variant, seconds);
    std::string why;
    if (!source.start(&why)) {
        std::printf("%s: %s\n", variant.name, why.c_str());
        return NAN;
    }
    // A viewer joins a camera that has been publishing for a while: joining at the stream's very
    // start would meet the encoders' first-second bursts, which no camera in use sends. The
    // joins fall at different phases of the key-frame interval.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 + (370 * join) % 1000));
    const auto opened = SteadyClock::now();
    const auto firstAfter = [&](SteadyClock::time_point first) { return std::chrono::duration<double>(first - opened).count(); };
    double median = NAN;
    if (variant.ffplay) {
        const FfplayRun run = ffplaySamples(url, source, seconds, variant.audio);
        source.stop();
        publisher.close();
        report(std::string(variant.name) + " (decoded)", variant, join, seconds, run.decoded, run.shown, 0,
               firstAfter(run.firstShown), source);
        median = report(std::string(variant.name) + " (shown)", variant, join, seconds, run.displayed, run.shown, 0,
                        firstAfter(run.firstShown), source);
    } else {
        std::vector<Sample> samples;
        int shown = 0, unreadable = 0;
        SteadyClock::time_point firstShown{};
        playWithController(url, source, seconds, samples, shown, unreadable, firstShown);
        source.stop();
        publisher.close();
        median = report(variant.name, variant, join, seconds, samples, shown, unreadable, firstAfter(firstShown), source);
    }
    return median;
}

void playWithController(const std::string& url, const Source& source, int seconds, std::vector<Sample>& samples, int& shown,
                        int& unreadable, SteadyClock::time_point& firstShown) {
    auto controller = LivePlayerController::create();
    auto window = std::make_shared<platform::Window>(platform::Rect{0, 0, 320, 568});
    window->addSubview(controller->view());
    controller->setContentURL(url);
    controller->prepareToPlayWithParameters();

    // When each picture's packet reached the video queue, watched on a thread of its own (the
    // newest received time is the one field of the decoder made to be read from anywhere).
    std::vector<std::atomic<long long>> receivedAt(static_cast<std::size_t>(seconds + 25) * kFps);
    for (auto& t : receivedAt) t = -1;
    std::atomic<bool> watching{true};
    std::thread watcher;
    const auto watch = [&](std::shared_ptr<LivePlayerDecoder> decoder) {
        watcher = std::thread([&, decoder] {
            std::int64_t last = -1;
            while (watching) {
                const VideoState* vs = decoder->vs();
                const std::int64_t pts = vs ? vs->latest_received_video_pts.load(std::memory_order_relaxed) : -1;
                if (pts != last && pts >= 0) {
                    last = pts;
                    const auto n = static_cast<std::size_t>(std::lround(static_cast<double>(pts) * kFps / 1000));
                    if (n < receivedAt.size() && receivedAt[n] < 0)
                        receivedAt[n] = std::chrono::duration_cast<std::chrono::microseconds>(
                                            SteadyClock::now().time_since_epoch()).count();
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    };

    const void* lastPicture = nullptr;
    int lastNumber = -1;
    const auto deadline = SteadyClock::now() + std::chrono::seconds(seconds + 20);
    platform::pumpUntil(
        [&] {
            if (!watcher.joinable()) {
                if (const auto decoder = controller->decoder(); decoder && decoder->vs()) watch(decoder);
            }
            const auto view = controller->glView();
            if (!view) return false;
            const void* picture = view->image().identity();
            if (picture == nullptr || picture == lastPicture) return false;
            lastPicture = picture;
            const auto now = SteadyClock::now();
            const int number = readBarCode(*view);
            if (number < 0) {
                ++unreadable;
                return false;
            }
            if (number == lastNumber) return false;
            lastNumber = number;
            ++shown;
            if (shown == 1) firstShown = now;
            const long long captured = source.capturedAt(number);
            if (captured < 0) return false;
            const long long presented =
                std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
            const auto decoder = controller->decoder();
            Sample sample{std::chrono::duration<double>(now - firstShown).count(), (presented - captured) / 1000.0,
                          decoder ? decoder->getVideoQueueSize() : 0, number};
            if (const long long received = receivedAt[static_cast<std::size_t>(number)]; received >= 0)
                sample.received = (received - captured) / 1000.0;
            if (const VideoState* vs = decoder ? decoder->vs() : nullptr; vs && decoder->validAudio()) {
                // The main thread reads the audio clock for its own timing in the same way.
                const double audio = master_clock_read(vs);
                if (!std::isnan(audio)) {
                    sample.audioLag = (presented - source.wallAtStreamTime(audio * 1000)) / 1000.0;
                    sample.aheadOfAudio = (captured - source.wallAtStreamTime(audio * 1000)) / 1000.0;
                }
                sample.audioQueued = decoder->getAudioQueueSize();
            }
            samples.push_back(sample);
            return std::chrono::duration<double>(now - firstShown).count() >= seconds;
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()));
    watching = false;
    if (watcher.joinable()) watcher.join();
    controller->stop();
}

// Each row's median per join, in the order the rows first came.
std::vector<std::pair<std::string, std::vector<double>>>& joinMedians() {
    static std::vector<std::pair<std::string, std::vector<double>>> rows;
    return rows;
}

double report(const std::string& row, const Variant& variant, int join, int seconds, const std::vector<Sample>& samples,
              int shown, int unreadable, double firstAfter, const Source& source) {
    // The first two seconds are the start (the wait for a key frame); the rest is steady play.
    std::vector<double> steady, lastSecond, queued, received, audioLag, ahead, audioQueued;
    for (const auto& s : samples) {
        if (s.at < 2) continue;
        steady.push_back(s.latency);
        queued.push_back(s.queued);
        if (!std::isnan(s.received)) received.push_back(s.received);
        if (!std::isnan(s.audioLag)) {
            audioLag.push_back(s.audioLag);
            ahead.push_back(s.aheadOfAudio);
            audioQueued.push_back(s.audioQueued);
        }
        if (s.at >= seconds - 1) lastSecond.push_back(s.latency);
    }
    if (shown == 0) firstAfter = NAN;
    const double median = percentile(steady, 0.5);
    std::printf("| %-48s | %4d | %6.1f | %6.1f | %6.1f | %6.0f | %6.2f | %6zu | %5d | %7d | %8.1f | %9.1f | %8.1f | %6.0f |\n",
                row.c_str(), join, median, percentile(steady, 0.99), percentile(steady, 1.0), percentile(queued, 0.5),
                firstAfter, steady.size(), source.published(), unreadable, percentile(received, 0.5),
                percentile(audioLag, 0.5), percentile(ahead, 0.5), percentile(audioQueued, 0.5));
    std::fflush(stdout);
    auto& rows = joinMedians();
    auto found = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == row; });
    if (found == rows.end()) found = rows.insert(rows.end(), {row, {}});
    found->second.push_back(median);
    if (variant.stall) {
        // The stall holds the pictures captured from 10.0 to 10.5 s after publishing began.
        std::vector<double> before, held, after;
        for (const auto& s : samples) {
            const double captured = static_cast<double>(s.number) / kFps;
            if (captured >= 5 && captured < 10) before.push_back(s.latency);
            if (captured >= 10 && captured < 10.5) held.push_back(s.latency);
            if (captured >= 10.5) after.push_back(s.latency);
        }
        std::printf("  stall: median %.1f ms before it, largest %.1f ms for the held pictures, median %.1f ms after it, "
                    "%.1f ms in the last second\n",
                    percentile(before, 0.5), percentile(held, 1.0), percentile(after, 0.5), percentile(lastSecond, 0.5));
    }
    if (source.failed()) std::printf("  (the publisher reported a write failure)\n");
    return percentile(steady, 0.5);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(15, std::atoi(argv[1])) : 30;
    const int joins = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    av_log_set_level(AV_LOG_ERROR);
    platform::RunLoop::main().bindToCurrentThread();
    if (const std::string why = livepeers::NginxRtmpFixture::unavailableReason(); !why.empty()) {
        std::printf("glass to glass: skipped, %s\n", why.c_str());
        return 0;
    }
    livepeers::NginxRtmpFixture nginx;
    std::string why;
    if (!nginx.start({}, &why)) {
        std::printf("glass to glass: nginx did not start: %s\n", why.c_str());
        return 1;
    }
    std::printf("glass to glass, nginx-rtmp on loopback, %dx%d at %d fps, %d s per join, %d joins (ms from capture to drawn)\n",
                kWidth, kHeight, kFps, seconds, joins);
    std::printf("received: capture to the packet in the video queue; audio lag: the wall clock less the audio clock at the\n"
                "drawing; ahead: the picture's time less the audio clock; audio q: audio packets waiting (ffplay: its KB)\n");
    std::printf("| %-48s | join | median | p99    | max    | queued | first  | shown  | sent  | misread | received | audio lag | ahead    | audio q |\n",
                "variant");
    std::printf("|--------------------------------------------------|------|--------|--------|--------|--------|--------|--------|-------|---------|----------|-----------|----------|---------|\n");
    const Variant variants[] = {{"video only", false, false},
                                {"video only, ffplay low latency", false, false, true},
                                {"audio and video", true, false},
                                {"audio and video, ffplay low latency", true, false, true}};
    for (int join = 1; join <= joins; ++join) {
        for (const auto& variant : variants) runVariant(nginx, variant, seconds, join);
    }
    bool ok = true;
    std::printf("\nmedian of the joins' medians (ms)\n");
    for (const auto& [row, medians] : joinMedians()) {
        std::vector<double> done;
        for (double m : medians)
            if (!std::isnan(m)) done.push_back(m);
        ok = ok && !done.empty();
        std::printf("  %-48s %6.1f (%zu of %d joins)\n", row.c_str(), percentile(done, 0.5), done.size(), joins);
    }
    std::printf("\n");
    ok = !std::isnan(runVariant(nginx, Variant{"audio and video, 500 ms stall", true, true}, seconds, 1)) && ok;
    return ok ? 0 : 1;
}
