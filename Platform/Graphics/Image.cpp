/*
 * Builds images from encoded bytes, raw pixels or plain colours, and derives resized, cropped,
 * tinted and re-encoded ones from them. Encoded data passes a header check and a pixel budget
 * before a decoder runs; JPEG then goes to its own decoder and other formats to stb_image, and the
 * pixels end up in fromPixels(). Operations taking sizes in points turn them into pixels with the
 * image's scale, then either fill a new buffer or share the existing one, which is never changed.
 * Failures come back as the empty image. Pictures found by name are kept in a cache shared by all
 * threads behind a mutex.
 */
#include "Platform/Graphics/Image.h"

#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "Platform/Core/Bundle.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Graphics/ImageBuffer.h"
#include "Platform/Graphics/JpegDecoder.h"

namespace platform {

namespace {

// Larger pictures are refused rather than decoded (about 256 MB of pixels).
constexpr long long kMaxPixels = 64LL * 1024 * 1024;

std::shared_ptr<ImageBuffer> makeBuffer(int w, int h, std::vector<std::uint8_t> rgba) {
    return std::make_shared<ImageBuffer>(w, h, std::move(rgba));
}

// Pixels of a length in points; nonsense lengths and sides over what the drawing library takes
// give 0, and the callers refuse sizes over the pixel budget through fitsBudget().
int toPixels(double points, double scale) {
    double pixels = points * scale;
    // This test has to come before the rounding, because lround() has no defined result for NaN or
    // infinity. 100.4 points at scale 2 are 200.8 and give 201 pixels; 0.2 points at scale 1 round
    // to 0, which fitsBudget() refuses.
    if (!std::isfinite(pixels) || pixels <= 0 || pixels > 32767) return 0;
    return static_cast<int>(std::lround(pixels));
}

// The product is taken in 64 bits, as two int sides can overflow an int. 8192 × 8192 is exactly
// the budget and still passes.
bool fitsBudget(int w, int h) { return w > 0 && h > 0 && static_cast<long long>(w) * h <= kMaxPixels; }

// A colour component of 0..1 as a byte.
std::uint8_t channel(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// Callback for the stb writers, with the output vector as context. A writer may deliver a file in
// several pieces, so each call appends.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Encoding the empty image gives no bytes; returning before the stream opens keeps an existing
    // file from being truncated.
    if (bytes.empty()) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

double scaleFromName(std::string_view stem) {
    if (stem.ends_with("@2x")) return 2;
    if (stem.ends_with("@3x")) return 3;
    return 1;
}

// Whether every chunk of a PNG, up to its end chunk, lies within the file (true for other
// formats). The decoder sizes its data buffer by a chunk's declared length before it reads the
// chunk, so a few bytes declaring a long one would make it ask for gigabytes.
bool pngChunksLieWithinFile(std::span<const std::uint8_t> bytes) {
    constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    constexpr std::size_t kChunkFrame = 12;  // length, type and check sum around the data
    if (bytes.size() < sizeof kSignature || !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin()))
        return true;
    std::size_t pos = sizeof kSignature;
    // pos never passes the end, since each step has been checked against the remaining bytes, so
    // the unsigned subtraction cannot wrap.
    while (bytes.size() - pos >= kChunkFrame) {
        const auto* chunk = bytes.data() + pos;
        // Chunk lengths are big-endian: the bytes 00 00 00 0D mean 13.
        const std::size_t length = std::size_t{chunk[0]} << 24 | std::size_t{chunk[1]} << 16 |
                                   std::size_t{chunk[2]} << 8 | std::size_t{chunk[3]};
        // Compared with what is left after the 12 frame bytes. With 33 bytes in all and pos at 8,
        // a chunk may declare at most 33 - 8 - 12 = 13 bytes of data.
        if (length > bytes.size() - pos - kChunkFrame) return false;
        if (std::equal(chunk + 4, chunk + 8, "IEND")) return true;
        pos += kChunkFrame + length;
    }
    // The bytes ran out before an IEND chunk, so a truncated PNG is refused here.
    return false;
}

// Gate in front of the decoders: reads only structure and dimensions, so an oversized picture is
// turned away before its pixels are allocated. The upper length limit exists because stb_image
// takes the length as an int, and the casts below rely on it.
bool acceptableHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    if (!pngChunksLieWithinFile(bytes)) return false;
    if (jpeg::looksLikeJpeg(bytes)) {
        const auto dimensions = jpeg::readDimensions(bytes);
        return dimensions && fitsBudget(dimensions->width, dimensions->height);
    }
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &comp)) return false;
    return fitsBudget(w, h);
}

// The number of frames of a GIF, read from its block structure without decoding; 0 when the
// structure is broken. The decoder keeps every frame in memory at once, so this is checked first.
std::size_t countGifFrames(std::span<const std::uint8_t> bytes) {
    // A GIF starts with a 6-byte signature and a 7-byte screen descriptor. Byte 10 holds the
    // flags: the top bit announces a global colour table and the low three bits n give it 2^(n+1)
    // entries of 3 bytes, so n = 7 skips 768 bytes.
    std::size_t pos = 13;
    if (bytes.size() < pos) return 0;
    if (bytes[10] & 0x80) pos += 3u * (1u << ((bytes[10] & 0x07) + 1));
    // Data comes as a chain of sub-blocks, each a length byte and that many bytes, ended by a
    // length of 0. Gives false when the bytes run out before that end.
    auto skipSubBlocks = [&]() {
        while (pos < bytes.size()) {
            std::size_t length = bytes[pos++];
            if (length == 0) return true;
            pos += length;
        }
        return false;
    };
    std::size_t frames = 0;
    while (pos < bytes.size()) {
        std::uint8_t block = bytes[pos++];
        if (block == 0x3B) break;
        // An extension, such as a frame's delay or a comment: a label byte and then sub-blocks. It
        // adds no frame.
        if (block == 0x21) {
            ++pos;  // label
            if (!skipSubBlocks()) break;
        } else if (block == 0x2C) {
            // Nine descriptor bytes follow the 0x2C: position, size and, last, the flags, which
            // can announce a colour table for this frame alone.
            if (pos + 9 > bytes.size()) break;
            std::uint8_t flags = bytes[pos + 8];
            pos += 9;
            if (flags & 0x80) pos += 3u * (1u << ((flags & 0x07) + 1));
            ++pos;  // LZW minimum code size
            // Counted before its data is walked, so a frame whose data is cut short still weighs
            // on the budget in decodeFrames().
            ++frames;
            if (!skipSubBlocks()) break;
        } else {
            break;
        }
    }
    return frames;
}

// Resamples straight-alpha RGBA (the resizer weights colours by alpha).
std::vector<std::uint8_t> resample(const std::uint8_t* src, int sw, int sh, int stride, int dw, int dh) {
    // The result is packed without gaps, while `stride` describes the source rows only. That lets
    // resizedToFill() pass a window inside a larger picture.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(dw) * dh * 4);
    // Shrinking averages the covered pixels (cheap and without ringing); growing interpolates.
    stbir_filter filter = dw <= sw && dh <= sh ? STBIR_FILTER_BOX : STBIR_FILTER_CATMULLROM;
    // Both sides must shrink or stay equal for the box filter: 10 × 10 to 20 × 5 grows one side
    // and therefore interpolates. The 3 is the index of the alpha channel, and the linear setting
    // averages the stored values without gamma conversion.
    stbir_resize_uint8_generic(src, sw, sh, stride, out.data(), dw, dh, dw * 4, 4, 3, 0, STBIR_EDGE_CLAMP, filter,
                               STBIR_COLORSPACE_LINEAR, nullptr);
    return out;
}

// Guards namedCache, which named() and clearNamedCache() may touch from several threads.
std::mutex namedMutex;
std::map<std::string, Image> namedCache;

}  // namespace

Image Image::fromPixels(int pixelWidth, int pixelHeight, std::vector<std::uint8_t> rgba, double scale) {
    // The sides are tested before the casts: as unsigned numbers, -1 × -1 multiplies to 1 and
    // would let a 4-byte vector through.
    if (pixelWidth <= 0 || pixelHeight <= 0 ||
        rgba.size() != static_cast<std::size_t>(pixelWidth) * static_cast<std::size_t>(pixelHeight) * 4)
        return {};
    return ImageAccess::make(makeBuffer(pixelWidth, pixelHeight, std::move(rgba)), scale);
}

Image Image::fromRGB(int pixelWidth, int pixelHeight, std::span<const std::uint8_t> rgb, int stride, double scale) {
    if (!fitsBudget(pixelWidth, pixelHeight)) return {};
    std::size_t rowBytes = static_cast<std::size_t>(pixelWidth) * 3;
    std::size_t step = stride > 0 ? static_cast<std::size_t>(stride) : rowBytes;
    // The last row needs no padding after it: width 2, height 3 and a stride of 8 need 8 × 2 + 6 =
    // 22 bytes. A stride shorter than a row would make rows overlap and is refused.
    if (step < rowBytes || rgb.size() < step * (static_cast<std::size_t>(pixelHeight) - 1) + rowBytes) return {};
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(pixelWidth) * pixelHeight * 4);
    std::uint8_t* out = rgba.data();
    for (int y = 0; y < pixelHeight; ++y) {
        const std::uint8_t* row = rgb.data() + step * static_cast<std::size_t>(y);
        for (int x = 0; x < pixelWidth; ++x, row += 3, out += 4) {
            out[0] = row[0];
            out[1] = row[1];
            out[2] = row[2];
            out[3] = 255;
        }
    }
    return fromPixels(pixelWidth, pixelHeight, std::move(rgba), scale);
}

Image Image::filled(Size size, Color color, double scale) {
    // An unusable scale becomes 1 before toPixels() multiplies by it; otherwise both sides would
    // come out as 0.
    if (!std::isfinite(scale) || scale <= 0) scale = 1;
    int w = toPixels(size.width, scale);
    int h = toPixels(size.height, scale);
    if (!fitsBudget(w, h)) return {};
    // The colour is turned into bytes once and then repeated for each pixel.
    std::uint8_t px[4] = {channel(color.r), channel(color.g), channel(color.b), channel(color.a)};
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) std::copy(px, px + 4, rgba.begin() + static_cast<long>(i));
    return fromPixels(w, h, std::move(rgba), scale);
}

Image Image::decode(std::span<const std::uint8_t> bytes, double scale) {
    // Must stay first: the decoders below allocate by the dimensions the data declares.
    if (!acceptableHeader(bytes)) return {};
    if (jpeg::looksLikeJpeg(bytes)) {
        auto decoded = jpeg::decode(bytes, kMaxPixels);
        if (!decoded) return {};
        return fromPixels(decoded->width, decoded->height, std::move(decoded->rgba), scale);
    }
    int w = 0, h = 0, comp = 0;
    // The final 4 asks for RGBA whatever the source holds, so grey and opaque pictures come out in
    // the same layout; comp only reports the original channel count.
    std::uint8_t* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &comp, 4);
    if (!data) return {};
    // Copied into a vector because the decoder's memory has to be released with stbi_image_free().
    std::vector<std::uint8_t> rgba(data, data + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(data);
    return fromPixels(w, h, std::move(rgba), scale);
}

Image Image::fromFile(const std::string& path) {
    // An unreadable file becomes an empty string, which decode() refuses, so the caller gets the
    // empty image.
    std::string bytes = files::readFile(path).value_or(std::string());
    return decode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                  scaleFromName(std::filesystem::path(path).stem().string()));
}

std::vector<Image::Frame> Image::decodeFrames(std::span<const std::uint8_t> bytes, double scale) {
    if (!acceptableHeader(bytes)) return {};
    bool isGif = bytes.size() >= 6 && std::equal(bytes.begin(), bytes.begin() + 3, "GIF");
    if (!isGif) {
        Image single = decode(bytes, scale);
        if (single.isEmpty()) return {};
        return {Frame{single, 0}};
    }
    {
        int w = 0, h = 0, comp = 0;
        stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &comp);
        // A 400 × 300 GIF has 120,000 pixels a frame: 559 frames fit the budget of 67,108,864,
        // while 560 fall back to the first frame alone.
        std::size_t count = countGifFrames(bytes);
        // All frames together within the pixel budget, or just the first one.
        if (count == 0 || static_cast<long long>(count) * w * h > kMaxPixels) {
            Image first = decode(bytes, scale);
            if (first.isEmpty()) return {};
            return {Frame{first, 0}};
        }
    }
    int* delays = nullptr;
    int w = 0, h = 0, frames = 0, comp = 0;
    std::uint8_t* data = stbi_load_gif_from_memory(bytes.data(), static_cast<int>(bytes.size()), &delays, &w, &h,
                                                   &frames, &comp, 4);
    std::vector<Frame> out;
    if (!data) return out;
    std::size_t frameBytes = static_cast<std::size_t>(w) * h * 4;
    for (int i = 0; i < frames; ++i) {
        // The frames lie one after another in a single block, each w × h × 4 bytes, and each is
        // copied into an image of its own. Delays arrive in milliseconds, so 100 becomes 0.1
        // seconds.
        const std::uint8_t* start = data + frameBytes * static_cast<std::size_t>(i);
        out.push_back(Frame{fromPixels(w, h, std::vector<std::uint8_t>(start, start + frameBytes), scale),
                            delays ? delays[i] / 1000.0 : 0});
    }
    // Pixels and delays are separate allocations, and both have to be freed.
    stbi_image_free(data);
    if (delays) stbi_image_free(delays);
    return out;
}

Image Image::named(std::string_view name) {
    return named(name, (std::filesystem::path(Bundle::resourcesPath()) / "images").string());
}

// Reduces the name to a stem and an optional extension, looks that pair up in the cache, and
// searches the folder only on a miss.
Image Image::named(std::string_view name, const std::string& imagesFolder) {
    if (name.empty()) return {};
    // A name is a file name in the folder, never a path.
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos || name == "." || name == "..")
        return {};
    std::string stem(name);
    std::string extension;
    // A dot at the very start does not begin an extension. An ending that is no known picture type
    // stays in the stem, so "icon.v2" is searched as "icon.v2.png" and so on. The comparison
    // ignores case, but the extension is kept as written.
    if (auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) {
        std::string ext = stem.substr(dot + 1);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "gif") {
            extension = stem.substr(dot);
            stem.resize(dot);
        }
    }
    // With the suffix removed, "icon" and "icon@2x" share one cache entry and find the same file;
    // the suffix asked for does not limit the search.
    for (const char* suffix : {"@2x", "@3x"}) {
        if (stem.ends_with(suffix)) stem.resize(stem.size() - 3);
    }
    // The line break keeps folder and name from running together, so "a" with "bc" differs from
    // "ab" with "c".
    std::string key = imagesFolder + '\n' + stem + extension;
    {
        // The lock covers just the lookup, so slow decoding does not block other threads. Two
        // threads may therefore load the same picture at once.
        std::lock_guard lock(namedMutex);
        if (auto it = namedCache.find(key); it != namedCache.end()) return it->second;
    }
    std::vector<std::string> extensions;
    if (!extension.empty()) extensions.push_back(extension);
    for (const char* e : {".png", ".jpg", ".jpeg", ".gif"})
        if (extension.empty()) extensions.emplace_back(e);
    Image found;
    std::error_code error;
    for (const char* suffix : {"@2x", "@3x", ""}) {
        for (const std::string& ext : extensions) {
            std::filesystem::path path = std::filesystem::path(imagesFolder) / (stem + suffix + ext);
            // The overload with an error code is used so that an unreadable folder counts as no
            // file instead of throwing. A file that exists but cannot be decoded is also passed
            // over, and the search goes on.
            if (!std::filesystem::is_regular_file(path, error)) continue;
            found = fromFile(path.string());
            if (!found.isEmpty()) break;
        }
        if (!found.isEmpty()) break;
    }
    // A missing name is remembered too: screens ask for the same names on every redraw.
    std::lock_guard lock(namedMutex);
    // emplace() leaves an entry that another thread stored meanwhile. A remembered miss stays
    // until clearNamedCache(), so a file added later is not seen before that.
    namedCache.emplace(key, found);
    return found;
}

void Image::clearNamedCache() {
    // Images already handed out stay valid, since they hold their own share of the pixels.
    std::lock_guard lock(namedMutex);
    namedCache.clear();
}

int Image::pixelWidth() const { return buffer_ ? buffer_->width : 0; }
int Image::pixelHeight() const { return buffer_ ? buffer_->height : 0; }
// 200 pixels at scale 2 are 100 points; the empty image has a size of 0 × 0.
Size Image::size() const { return {pixelWidth() / scale_, pixelHeight() / scale_}; }
const std::uint8_t* Image::pixels() const { return buffer_ ? buffer_->rgba.data() : nullptr; }

Color Image::pixelAt(int x, int y) const {
    if (!buffer_ || x < 0 || y < 0 || x >= buffer_->width || y >= buffer_->height) return Color::clear();
    const std::uint8_t* p = buffer_->rgba.data() + (static_cast<std::size_t>(y) * buffer_->width + x) * 4;
    return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
}

std::vector<std::uint8_t> Image::pngData() const {
    std::vector<std::uint8_t> out;
    if (!buffer_) return out;
    stbi_write_png_to_func(appendBytes, &out, buffer_->width, buffer_->height, 4, buffer_->rgba.data(),
                           buffer_->width * 4);
    return out;
}

std::vector<std::uint8_t> Image::jpegData(double quality) const {
    std::vector<std::uint8_t> out;
    if (!buffer_) return out;
    // JPEG has no alpha: transparent parts come out as if drawn over black.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(buffer_->width) * buffer_->height * 3);
    const std::uint8_t* src = buffer_->rgba.data();
    for (std::size_t i = 0, j = 0; j < rgb.size(); i += 4, j += 3) {
        // Adding 127 rounds the division to the nearest value: 201 at alpha 128 is 25,728 / 255,
        // about 100.9, and gives 101 where plain division would give 100.
        unsigned alpha = src[i + 3];
        for (int k = 0; k < 3; ++k) rgb[j + k] = static_cast<std::uint8_t>((src[i + k] * alpha + 127) / 255);
    }
    // 0.85 becomes 85. The lowest quality passed on is 1, so a quality of 0 still encodes.
    int q = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
    stbi_write_jpg_to_func(appendBytes, &out, buffer_->width, buffer_->height, 3, rgb.data(), q);
    return out;
}

bool Image::writePng(const std::string& path) const { return writeFile(path, pngData()); }
bool Image::writeJpeg(const std::string& path, double quality) const { return writeFile(path, jpegData(quality)); }

Image Image::resized(Size size) const {
    if (!buffer_) return {};
    int w = toPixels(size.width, scale_);
    int h = toPixels(size.height, scale_);
    if (!fitsBudget(w, h)) return {};
    // Nothing to resample: the same pixel buffer is shared, so identity() stays the same and the
    // caps are kept. The resampled result below has a new buffer and no caps.
    if (w == buffer_->width && h == buffer_->height) return withScale(scale_);
    return fromPixels(w, h, resample(buffer_->rgba.data(), buffer_->width, buffer_->height, buffer_->width * 4, w, h),
                      scale_);
}

Image Image::resizedToFill(Size size) const {
    if (!buffer_) return {};
    int tw = toPixels(size.width, scale_);
    int th = toPixels(size.height, scale_);
    if (!fitsBudget(tw, th)) return {};
    // The centred part of the source with the target's aspect ratio, then scaled to the target.
    double sw = buffer_->width;
    double sh = buffer_->height;
    double cropW = sw;
    double cropH = sh;
    // Compares the aspect ratios by cross-multiplying. For 400 × 200 into 100 × 100, 40,000
    // exceeds 20,000: the source is too wide, so 200 of its columns are used, starting at column
    // 100.
    if (sw * th > sh * tw)
        cropW = sh * tw / th;
    else
        cropH = sw * th / tw;
    // An extreme target can round the cut to nothing: 2 × 2 into 100 × 1 needs a height of 0.02,
    // which is raised to one row.
    int cw = std::clamp(static_cast<int>(std::lround(cropW)), 1, buffer_->width);
    int ch = std::clamp(static_cast<int>(std::lround(cropH)), 1, buffer_->height);
    int cx = (buffer_->width - cw) / 2;
    int cy = (buffer_->height - ch) / 2;
    // The window starts inside the source and keeps the full row stride, so the cut needs no copy
    // of its own.
    const std::uint8_t* start = buffer_->rgba.data() + (static_cast<std::size_t>(cy) * buffer_->width + cx) * 4;
    return fromPixels(tw, th, resample(start, cw, ch, buffer_->width * 4, tw, th), scale_);
}

Image Image::resizedToFit(Size size) const {
    if (!buffer_ || size.width <= 0 || size.height <= 0) return {};
    Size own = this->size();
    // The smaller factor makes both sides fit: 400 × 200 into 100 × 100 gives 0.25 and so 100 ×
    // 50. A factor above 1 enlarges a small picture.
    double factor = std::min(size.width / own.width, size.height / own.height);
    Size fitted{own.width * factor, own.height * factor};
    // Keeps each side at one pixel or more. A 1000 × 1 picture fitted into 100 × 100 at scale 1
    // would be 0.1 high, which rounds to 0 and would come back empty.
    fitted.width = std::max(fitted.width, 1 / scale_);
    fitted.height = std::max(fitted.height, 1 / scale_);
    return resized(fitted);
}

Image Image::cropped(const Rect& rect) const {
    if (!buffer_) return {};
    // Pixels that are only partly covered are included: at scale 2, x 0.25 with width 1 covers
    // pixels 0.5 to 2.5, which integral() widens to 0 to 3.
    Rect px = Rect{rect.minX() * scale_, rect.minY() * scale_, rect.standardized().width() * scale_,
                   rect.standardized().height() * scale_}
                  .integral();
    auto inside = px.intersection(Rect{0, 0, double(buffer_->width), double(buffer_->height)});
    if (!inside) return {};
    // These casts lose nothing, since both rectangles have whole edges, and the intersection keeps
    // the indices inside the buffer.
    int x0 = static_cast<int>(inside->minX());
    int y0 = static_cast<int>(inside->minY());
    int w = static_cast<int>(inside->width());
    int h = static_cast<int>(inside->height());
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = buffer_->rgba.data() + (static_cast<std::size_t>(y0 + y) * buffer_->width + x0) * 4;
        std::copy(row, row + static_cast<std::size_t>(w) * 4, out.begin() + static_cast<long>(y) * w * 4);
    }
    return fromPixels(w, h, std::move(out), scale_);
}

Image Image::withScale(double scale) const {
    if (!buffer_) return {};
    if (!std::isfinite(scale) || scale <= 0) scale = 1;
    // Shares the buffer, so identity() does not change. The caps are in points and are carried
    // over as the same numbers, although the size in points changes with the scale.
    return ImageAccess::make(buffer_, scale, capInsets_);
}

Image Image::stretchable(double leftCapWidth, double topCapHeight) const {
    Size own = size();
    EdgeInsets caps;
    // For a width of 30 and a left cap of 10, the right cap is 30 - 10 - 1 = 19, leaving one point
    // to stretch. A left cap of 30 or more takes the whole width, and the right cap stops at 0.
    if (leftCapWidth > 0) {
        caps.left = std::min(leftCapWidth, own.width);
        caps.right = std::max(0.0, own.width - caps.left - 1);
    }
    if (topCapHeight > 0) {
        caps.top = std::min(topCapHeight, own.height);
        caps.bottom = std::max(0.0, own.height - caps.top - 1);
    }
    return resizable(caps);
}

Image Image::resizable(const EdgeInsets& capInsets) const {
    if (!buffer_) return {};
    // Negative insets count as 0. If all four end up as 0, isStretchable() is false and the
    // picture stretches as a whole.
    EdgeInsets caps{std::max(0.0, capInsets.top), std::max(0.0, capInsets.left), std::max(0.0, capInsets.bottom),
                    std::max(0.0, capInsets.right)};
    return ImageAccess::make(buffer_, scale_, caps);
}

bool Image::isStretchable() const { return !(capInsets_ == EdgeInsets{}); }

Image Image::drawnInSize(Size size) const {
    if (!buffer_) return {};
    int w = toPixels(size.width, scale_);
    int h = toPixels(size.height, scale_);
    if (!fitsBudget(w, h)) return {};
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale_, scale_);
    // The rectangle is worked back from the rounded pixels so that it covers the surface to its
    // edge: 10.3 points at scale 2 round to 21 pixels, which are drawn as 10.5 points.
    detail::drawImage(cr, *this, Rect{0, 0, w / scale_, h / scale_});
    // The context goes before the surface is read, and the surface is destroyed only once the
    // image has been made from it.
    cairo_destroy(cr);
    Image out = detail::imageFromSurface(surface, scale_);
    cairo_surface_destroy(surface);
    return out;
}

Image Image::tinted(Color color) const {
    if (!buffer_) return {};
    std::vector<std::uint8_t> out(buffer_->rgba.size());
    std::uint8_t r = channel(color.r), g = channel(color.g), b = channel(color.b);
    double alpha = std::clamp(color.a, 0.0, 1.0);
    for (std::size_t i = 0; i < out.size(); i += 4) {
        out[i] = r;
        out[i + 1] = g;
        out[i + 2] = b;
        // The colour's own alpha multiplies the picture's: 200 at 0.5 gives 100. Transparent
        // pixels take the colour too but stay transparent.
        out[i + 3] = static_cast<std::uint8_t>(std::lround(buffer_->rgba[i + 3] * alpha));
    }
    // Built directly rather than through fromPixels(), which takes no caps, so a stretchable
    // picture stays stretchable. The new buffer gives it a new identity().
    return ImageAccess::make(makeBuffer(buffer_->width, buffer_->height, std::move(out)), scale_, capInsets_);
}

}  // namespace platform
