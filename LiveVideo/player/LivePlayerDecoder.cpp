/*
 * Demuxes a file, a network stream or an RTMP live stream and turns its packets into picture,
 * sound, subtitle and artwork frames for a player. openFile opens the input first and the streams
 * after it, since the stream helpers need the format context and packet queues that openInput
 * makes. decodeFrames is the read loop: it fills one video and one audio queue, which
 * getVideoFrame and getAudioFrame empty and decode, so reading and decoding can run on separate
 * threads. Seek and abort requests travel through the shared VideoState, and closeFile releases
 * decoders, input and queues once those threads have stopped.
 */
#include "LiveVideo/player/LivePlayerDecoder.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>
#include "LiveVideo/media/LiveLog.h"

#include "LiveVideo/media/LiveClock.h"
#include "LiveVideo/media/RtmpInput.h"
#include "LiveVideo/player/Deinterlace.h"
#include "LiveVideo/player/LivePlayerSubtitleASSParser.h"
#include "LiveVideo/player/LivePlayerSync.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// Set while this thread opens an input through verifiedIoOpen: libavformat answers every TLS
// failure with AVERROR(EIO), so the only sign of one is an error its "tls" layer logs.
thread_local bool* tlsErrorSeen = nullptr;

// Marks the open now running on this thread when its "tls" layer logs an error, then passes the
// message on so that normal logging is unchanged. The flag is thread-local, so a failure on one
// thread does not mark an open on another. Lower levels are more severe, so fatal messages count
// too.
void tlsWatchingLogCallback(void* context, int level, const char* format, va_list arguments) {
    if (tlsErrorSeen != nullptr && context != nullptr && level <= AV_LOG_ERROR) {
        // By FFmpeg's convention the first member of a logging context is a pointer to its
        // AVClass, which is why it can be read without knowing the real type.
        const AVClass* kind = *static_cast<const AVClass* const*>(context);
        if (kind != nullptr && kind->item_name != nullptr &&
            std::strcmp(kind->item_name(context), "tls") == 0) {
            *tlsErrorSeen = true;
        }
    }
    av_log_default_callback(context, level, format, arguments);
}

// Demuxers and protocols a player input may use; "rtmp" is served by our own reader.
constexpr const char* kFormatWhitelist = "aac,flv,hls,m4v,mov,mpegts,mpegvideo";
// Given to libavformat in the branch of openInput that does not use RtmpInput; the format list
// above applies to both branches.
constexpr const char* kProtocolWhitelist = "ffrtmphttp,file,hls,http,https,pipe,rtmpt,tcp,tls,udp";

// The path's last component as logs show it: a query (a stream's token) is cut off.
std::string lastComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return platform::log::redactedUrl(slash == std::string::npos ? path : path.substr(slash + 1));
}

// Seconds per timestamp unit: the stream's value, else the codec's, else the fallback. With 1/1000
// a timestamp of 2500 means 2.5 s. A zero numerator is refused as well as a zero denominator,
// because fpsOf and the seek code divide by the result.
double timeBaseOf(const AVStream* stream, const AVCodecContext* codec, double fallback) {
    if (stream->time_base.num != 0 && stream->time_base.den != 0) return av_q2d(stream->time_base);
    if (codec != nullptr && codec->time_base.num != 0 && codec->time_base.den != 0)
        return av_q2d(codec->time_base);
    return fallback;
}

// Prefers the average rate, then r_frame_rate, and at last assumes one picture per time-base unit,
// so a time base of 0.04 gives 25. timeBase must not be 0.
double fpsOf(const AVStream* stream, double timeBase) {
    if (stream->avg_frame_rate.num != 0 && stream->avg_frame_rate.den != 0)
        return av_q2d(stream->avg_frame_rate);
    if (stream->r_frame_rate.num != 0 && stream->r_frame_rate.den != 0)
        return av_q2d(stream->r_frame_rate);
    return 1.0 / timeBase;
}

// Collects container stream indexes in container order. The position in this list, not the index
// stored there, is what the setSelected methods take.
std::vector<int> streamsOfType(const AVFormatContext* context, AVMediaType type) {
    std::vector<int> out;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type == type) out.push_back(static_cast<int>(i));
    }
    return out;
}

// Packs a plane without its row padding: a linesize of 704 with a width of 640 gives rows of 640
// bytes. The row is cut to the smaller of the two, and a negative linesize or height gives an
// empty vector.
std::vector<std::uint8_t> copyPlane(const std::uint8_t* data, int linesize, int width, int height) {
    std::vector<std::uint8_t> out;
    const int row = std::max(0, std::min(linesize, width));
    out.resize(static_cast<std::size_t>(row) * static_cast<std::size_t>(std::max(0, height)));
    for (int y = 0; y < height; ++y)
        std::memcpy(out.data() + static_cast<std::size_t>(y) * row,
                    data + static_cast<std::ptrdiff_t>(y) * linesize, row);
    return out;
}

// Fills a temporary codec context just so that avcodec_string can describe it; no decoder is
// opened. The text is cut to fit the 512-byte buffer, and a failed allocation gives an empty
// string.
std::string codecDescription(const AVCodecParameters* parameters, const char* prefix) {
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    if (context == nullptr) return {};
    avcodec_parameters_to_context(context, parameters);
    char text[512];
    avcodec_string(text, sizeof text, context, 0);
    avcodec_free_context(&context);
    std::string result = text;
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test: "Video: h264" becomes "h264".
    if (result.rfind(prefix, 0) == 0) result.erase(0, std::strlen(prefix));
    return result;
}

}  // namespace

// The code is an index into the table, so the order of the texts must match the numbers the open
// functions return. 0 stands for success and gives an empty text, as does a code outside the
// table. The English text is both the key for the translation and the fallback when there is none.
std::string livePlayerErrorText(int code) {
    static const char* const kTexts[] = {"",
                                         "Unable to open file",
                                         "Unable to find stream information",
                                         "Unable to find stream",
                                         "Unable to find codec",
                                         "Unable to open codec",
                                         "Unable to allocate frame",
                                         "Unable to setup scaler",
                                         "Unable to setup resampler",
                                         "The ability is not supported"};
    // The upper bound must grow with the table when a text is added.
    if (code < 0 || code > 9) return {};
    const std::string text = kTexts[code];
    if (text.empty()) return text;
    return platform::LocalizedStrings::main().lookup(text).value_or(text);
}

// State shared by the read loop and the decoding calls. The raw FFmpeg pointers are owned here but
// have no destructor to free them: the close methods do that, so an Impl must pass through
// closeFile before it goes. Fields that cross threads are atomic or, inside VideoState, reached
// through atomic_ref.
struct LivePlayerDecoder::Impl {
    std::shared_ptr<const LiveAudioOutputFormat> audioOutput;
    std::function<bool()> interrupt;
    live::RtmpCallbacks rtmpCallbacks;
    live::LiveStreamInfoLimits infoLimits;

    AVFormatContext* formatCtx = nullptr;
    std::unique_ptr<live::RtmpInput> rtmpInput;
    int inputError = 0;  // the input's own code when opening failed
    std::string caBundlePath;
    std::string noDataMicroseconds;  // the longest silence of a non-RTMP input
    // The opener libavformat had installed itself, kept so that verifiedIoOpen can hand the real
    // work on to it.
    int (*defaultIoOpen)(AVFormatContext*, AVIOContext**, const char*, int,
                         AVDictionary**) = nullptr;
    AVCodecContext* videoCodecCtx = nullptr;
    AVCodecContext* audioCodecCtx = nullptr;
    AVCodecContext* subtitleCodecCtx = nullptr;
    AVFrame* videoFrame = nullptr;
    AVFrame* audioFrame = nullptr;
    // Indexes into formatCtx->streams, with -1 for a stream that is not open. The read loop may
    // set audioStream while the consumer is already running.
    std::atomic<std::int64_t> videoStream{-1}, audioStream{-1}, subtitleStream{-1};
    // The attached cover picture's stream, or -1. No decoder is opened for it; decodeFrames passes
    // its bytes on still encoded.
    std::int64_t artworkStream = -1;
    // The RGB24 target of the scaler. av_image_alloc makes one block that starts at picture[0], so
    // that pointer alone is freed, and only while pictureValid is set.
    std::uint8_t* picture[4] = {};
    int pictureLinesize[4] = {};
    bool pictureValid = false;
    // The size the RGB buffer and swsContext were made for; handleVideoFrame compares it with each
    // picture.
    int pictureWidth = 0, pictureHeight = 0;
    SwsContext* swsContext = nullptr;
    // Used when YUV output is chosen but the decoder delivers something other than 4:2:0.
    SwsContext* yuvContext = nullptr;
    AVFrame* yuvFrame = nullptr;
    double videoTimeBase = 0, audioTimeBase = 0;
    // Time in seconds of the last picture handed out, or the one given to setPosition; it stands
    // in for a missing picture timestamp.
    double position = 0;
    std::vector<int> videoStreams, audioStreams, subtitleStreams;
    SwrContext* swrContext = nullptr;
    // Together with the two fields below, the input the current resampler was built for.
    // handleAudioFrame rebuilds it when a frame no longer fits.
    AVChannelLayout swrInLayout{};
    int swrInRate = 0;
    int swrInFormat = -1;
    // Scratch space for resampled audio. It grows when needed and is kept between frames to avoid
    // an allocation for each one.
    std::vector<std::uint8_t> swrBuffer;
    bool infoMade = false;
    nlohmann::ordered_json info;
    // 1 makes handleVideoFrame hand out YUV planes; with 0 it hands out RGB.
    int videoFrameFormat = 0;
    // Number of fields in the event format of the ASS header, or -1 without a usable header, in
    // which case ASS subtitles are skipped.
    std::int64_t subtitleASSEvents = -1;
    // Exists together with formatCtx: openInput makes both and closeFile drops both, so the public
    // methods test it to see whether an input is open.
    std::unique_ptr<VideoState> vs;
    // Set by the read loop when input ends and cleared by setPosition.
    std::atomic<bool> isEOF{false};
    bool isNetwork = false, isLive = false, disableDeinterlacing = false;
    std::string path;
    double fps = 0;
    std::deque<AVPacket*> pending;  // read by fast stream information, handed out first
    // Byte position and serial of the last packet sent to the video decoder. They are kept because
    // further pictures from the same packet come out in later calls, when the packet itself is
    // gone.
    std::int64_t lastVideoPacketPos = -1;
    int lastVideoPacketSerial = 0;
    int lastAudioPacketSerial = 0;

    double rate() const { return audioOutput->samplingRate(); }
    int channels() const { return audioOutput->numOutputChannels(); }
    // The flag is a plain int in VideoState but is set from another thread by abort, hence the
    // atomic_ref. Without a VideoState there is nothing to abort.
    bool aborted() const { return vs && std::atomic_ref<int>(vs->abort_request).load(); }

    // Every input and every nested one (playlist segments, redirects) verifies its TLS peer and
    // host name against the configured trust store, as the rest of the system does, and ends
    // its read with a time-out when no data comes for the no-data deadline.
    static int verifiedIoOpen(AVFormatContext* context, AVIOContext** pb, const char* url,
                              int flags, AVDictionary** options) {
        // openInput puts the Impl here before it opens anything, so the pointer is set by the time
        // libavformat calls in.
        const auto* self = static_cast<const Impl*>(context->opaque);
        // A caller may pass no dictionary at all; the local one then carries the options and is
        // freed below. If the caller passed its own, local stays null and the caller's entries
        // remain the caller's to free.
        AVDictionary* local = nullptr;
        AVDictionary** chosen = options != nullptr ? options : &local;
        av_dict_set(chosen, "tls_verify", "1", 0);
        if (!self->caBundlePath.empty())
            av_dict_set(chosen, "ca_file", self->caBundlePath.c_str(), 0);
        // The option is in microseconds and passed as text.
        av_dict_set(chosen, "rw_timeout", self->noDataMicroseconds.c_str(), 0);
        bool tlsFailed = false;
        // Opens can nest on one thread, as when opening a playlist opens a segment. The outer
        // open's flag is put aside here and restored after the call, so that each level watches
        // for its own failure.
        bool* const outer = std::exchange(tlsErrorSeen, &tlsFailed);
        const int rc = self->defaultIoOpen(context, pb, url, flags, chosen);
        tlsErrorSeen = outer;
        // A failure in a nested open also counts for the one around it, and one already noted
        // there is kept.
        if (outer != nullptr) *outer = *outer || tlsFailed;
        av_dict_free(&local);
        // Both conditions are needed: a TLS error logged during an open that still succeeded must
        // not turn it into a failure, and a failure without one keeps its own code.
        return rc < 0 && tlsFailed ? live::kInputTlsFailed : rc;
    }

    // FFmpeg calls this while it blocks, and a nonzero answer makes it give up. Without a callback
    // the answer is 0 and the operation goes on.
    static int interruptThunk(void* opaque) {
        auto* self = static_cast<Impl*>(opaque);
        const bool yes = self->interrupt && self->interrupt();
        if (yes) liveLog().debug("DEBUG: INTERRUPT_CALLBACK!");
        return yes ? 1 : 0;
    }

    // Can be called with nothing set up, as setupScaler does before the first picture: freeing a
    // null context does nothing, and pictureValid guards the buffer.
    void closeScaler() {
        sws_freeContext(swsContext);
        swsContext = nullptr;
        if (pictureValid) av_freep(&picture[0]);
        pictureValid = false;
    }

    // Withdraws the index before freeing the decoder, the reverse of openVideoStream(int), which
    // sets it last. The free functions accept null pointers, so a partly opened or already closed
    // stream goes through here as well.
    void closeVideoStream() {
        videoStream = -1;
        closeScaler();
        sws_freeContext(yuvContext);
        yuvContext = nullptr;
        av_frame_free(&yuvFrame);
        av_frame_free(&videoFrame);
        avcodec_free_context(&videoCodecCtx);
    }

    // Also drops the resampler, because it was built for this stream's format. The value -1
    // matches no real sample format.
    void closeAudioStream() {
        audioStream = -1;
        swr_free(&swrContext);
        av_channel_layout_uninit(&swrInLayout);
        swrInFormat = -1;
        av_frame_free(&audioFrame);
        avcodec_free_context(&audioCodecCtx);
    }

    void closeSubtitleStream() {
        subtitleStream = -1;
        avcodec_free_context(&subtitleCodecCtx);
    }

    // Opens a decoder for a stream: 0, 4 (no decoder) or 5 (open failed).
    int openCodec(int index, AVCodecContext** out) {
        AVStream* stream = formatCtx->streams[index];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (codec == nullptr) return 4;
        AVCodecContext* context = avcodec_alloc_context3(codec);
        if (context == nullptr || avcodec_parameters_to_context(context, stream->codecpar) < 0) {
            // Reached after a failed allocation too; the pointer is then null and the call does
            // nothing.
            avcodec_free_context(&context);
            return 5;
        }
        // Tells the decoder the unit of packet timestamps. FFmpeg needs it to fill an AVSubtitle's
        // pts, which handleSubtitle reads.
        context->pkt_timebase = stream->time_base;
        // Slice threads only: frame threads hold back one picture per thread, which a live
        // picture cannot afford. Two of them: every thread is started at open, which the time
        // to the first picture pays for (the automatic count, one per core, cost 50 ms here).
        context->thread_count = 2;
        context->thread_type = FF_THREAD_SLICE;
        if (avcodec_open2(context, codec, nullptr) < 0) {
            avcodec_free_context(&context);
            return 5;
        }
        *out = context;
        return 0;
    }

    // Builds a converter to interleaved 16-bit samples at the output's rate and channel count.
    // Both sides use the default layout for their number of channels, so of inLayout only the
    // count matters. On failure no resampler is left, and the old one is gone as well.
    bool configureResampler(int inFormat, int inRate, const AVChannelLayout& inLayout) {
        swr_free(&swrContext);
        av_channel_layout_uninit(&swrInLayout);
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, channels());
        AVChannelLayout defaultIn{};
        av_channel_layout_default(&defaultIn, inLayout.nb_channels);
        const int rc = swr_alloc_set_opts2(
            &swrContext, &outLayout, AV_SAMPLE_FMT_S16, static_cast<int>(rate()), &defaultIn,
            static_cast<AVSampleFormat>(inFormat), inRate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        if (rc < 0 || swrContext == nullptr || swr_init(swrContext) < 0) {
            swr_free(&swrContext);
            av_channel_layout_uninit(&defaultIn);
            return false;
        }
        // The plain copy hands the layout over to swrInLayout, which is why defaultIn is not
        // released on this path as it is on the failing one.
        swrInLayout = defaultIn;
        swrInRate = inRate;
        swrInFormat = inFormat;
        return true;
    }

    // Frames can be used as they are only if sample format, rate and channel count all match the
    // output. Planar float audio, for example, needs conversion even at the right rate and channel
    // count.
    bool needsResampler(int format, int sampleRate, int channelCount) const {
        return !(format == AV_SAMPLE_FMT_S16 && sampleRate == static_cast<int>(rate()) &&
                 channelCount == channels());
    }

    std::shared_ptr<LiveVideoFrame> handleVideoFrame(std::int64_t pos, int serial);
    std::shared_ptr<LiveAudioFrame> handleAudioFrame();
    LivePlayerFramePtr handleSubtitle(const AVSubtitle& subtitle);
    bool setupScaler(int width, int height, int format);
};

LivePlayerDecoder::LivePlayerDecoder(std::shared_ptr<const LiveAudioOutputFormat> audioOutput)
    : impl_(std::make_unique<Impl>()) {
    // Without a format object the output is taken to be 44100 Hz stereo, so rate() and channels()
    // have something to ask.
    impl_->audioOutput =
        audioOutput ? std::move(audioOutput) : std::make_shared<FixedAudioOutputFormat>(44100.0, 2);
}

// Impl frees no FFmpeg object by itself, so the input has to be closed here.
LivePlayerDecoder::~LivePlayerDecoder() {
    liveLog().debug("{} dealloc", static_cast<const void*>(this));
    closeFile();
}

// The callback is asked again at each check, both by FFmpeg through interruptThunk and by the RTMP
// reader. It therefore runs on whichever thread is blocked in the input.
void LivePlayerDecoder::setInterruptCallback(std::function<bool()> callback) {
    impl_->interrupt = std::move(callback);
}
std::function<bool()> LivePlayerDecoder::interruptCallback() const {
    return impl_->interrupt;
}
// openInput copies these into the reader's options, so they must be set before openFile to reach
// that stream.
void LivePlayerDecoder::setRtmpCallbacks(live::RtmpCallbacks callbacks) {
    impl_->rtmpCallbacks = std::move(callbacks);
}
// Read by openInput for live streams, so it too has to come before openFile.
void LivePlayerDecoder::setLiveStreamInfoLimits(live::LiveStreamInfoLimits limits) {
    impl_->infoLimits = limits;
}
bool LivePlayerDecoder::interruptDecoder() const {
    return impl_->interrupt ? impl_->interrupt() : false;
}

// Succeeds when at least one video or audio stream opens, so sound without pictures plays and the
// reverse. On failure everything is closed again, and error, which may be null, receives the code,
// its text, the cause and the input's own code. Calling it while an input is open fails with code
// 1 and leaves that input alone.
bool LivePlayerDecoder::openFile(const std::string& path, LivePlayerError* error) {
    if (impl_->formatCtx != nullptr) {
        liveLog().error("already open");
        if (error) *error = {1, livePlayerErrorText(1)};
        return false;
    }
    const auto colon = path.find(':');
    impl_->isNetwork = colon != std::string::npos && path.substr(0, colon) != "file";
    if (impl_->isNetwork) {
        // Static, so the setup runs once per process and not once per decoder; the log callback it
        // installs is process-wide too.
        static std::once_flag network;
        std::call_once(network, [] {
            avformat_network_init();
            av_log_set_callback(&tlsWatchingLogCallback);
        });
    }
    impl_->path = path;
    int code = openInput(path);
    if (code == 0) {
        const int video = openVideoStream();
        const int audio = openAudioStream();
        // Subtitle streams are listed below but none is opened; setSelectedSubtitleStream does
        // that on request.
        impl_->subtitleStream = -1;
        if (video == 0 || audio == 0) {
            impl_->subtitleStreams = streamsOfType(impl_->formatCtx, AVMEDIA_TYPE_SUBTITLE);
            return true;
        }
        // With both kinds failing, the video result is reported even if audio failed for a
        // different reason.
        code = video;
    }
    const int inputError = impl_->inputError;
    closeFile();
    const live::RtmpFailure cause = live::rtmpFailureOf(inputError);
    liveLog().warn("{}, {}", livePlayerErrorText(code), lastComponent(path));
    if (inputError != 0) {
        char detail[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(inputError, detail, sizeof detail);
        liveLog().warn("input failed: {} ({}, {})", live::rtmpFailureName(cause), inputError,
                       detail);
    }
    if (error) *error = {code, livePlayerErrorText(code), cause, inputError};
    return false;
}

// Opens the container, reads its stream information and prepares the queues and clocks. Returns 0,
// 1 when the input cannot be opened or 2 when its streams cannot be determined. formatCtx and vs
// are set together on success and neither on failure, which closeFile relies on.
int LivePlayerDecoder::openInput(const std::string& path) {
    Impl& d = *impl_;
    d.inputError = 0;
    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr) return 1;
    context->interrupt_callback.callback = &Impl::interruptThunk;
    context->interrupt_callback.opaque = &d;
    d.caBundlePath =
        platform::DeploymentSettings::string("liveMedia.input.caBundlePath").value_or("");
    // Seconds become whole microseconds as text: the default of 15 gives "15000000".
    d.noDataMicroseconds = std::to_string(static_cast<std::int64_t>(
        platform::DeploymentSettings::number("liveMedia.input.noDataTimeoutSeconds").value_or(15) * 1e6));
    // The default opener must be saved before it is replaced, or verifiedIoOpen would call itself.
    // All of this has to be in place before avformat_open_input, which already opens the address.
    d.defaultIoOpen = context->io_open;
    context->opaque = &d;
    context->io_open = &Impl::verifiedIoOpen;
    // Chooses between our RTMP reader and libavformat's own protocols. An http playlist does not
    // count as live in this sense, even when its content is.
    d.isLive = path.find("rtmp://") != std::string::npos;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
    int rc;
    if (d.isLive) {
        live::RtmpReaderOptions readerOptions;
        // Holds a reference to the Impl, which owns the reader. It asks for the callback each
        // time, so a later setInterruptCallback is respected.
        readerOptions.interrupt = [&d] { return d.interrupt && d.interrupt(); };
        readerOptions.callbacks = d.rtmpCallbacks;
        readerOptions.timeouts = live::RtmpTimeouts::fromSettings();
        // An "rtmp://" inside a longer address (a proxy prefix) is what the stream is read from.
        d.rtmpInput = live::RtmpInput::open(path.substr(path.find("rtmp://")),
                                            std::move(readerOptions), d.inputError);
        // The context was not opened yet, so it is freed rather than closed. The reason for the
        // failure has gone into inputError, which was passed to open by reference.
        if (!d.rtmpInput) {
            av_dict_free(&options);
            avformat_free_context(context);
            return 1;
        }
        // With a ready-made pb, libavformat neither opens nor closes the transport itself. The
        // RtmpInput must therefore outlive the context, and each path that closes the context does
        // so first. The format is named as FLV, so no probing is needed.
        context->pb = d.rtmpInput->io();
        rc = avformat_open_input(&context, "", av_find_input_format("flv"), &options);
    } else {
        av_dict_set(&options, "protocol_whitelist", kProtocolWhitelist, 0);
        rc = avformat_open_input(&context, path.c_str(), nullptr, &options);
    }
    av_dict_free(&options);
    if (rc < 0) {  // a failed open frees the context
        // The reader's own code, when it was the one that failed, says more than the demuxer's.
        d.inputError = d.rtmpInput && d.rtmpInput->io()->error != 0 ? d.rtmpInput->io()->error : rc;
        d.rtmpInput.reset();
        return 1;
    }
    liveLog().debug("avformat open input success, stream: {}", context->nb_streams);
    if (d.isLive) {
        liveLog().debug("live play, stream info2");
        // The bound holds inside a read too, not only between packets.
        d.rtmpInput->reader().setReadDeadline(live::monotonicSeconds() + d.infoLimits.maxSeconds);
        rc = live::live_stream_info(context, d.pending, d.infoLimits);
        d.rtmpInput->reader().setReadDeadline(0);
        if (rc < 0 && context->pb != nullptr) d.inputError = context->pb->error;
    } else {
        liveLog().debug("hls play, stream info");
        rc = avformat_find_stream_info(context, nullptr);
    }
    if (rc < 0) {
        // The context still reads through the RtmpInput's pb, so it goes first. Packets already
        // gathered in pending are left for closeFile, which openFile calls after a failure.
        avformat_close_input(&context);
        d.rtmpInput.reset();
        return 2;
    }
    av_dump_format(context, 0, lastComponent(path).c_str(), 0);
    d.formatCtx = context;

    d.vs = std::make_unique<VideoState>();
    VideoState* is = d.vs.get();
    pq_init(&is->videoq);
    pq_init(&is->audioq);
    // Each media clock is tied to the serial of its own queue. The external clock has no queue and
    // uses its own serial.
    clock_reset(&is->vidclk, &is->videoq.serial);
    clock_reset(&is->audclk, &is->audioq.serial);
    clock_reset(&is->extclk, &is->extclk.serial);
    is->av_sync_type = 0;
    is->frame_last_pts = 0;
    is->frame_last_duration = 0;
    is->frame_timer = livePlayerNow();
    // Formats that FFmpeg flags as having timestamp jumps, such as MPEG-TS, get a limit of 10
    // seconds; the others get an hour.
    is->max_frame_duration = (context->iformat->flags & AVFMT_TS_DISCONT) ? 10.0 : 3600.0;
    is->first_frame = 1;
    is->latency_threshold = 1000;
    is->is_live = d.isLive ? 1 : 0;
    return 0;
}

// Tries the video streams in container order and keeps the first that opens. A cover picture is
// also typed as video, but its index is just noted for decodeFrames. Returns 3 when there is no
// real video stream, otherwise the result of the last attempt.
int LivePlayerDecoder::openVideoStream() {
    Impl& d = *impl_;
    d.videoStream = -1;
    d.artworkStream = -1;
    d.videoStreams = streamsOfType(d.formatCtx, AVMEDIA_TYPE_VIDEO);
    int result = 3;
    for (int index : d.videoStreams) {
        if (d.formatCtx->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            d.artworkStream = index;
            continue;
        }
        result = openVideoStream(index);
        if (result == 0) break;
    }
    pq_start(&d.vs->videoq);
    liveLog().debug("openVideoStream success");
    return result;
}

// Opens the decoder for one stream and works out its timing. videoStream is set last, so a failure
// on the way leaves it at the -1 set by the caller.
int LivePlayerDecoder::openVideoStream(int index) {
    Impl& d = *impl_;
    AVCodecContext* context = nullptr;
    if (const int rc = d.openCodec(index, &context); rc != 0) return rc;
    d.videoFrame = av_frame_alloc();
    if (d.videoFrame == nullptr) {
        avcodec_free_context(&context);
        return 6;
    }
    d.videoCodecCtx = context;
    // Lets a renderer choose YUV before the first picture tells the real format.
    if (context->pix_fmt == AV_PIX_FMT_NONE) context->pix_fmt = AV_PIX_FMT_YUV420P;
    const AVStream* stream = d.formatCtx->streams[index];
    // Without a usable time base one unit counts as 0.04 s, which makes fpsOf fall back to 25 when
    // no rate is given either.
    d.videoTimeBase = timeBaseOf(stream, context, 0.04);
    d.fps = fpsOf(stream, d.videoTimeBase);
    if (context->ticks_per_frame != 1)
        liveLog().debug("WARNING: st.codec.ticks_per_frame={}", context->ticks_per_frame);
    liveLog().debug("video codec size: {}:{} fps: {:.3f} tb: {:f}", context->width, context->height,
                    d.fps, d.videoTimeBase);
    d.videoStream = index;
    return 0;
}

// Keeps the first audio stream that opens. Returns 3 when there is none, otherwise the result of
// the last attempt.
int LivePlayerDecoder::openAudioStream() {
    Impl& d = *impl_;
    d.audioStream = -1;
    d.audioStreams = streamsOfType(d.formatCtx, AVMEDIA_TYPE_AUDIO);
    int result = 3;
    for (int index : d.audioStreams) {
        result = openAudioStream(index);
        if (result == 0) break;
    }
    // The queue is started even when no stream opened: decodeFrames may open a live audio stream
    // later through openAudioStream(int), which does not start it.
    pq_start(&d.vs->audioq);
    return result;
}

// Called at open, on a change of track and from the read loop for a late stream. The resampler is
// prepared from the announced parameters; handleAudioFrame compares again with the decoded frames,
// which may differ from them.
int LivePlayerDecoder::openAudioStream(int index) {
    Impl& d = *impl_;
    AVCodecContext* context = nullptr;
    if (const int rc = d.openCodec(index, &context); rc != 0) return rc;
    liveLog().debug("audio samplerate:{}", context->sample_rate);
    const bool resample =
        d.needsResampler(context->sample_fmt, context->sample_rate, context->ch_layout.nb_channels);
    if (resample &&
        !d.configureResampler(context->sample_fmt, context->sample_rate, context->ch_layout)) {
        avcodec_free_context(&context);
        return 8;
    }
    d.audioFrame = av_frame_alloc();
    if (d.audioFrame == nullptr) {
        swr_free(&d.swrContext);
        avcodec_free_context(&context);
        return 6;
    }
    d.audioCodecCtx = context;
    d.audioTimeBase = timeBaseOf(d.formatCtx->streams[index], context, 0.025);
    liveLog().debug("audio codec smr: {} fmt: {} chn: {} tb: {:f} {}", context->sample_rate,
                    static_cast<int>(context->sample_fmt), context->ch_layout.nb_channels,
                    d.audioTimeBase, resample ? "resample" : "");
    // Published last, with release order. It pairs with the acquire load in getAudioFrame: a
    // consumer that sees the index also sees the decoder, frame, resampler and time base stored
    // before it.
    d.audioStream.store(index, std::memory_order_release);
    return 0;
}

// Opens a text subtitle decoder. Bitmap subtitles are refused with 9 before a decoder is opened,
// since handleSubtitle produces text alone; 4 and 5 come from a missing decoder or a failed open.
int LivePlayerDecoder::openSubtitleStream(int index) {
    Impl& d = *impl_;
    const AVCodec* codec = avcodec_find_decoder(d.formatCtx->streams[index]->codecpar->codec_id);
    if (codec == nullptr) return 4;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->id);
    if (descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_BITMAP_SUB)) return 9;
    AVCodecContext* context = nullptr;
    if (const int rc = d.openCodec(index, &context); rc != 0) return rc;
    d.subtitleCodecCtx = context;
    d.subtitleStream = index;
    liveLog().debug("subtitle codec: '{}' mode: {}", codec->name, 0);
    d.subtitleASSEvents = -1;
    // The header is an ASS script head whose event format names the fields. It is accepted only if
    // "Text" comes last, because the text may itself contain commas and handleSubtitle takes the
    // last field. The usual format (Layer, Start, End, Style, Name, three margins, Effect, Text)
    // gives 10.
    if (context->subtitle_header != nullptr && context->subtitle_header_size > 0) {
        const std::string header(reinterpret_cast<const char*>(context->subtitle_header),
                                 context->subtitle_header_size);
        if (auto fields = LivePlayerSubtitleASSParser::parseEvents(header);
            fields && !fields->empty() && fields->back() == "Text") {
            d.subtitleASSEvents = static_cast<std::int64_t>(fields->size());
        }
    }
    return 0;
}

// Runs until abort or the end of input; the duration argument is ignored. Sound and picture
// packets leave through the queues, so the returned list holds just artwork and subtitle frames,
// and the caller gets it when the loop ends. Returns nullopt when neither a video nor an audio
// stream is open.
std::optional<std::vector<LivePlayerFramePtr>> LivePlayerDecoder::decodeFrames(double) {
    Impl& d = *impl_;
    if (!validVideo() && !validAudio()) return std::nullopt;
    std::vector<LivePlayerFramePtr> result;
    int retries = 0;
    AVPacket* packet = av_packet_alloc();
    while (!d.aborted()) {
        VideoState* is = d.vs.get();
        if (std::atomic_ref<int>(is->seek_req).load()) {
            // Drops the packets read before the seek, so that the consumers do not go on decoding
            // from the old place.
            freeQueue();
            for (const std::int64_t index : {d.videoStream.load(), d.audioStream.load()}) {
                if (index < 0) continue;
                const bool video = index == d.videoStream;
                // Seconds divided by the stream's time base: 12.5 s at 0.001 per unit gives 12500.
                // Video and audio may have different time bases, so each gets its own target.
                const auto target = static_cast<std::int64_t>(
                    is->seek_target / (video ? d.videoTimeBase : d.audioTimeBase));
                const int rc = avformat_seek_file(d.formatCtx, static_cast<int>(index), target,
                                                  target, target, AVSEEK_FLAG_FRAME);
                if (rc >= 0) {
                    if (video) {
                        liveLog().debug("seek video stream success, ts[{}]", target);
                    } else {
                        liveLog().debug("seek audio success, ts[{}]", target);
                    }
                    // Each decoder belongs to its consumer's thread: a flush marker in its
                    // queue makes the consumer flush it there, instead of flushing it here
                    // while the consumer may be decoding.
                    pq_put_flush(video ? &is->videoq : &is->audioq);
                } else if (video) {
                    liveLog().debug("seek video failed, ret[{}] ts[{}]", rc, target);
                } else {
                    liveLog().debug("seek audio failed, ret[{}] ts[{}]", rc, target);
                }
            }
            // Cleared after the flush markers are queued, so the next round goes back to plain
            // reading.
            std::atomic_ref<int>(is->seek_req).store(0);
            is->seek_target = 0;
        }
        int rc = 0;
        if (!d.pending.empty()) {
            // Moves the contents into the working packet first; what is freed next is then an
            // empty shell and the data survives.
            av_packet_move_ref(packet, d.pending.front());
            av_packet_free(&d.pending.front());
            d.pending.pop_front();
        } else {
            rc = av_read_frame(d.formatCtx, packet);
        }
        if (rc < 0) {
            liveLog().debug("av read frame ret < 0, {}", rc);
            // An error on the transport is final. At a plain end of file pb->error is 0, so that
            // case goes through the retries below.
            if (d.formatCtx->pb != nullptr && d.formatCtx->pb->error != 0) {
                liveLog().debug("end of play. pb error: {}", d.formatCtx->pb->error);
                d.isEOF = true;
                break;
            }
            // Three failed reads are retried after a pause of 100 microseconds, and the fourth
            // ends the loop. The count covers the whole call, not just failures in a row.
            if (retries > 2) {
                d.isEOF = true;
                liveLog().debug("break ++++++++++++++!!!!");
                break;
            }
            ++retries;
            liveLog().debug("try read frame again, {}", retries);
            usleep(100);
            continue;
        }
        const int index = packet->stream_index;
        // The FLV demuxer makes a live stream's audio stream when its first tag arrives,
        // which may be after open: take it up then.
        if (d.isLive && d.audioStream < 0 && index < static_cast<int>(d.formatCtx->nb_streams) &&
            d.formatCtx->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
            d.audioCodecCtx == nullptr) {
            // Also listed here so that audioStreamsCount and selectedAudioStream know the late
            // stream.
            d.audioStreams.push_back(index);
            openAudioStream(index);
        }
        if (index == d.videoStream) {
            // Read before pq_put, which may take over the packet's contents.
            const std::int64_t pts = packet->pts;
            pq_put(&is->videoq, packet);
            is->latest_received_video_pts.store(pts, std::memory_order_relaxed);
        } else if (index == d.audioStream) {
            pq_put(&is->audioq, packet);
        } else if (index == d.artworkStream) {
            if (packet->size > 0) {
                auto frame = std::make_shared<LiveArtworkFrame>();
                // Copies the bytes, because the packet is released at the end of the round.
                frame->picture.assign(packet->data, packet->data + packet->size);
                result.push_back(frame);
            }
        } else if (index == d.subtitleStream && d.subtitleCodecCtx != nullptr) {
            // One packet can hold several subtitles, so the loop moves data and size forward by
            // what each call used. It does that on a clone to leave the original packet untouched;
            // if cloning fails, the packet is skipped.
            AVPacket* rest = av_packet_clone(packet);
            while (rest != nullptr && rest->size > 0) {
                AVSubtitle subtitle{};
                int got = 0;
                const int used =
                    avcodec_decode_subtitle2(d.subtitleCodecCtx, &subtitle, &got, rest);
                if (used < 0) {
                    liveLog().debug("decode subtitle error, skip packet");
                    break;
                }
                if (got) {
                    if (auto frame = d.handleSubtitle(subtitle)) result.push_back(frame);
                    // handleSubtitle has copied the text into its frame by now, so the decoder's
                    // rectangles can go.
                    avsubtitle_free(&subtitle);
                }
                // A call that used no bytes would be repeated with the same input for ever.
                if (used == 0) break;
                rest->data += used;
                rest->size -= used;
            }
            av_packet_free(&rest);  // the clone's own reference; its moved data pointer is moot
        }
        // Releases packets nobody took, such as those of streams that are not selected, before the
        // next read reuses the packet.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    liveLog().debug("read thread finished");
    return result;
}

// The flag ends the read loop; aborting the queues reaches the consumers that get packets from
// them. Nothing is freed here. A read that blocks inside FFmpeg does not look at this flag but at
// the interrupt callback, so that one has to answer true as well.
void LivePlayerDecoder::abort() {
    Impl& d = *impl_;
    if (!d.vs) return;
    std::atomic_ref<int>(d.vs->abort_request).store(1);
    pq_abort(&d.vs->videoq);
    pq_abort(&d.vs->audioq);
}

// Empties both queues but keeps them for further use, as a seek needs.
void LivePlayerDecoder::freeQueue() {
    Impl& d = *impl_;
    if (!d.vs) return;
    pq_flush(&d.vs->videoq);
    pq_flush(&d.vs->audioq);
}

// Closes decoders, then the demuxer, then the queues. It also works when nothing or only part was
// opened, as after a failed openFile. The read loop and the decoding calls must have ended before,
// because they use the objects freed here.
void LivePlayerDecoder::closeFile() {
    Impl& d = *impl_;
    d.closeAudioStream();
    d.closeVideoStream();
    d.closeSubtitleStream();
    d.videoStreams.clear();
    d.audioStreams.clear();
    d.subtitleStreams.clear();
    // Outside the formatCtx test, since stream information can fail after it has gathered packets,
    // and formatCtx is then still null. The loop frees through a copy of each pointer, so the list
    // is cleared right after.
    for (AVPacket* packet : d.pending) av_packet_free(&packet);
    d.pending.clear();
    if (d.formatCtx != nullptr) {
        // Closing the input must no longer call back into the player.
        d.formatCtx->interrupt_callback.callback = nullptr;
        d.formatCtx->interrupt_callback.opaque = nullptr;
        avformat_close_input(&d.formatCtx);
        // After the context, which was reading through this object's pb.
        d.rtmpInput.reset();
        liveLog().debug("destroy video and audio queue");
        pq_destroy(&d.vs->videoq);
        pq_destroy(&d.vs->audioq);
        d.vs.reset();
    }
}

// The target, in seconds, is stored before the request flag: the read loop looks at the target
// only once it sees the flag. A nonzero request starts the seek, and without an open input the
// call does nothing.
void LivePlayerDecoder::setSeeKInfo(int request, double target) {
    Impl& d = *impl_;
    if (!d.vs) return;
    d.vs->seek_target = target;
    std::atomic_ref<int>(d.vs->seek_req).store(request);
}

// Does not move the input; setSeeKInfo does that. It sets the time used for pictures without a
// timestamp and clears the end-of-file state.
void LivePlayerDecoder::setPosition(double position) {
    impl_->position = position;
    impl_->isEOF = false;
    liveLog().debug("set position : second[{:f}]", position);
}

// index counts within audioStreams: with streams {1, 3}, index 1 selects container stream 3. An
// index out of range leaves the current track playing, while a failed open leaves no audio, as the
// old track is closed first.
void LivePlayerDecoder::setSelectedAudioStream(int index) {
    Impl& d = *impl_;
    if (index < 0 || index >= static_cast<int>(d.audioStreams.size())) return;
    d.closeAudioStream();
    if (const int rc = openAudioStream(d.audioStreams[index]); rc != 0)
        liveLog().warn("{}", livePlayerErrorText(rc));
}

// The reverse of the setter: container index back to list position. With no open stream nothing
// matches, since the list holds no -1, and the result is -1.
int LivePlayerDecoder::selectedAudioStream() const {
    const Impl& d = *impl_;
    for (std::size_t i = 0; i < d.audioStreams.size(); ++i) {
        if (d.audioStreams[i] == d.audioStream) return static_cast<int>(i);
    }
    return -1;
}

// Unlike the audio setter it closes before checking the range, so an index such as -1 turns
// subtitles off.
void LivePlayerDecoder::setSelectedSubtitleStream(int index) {
    Impl& d = *impl_;
    d.closeSubtitleStream();
    if (index < 0 || index >= static_cast<int>(d.subtitleStreams.size())) return;
    if (const int rc = openSubtitleStream(d.subtitleStreams[index]); rc != 0)
        liveLog().warn("{}", livePlayerErrorText(rc));
}

int LivePlayerDecoder::selectedSubtitleStream() const {
    const Impl& d = *impl_;
    for (std::size_t i = 0; i < d.subtitleStreams.size(); ++i) {
        if (d.subtitleStreams[i] == d.subtitleStream) return static_cast<int>(i);
    }
    return -1;
}

bool LivePlayerDecoder::validVideo() const {
    return impl_->videoStream != -1;
}
bool LivePlayerDecoder::validAudio() const {
    return impl_->audioStream != -1;
}
bool LivePlayerDecoder::validSubtitles() const {
    return impl_->subtitleStream != -1;
}
int LivePlayerDecoder::audioStreamsCount() const {
    return static_cast<int>(impl_->audioStreams.size());
}
int LivePlayerDecoder::subtitleStreamsCount() const {
    return static_cast<int>(impl_->subtitleStreams.size());
}

// In seconds: FFmpeg counts in millionths, so 90500000 gives 90.5. An unknown length, as with a
// live stream, is reported as the largest float value, and no open input as 0.
double LivePlayerDecoder::duration() const {
    const Impl& d = *impl_;
    if (d.formatCtx == nullptr) return 0;
    if (d.formatCtx->duration == AV_NOPTS_VALUE) return 3.4028234663852886e38;
    return static_cast<double>(d.formatCtx->duration) / AV_TIME_BASE;
}

// Start of the open video stream in seconds, or of the audio stream when there is no video, each
// in its own time base. An unknown start counts as 0.
double LivePlayerDecoder::startTime() const {
    const Impl& d = *impl_;
    if (d.formatCtx == nullptr) return 0;
    const std::int64_t index = d.videoStream != -1 ? d.videoStream.load() : d.audioStream.load();
    if (index < 0) return 0;
    const AVStream* stream = d.formatCtx->streams[index];
    if (stream->start_time == AV_NOPTS_VALUE) return 0;
    return static_cast<double>(stream->start_time) *
           (index == d.videoStream ? d.videoTimeBase : d.audioTimeBase);
}

int LivePlayerDecoder::frameWidth() const {
    return impl_->videoCodecCtx ? impl_->videoCodecCtx->width : 0;
}
int LivePlayerDecoder::frameHeight() const {
    return impl_->videoCodecCtx ? impl_->videoCodecCtx->height : 0;
}
int LivePlayerDecoder::sampleRate() const {
    return validAudio() ? impl_->audioCodecCtx->sample_rate : 0;
}

// Three different answers for "no name": nullopt without a decoder, an empty string when no format
// is set, and "?" for a format FFmpeg has no name for.
std::optional<std::string> LivePlayerDecoder::videoStreamFormatName() const {
    const Impl& d = *impl_;
    if (d.videoCodecCtx == nullptr) return std::nullopt;
    if (d.videoCodecCtx->pix_fmt == AV_PIX_FMT_NONE) return std::string();
    const char* name = av_get_pix_fmt_name(d.videoCodecCtx->pix_fmt);
    return name != nullptr ? std::string(name) : std::string("?");
}

// Built on the first call with an open input and then returned from the cache. Keys without
// content, such as a bit rate of 0 or an empty stream list, are left out, so readers must test for
// them.
const nlohmann::ordered_json& LivePlayerDecoder::info() {
    Impl& d = *impl_;
    if (d.infoMade || d.formatCtx == nullptr) return d.info;
    d.infoMade = true;
    d.info = nlohmann::ordered_json::object();
    d.info["format"] = d.formatCtx->iformat->name;
    if (d.formatCtx->bit_rate != 0) d.info["bitrate"] = d.formatCtx->bit_rate;
    if (av_dict_count(d.formatCtx->metadata) > 0) {
        nlohmann::ordered_json metadata = nlohmann::ordered_json::object();
        const AVDictionaryEntry* entry = nullptr;
        // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the last entry
        // back in moves on to the next.
        while ((entry = av_dict_get(d.formatCtx->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) !=
               nullptr) {
            metadata[entry->key] = entry->value;
        }
        d.info["metadata"] = metadata;
    }
    nlohmann::ordered_json video = nlohmann::ordered_json::array(), audio = video,
                           subtitles = video;
    for (unsigned i = 0; i < d.formatCtx->nb_streams; ++i) {
        const AVStream* stream = d.formatCtx->streams[i];
        switch (stream->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                video.push_back(codecDescription(stream->codecpar, "Video: "));
                break;
            case AVMEDIA_TYPE_AUDIO: {
                std::string text;
                // A tagged track is described with its language first, as in "eng aac ...".
                if (const AVDictionaryEntry* language =
                        av_dict_get(stream->metadata, "language", nullptr, 0)) {
                    text = std::string(language->value) + " ";
                }
                audio.push_back(text + codecDescription(stream->codecpar, "Audio: "));
                break;
            }
            case AVMEDIA_TYPE_SUBTITLE:
                subtitles.push_back(codecDescription(stream->codecpar, "Subtitle: "));
                break;
            default:
                break;
        }
    }
    if (!video.empty()) d.info["video"] = video;
    if (!audio.empty()) d.info["audio"] = audio;
    if (!subtitles.empty()) d.info["subtitles"] = subtitles;
    return d.info;
}

const std::string& LivePlayerDecoder::path() const {
    return impl_->path;
}
bool LivePlayerDecoder::isEOF() const {
    return impl_->isEOF;
}
bool LivePlayerDecoder::isNetwork() const {
    return impl_->isNetwork;
}
bool LivePlayerDecoder::isLive() const {
    return impl_->isLive;
}
double LivePlayerDecoder::fps() const {
    return impl_->fps;
}
double LivePlayerDecoder::position() const {
    return impl_->position;
}
std::int64_t LivePlayerDecoder::videoStream() const {
    return impl_->videoStream;
}
std::int64_t LivePlayerDecoder::audioStream() const {
    return impl_->audioStream;
}
std::int64_t LivePlayerDecoder::artworkStream() const {
    return impl_->artworkStream;
}
// Still owned by the decoder: null before a successful open, and no longer valid after closeFile.
VideoState* LivePlayerDecoder::vs() const {
    return impl_->vs.get();
}

// Makes the RGB buffer and a converter of the same size, so colours change but nothing is scaled.
// Alignment 1 means rows without padding: 640 pixels take 1920 bytes. If the converter fails, the
// buffer stays until the next closeScaler.
bool LivePlayerDecoder::Impl::setupScaler(int width, int height, int format) {
    closeScaler();
    if (av_image_alloc(picture, pictureLinesize, width, height, AV_PIX_FMT_RGB24, 1) < 0)
        return false;
    pictureValid = true;
    pictureWidth = width;
    pictureHeight = height;
    swsContext = sws_getCachedContext(nullptr, width, height, static_cast<AVPixelFormat>(format),
                                      width, height, AV_PIX_FMT_RGB24, SWS_FAST_BILINEAR, nullptr,
                                      nullptr, nullptr);
    return swsContext != nullptr;
}

// Turns the decoded picture into a frame with its own copy of the pixels, so the caller may
// release videoFrame right after. It also notes the picture's time, position and serial in
// VideoState. Returns null for an empty picture or a failed conversion.
std::shared_ptr<LiveVideoFrame> LivePlayerDecoder::Impl::handleVideoFrame(std::int64_t pos,
                                                                          int serial) {
    AVFrame* frame = videoFrame;
    if (frame->data[0] == nullptr || frame->width <= 0 || frame->height <= 0) return nullptr;
    const int width = frame->width, height = frame->height;
    std::shared_ptr<LiveVideoFrame> out;
    if (videoFrameFormat == 1) {
        const AVFrame* planes = frame;
        if (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P) {
            // Another layout (4:2:2, 4:4:4...): convert rather than copy planes of the wrong shape.
            yuvContext = sws_getCachedContext(
                yuvContext, width, height, static_cast<AVPixelFormat>(frame->format), width, height,
                AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
            if (yuvFrame == nullptr) yuvFrame = av_frame_alloc();
            if (yuvContext == nullptr || yuvFrame == nullptr) return nullptr;
            // A new yuvFrame has size 0, so the first conversion allocates its buffers here; later
            // pictures of the same size reuse them.
            if (yuvFrame->width != width || yuvFrame->height != height) {
                av_frame_unref(yuvFrame);
                yuvFrame->format = AV_PIX_FMT_YUV420P;
                yuvFrame->width = width;
                yuvFrame->height = height;
                if (av_frame_get_buffer(yuvFrame, 0) < 0) return nullptr;
            }
            sws_scale(yuvContext, frame->data, frame->linesize, 0, height, yuvFrame->data,
                      yuvFrame->linesize);
            planes = yuvFrame;
        }
        auto yuv = std::make_shared<LiveVideoFrameYUV>();
        yuv->luma = copyPlane(planes->data[0], planes->linesize[0], width, height);
        // In 4:2:0 each chroma plane has half the width and half the height: 640 by 360 for a 1280
        // by 720 picture.
        yuv->chromaB = copyPlane(planes->data[1], planes->linesize[1], width / 2, height / 2);
        yuv->chromaR = copyPlane(planes->data[2], planes->linesize[2], width / 2, height / 2);
        out = yuv;
    } else {
        if (!swsContext || pictureWidth != width || pictureHeight != height) {
            if (!setupScaler(width, height, frame->format)) {
                liveLog().warn("fail setup video scaler");
                return nullptr;
            }
        }
        sws_scale(swsContext, frame->data, frame->linesize, 0, height, picture, pictureLinesize);
        auto rgb = std::make_shared<LiveVideoFrameRGB>();
        rgb->linesize = static_cast<std::uint64_t>(pictureLinesize[0]);
        rgb->rgb.assign(picture[0],
                        picture[0] + static_cast<std::size_t>(pictureLinesize[0]) * height);
        out = rgb;
    }
    out->width = static_cast<std::uint64_t>(width);
    out->height = static_cast<std::uint64_t>(height);
    const std::int64_t best = frame->best_effort_timestamp;
    // A picture without a timestamp takes the time of the one before it. Otherwise units become
    // seconds: 4500 at 0.001 gives 4.5.
    out->position = best == AV_NOPTS_VALUE ? position : static_cast<double>(best) * videoTimeBase;
    if (frame->pkt_duration != 0) {
        out->duration = static_cast<double>(frame->pkt_duration) * videoTimeBase +
                        frame->repeat_pict * videoTimeBase * 0.5;
    } else {
        // No duration from the packet: 25 pictures per second give 0.04 s, and an unknown rate
        // gives 0.
        out->duration = fps > 0 ? 1.0 / fps : 0;
    }
    frame->pts = best;
    // NAN marks an unknown time, which could otherwise be mistaken for the start of the stream.
    vs->cur_pic_pts = best == AV_NOPTS_VALUE ? NAN : static_cast<double>(best) * videoTimeBase;
    vs->cur_pic_pos = pos;
    vs->cur_pic_serial = serial;
    return out;
}

// Gives the next picture or null, taking at most one packet from the queue per call. Null is not
// the end of the stream: a flush marker, a damaged packet or a packet that yields no picture yet
// also return it, and the caller asks again. Decoder and videoFrame are used without a lock, so
// calls must not overlap.
std::shared_ptr<LiveVideoFrame> LivePlayerDecoder::getVideoFrame() {
    Impl& d = *impl_;
    if (d.videoCodecCtx == nullptr || !d.vs) return nullptr;
    // A packet may give several pictures: the ones kept from the last request come first.
    int rc = avcodec_receive_frame(d.videoCodecCtx, d.videoFrame);
    if (rc != 0) {
        AVPacket* packet = av_packet_alloc();
        int serial = 0;
        if (pq_get(&d.vs->videoq, packet, 1, &serial) < 0) {
            liveLog().debug("get video packet from queue failed");
            av_packet_free(&packet);
            return nullptr;
        }
        if (pq_is_flush(packet)) {
            liveLog().debug("current packet is flush packet");
            // Clears reference pictures from before the seek, which the packets that follow must
            // not be predicted from.
            avcodec_flush_buffers(d.videoCodecCtx);
            av_packet_free(&packet);
            return nullptr;
        }
        // Everything needed from the packet is noted before it is freed below.
        d.vs->latest_decoded_video_pts = packet->pts;
        d.lastVideoPacketPos = packet->pos;
        d.lastVideoPacketSerial = serial;
        rc = avcodec_send_packet(d.videoCodecCtx, packet);
        av_packet_free(&packet);
        if (rc < 0 && rc != AVERROR(EAGAIN)) {
            liveLog().debug("decode video error, skip packet");
            return nullptr;
        }
        if (avcodec_receive_frame(d.videoCodecCtx, d.videoFrame) != 0) return nullptr;
    }
    if (!d.disableDeinterlacing && d.videoFrame->interlaced_frame) {
        // The decoder may still predict from this picture's buffers: filter a private copy.
        // The frame's own format and size describe its buffers; a failure leaves it as it is.
        if (av_frame_make_writable(d.videoFrame) == 0)
            liveplayer::deinterlaceInPlace(d.videoFrame->data, d.videoFrame->linesize,
                                           d.videoFrame->format, d.videoFrame->width,
                                           d.videoFrame->height);
    }
    auto frame = d.handleVideoFrame(d.lastVideoPacketPos, d.lastVideoPacketSerial);
    av_frame_unref(d.videoFrame);
    // Becomes the fallback time for a following picture that has no timestamp.
    if (frame) d.position = frame->position;
    return frame;
}

// Brings the decoded audio to interleaved 16-bit samples, by resampling or directly from the
// frame, and then to floats in the output's rate and channel count. Also moves audio_clock on to
// the end of the frame. Returns null when there are no samples or conversion fails.
std::shared_ptr<LiveAudioFrame> LivePlayerDecoder::Impl::handleAudioFrame() {
    AVFrame* frame = audioFrame;
    if (frame->data[0] == nullptr || frame->nb_samples <= 0) return nullptr;
    const int outChannels = channels();
    const std::int16_t* samples = nullptr;
    int count = 0;
    // Checked for each frame, because a stream can change its format midway and the announced
    // parameters may not match the decoded audio.
    if (needsResampler(frame->format, frame->sample_rate, frame->ch_layout.nb_channels)) {
        if (swrContext == nullptr || swrInFormat != frame->format ||
            swrInRate != frame->sample_rate ||
            swrInLayout.nb_channels != frame->ch_layout.nb_channels) {
            if (!configureResampler(frame->format, frame->sample_rate, frame->ch_layout)) {
                liveLog().warn("fail resample audio");
                return nullptr;
            }
        }
        // Room is counted in samples per channel. For 1024 samples from 22050 Hz mono to 44100 Hz
        // stereo, the rate and channel factors are both 2, doubled again to 8, giving 8192.
        // swr_get_out_samples can raise this, as it includes samples still held in the resampler.
        const double ratio = std::max(rate() / frame->sample_rate, 1.0);
        const int inChannels = std::max(1, frame->ch_layout.nb_channels);
        const unsigned channelFactor =
            std::max(1u, static_cast<unsigned>(outChannels) / static_cast<unsigned>(inChannels));
        const auto factor = static_cast<unsigned>(ratio * channelFactor * 2);
        const int capacity = std::max(static_cast<int>(frame->nb_samples * factor),
                                      swr_get_out_samples(swrContext, frame->nb_samples));
        const int needed =
            av_samples_get_buffer_size(nullptr, outChannels, capacity, AV_SAMPLE_FMT_S16, 1);
        if (needed <= 0) return nullptr;
        if (swrBuffer.size() < static_cast<std::size_t>(needed))
            swrBuffer.resize(static_cast<std::size_t>(needed));
        // Interleaved output has all channels in a single plane.
        std::uint8_t* outPlanes[1] = {swrBuffer.data()};
        count =
            swr_convert(swrContext, outPlanes, capacity,
                        const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        if (count < 0) {
            liveLog().warn("fail resample audio");
            return nullptr;
        }
        samples = reinterpret_cast<const std::int16_t*>(swrBuffer.data());
    } else {
        count = frame->nb_samples;
        samples = reinterpret_cast<const std::int16_t*>(frame->data[0]);
    }
    auto out = std::make_shared<LiveAudioFrame>();
    // count is per channel, so it is multiplied to get the number of values.
    const std::size_t elements =
        static_cast<std::size_t>(count) * static_cast<std::size_t>(outChannels);
    out->samples.resize(elements);
    // Maps the 16-bit range to floats around -1 to 1: 32767 becomes 1.0 and 0 stays 0.
    constexpr float kScale = 1.0f / 32767.0f;
    for (std::size_t i = 0; i < elements; ++i)
        out->samples[i] = static_cast<float>(samples[i]) * kScale;
    const std::int64_t best = frame->best_effort_timestamp;
    // Without a timestamp the frame starts at audio_clock, which is moved to the end of each frame
    // below, so it joins on without a gap.
    out->position =
        best == AV_NOPTS_VALUE ? vs->audio_clock : static_cast<double>(best) * audioTimeBase;
    if (frame->pkt_duration != 0) {
        out->duration = static_cast<double>(frame->pkt_duration) * audioTimeBase;
    } else {
        // Worked out from the amount of sound when the packet gave no duration. Each value is a
        // 4-byte float, so 1024 stereo samples are 2048 values and 8192 bytes.
        out->duration = static_cast<double>(elements * 4) / liveBytesPerSecond(rate(), outChannels);
    }
    vs->audio_clock = out->position + out->duration;
    return out;
}

// The audio twin of getVideoFrame: at most one packet per call, and null can just mean "ask
// again". Frames left in the decoder from the last packet are taken before the queue is touched.
std::shared_ptr<LiveAudioFrame> LivePlayerDecoder::getAudioFrame() {
    Impl& d = *impl_;
    // The read loop may open a live audio stream late: its decoder is only used once its index
    // is published, after everything it needs was set up.
    if (d.audioStream.load(std::memory_order_acquire) < 0 || !d.vs) return nullptr;
    int rc = avcodec_receive_frame(d.audioCodecCtx, d.audioFrame);
    if (rc != 0) {
        AVPacket* packet = av_packet_alloc();
        int serial = 0;
        if (pq_get(&d.vs->audioq, packet, 1, &serial) < 0) {
            liveLog().debug("get audio packet from queue failed");
            av_packet_free(&packet);
            return nullptr;
        }
        if (pq_is_flush(packet)) {
            liveLog().debug("current packet is flush packet");
            // The old time means nothing after a seek, so the audio clock starts again from 0
            // under the marker's serial.
            clock_set_at(&d.vs->audclk, 0, serial, livePlayerNow());
            avcodec_flush_buffers(d.audioCodecCtx);
            av_packet_free(&packet);
            return nullptr;
        }
        // Records which serial the audio_clock computed from this packet belongs to.
        d.vs->audio_clock_serial = serial;
        rc = avcodec_send_packet(d.audioCodecCtx, packet);
        av_packet_free(&packet);
        if (rc < 0 && rc != AVERROR(EAGAIN)) {
            liveLog().debug("decode audio error, skip packet");
            return nullptr;
        }
        if (avcodec_receive_frame(d.audioCodecCtx, d.audioFrame) != 0) return nullptr;
    }
    auto frame = d.handleAudioFrame();
    av_frame_unref(d.audioFrame);
    return frame;
}

// Joins the text of all rectangles into one frame and returns null when nothing readable remains.
// Bitmap rectangles are passed over, and so are ASS ones if the header gave no field count.
LivePlayerFramePtr LivePlayerDecoder::Impl::handleSubtitle(const AVSubtitle& subtitle) {
    std::string text;
    for (unsigned i = 0; i < subtitle.num_rects; ++i) {
        const AVSubtitleRect* rect = subtitle.rects[i];
        if (rect->type == SUBTITLE_TEXT && rect->text != nullptr && rect->text[0] != '\0') {
            text += rect->text;
        } else if (rect->type == SUBTITLE_ASS && rect->ass != nullptr && subtitleASSEvents != -1) {
            // Decoded events carry "ReadOrder,Layer,Style,..." without the "Dialogue:" prefix
            // and without the two times: one field fewer than the header's event format.
            const auto fields = LivePlayerSubtitleASSParser::parseDialogue(
                std::string("Dialogue:") + rect->ass,
                static_cast<std::size_t>(subtitleASSEvents - 1));
            // The text is the last field. With a ten-field header format, nine are asked for:
            // ReadOrder, Layer, Style, Name, three margins, Effect and Text.
            if (fields && !fields->empty() && !fields->back().empty()) {
                const std::string cleaned =
                    LivePlayerSubtitleASSParser::removeCommandsFromEventText(fields->back());
                if (!cleaned.empty()) text += cleaned;
            }
        }
    }
    if (text.empty()) return nullptr;
    auto frame = std::make_shared<LiveSubtitleFrame>();
    frame->text = text;
    frame->position =
        static_cast<double>(subtitle.pts / 1000000) + subtitle.start_display_time / 1000.0;
    // Display times are unsigned milliseconds; converting before the subtraction keeps an end
    // earlier than the start from wrapping to a huge value.
    frame->duration =
        (static_cast<double>(subtitle.end_display_time) - subtitle.start_display_time) / 1000.0;
    return frame;
}

// The leading :: picks the free function of the sync code; the plain name would find this method
// itself. The wrappers below follow the same pattern.
double LivePlayerDecoder::computeTargetDelay() {
    return ::computeTargetDelay(impl_->vs.get());
}
// Adds the number of waiting video packets, so the delay can take the backlog into account.
double LivePlayerDecoder::recomputeTargetDelay(double delay) {
    return ::recomputeTargetDelay(impl_->vs.get(), delay, getVideoQueueSize());
}
double LivePlayerDecoder::getFrameTimer() const {
    return impl_->vs ? impl_->vs->frame_timer : 0;
}
void LivePlayerDecoder::setFrameTimer(double now, double delay) {
    ::setFrameTimer(impl_->vs.get(), now, delay);
}
void LivePlayerDecoder::updateVideoClock() {
    ::updateVideoClock(impl_->vs.get());
}
void LivePlayerDecoder::setVideoShrinkTime(double delay, double recomputedDelay) {
    ::setVideoShrinkTime(impl_->vs.get(), delay, recomputedDelay);
}
// Counts packets, not pictures, and gives 0 when nothing is open. The read is relaxed because
// other threads change the count anyway and the result is a snapshot.
int LivePlayerDecoder::getVideoQueueSize() const {
    return impl_->vs
               ? std::atomic_ref<int>(impl_->vs->videoq.nb_packets).load(std::memory_order_relaxed)
               : 0;
}
int LivePlayerDecoder::getAudioQueueSize() const {
    return impl_->vs
               ? std::atomic_ref<int>(impl_->vs->audioq.nb_packets).load(std::memory_order_relaxed)
               : 0;
}
// 1 asks for YUV and is granted only if the decoder's format is 4:2:0; otherwise output falls back
// to RGB and the result is false. Before the first picture openVideoStream(int) may have filled in
// 4:2:0 as a guess; if the pictures then differ, handleVideoFrame converts them.
bool LivePlayerDecoder::setupVideoFrameFormat(int format) {
    Impl& d = *impl_;
    if (format == 1 && d.videoCodecCtx != nullptr &&
        (d.videoCodecCtx->pix_fmt == AV_PIX_FMT_YUV420P ||
         d.videoCodecCtx->pix_fmt == AV_PIX_FMT_YUVJ420P)) {
        d.videoFrameFormat = 1;
        return true;
    }
    d.videoFrameFormat = 0;
    return format == 0;
}
// Looked at for each interlaced picture, so a change takes effect with the next one decoded.
void LivePlayerDecoder::setDisableDeinterlacing(bool disable) {
    impl_->disableDeinterlacing = disable;
}
double LivePlayerDecoder::getLastDuration() const {
    return impl_->vs ? impl_->vs->frame_last_duration : 0;
}
void LivePlayerDecoder::dumpClock() const {
    const VideoState* is = impl_->vs.get();
    if (!is) return;
    liveLog().debug("DUMP CLOCK video clock[{:f}] audio clock[{:f}] audio clock1[{:f}]",
                    clock_read(&is->vidclk), clock_read(&is->audclk), is->audio_clock);
}
void LivePlayerDecoder::dumpPacket(const AVPacket* packet) const {
    if (packet == nullptr) return;
    liveLog().debug("current packet");
    liveLog().debug("    buf:{}", static_cast<const void*>(packet->buf));
    liveLog().debug("    pts:{}", packet->pts);
    liveLog().debug("    dts:{}", packet->dts);
    liveLog().debug("    data:{}", static_cast<const void*>(packet->data));
    liveLog().debug("    size:{}", packet->size);
    liveLog().debug("    steam idndex:{}", packet->stream_index);
    liveLog().debug("    flag:{}", packet->flags);
    liveLog().debug("    side_data_elems:{}", packet->side_data_elems);
    liveLog().debug("    duration:{}", packet->duration);
    liveLog().debug("    pria: {}", packet->opaque);
}
// Rate and channel count are passed along because bytes can be turned into time only with the
// output format. Returns 0 when nothing is open.
int LivePlayerDecoder::getAudioDropByte() const {
    return impl_->vs ? ::getAudioDropByte(impl_->vs.get(), impl_->rate(), impl_->channels()) : 0;
}
void LivePlayerDecoder::setAudioShrinkTime(int bytes) {
    if (impl_->vs) ::setAudioShrinkTime(impl_->vs.get(), bytes, impl_->rate(), impl_->channels());
}
// bytesLeft is measured in the output format, like the byte counts in the two methods above.
// Ignored when nothing is open.
void LivePlayerDecoder::setAudioClock(std::int64_t bytesLeft) {
    if (impl_->vs) ::setAudioClock(impl_->vs.get(), bytesLeft, impl_->rate(), impl_->channels());
}
