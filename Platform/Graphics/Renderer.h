#pragma once

#include <memory>

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/RenderNode.h"

namespace platform {

// Draws render-node trees into a pixel surface of a size in points at a scale. The surface is
// kept between frames; render() starts each frame from the background colour. One thread at a
// time.
class Renderer {
public:
    Renderer(Size sizeInPoints, double scale);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    Size size() const;
    double scale() const;
    int pixelWidth() const;
    int pixelHeight() const;

    // Clears to `background` and draws the tree; the root's frame is in surface points.
    void render(const RenderNode& root, Color background = Color::white());
    // The current pixels as an image of the renderer's scale.
    Image image() const;
    // Premultiplied native-endian ARGB words, pixelWidth() words a row (the desktop window
    // copies these into its texture).
    const std::uint32_t* argbPixels() const;
    int argbStride() const;  // bytes

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

Image renderToImage(const RenderNode& root, Size sizeInPoints, double scale,
                    Color background = Color::white());

}  // namespace platform
