/*
 * Reads JPEG sizes and decodes JPEG bytes to RGBA rows with libjpeg. Both public functions check
 * the first bytes, create a heap session, arm setjmp and then read the header through one shared
 * start function. A fatal libjpeg error jumps back to that setjmp and yields no value, while the
 * session's destructor frees the decompressor on every return.
 */
#include "Platform/Graphics/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

namespace platform::jpeg {

namespace {

// libjpeg reports a fatal error through error_exit, which must not return: it jumps back to the
// decoding function. Everything that must outlive the jump lives in this heap object, which
// the function reaches through a pointer set before setjmp.
struct Session {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf failed{};
    // Set once jpeg_create_decompress has returned, so a failure inside it does not lead to
    // destroying a half-made decompressor.
    bool created = false;
    std::vector<std::uint8_t> row;
    Decoded out;

    ~Session() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

// libjpeg hands back the struct whose client_data start() filled in, which is how the handler
// finds the jump target.
[[noreturn]] void onError(j_common_ptr common) {
    auto* session = static_cast<Session*>(common->client_data);
    std::longjmp(session->failed, 1);
}

void ignoreMessage(j_common_ptr) {}

// Creates the decompressor over `bytes`; false when libjpeg refused.
bool start(Session& session, std::span<const std::uint8_t> bytes) {
    session.info.err = jpeg_std_error(&session.errors);
    session.errors.error_exit = onError;
    session.errors.output_message = ignoreMessage;  // corrupt-data warnings are not ours to print
    // Must precede the create call, which can already report an error and keeps this pointer when
    // it clears the struct.
    session.info.client_data = &session;
    jpeg_create_decompress(&session.info);
    session.created = true;
    jpeg_mem_src(&session.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    return jpeg_read_header(&session.info, TRUE) == JPEG_HEADER_OK;
}

// Computes value * by / 255, rounded to nearest: 200 and 128 give 25727 / 255 = 100.
std::uint8_t scaled(unsigned value, unsigned by) { return static_cast<std::uint8_t>((value * by + 127) / 255); }

}  // namespace

bool looksLikeJpeg(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::optional<Dimensions> readDimensions(std::span<const std::uint8_t> bytes) {
    if (!looksLikeJpeg(bytes)) return std::nullopt;
    const auto session = std::make_unique<Session>();
    if (setjmp(session->failed) != 0) return std::nullopt;
    if (!start(*session, bytes)) return std::nullopt;
    return Dimensions{static_cast<int>(session->info.image_width), static_cast<int>(session->info.image_height)};
}

std::optional<Decoded> decode(std::span<const std::uint8_t> bytes, long long maxPixels) {
    if (!looksLikeJpeg(bytes)) return std::nullopt;
    const auto session = std::make_unique<Session>();
    // Must be armed before start(), since any later libjpeg call may jump here.
    if (setjmp(session->failed) != 0) return std::nullopt;
    if (!start(*session, bytes)) return std::nullopt;
    jpeg_decompress_struct& info = session->info;
    const long long pixels = static_cast<long long>(info.image_width) * info.image_height;
    // Checked after the header but before output memory is allocated, so a huge declared size
    // costs little. The product is 64-bit to avoid overflow.
    if (pixels <= 0 || pixels > maxPixels) return std::nullopt;
    // libjpeg converts YCCK to CMYK but not to RGB, so both go through the row buffer and are
    // converted below.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    const auto width = static_cast<std::size_t>(info.output_width);
    const auto height = static_cast<std::size_t>(info.output_height);
    Decoded& out = session->out;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.rgba.resize(width * height * 4);
    session->row.resize(width * 4);
    while (info.output_scanline < info.output_height) {
        std::uint8_t* target = out.rgba.data() + static_cast<std::size_t>(info.output_scanline) * width * 4;
        JSAMPROW rows[1] = {cmyk ? session->row.data() : target};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) return std::nullopt;
        if (!cmyk) continue;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* p = session->row.data() + x * 4;
            std::uint8_t* q = target + x * 4;
            // The values are inverted, 255 meaning no ink, so multiplying by black darkens: 0
            // gives black.
            q[0] = scaled(p[0], p[3]);
            q[1] = scaled(p[1], p[3]);
            q[2] = scaled(p[2], p[3]);
            q[3] = 255;
        }
    }
    jpeg_finish_decompress(&info);
    return std::move(session->out);
}

}  // namespace platform::jpeg
