#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Geometry.h"

namespace platform {

struct ImageBuffer;

// A picture: shared, immutable RGBA pixels (8 bits a channel, straight alpha, rows top-down)
// with a scale (pixels per point), so its size in points is the pixel size divided by the
// scale. The empty image (no pixels) is a valid value: decoding failures and missing resource
// names give it. Every operation returns a new image; copies share the pixels. Any thread.
class Image {
public:
    enum class Format { png, jpeg, gif };

    Image() = default;

    // `rgba` holds width × height × 4 bytes; a wrong length gives the empty image.
    static Image fromPixels(int pixelWidth, int pixelHeight, std::vector<std::uint8_t> rgba,
                            double scale = 1);
    // Opaque RGB rows (a video frame, a camera picture), `stride` bytes apart (0: width × 3);
    // too few bytes give the empty image.
    static Image fromRGB(int pixelWidth, int pixelHeight, std::span<const std::uint8_t> rgb, int stride = 0,
                         double scale = 1);
    static Image filled(Size size, Color color, double scale = 1);

    // PNG, JPEG or GIF (its first frame); empty when the bytes are none of these or broken.
    static Image decode(std::span<const std::uint8_t> bytes, double scale = 1);
    // The scale comes from an "@2x"/"@3x" suffix of the file name, else 1.
    static Image fromFile(const std::string& path);
    // Every frame of a GIF with its delay in seconds; one frame for other formats, and for a GIF
    // whose frames together exceed the pixel budget; none when the bytes cannot be decoded.
    struct Frame;
    static std::vector<Frame> decodeFrames(std::span<const std::uint8_t> bytes, double scale = 1);

    // A resource picture of Resources/images by name: "name", "name.png", "name@2x" or
    // "name@2x.png" all find the best file of that name (the @2x one first, then @3x, then the
    // plain one; PNG, then JPEG, then GIF). Empty when there is none. Decoded pictures are kept.
    static Image named(std::string_view name);
    // The same in another images folder.
    static Image named(std::string_view name, const std::string& imagesFolder);
    // Forgets the pictures kept by named().
    static void clearNamedCache();

    bool isEmpty() const { return buffer_ == nullptr; }
    explicit operator bool() const { return !isEmpty(); }

    int pixelWidth() const;
    int pixelHeight() const;
    double scale() const { return scale_; }
    Size size() const;
    // Row-major RGBA, pixelWidth × 4 bytes a row; null for the empty image.
    const std::uint8_t* pixels() const;
    // The pixel's colour; clear outside the picture.
    Color pixelAt(int x, int y) const;
    // Images sharing one pixel buffer have the same identity (renderers key caches on it).
    const void* identity() const { return buffer_.get(); }

    // Encodings; empty for the empty image. Quality 0..1 (clamped).
    std::vector<std::uint8_t> pngData() const;
    std::vector<std::uint8_t> jpegData(double quality) const;
    bool writePng(const std::string& path) const;
    bool writeJpeg(const std::string& path, double quality) const;

    // Sizes are in points; the result keeps this image's scale.
    // Stretched to exactly the size.
    Image resized(Size size) const;
    // Scaled to cover the size with its aspect ratio kept, then cut to the size around the centre.
    Image resizedToFill(Size size) const;
    // Scaled to fit inside the size with its aspect ratio kept: the result is that fitted size.
    Image resizedToFit(Size size) const;
    // The part inside the rectangle (in points), clamped to the picture; empty when none is.
    Image cropped(const Rect& rect) const;
    // The same pixels at another scale.
    Image withScale(double scale) const;

    // A stretchable picture: the caps stay as they are and the middle stretches when drawn
    // larger (nine slices). With left and top caps, the middle is one point wide and high and
    // the right and bottom caps take the rest; a cap of 0 lets that axis stretch whole.
    Image stretchable(double leftCapWidth, double topCapHeight) const;
    Image resizable(const EdgeInsets& capInsets) const;
    const EdgeInsets& capInsets() const { return capInsets_; }
    bool isStretchable() const;
    // Draws into a new picture of the size (points): nine slices when stretchable, else stretched.
    Image drawnInSize(Size size) const;

    // Every pixel takes the colour, keeping the picture's alpha (template rendering).
    Image tinted(Color color) const;

private:
    std::shared_ptr<ImageBuffer> buffer_;
    double scale_ = 1;
    EdgeInsets capInsets_;

    friend struct ImageAccess;
};

struct Image::Frame {
    Image image;
    double delay = 0;  // seconds
};

}  // namespace platform
