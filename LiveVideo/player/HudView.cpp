/*
 * Fits the first subview to the panel after the base layout, if there is one.
 */
#include "LiveVideo/player/HudView.h"

void HudView::layoutSubviews() {
    platform::View::layoutSubviews();
    if (!subviews().empty()) subviews().front()->setFrame(bounds());
}
