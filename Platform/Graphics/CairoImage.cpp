/*
 * Converts between straight-alpha RGBA buffers and Cairo's premultiplied ARGB32 surfaces, and
 * draws images whole or as nine stretched slices. drawImage gets its surface from imageSurface,
 * which builds it with makeSurface on first use and keeps it in the image's buffer; drawSlice then
 * paints each piece. imageFromSurface goes the other way. Each non-null surface from imageSurface
 * carries a reference that its caller must release.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Graphics/ImageBuffer.h"

namespace platform::detail {

namespace {

cairo_surface_t* makeSurface(const ImageBuffer& buffer) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, buffer.width, buffer.height);
    // Cairo reports failure through the surface's status, not a null pointer. A failed surface has
    // no pixels to write, so it is returned before the fill.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < buffer.height; ++y) {
        const std::uint8_t* src = buffer.rgba.data() + static_cast<std::size_t>(y) * buffer.width * 4;
        // Rows start at multiples of the stride, which Cairo may make wider than width * 4.
        auto* dst = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < buffer.width; ++x, src += 4) {
            std::uint32_t a = src[3];
            // Premultiplies with rounding: 200 at alpha 128 becomes (25600 + 127) / 255 = 100.
            std::uint32_t r = (src[0] * a + 127) / 255;
            std::uint32_t g = (src[1] * a + 127) / 255;
            std::uint32_t b = (src[2] * a + 127) / 255;
            // ARGB32 is defined as a native-endian 32-bit word, so the pixel is composed by shifts
            // rather than written byte by byte.
            dst[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // Cairo must be told that its pixels were changed directly, or it may go on using what it had
    // cached.
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Draws the source rectangle (pixels of `surface`) into the destination rectangle (user units).
void drawSlice(cairo_t* cr, cairo_surface_t* surface, double sx, double sy, double sw, double sh, double dx,
               double dy, double dw, double dh, const Color* tint) {
    // Zero-sized pieces are normal in nine-slice drawing, for example with a cap of 0; this also
    // keeps the divisions below from dividing by zero.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    cairo_surface_t* slice = cairo_surface_create_for_rectangle(surface, sx, sy, sw, sh);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(slice);
    // Repeats the edge pixels when the filter samples past the slice; otherwise transparency would
    // blend in and show as seams between slices.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_matrix_t matrix;
    // Pattern space maps user space back to slice pixels.
    cairo_matrix_init_scale(&matrix, sw / dw, sh / dh);
    // cairo_matrix_translate makes the shift apply before the scale. For a slice 10 pixels wide
    // drawn 40 wide at x = 100, user x 120 becomes (120 - 100) * 10 / 40 = pixel 5.
    cairo_matrix_translate(&matrix, -dx, -dy);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_save(cr);
    cairo_rectangle(cr, dx, dy, dw, dh);
    cairo_clip(cr);
    // With a tint the image serves only as a mask: its alpha shapes the tint colour and its own
    // colours are ignored.
    if (tint) {
        cairo_set_source_rgba(cr, tint->r, tint->g, tint->b, tint->a);
        cairo_mask(cr, pattern);
    } else {
        cairo_set_source(cr, pattern);
        cairo_paint(cr);
    }
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(slice);
}

}  // namespace

cairo_surface_t* imageSurface(const Image& image) {
    const auto& buffer = ImageAccess::buffer(image);
    if (!buffer) return nullptr;
    // Held across the check and the build, so threads drawing the same image share one surface
    // instead of each making their own.
    std::lock_guard lock(buffer->surfaceMutex);
    if (!buffer->surface) buffer->surface = makeSurface(*buffer);
    return cairo_surface_reference(buffer->surface);
}

// Reads the pixels as premultiplied 32-bit ARGB. A surface without pixel data or with no area
// gives an empty Image.
Image imageFromSurface(cairo_surface_t* surface, double scale) {
    cairo_surface_flush(surface);
    int w = cairo_image_surface_get_width(surface);
    int h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || w <= 0 || h <= 0) return {};
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        std::uint8_t* dst = rgba.data() + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, dst += 4) {
            std::uint32_t px = src[x];
            std::uint32_t a = px >> 24;
            std::uint32_t r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
            // Undoes the premultiplication; alpha 0 would divide by zero and 255 needs no change.
            // Rounding can lose a step: 200 at alpha 128 was stored as 100 and returns as (25500 +
            // 64) / 128 = 199. The cap at 255 handles colours stored larger than their alpha.
            if (a != 0 && a != 255) {
                r = std::min(255u, (r * 255 + a / 2) / a);
                g = std::min(255u, (g * 255 + a / 2) / a);
                b = std::min(255u, (b * 255 + a / 2) / a);
            }
            dst[0] = static_cast<std::uint8_t>(r);
            dst[1] = static_cast<std::uint8_t>(g);
            dst[2] = static_cast<std::uint8_t>(b);
            dst[3] = static_cast<std::uint8_t>(a);
        }
    }
    return Image::fromPixels(w, h, std::move(rgba), scale);
}

void drawImage(cairo_t* cr, const Image& image, const Rect& destRect, const Color* tint) {
    cairo_surface_t* surface = imageSurface(image);
    if (!surface) return;
    // Turns negative sizes into positive ones, since drawSlice skips them.
    Rect dest = destRect.standardized();
    double pw = image.pixelWidth();
    double ph = image.pixelHeight();
    double scale = image.scale();
    if (!image.isStretchable()) {
        drawSlice(cr, surface, 0, 0, pw, ph, dest.x(), dest.y(), dest.width(), dest.height(), tint);
        cairo_surface_destroy(surface);
        return;
    }
    const EdgeInsets& caps = image.capInsets();
    // Caps in source pixels, never overlapping.
    double l = std::min(caps.left * scale, pw), r = std::min(caps.right * scale, pw - l);
    // The first cap wins when both don't fit: with ph 30 and caps of 20 and 20 pixels, t is 20 and
    // b is cut to 10.
    double t = std::min(caps.top * scale, ph), b = std::min(caps.bottom * scale, ph - t);
    // Caps in destination units; shrunk together when the destination is smaller than both.
    double dl = l / scale, dr = r / scale, dt = t / scale, db = b / scale;
    // Caps of 10 and 30 in a width of 20 are scaled by 0.5 to 5 and 15. The middle is then 0 wide
    // and drawSlice skips it.
    if (dl + dr > dest.width() && dl + dr > 0) {
        double f = dest.width() / (dl + dr);
        dl *= f;
        dr *= f;
    }
    if (dt + db > dest.height() && dt + db > 0) {
        double f = dest.height() / (dt + db);
        dt *= f;
        db *= f;
    }
    // Start and size of the three columns and rows, in source pixels and then in destination
    // units. At scale 1, a 30-pixel image with side caps of 10 drawn 100 wide has columns 10, 10,
    // 10 going to 10, 80, 10: only the middle stretches.
    double sxs[3] = {0, l, pw - r}, sws[3] = {l, pw - l - r, r};
    double sys[3] = {0, t, ph - b}, shs[3] = {t, ph - t - b, b};
    double dxs[3] = {dest.x(), dest.x() + dl, dest.maxX() - dr}, dws[3] = {dl, dest.width() - dl - dr, dr};
    double dys[3] = {dest.y(), dest.y() + dt, dest.maxY() - db}, dhs[3] = {dt, dest.height() - dt - db, db};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            drawSlice(cr, surface, sxs[col], sys[row], sws[col], shs[row], dxs[col], dys[row], dws[col], dhs[row],
                      tint);
    // Gives back the reference taken by imageSurface; the buffer keeps its own.
    cairo_surface_destroy(surface);
}

}  // namespace platform::detail
