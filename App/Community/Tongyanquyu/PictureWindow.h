#pragma once
// The geometry of the composer's picture window: the picture fitted to the screen's width and
// centred on the square window, zoomed between its fitted size and `limitRatio` times that,
// kept covering the window wherever it is large enough, and the square of the picture under
// the window, in the picture's own units. Pure; the composer's gestures apply it.

#include "Platform/Graphics/Geometry.h"

namespace picturewindow {

struct Window {
    platform::Rect cropFrame;  // the square window, in the screen view's points
    double limitRatio = 3;
    double screenWidth = 320;
};

// The fitted frame (`oldFrame`): the picture as wide as the screen, centred on the window.
platform::Rect fittedFrame(const Window& window, platform::Size image);
// The largest size (`largeFrame`); only its width and height count.
platform::Rect largestFrame(const Window& window, platform::Size image);
// After a pinch: no smaller than the fitted size, no larger than the largest, about its centre.
platform::Rect handleScaleOverflow(platform::Rect frame, platform::Rect fitted, platform::Rect largest);
// After a gesture: no gap inside the window where the picture can cover it; a picture narrower
// (lower) than the window ends at its right (bottom) edge, except that one wider than high and
// no higher than the window is centred on it vertically.
platform::Rect handleBorderOverflow(platform::Rect frame, const platform::Rect& cropFrame, bool widerThanHigh);
// The square under the window, in the picture's units, from its resting frame.
platform::Rect subImageRect(const platform::Rect& latest, const platform::Rect& cropFrame, platform::Size image);
// How much of a finger's pan the picture follows: less the farther its centre lies from the
// window's and the smaller it is.
platform::Point panFactor(const platform::Rect& frame, const platform::Rect& cropFrame);

}  // namespace picturewindow
