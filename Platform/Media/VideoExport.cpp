/*
 * Rewrites a movie as MPEG-4 by copying its compressed packets, without decoding or encoding them.
 * exportToMpeg4() has remux() write everything to a partial file beside the destination, then
 * renames that file, or deletes it on failure. Inside remux() the streams are chosen and checked
 * before the target is opened, then come the header, the packets and the trailer, in the order
 * FFmpeg needs. Errors travel up as text, and an empty optional means success.
 */
#include "Platform/Media/VideoExport.h"

#include <filesystem>
#include <vector>

#include "Platform/Media/FfmpegHandles.h"

namespace platform::media {

namespace {

// The containers a picked movie comes in.
constexpr const char* kMovieFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi";

// Closes the file before the context that points to it. remux() relies on this at each return, so
// the partial file is already closed when it is renamed or removed.
struct OutputCloser {
    void operator()(AVFormatContext* context) const {
        if (!context) return;
        if (context->pb) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
using OutputHandle = std::unique_ptr<AVFormatContext, OutputCloser>;

std::optional<std::string> remux(const std::string& sourcePath, const std::string& target) {
    FormatHandle input = openLocalMediaFile(sourcePath, kMovieFormats);
    if (!input) return "cannot open " + sourcePath;
    if (avformat_find_stream_info(input.get(), nullptr) < 0) return "no stream information";

    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "mp4", target.c_str()) < 0 || !raw)
        return "no MPEG-4 muxer";
    OutputHandle output(raw);

    // Each video and audio stream of the source, copied; the others are left out.
    std::vector<int> mapping(input->nb_streams, -1);
    // The mapping gives each source stream its output index, or -1 when it is left out: video,
    // data, audio becomes 0, -1, 1.
    bool hasVideo = false;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* parameters = input->streams[i]->codecpar;
        if (parameters->codec_type != AVMEDIA_TYPE_VIDEO &&
            parameters->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        // Anything but 1 refuses the export, including FFmpeg's answer that it does not know.
        if (avformat_query_codec(output->oformat, parameters->codec_id, FF_COMPLIANCE_NORMAL) != 1)
            return std::string("a stream MPEG-4 cannot hold: ") + avcodec_get_name(parameters->codec_id);
        AVStream* stream = avformat_new_stream(output.get(), nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, parameters) < 0)
            return "cannot add a stream";
        // The tag belongs to the source container and may be invalid in MPEG-4; 0 lets the muxer
        // choose its own.
        stream->codecpar->codec_tag = 0;
        stream->time_base = input->streams[i]->time_base;
        mapping[i] = stream->index;
        hasVideo = hasVideo || parameters->codec_type == AVMEDIA_TYPE_VIDEO;
    }
    if (!hasVideo) return "no video stream";

    if (avio_open(&output->pb, target.c_str(), AVIO_FLAG_WRITE) < 0) return "cannot write " + target;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);  // playable while it downloads
    const int header = avformat_write_header(output.get(), &options);
    av_dict_free(&options);
    if (header < 0) return "cannot write the MPEG-4 header";

    PacketHandle packet(av_packet_alloc());
    if (!packet) return "out of memory";
    int rc = 0;
    while ((rc = av_read_frame(input.get(), packet.get())) >= 0) {
        const int index = packet->stream_index;
        // Reading may discover streams that were not there when the mapping was sized, hence the
        // bounds check.
        if (index < 0 || static_cast<unsigned>(index) >= mapping.size() || mapping[index] < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        AVStream* to = output->streams[mapping[index]];
        // Writing the header may have changed the output's time base, so it is read from the
        // stream now. A timestamp of 300 at 1/600 s becomes 7,680 at 1/15,360 s, both half a
        // second.
        av_packet_rescale_ts(packet.get(), input->streams[index]->time_base, to->time_base);
        packet->stream_index = to->index;
        // The old byte position means nothing in the new file; -1 marks it unknown.
        packet->pos = -1;
        // This call takes over the packet's data and leaves the packet blank, so it needs no unref
        // here.
        if (av_interleaved_write_frame(output.get(), packet.get()) < 0) return "cannot write a packet";
    }
    // The loop ends on any negative code, and only a true end of file counts as a complete movie.
    if (rc != AVERROR_EOF) return "the movie ends in a broken packet";
    if (av_write_trailer(output.get()) < 0) return "cannot finish the MPEG-4 file";
    return std::nullopt;
}

}  // namespace

std::string mpeg4PathFor(const std::string& sourcePath) {
    return std::filesystem::path(sourcePath).replace_extension("mp4").string();
}

std::optional<std::string> exportToMpeg4(const std::string& sourcePath,
                                         const std::string& destination) {
    // Written under a name of its own and moved into place once complete, so a failed export
    // never leaves a half file, and an export onto its own source reads an intact source.
    const std::string partial = destination + ".part";
    auto error = remux(sourcePath, partial);
    std::error_code ignored;
    if (!error) {
        std::filesystem::rename(partial, destination, ignored);
        if (ignored) error = "cannot move the file into place: " + ignored.message();
    }
    // The message was built above, before this call reuses the error code. Removing a partial file
    // that was never created does no harm.
    if (error) std::filesystem::remove(partial, ignored);
    return error;
}

}  // namespace platform::media
