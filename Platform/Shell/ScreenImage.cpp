#include "Platform/Shell/ScreenImage.h"

#include <algorithm>

#include "Platform/Graphics/Renderer.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Window.h"

namespace platform {
namespace {

std::vector<std::shared_ptr<Window>> visibleWindows() {
    auto& app = Application::shared();
    auto key = app.keyWindow();
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : app.windows())
        if (w->isVisible() && w != key) out.push_back(w);
    if (key && key->isVisible()) out.push_back(key);
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a->windowLevel() < b->windowLevel(); });
    return out;
}

}  // namespace

RenderNode screenRenderNode() {
    RenderNode root;
    root.frame = Screen::main().bounds();
    for (auto& w : visibleWindows()) {
        w->layoutPass();
        root.children.push_back(w->renderNode());
    }
    return root;
}

bool screenHasChanges() {
    for (auto& w : visibleWindows())
        if (w->hasChanges()) return true;
    return false;
}

void renderScreen(Renderer& renderer) {
    renderer.render(screenRenderNode(), Color::white());
    for (auto& w : Application::shared().windows()) w->clearChanged();
}

Image screenImage(double scale) {
    if (scale <= 0) scale = Screen::main().scale();
    return renderToImage(screenRenderNode(), Screen::main().size(), scale, Color::white());
}

bool writeScreenshot(const std::string& path, double scale) {
    return screenImage(scale).writePng(path);
}

}  // namespace platform
