/*
 * Paints a tree of nodes onto a cairo image surface that the constructor creates once and the
 * destructor frees. Each render() wipes the surface, sets the context so that user units are
 * points, and hands the root to a painter that walks the tree depth first. A node's drawing starts
 * from the coordinate system its parent left on the context, so saves, restores and groups have to
 * stay balanced. The size, image and pixel accessors read the same surface and therefore show the
 * last finished frame.
 */
#include "Platform/Graphics/Renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/Graphics/ImageBuffer.h"
#include "Platform/Graphics/TextShaper.h"

namespace platform {

namespace {

// Replaces the context's current path and leaves the fill, stroke or clip to the caller. The
// radius stops at half the shorter side so that neighbouring arcs cannot overlap: a 60 × 20 box
// with radius 20 gets 10.
void roundedRectPath(cairo_t* cr, const Rect& r, double radius, std::uint8_t corners) {
    radius = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    cairo_new_path(cr);
    if (radius <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    // A corner missing from the mask gets radius 0; its arc is skipped and the two edges meet in a
    // square corner.
    auto rad = [&](std::uint8_t corner) { return (corners & corner) ? radius : 0.0; };
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    double tl = rad(cornerTopLeft), tr = rad(cornerTopRight), br = rad(cornerBottomRight), bl = rad(cornerBottomLeft);
    cairo_move_to(cr, x0 + tl, y0);
    cairo_line_to(cr, x1 - tr, y0);
    // Cairo's angles grow from the x axis towards the y axis, which is clockwise with y pointing
    // down, so this quarter turn runs from the top edge to the right one.
    if (tr > 0) cairo_arc(cr, x1 - tr, y0 + tr, tr, -M_PI / 2, 0);
    cairo_line_to(cr, x1, y1 - br);
    if (br > 0) cairo_arc(cr, x1 - br, y1 - br, br, 0, M_PI / 2);
    cairo_line_to(cr, x0 + bl, y1);
    if (bl > 0) cairo_arc(cr, x0 + bl, y1 - bl, bl, M_PI / 2, M_PI);
    cairo_line_to(cr, x0, y0 + tl);
    if (tl > 0) cairo_arc(cr, x0 + tl, y0 + tl, tl, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// One box-blur pass over an 8-bit alpha plane, horizontally then vertically.
void boxBlur(unsigned char* data, int width, int height, int stride, int radius) {
    if (radius <= 0) return;
    // One scratch line serves both directions, hence the longer side. Results wait here because
    // the running sum still has to subtract unblurred values behind x.
    std::vector<unsigned char> line(static_cast<std::size_t>(std::max(width, height)));
    int span = 2 * radius + 1;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = data + static_cast<std::size_t>(y) * stride;
        int sum = 0;
        // Positions beyond an edge repeat the edge pixel: with radius 2 the first window is pixel
        // 0 three times, then pixels 1 and 2.
        for (int x = -radius; x <= radius; ++x) sum += row[std::clamp(x, 0, width - 1)];
        for (int x = 0; x < width; ++x) {
            line[static_cast<std::size_t>(x)] = static_cast<unsigned char>(sum / span);
            // Slides the window one pixel on, so the cost per pixel does not grow with the radius.
            // With radius 1 the row 0 0 90 0 becomes 0 30 30 30.
            sum += row[std::min(x + radius + 1, width - 1)] - row[std::max(x - radius, 0)];
        }
        std::copy(line.begin(), line.begin() + width, row);
    }
    for (int x = 0; x < width; ++x) {
        // The columns are read after the rows were written back, so the two passes together
        // average over a square.
        auto at = [&](int y) -> unsigned char& { return data[static_cast<std::size_t>(y) * stride + x]; };
        int sum = 0;
        for (int y = -radius; y <= radius; ++y) sum += at(std::clamp(y, 0, height - 1));
        for (int y = 0; y < height; ++y) {
            line[static_cast<std::size_t>(y)] = static_cast<unsigned char>(sum / span);
            sum += at(std::min(y + radius + 1, height - 1)) - at(std::max(y - radius, 0));
        }
        for (int y = 0; y < height; ++y) at(y) = line[static_cast<std::size_t>(y)];
    }
}

// Places the picture relative to the box without clipping; the result can be larger than the box.
Rect imageRect(const Image& image, ContentMode mode, const Rect& box) {
    Size s = image.size();
    // Keeps the divisions below away from a zero size.
    if (s.width <= 0 || s.height <= 0) return box;
    double w = s.width, h = s.height;
    switch (mode) {
        case ContentMode::scaleToFill:
        case ContentMode::redraw: return box;
        case ContentMode::scaleAspectFit:
        case ContentMode::scaleAspectFill: {
            double fx = box.width() / w, fy = box.height() / h;
            // A 20 × 10 picture in a 40 × 40 box has factors 2 and 4. Fit takes 2 and gives 40 ×
            // 20 starting at y 10; fill takes 4 and gives 80 × 40 starting at x -20.
            double f = mode == ContentMode::scaleAspectFit ? std::min(fx, fy) : std::max(fx, fy);
            w *= f;
            h *= f;
            return {box.midX() - w / 2, box.midY() - h / 2, w, h};
        }
        case ContentMode::center: return {box.midX() - w / 2, box.midY() - h / 2, w, h};
        case ContentMode::top: return {box.midX() - w / 2, box.minY(), w, h};
        case ContentMode::bottom: return {box.midX() - w / 2, box.maxY() - h, w, h};
        case ContentMode::left: return {box.minX(), box.midY() - h / 2, w, h};
        case ContentMode::right: return {box.maxX() - w, box.midY() - h / 2, w, h};
        case ContentMode::topLeft: return {box.minX(), box.minY(), w, h};
        case ContentMode::topRight: return {box.maxX() - w, box.minY(), w, h};
        case ContentMode::bottomLeft: return {box.minX(), box.maxY() - h, w, h};
        case ContentMode::bottomRight: return {box.maxX() - w, box.maxY() - h, w, h};
    }
    return box;
}

void setColor(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Keeps only the scale, which the blur needs because it works in pixels while all other drawing is
// in points.
class NodePainter {
public:
    explicit NodePainter(double scale) : scale_(scale) {}

    void draw(cairo_t* cr, const RenderNode& node) {
        // Returning here skips the children too, so a hidden node hides its whole subtree.
        if (node.hidden || node.alpha <= 0.001) return;
        const Rect& f = node.frame;
        double w = std::abs(f.width()), h = std::abs(f.height());
        cairo_save(cr);
        // Cairo applies the latest change to coordinates first: shift by half the size, then
        // transform, then move to the frame's centre. That makes the transform turn and scale
        // around the centre.
        cairo_translate(cr, f.midX(), f.midY());
        if (!node.transform.isIdentity()) {
            const AffineTransform& t = node.transform;
            cairo_matrix_t m;
            cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
            cairo_transform(cr, &m);
        }
        cairo_translate(cr, -w / 2, -h / 2);
        bool group = node.alpha < 1;
        // The subtree is drawn at full strength into a group and blended once at the end, so
        // overlapping children do not show through each other. Nested alphas multiply.
        if (group) cairo_push_group(cr);

        Rect bounds{0, 0, w, h};
        // A clipping layer cuts its own shadow away too.
        if (node.shadow.opacity > 0 && !node.clipsToBounds) drawShadow(cr, node, bounds);
        if (node.backgroundColor && !node.backgroundColor->isClear()) {
            roundedRectPath(cr, bounds, node.cornerRadius, node.roundedCorners);
            setColor(cr, *node.backgroundColor);
            cairo_fill(cr);
        }

        // This inner save limits the clip to images, text and children; its restore lifts the clip
        // before the border is drawn.
        cairo_save(cr);
        if (node.clipsToBounds) {
            roundedRectPath(cr, bounds, node.cornerRadius, node.roundedCorners);
            cairo_clip(cr);
        }
        for (const RenderImage& image : node.images) {
            if (image.image.isEmpty()) continue;
            Rect box = image.rect.value_or(bounds);
            // A stretchable image ignores the content mode and takes the whole box.
            Rect dest = image.image.isStretchable() ? box : imageRect(image.image, image.contentMode, box);
            const Color* tint = image.tint ? &*image.tint : nullptr;
            detail::drawImage(cr, image.image, dest, tint);
        }
        if (node.text && !node.text->request.text.empty()) {
            const RenderText& text = *node.text;
            auto layout = TextLayout::shared(text.request, text.rect.size);
            double dy = 0;
            // Text taller than its box gets 0 here and starts at the top instead of rising above
            // it. A 24 point text in a 100 point box moves down 38.
            if (text.centerVertically) dy = std::max(0.0, (text.rect.height() - layout->usedRect().height()) / 2);
            const Point origin{text.rect.x(), text.rect.y() + dy};
            if (text.outline) detail::strokeTextLayout(cr, *layout, origin, text.outline->color, text.outline->width);
            detail::drawTextLayout(cr, *layout, origin);
        }
        if (!node.children.empty()) {
            cairo_save(cr);
            // Only the children scroll; the node's own images and text are already drawn. The clip
            // was set before this shift, so it stays on the visible bounds.
            cairo_translate(cr, -node.boundsOrigin.x, -node.boundsOrigin.y);
            for (const RenderNode& child : node.children) draw(cr, child);
            cairo_restore(cr);
        }
        cairo_restore(cr);

        if (node.borderWidth > 0 && !node.borderColor.isClear()) {
            // A stroke is centred on its path, so the path moves in by half the width to keep the
            // ink inside the bounds. Width 4 on a 40 point box runs along 2 and 38 and covers 0 to
            // 4 and 36 to 40. The radius shrinks by the same half so that the outer edge keeps the
            // node's radius.
            double bw = std::min(node.borderWidth, std::min(w, h) / 2);
            roundedRectPath(cr, bounds.insetBy(bw / 2, bw / 2), std::max(0.0, node.cornerRadius - bw / 2),
                            node.roundedCorners);
            setColor(cr, node.borderColor);
            cairo_set_line_width(cr, bw);
            cairo_stroke(cr);
        }

        if (group) {
            // Has to come after the inner restore, since a group must end at the save level it
            // began at.
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, std::clamp(node.alpha, 0.0, 1.0));
        }
        cairo_restore(cr);
    }

private:
    // The shadow of the node's shape: its rounded bounds when it has a background or border,
    // else the rectangles of its images.
    void drawShadow(cairo_t* cr, const RenderNode& node, const Rect& bounds) {
        const Shadow& shadow = node.shadow;
        double radius = std::max(0.0, shadow.radius);
        auto shapePath = [&] {
            // A node without images also counts as solid, so a plain container or text node casts
            // the shadow of its bounds.
            bool solid = (node.backgroundColor && !node.backgroundColor->isClear()) || node.borderWidth > 0 ||
                         node.images.empty();
            if (solid) {
                roundedRectPath(cr, bounds, node.cornerRadius, node.roundedCorners);
                return;
            }
            cairo_new_path(cr);
            for (const RenderImage& image : node.images) {
                if (image.image.isEmpty()) continue;
                Rect r = imageRect(image.image, image.contentMode, image.rect.value_or(bounds));
                cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
            }
        };
        cairo_save(cr);
        cairo_translate(cr, shadow.offset.width, shadow.offset.height);
        // The clip bounds the group surface below. It leaves twice the radius plus a point on each
        // side for the blur to spread: radius 3 gives 7 points.
        Rect area = bounds.insetBy(-2 * radius - 1, -2 * radius - 1);
        cairo_rectangle(cr, area.x(), area.y(), area.width(), area.height());
        cairo_clip(cr);
        Color color = shadow.color.withAlpha(shadow.color.a * std::clamp(shadow.opacity, 0.0, 1.0));
        if (radius <= 0) {
            shapePath();
            setColor(cr, color);
            cairo_fill(cr);
            cairo_restore(cr);
            return;
        }
        // Alpha alone gives one byte a pixel, the layout boxBlur expects. The colour and opacity
        // come in later, through the mask.
        cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
        shapePath();
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_fill(cr);
        cairo_pattern_t* mask = cairo_pop_group(cr);
        cairo_surface_t* surface = nullptr;
        // When the group is not an 8-bit image surface the blur is skipped and the mask is used
        // with sharp edges.
        if (cairo_pattern_get_surface(mask, &surface) == CAIRO_STATUS_SUCCESS &&
            cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
            cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A8) {
            // Cairo needs a flush before its pixels are touched directly and a dirty mark
            // afterwards.
            cairo_surface_flush(surface);
            // Three box passes approximate a Gaussian of the shadow radius.
            int pass = std::max(1, static_cast<int>(std::lround(radius * scale_ / 3)));
            for (int i = 0; i < 3; ++i)
                boxBlur(cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
                        cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface), pass);
            cairo_surface_mark_dirty(surface);
        }
        setColor(cr, color);
        cairo_mask(cr, mask);
        // The popped pattern belongs to this method; the surface is only borrowed from it and goes
        // with it.
        cairo_pattern_destroy(mask);
        cairo_restore(cr);
    }

    double scale_;
};

}  // namespace

// Owns the surface, which stays null until the constructor's last step.
struct Renderer::Impl {
    Size size;
    double scale = 1;
    cairo_surface_t* surface = nullptr;

    ~Impl() {
        if (surface) cairo_surface_destroy(surface);
    }
};

Renderer::Renderer(Size sizeInPoints, double scale) : impl_(std::make_unique<Impl>()) {
    // A scale that is zero, negative, infinite or not a number becomes 1; larger ones stop at 8.
    impl_->scale = std::isfinite(scale) && scale > 0 ? std::min(scale, 8.0) : 1;
    // The surface is at least one pixel and at most what the drawing library takes a side.
    auto pixels = [&](double points) {
        double p = points * impl_->scale;
        // The clamp comes before the rounding so that a huge value never reaches the integer
        // conversion. Values that are not finite give 1 pixel.
        return std::isfinite(p) ? std::clamp(static_cast<int>(std::lround(std::clamp(p, 1.0, 32767.0))), 1, 32767) : 1;
    };
    int w = pixels(sizeInPoints.width);
    int h = pixels(sizeInPoints.height);
    // Recomputed from whole pixels, so it can differ from the request: 10.3 points at scale 2 make
    // 21 pixels, which is 10.5 points.
    impl_->size = Size{w / impl_->scale, h / impl_->scale};
    impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
}

// Defined here because the unique_ptr needs the complete Impl to delete it.
Renderer::~Renderer() = default;

Size Renderer::size() const { return impl_->size; }
double Renderer::scale() const { return impl_->scale; }
int Renderer::pixelWidth() const { return cairo_image_surface_get_width(impl_->surface); }
int Renderer::pixelHeight() const { return cairo_image_surface_get_height(impl_->surface); }

void Renderer::render(const RenderNode& root, Color background) {
    cairo_t* cr = cairo_create(impl_->surface);
    // The source operator replaces the old pixels, alpha included, so a translucent background
    // does not mix with the previous frame. Drawing then goes back to normal blending.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    setColor(cr, background);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_scale(cr, impl_->scale, impl_->scale);
    NodePainter(impl_->scale).draw(cr, root);
    cairo_destroy(cr);
    cairo_surface_flush(impl_->surface);
}

Image Renderer::image() const { return detail::imageFromSurface(impl_->surface, impl_->scale); }

const std::uint32_t* Renderer::argbPixels() const {
    // Points into the surface's own memory: it is valid while the renderer lives, and the next
    // render() changes what it shows.
    return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(impl_->surface));
}

int Renderer::argbStride() const { return cairo_image_surface_get_stride(impl_->surface); }

Image renderToImage(const RenderNode& root, Size sizeInPoints, double scale, Color background) {
    Renderer renderer(sizeInPoints, scale);
    renderer.render(root, background);
    return renderer.image();
}

}  // namespace platform
