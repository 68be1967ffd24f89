/*
 * Renders a view's node tree to an image and can write it as a PNG.
 */
#include "Platform/UI/Screenshot.h"

#include "Platform/Graphics/Renderer.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/View.h"

namespace platform {

Image snapshot(const View& view, double scale) {
    if (scale <= 0) scale = Screen::main().scale();
    RenderNode node = view.renderNode();
    // The view is drawn at the origin of its own picture.
    node.frame.origin = {0, 0};
    // The view's own transform is dropped too, so a rotated view is drawn upright.
    node.transform = AffineTransform::identity();
    Size size = view.bounds().size;
    // A view without area gives an empty image.
    if (size.width <= 0 || size.height <= 0) return Image();
    return renderToImage(node, size, scale, Color::clear());
}

bool screenshot(const View& view, const std::string& path, double scale) {
    return snapshot(view, scale).writePng(path);
}

}  // namespace platform
