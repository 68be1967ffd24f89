/*
 * Turns a window's finger events into touches for its views and into gestures. TouchDelivery
 * collects the recognizers from the hit view upwards when the first finger lands, then passes each
 * event to them first and to the view after. Recognizers change state through setState(), which
 * asks the delegate, waits for gestures that must fail first, makes competitors fail through
 * recognizerRecognized() and only then runs the actions. A recognized gesture can take the touches
 * away from the view. When the last finger is gone, finished recognizers are reset, while a tap
 * waiting for another tap keeps its count.
 */
#include "Platform/UI/Gesture.h"

#include <algorithm>
#include <cmath>

#include "Platform/Core/Timer.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/UITime.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

namespace platform {

namespace {
void stopTimer(std::shared_ptr<Timer>& timer) {
    if (timer) timer->invalidate();
    timer.reset();
}
}  // namespace

bool GestureRecognizerDelegate::shouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
bool GestureRecognizerDelegate::shouldBegin(GestureRecognizer&) { return true; }
bool GestureRecognizerDelegate::shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) { return false; }

GestureRecognizer::GestureRecognizer(Action action) {
    if (action) actions_.push_back(std::move(action));
}
GestureRecognizer::~GestureRecognizer() = default;

std::shared_ptr<View> GestureRecognizer::view() const { return view_ ? view_->sharedView() : nullptr; }

Point GestureRecognizer::locationInView(const View* v) const {
    Point p = lastLocation_;
    // With several fingers the location is their centroid: fingers at (100, 200) and (200, 200)
    // give (150, 200). With none left it is the last one stored, so an action run after the lift
    // still gets a place.
    if (!touches_.empty()) {
        double x = 0, y = 0;
        for (auto& t : touches_) { x += t->windowLocation.x; y += t->windowLocation.y; }
        p = {x / touches_.size(), y / touches_.size()};
    }
    return v ? v->convertPointFrom(p, nullptr) : p;
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    if (!other || other.get() == this) return;
    // Both sides hold weak references, so neither gesture keeps the other alive, and
    // weak_from_this() needs this recognizer to be owned by a shared_ptr already.
    mustFail_.push_back(other);
    other->dependents_.push_back(weak_from_this());
}

void GestureRecognizer::addTouches(const TouchSet& touches) {
    for (auto& t : touches)
        if (std::find(touches_.begin(), touches_.end(), t) == touches_.end()) touches_.push_back(t);
    if (!touches_.empty()) lastLocation_ = locationInView(nullptr);
}

void GestureRecognizer::removeTouches(const TouchSet& touches) {
    // Stored before the erase: once the last touch is gone, locationInView() can only return this
    // value.
    lastLocation_ = locationInView(nullptr);
    for (auto& t : touches) touches_.erase(std::remove(touches_.begin(), touches_.end(), t), touches_.end());
}

void GestureRecognizer::touchesBegan(const TouchSet& touches) { addTouches(touches); }
void GestureRecognizer::touchesMoved(const TouchSet&) { lastLocation_ = locationInView(nullptr); }
void GestureRecognizer::touchesEnded(const TouchSet& touches) { removeTouches(touches); }
void GestureRecognizer::touchesCancelled(const TouchSet& touches) {
    removeTouches(touches);
    // A gesture under way reports cancelled and its actions run; one that never began just fails,
    // which releases the gestures waiting for it.
    if (hasRecognized() && state_ != State::ended) setState(State::cancelled);
    else if (state_ == State::possible) setState(State::failed);
}

void GestureRecognizer::reset() {
    state_ = State::possible;
    pendingRecognition_ = false;
    touches_.clear();
}

void GestureRecognizer::setState(State next) {
    // An action may drop the last outside reference to this recognizer, so it holds itself until
    // the call returns.
    auto keep = shared_from_this();
    if (state_ == State::possible && (next == State::began || next == State::ended)) {
        if (!enabled) { state_ = State::failed; return; }
        if (auto d = delegate.lock(); d && !d->shouldBegin(*this)) { state_ = State::failed; dependencyResolved(); return; }
        for (auto& w : mustFail_) {
            auto other = w.lock();
            // The state stays possible meanwhile. For a single tap that requires a double tap to
            // fail, the first lift stops here, and dependencyResolved() repeats the attempt once
            // the double tap has failed.
            if (other && other->state_ == State::possible) {
                pendingRecognition_ = true;  // waits for the other to fail
                return;
            }
            if (other && other->hasRecognized()) { state_ = State::failed; return; }
        }
    }
    State previous = state_;
    // The new state is set before the delivery hears of it, and the competitors are made to fail
    // before the actions run, so an action finds the contest already decided.
    state_ = next;
    if (previous == State::possible && (next == State::began || next == State::ended)) {
        if (auto v = view()) {
            if (auto w = v->window()) w->touchDelivery().recognizerRecognized(*this);
        }
    }
    if (next == State::began || next == State::changed || next == State::ended || next == State::cancelled) fireActions();
    if (next == State::failed) dependencyResolved();
}

void GestureRecognizer::fireActions() {
    // A copy, so that an action may change actions_ without disturbing the loop.
    auto actions = actions_;
    for (auto& a : actions) a(*this);
}

void GestureRecognizer::dependencyResolved() {
    for (auto& w : dependents_) {
        auto dependent = w.lock();
        if (!dependent || !dependent->pendingRecognition_) continue;
        dependent->pendingRecognition_ = false;
        if (state_ == State::failed) {
            dependent->setState(State::ended);
            // The touches that led here may be long over, so the gesture returns to possible at
            // once instead of waiting for endSequenceIfDone().
            dependent->reset();
        } else {
            dependent->state_ = State::failed;
        }
    }
}

// Tap --------------------------------------------------------------------------------------------

void TapGestureRecognizer::cancelTimer() { stopTimer(timer_); }

void TapGestureRecognizer::touchesBegan(const TouchSet& touches) {
    GestureRecognizer::touchesBegan(touches);
    cancelTimer();
    // Only the first tap of a series sets start_, so with two taps required the second must land
    // within allowableMovement of the first.
    if (taps_ == 0) start_ = touches.front()->windowLocation;
    else if (distance(start_, touches.front()->windowLocation) > allowableMovement) setState(State::failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches) {
    GestureRecognizer::touchesMoved(touches);
    if (state() == State::possible && distance(start_, touches.front()->windowLocation) > allowableMovement)
        setState(State::failed);
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches) {
    std::size_t fingers = touches_.size();
    GestureRecognizer::touchesEnded(touches);
    if (state() != State::possible || !touches_.empty()) return;
    if (int(fingers) < numberOfTouchesRequired) { setState(State::failed); return; }
    // With two taps required, the first lift makes taps_ 1 and starts the timer below, and the
    // second makes it 2 and ends the gesture.
    ++taps_;
    if (taps_ >= numberOfTapsRequired) {
        setState(State::ended);
        return;
    }
    // Waits for the next tap; too late and the gesture fails.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timer_ = Timer::scheduled(seconds(maximumTapInterval), false, [weak](Timer&) {
        auto self = std::static_pointer_cast<TapGestureRecognizer>(weak.lock());
        if (!self || self->state() != State::possible) return;
        // Failing first lets a gesture that waits for this one go ahead; the reset then clears the
        // count, so the next tap is again a first.
        self->setState(State::failed);
        self->reset();
    });
}

void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
    cancelTimer();
    taps_ = 0;
}

// Long press --------------------------------------------------------------------------------------

LongPressGestureRecognizer::~LongPressGestureRecognizer() { cancelTimer(); }

void LongPressGestureRecognizer::cancelTimer() { stopTimer(timer_); }

void LongPressGestureRecognizer::touchesBegan(const TouchSet& touches) {
    GestureRecognizer::touchesBegan(touches);
    if (state() != State::possible || timer_) return;
    start_ = touches.front()->windowLocation;
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timer_ = Timer::scheduled(seconds(minimumPressDuration), false, [weak](Timer&) {
        auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
        if (!self) return;
        self->timer_.reset();
        // The press begins straight from the timer, without a touch event, and only if a finger is
        // still down and has not strayed.
        if (self->state() == State::possible && self->numberOfTouches() > 0) self->setState(State::began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& touches) {
    GestureRecognizer::touchesMoved(touches);
    if (state() == State::possible) {
        // Straying matters only before the press begins; afterwards a movement is reported as
        // changed, however far it goes.
        if (distance(start_, touches.front()->windowLocation) > allowableMovement) {
            cancelTimer();
            setState(State::failed);
        }
    } else if (state() == State::began || state() == State::changed) {
        setState(State::changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet& touches) {
    GestureRecognizer::touchesEnded(touches);
    cancelTimer();
    // Lifting before the timer fires fails the gesture. Afterwards the first finger lifted ends
    // it, even if others stay.
    if (state() == State::began || state() == State::changed) setState(State::ended);
    else if (state() == State::possible) setState(State::failed);
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet& touches) {
    cancelTimer();
    GestureRecognizer::touchesCancelled(touches);
}

void LongPressGestureRecognizer::reset() {
    GestureRecognizer::reset();
    cancelTimer();
}

// Pan ---------------------------------------------------------------------------------------------

Point PanGestureRecognizer::translationInView(const View* v) const {
    Point now = locationInView(nullptr);
    // The sum carries whatever setTranslation() stored: calling it with zero in each action makes
    // the next reading the movement since then.
    Point t{now.x - start_.x + translationBase_.x, now.y - start_.y + translationBase_.y};
    if (!v) return t;
    // A translation is a vector: convert both ends.
    Point a = v->convertPointFrom({0, 0}, nullptr);
    Point b = v->convertPointFrom(t, nullptr);
    return b - a;
}

void PanGestureRecognizer::setTranslation(Point translation, const View*) {
    start_ = locationInView(nullptr);
    translationBase_ = translation;
}

Point PanGestureRecognizer::velocityInView(const View*) const { return velocity_; }

void PanGestureRecognizer::touchesBegan(const TouchSet& touches) {
    bool first = touches_.empty();
    Point before = locationInView(nullptr);
    GestureRecognizer::touchesBegan(touches);
    // A finger joining moves the centroid without any movement: the translation carries on.
    if (!first) {
        // With one finger at (100, 200), a second at (200, 200) moves the centroid by (50, 0).
        // Moving start_ by the same amount leaves the translation unchanged.
        shiftOrigin(locationInView(nullptr) - before);
    } else {
        start_ = locationInView(nullptr);
        previous_ = start_;
        previousTime_ = uiNowSeconds();
        translationBase_ = {};
        velocity_ = {};
    }
}

void PanGestureRecognizer::touchesMoved(const TouchSet& touches) {
    GestureRecognizer::touchesMoved(touches);
    Point now = locationInView(nullptr);
    double t = uiNowSeconds();
    // Ten points in 0.02 seconds give 500 points per second. Two events at the same time would
    // divide by zero, so the previous velocity stands.
    if (t > previousTime_) velocity_ = {(now.x - previous_.x) / (t - previousTime_), (now.y - previous_.y) / (t - previousTime_)};
    previous_ = now;
    previousTime_ = t;
    if (state() == State::possible) {
        // A wrong number of fingers does not fail the pan: it may still begin once fingers join or
        // leave. One already under way goes on with any number.
        if (touches_.size() < minimumNumberOfTouches || touches_.size() > maximumNumberOfTouches) return;
        if (distance(start_, now) >= hysteresis) setState(State::began);
    } else if (state() == State::began || state() == State::changed) {
        setState(State::changed);
    }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches) {
    Point before = locationInView(nullptr);
    GestureRecognizer::touchesEnded(touches);
    if (!touches_.empty()) {
        shiftOrigin(locationInView(nullptr) - before);  // a finger lifted while others stay
        return;
    }
    // velocity_ is left as the last move computed it, so the action for the ended state can still
    // read the speed of the release.
    if (state() == State::began || state() == State::changed) setState(State::ended);
    else if (state() == State::possible) setState(State::failed);
}

void PanGestureRecognizer::shiftOrigin(Point jump) {
    start_ = start_ + jump;
    // previous_ moves as well, or the next move would read the jump as speed.
    previous_ = previous_ + jump;
}

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    translationBase_ = {};
}

// Swipe -------------------------------------------------------------------------------------------

bool SwipeGestureRecognizer::matches(Point d) const {
    // The longer axis decides, and a tie counts as horizontal. With a minimumDistance of 50, say,
    // (60, 20) can match right, while (60, 70) is tried as down only.
    bool horizontal = std::abs(d.x) >= std::abs(d.y);
    if (horizontal) {
        if (d.x >= minimumDistance && (direction & right)) return true;
        if (d.x <= -minimumDistance && (direction & left)) return true;
    } else {
        if (d.y >= minimumDistance && (direction & down)) return true;
        if (d.y <= -minimumDistance && (direction & up)) return true;
    }
    return false;
}

void SwipeGestureRecognizer::touchesBegan(const TouchSet& touches) {
    bool first = touches_.empty();
    GestureRecognizer::touchesBegan(touches);
    if (first) {
        start_ = locationInView(nullptr);
        startTime_ = uiNowSeconds();
    }
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet& touches) {
    GestureRecognizer::touchesMoved(touches);
    if (state() != State::possible) return;
    if (uiNowSeconds() - startTime_ > maximumDuration) { setState(State::failed); return; }
    // The swipe is recognized during the movement, as soon as it is long enough, without waiting
    // for the lift.
    if (int(touches_.size()) == numberOfTouchesRequired && matches(locationInView(nullptr) - start_)) setState(State::ended);
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet& touches) {
    std::size_t fingers = touches_.size();
    Point end = locationInView(nullptr);
    GestureRecognizer::touchesEnded(touches);
    if (state() != State::possible) return;
    if (int(fingers) == numberOfTouchesRequired && uiNowSeconds() - startTime_ <= maximumDuration && matches(end - start_))
        setState(State::ended);
    else if (touches_.empty())
        setState(State::failed);
}

// Pinch -------------------------------------------------------------------------------------------

double PinchGestureRecognizer::span() const {
    if (touches_.size() < 2) return 0;
    return distance(touches_[0]->windowLocation, touches_[1]->windowLocation);
}

void PinchGestureRecognizer::touchesBegan(const TouchSet& touches) {
    GestureRecognizer::touchesBegan(touches);
    // Measured when the second finger lands, so scale is relative to that moment; a third finger
    // leaves it alone.
    if (touches_.size() == 2) startSpan_ = span();
}

void PinchGestureRecognizer::touchesMoved(const TouchSet& touches) {
    GestureRecognizer::touchesMoved(touches);
    if (touches_.size() < 2 || startSpan_ <= 0) return;
    double s = span() / startSpan_;
    scale = s;
    if (state() == State::possible) {
        // From a span of 100, 104 gives 1.04 and stays possible, while 110 gives 1.1 and begins.
        if (std::abs(s - 1) > 0.05) setState(State::began);
    } else if (state() == State::began || state() == State::changed) {
        setState(State::changed);
    }
}

void PinchGestureRecognizer::touchesEnded(const TouchSet& touches) {
    GestureRecognizer::touchesEnded(touches);
    if (touches_.size() >= 2) return;
    if (state() == State::began || state() == State::changed) setState(State::ended);
    else if (state() == State::possible && touches_.empty()) setState(State::failed);
}

void PinchGestureRecognizer::reset() {
    GestureRecognizer::reset();
    scale = 1;
    startSpan_ = 0;
}

// Delivery ----------------------------------------------------------------------------------------

void TouchDelivery::down(Point location, int finger) {
    auto keepWindow = window_.sharedView();
    window_.layoutPass();
    double now = uiNowSeconds();
    bool newSequence = fingers_.empty();
    auto hit = window_.hitTest(location, nullptr);
    auto touch = std::make_shared<Touch>();
    touch->windowLocation = touch->previousWindowLocation = location;
    touch->phase = TouchPhase::began;
    touch->timestamp = now;
    touch->view = hit;
    touch->window = std::static_pointer_cast<Window>(keepWindow);
    if (newSequence) {
        // A finger landing soon enough after the last lift and near enough to it continues the
        // count, so a quick second tap gets tapCount 2; otherwise it starts at 1.
        bool repeat = now - lastTapTime_ <= TapGestureRecognizer::maximumTapInterval &&
                      distance(lastTapLocation_, location) <= TapGestureRecognizer::allowableMovement;
        touch->tapCount = repeat ? lastTapCount_ + 1 : 1;
        viewCancelled_ = false;
        recognizers_.clear();
        bool onControl = dynamic_cast<Control*>(hit.get()) != nullptr;
        // Walking from the hit view upwards puts inner recognizers first, and delivery keeps that
        // order. The list stays fixed for the sequence, so later fingers join these recognizers
        // whatever view they hit.
        for (auto v = hit; v; v = v->superview()) {
            for (auto& g : v->gestureRecognizers()) {
                if (!g->enabled) continue;
                // A control keeps its own taps: single-tap recognizers above it stay out.
                if (onControl && v != hit && dynamic_cast<TapGestureRecognizer*>(g.get()) &&
                    static_cast<TapGestureRecognizer*>(g.get())->numberOfTapsRequired == 1)
                    continue;
                if (auto d = g->delegate.lock(); d && !d->shouldReceiveTouch(*g, *touch)) continue;
                // Only finished recognizers are reset: a tap still waiting for its next tap must
                // keep its count.
                if (g->isTerminal()) g->reset();
                recognizers_.push_back(g);
            }
        }
    }
    fingers_.push_back({finger, touch, hit});
    // Loops over a copy, as handlers may change recognizers_. The terminal check comes right
    // before each call, because an earlier recognizer in the loop may have just made this one
    // fail.
    for (auto& g : std::vector<std::shared_ptr<GestureRecognizer>>(recognizers_))
        if (!g->isTerminal()) g->touchesBegan({touch});
    if (!viewTouchesCancelled()) deliverToView(TouchPhase::began, touch, hit);
}

void TouchDelivery::move(Point location, int finger) {
    auto it = std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.id == finger; });
    if (it == fingers_.end()) return;
    // Copied out, since a handler that changes fingers_ would invalidate the iterator.
    auto touch = it->touch;
    auto view = it->view;
    touch->previousWindowLocation = touch->windowLocation;
    touch->windowLocation = location;
    touch->phase = TouchPhase::moved;
    touch->timestamp = uiNowSeconds();
    for (auto& g : std::vector<std::shared_ptr<GestureRecognizer>>(recognizers_))
        if (!g->isTerminal()) g->touchesMoved({touch});
    if (!viewTouchesCancelled()) deliverToView(TouchPhase::moved, touch, view);
}

void TouchDelivery::up(Point location, int finger) {
    auto it = std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.id == finger; });
    if (it == fingers_.end()) return;
    Finger f = *it;
    f.touch->previousWindowLocation = f.touch->windowLocation;
    f.touch->windowLocation = location;
    f.touch->phase = TouchPhase::ended;
    f.touch->timestamp = uiNowSeconds();
    for (auto& g : std::vector<std::shared_ptr<GestureRecognizer>>(recognizers_))
        if (!g->isTerminal()) g->touchesEnded({f.touch});
    // The finger is still in fingers_ here, so if a recognizer that cancels touches has just won,
    // its view gets touchesCancelled instead of touchesEnded.
    if (!viewTouchesCancelled()) deliverToView(TouchPhase::ended, f.touch, f.view);
    fingers_.erase(std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& x) { return x.id == finger; }));
    if (fingers_.empty()) {
        // The last finger lifted decides where and when a following tap must come to count as a
        // repeat.
        lastTapTime_ = f.touch->timestamp;
        lastTapLocation_ = location;
        lastTapCount_ = f.touch->tapCount;
    }
    endSequenceIfDone();
}

void TouchDelivery::cancel(int finger) {
    auto it = std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.id == finger; });
    if (it == fingers_.end()) return;
    Finger f = *it;
    f.touch->phase = TouchPhase::cancelled;
    for (auto& g : std::vector<std::shared_ptr<GestureRecognizer>>(recognizers_))
        if (!g->isTerminal()) g->touchesCancelled({f.touch});
    if (!viewCancelled_) deliverToView(TouchPhase::cancelled, f.touch, f.view);
    fingers_.erase(it);
    endSequenceIfDone();
}

void TouchDelivery::recognizerRecognized(GestureRecognizer& recognizer) {
    for (auto& g : std::vector<std::shared_ptr<GestureRecognizer>>(recognizers_)) {
        if (g.get() == &recognizer || g->isTerminal()) continue;
        auto d1 = recognizer.delegate.lock();
        auto d2 = g->delegate.lock();
        bool together = (d1 && d1->shouldRecognizeSimultaneously(recognizer, *g)) ||
                        (d2 && d2->shouldRecognizeSimultaneously(*g, recognizer));
        if (together) continue;
        bool waitsForThis = false;
        for (auto& w : g->mustFail_)
            if (w.lock().get() == &recognizer) waitsForThis = true;
        // A gesture that waits for this one is left to setState(), which fails it when it tries to
        // begin.
        if (waitsForThis) continue;
        if (g->hasRecognized()) continue;
        g->setState(GestureRecognizer::State::failed);
    }
}

// Not a mere query: the first time a recognizer that cancels touches has recognized, the view of
// each finger down gets touchesCancelled, with a null event. viewCancelled_ then keeps further
// touches from the views until the next sequence starts in down().
bool TouchDelivery::viewTouchesCancelled() {
    if (viewCancelled_) return true;
    for (auto& g : recognizers_) {
        if (g->cancelsTouchesInView && g->hasRecognized()) {
            viewCancelled_ = true;
            for (auto& f : fingers_) {
                if (!f.view) continue;
                f.view->touchesCancelled({f.touch}, nullptr);
            }
            return true;
        }
    }
    return false;
}

void TouchDelivery::deliverToView(TouchPhase phase, const std::shared_ptr<Touch>& touch, const std::shared_ptr<View>& view) {
    if (!view) return;
    Event event;
    event.timestamp = touch->timestamp;
    for (auto& f : fingers_) event.allTouches.push_back(f.touch);
    TouchSet set{touch};
    switch (phase) {
    case TouchPhase::began: view->touchesBegan(set, &event); break;
    case TouchPhase::moved:
    case TouchPhase::stationary: view->touchesMoved(set, &event); break;
    case TouchPhase::ended: view->touchesEnded(set, &event); break;
    case TouchPhase::cancelled: view->touchesCancelled(set, &event); break;
    }
}

void TouchDelivery::endSequenceIfDone() {
    if (!fingers_.empty()) return;
    for (auto& g : recognizers_) {
        if (g->isTerminal() && !g->pendingRecognition_) g->reset();
    }
    // Recognizers waiting for a further tap stay in the possible state for the next sequence.
}

}  // namespace platform
