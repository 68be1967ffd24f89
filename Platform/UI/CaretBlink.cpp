/*
 * Tracks the blink as a start time and derives visibility from the clock; the repeating timer only
 * asks the view to redraw, and stops itself once the view is gone.
 */
#include "Platform/UI/CaretBlink.h"

#include <cmath>

#include "Platform/Core/Timer.h"
#include "Platform/UI/UITime.h"
#include "Platform/UI/View.h"

namespace platform {

CaretBlink::~CaretBlink() { stop(); }

void CaretBlink::start(View& view) {
    if (view.weak_from_this().expired()) return;  // a view no shared pointer owns is never drawn
    view_ = view.sharedView();
    begin();
}

void CaretBlink::stop() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void CaretBlink::restart() {
    if (timer_) begin();
}

void CaretBlink::begin() {
    since_ = uiNowSeconds();
    schedule();
    if (auto v = view_.lock()) v->setNeedsDisplay();
}

void CaretBlink::schedule() {
    stop();
    timer_ = Timer::scheduled(seconds(kHalfPeriod), true, [weak = view_](Timer& timer) {
        if (auto v = weak.lock()) v->setNeedsDisplay();
        else timer.invalidate();
    });
}

bool CaretBlink::isVisible() const {
    if (!timer_) return false;
    // The small addend absorbs rounding at a phase edge: 0.5 seconds after the start reads as
    // hidden, and 1.0 wraps round to shown.
    return std::fmod(uiNowSeconds() - since_ + 1e-9, 2 * kHalfPeriod) < kHalfPeriod;
}

}  // namespace platform
