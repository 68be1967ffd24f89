/*
 * Offers a wheel scroll to the scroll views from the hit view outwards, stopping at the first
 * whose scrollByWheel accepts it.
 */
#include "Platform/UI/WheelScroll.h"

#include "Platform/UI/ScrollView.h"
#include "Platform/UI/Window.h"

namespace platform {

bool scrollWheel(Window& window, Point location, Point delta) {
    for (auto view = window.hitTest(location, nullptr); view; view = view->superview())
        if (auto scroll = std::dynamic_pointer_cast<ScrollView>(view); scroll && scroll->scrollByWheel(delta)) return true;
    return false;
}

}  // namespace platform
