/*
 * Works out frames and crop squares as plain values: frames are in screen points, while
 * subImageRect answers in picture units. The composer takes the fitted and largest frames for each
 * picture, puts a finished pinch through the scale limit and then the border limit, and hands the
 * resting frame to subImageRect. Nothing is stored here, so that order rests with the caller.
 */
#include "App/Community/Tongyanquyu/PictureWindow.h"

#include <cmath>

using platform::Point;
using platform::Rect;
using platform::Size;

namespace picturewindow {

Rect fittedFrame(const Window& window, Size image) {
    const double w = window.screenWidth;
    const double h = image.width > 0 ? image.height * w / image.width : 0;
    const Rect& crop = window.cropFrame;
    return {crop.x() + (crop.width() - w) / 2, crop.y() + (crop.height() - h) / 2, w, h};
}

Rect largestFrame(const Window& window, Size image) {
    const Rect fitted = fittedFrame(window, image);
    return {0, 0, window.limitRatio * fitted.width(), window.limitRatio * fitted.height()};
}

Rect handleScaleOverflow(Rect frame, Rect fitted, Rect largest) {
    const Point centre{frame.midX(), frame.midY()};
    Size size = frame.size;
    // Comparing widths is enough because the composer's pinch keeps the picture's ratio: 160 wide
    // against a fitted 320 goes back to the whole fitted size.
    if (size.width < fitted.width()) size = fitted.size;
    if (size.width > largest.width()) size = largest.size;
    return {centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height};
}

Rect handleBorderOverflow(Rect frame, const Rect& crop, bool widerThanHigh) {
    double x = frame.x(), y = frame.y();
    const double w = frame.width(), h = frame.height();
    if (x > crop.x()) x = crop.x();
    if (x + w < crop.maxX()) x = crop.maxX() - w;
    if (y > crop.y()) y = crop.y();
    if (y + h < crop.maxY()) y = crop.maxY() - h;
    // For a 320 × 240 picture and a window from y 100 to 420, the lines above give y 180 and this
    // one 140.
    if (widerThanHigh && h <= crop.height()) y = crop.y() + (crop.height() - h) / 2;
    return {x, y, w, h};
}

Rect subImageRect(const Rect& latest, const Rect& crop, Size image) {
    const double s = latest.width() / image.width;  // points per picture unit
    double side = crop.width() / s;
    double x = (crop.x() - latest.x()) / s;
    double y = (crop.y() - latest.y()) / s;
    if (latest.width() < crop.width()) {
        const double narrower = image.width * crop.height() / crop.width();
        x = 0;
        y += (side - narrower) / 2;
        side = narrower;
    }
    // A 640 × 480 picture resting at {0, 140, 320, 240} under a window {0, 100, 320, 320} has s
    // 0.5 and side 640; lower is 480, so x becomes 80 and the middle 480 square is cut.
    if (latest.height() < crop.height()) {
        const double lower = image.height * crop.width() / crop.height();
        x += (side - lower) / 2;
        y = 0;
        side = image.height;
    }
    return {x, y, side, side};
}

// With the window's centre at x 160 and a frame twice its width centred at 240, the x factor is 1
// - 80 / 320 = 0.75.
Point panFactor(const Rect& frame, const Rect& crop) {
    const double cx = crop.x() + crop.width() / 2;
    const double cy = crop.y() + crop.height() / 2;
    const double r = frame.width() / crop.width();
    return {1 - std::abs(cx - frame.midX()) / (cx * r), 1 - std::abs(cy - frame.midY()) / (cy * r)};
}

}  // namespace picturewindow
