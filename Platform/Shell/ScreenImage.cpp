/*
 * Builds one render tree from the application's visible windows plus a drawn keyboard panel, then
 * gives it to a live renderer or turns it into an image that can be saved as PNG. Both ways go
 * through screenRenderNode, so they show the same content. Only renderScreen clears the windows'
 * changed flags; taking an image does not, so it does not stand in for a redraw.
 */
#include "Platform/Shell/ScreenImage.h"

#include <algorithm>

#include "Platform/Graphics/Renderer.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/TextInput.h"
#include "Platform/UI/Window.h"

namespace platform {
namespace {

std::vector<std::shared_ptr<Window>> visibleWindows() {
    auto& app = Application::shared();
    auto key = app.keyWindow();
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : app.windows())
        if (w->isVisible() && w != key) out.push_back(w);
    // The key window is added last because the stable sort keeps this order among equal levels,
    // which leaves it on top of its peers.
    if (key && key->isVisible()) out.push_back(key);
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a->windowLevel() < b->windowLevel(); });
    return out;
}

// The keyboard stand-in where the phone's keyboard would be, over everything: a panel of
// key rows under the input's accessory view (which the app draws itself).
RenderNode keyboardNode() {
    auto& keyboard = Keyboard::shared();
    Rect frame = keyboard.frame();
    RenderNode panel;
    panel.frame = {frame.x(), frame.y() + keyboard.accessoryHeight(), frame.width(), keyboard.height};
    panel.backgroundColor = Color::fromRGBHex(0xd1d4d9);
    // Four rows and five gaps fill the height: a height of 230 gives (230 - 30) / 4 = 50 a row.
    const double gap = 6, rowHeight = (keyboard.height - 5 * gap) / 4;
    const int keysInRow[] = {10, 9, 7, 3};
    for (int row = 0; row < 4; ++row) {
        const int keys = keysInRow[row];
        const double keyWidth = row == 3 ? (frame.width() - 4 * gap) / 4 : (frame.width() - 11 * gap) / 10;
        const double rowWidth = row == 3 ? frame.width() - 2 * gap : keys * keyWidth + (keys - 1) * gap;
        double x = (frame.width() - rowWidth) / 2;
        for (int k = 0; k < keys; ++k) {
            RenderNode key;
            // The space bar is the bottom row's wide middle key.
            const double width = row == 3 && k == 1 ? 2 * keyWidth + gap : keyWidth;
            key.frame = {x, gap + row * (rowHeight + gap), width, rowHeight};
            key.backgroundColor = row == 3 && k != 1 ? Color::fromRGBHex(0xadb3bc) : Color::white();
            key.cornerRadius = 5;
            panel.children.push_back(key);
            x += width + gap;
        }
    }
    return panel;
}

}  // namespace

RenderNode screenRenderNode() {
    RenderNode root;
    root.frame = Screen::main().bounds();
    for (auto& w : visibleWindows()) {
        // Layout runs before the node is built, so the node takes its frames from the finished
        // layout.
        w->layoutPass();
        root.children.push_back(w->renderNode());
    }
    if (Keyboard::shared().isVisible()) root.children.push_back(keyboardNode());
    return root;
}

bool screenHasChanges() {
    for (auto& w : visibleWindows())
        if (w->hasChanges()) return true;
    return false;
}

void renderScreen(Renderer& renderer) {
    renderer.render(screenRenderNode(), Color::white());
    // Cleared after rendering, since screenHasChanges reads these flags to tell whether another
    // draw is needed.
    for (auto& w : Application::shared().windows()) w->clearChanged();
}

Image screenImage(double scale) {
    // A negative scale falls back to the screen's own as well.
    if (scale <= 0) scale = Screen::main().scale();
    return renderToImage(screenRenderNode(), Screen::main().size(), scale, Color::white());
}

bool writeScreenshot(const std::string& path, double scale) {
    return screenImage(scale).writePng(path);
}

}  // namespace platform
