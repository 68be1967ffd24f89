#pragma once

#include <string>

#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/RenderNode.h"

namespace platform {

class Renderer;

// The screen as the runners show it: every visible window of the application, lowest level
// first (the key window last among equals), over white, in screen points.
RenderNode screenRenderNode();
// Renders the screen into `renderer` (sized to the screen) and clears the windows' changed flags.
void renderScreen(Renderer& renderer);
// Whether any visible window changed since it was last drawn.
bool screenHasChanges();
// The screen at its scale (the screen's when 0); writes it as a PNG.
Image screenImage(double scale = 0);
bool writeScreenshot(const std::string& path, double scale = 0);

}  // namespace platform
