#pragma once

// Inside the graphics library only: an image's pixels and their drawing form.

#include <cairo.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "Platform/Graphics/Image.h"

namespace platform {

struct ImageBuffer {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // straight alpha, rows top-down

    // The premultiplied surface made on first drawing; freed with the buffer.
    std::mutex surfaceMutex;
    cairo_surface_t* surface = nullptr;

    ImageBuffer(int w, int h, std::vector<std::uint8_t> pixels) : width(w), height(h), rgba(std::move(pixels)) {}
    ~ImageBuffer() {
        if (surface) cairo_surface_destroy(surface);
    }
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;
};

struct ImageAccess {
    static const std::shared_ptr<ImageBuffer>& buffer(const Image& image) { return image.buffer_; }
    static Image make(std::shared_ptr<ImageBuffer> buffer, double scale, EdgeInsets caps = {}) {
        Image image;
        image.buffer_ = std::move(buffer);
        image.scale_ = scale > 0 ? scale : 1;
        image.capInsets_ = caps;
        return image;
    }
};

namespace detail {

// A new reference to the image's premultiplied surface (release with cairo_surface_destroy);
// null for the empty image.
cairo_surface_t* imageSurface(const Image& image);
// Pixels of a premultiplied ARGB32 surface as a straight-alpha image of the scale.
Image imageFromSurface(cairo_surface_t* surface, double scale);
// Draws the image into `dest` (user-space units of `cr`): nine slices when it is stretchable,
// else stretched; `tint` draws its alpha in that colour.
void drawImage(cairo_t* cr, const Image& image, const Rect& dest, const Color* tint = nullptr);

}  // namespace detail

}  // namespace platform
