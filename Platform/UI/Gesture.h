#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Platform/Graphics/Geometry.h"
#include "Platform/UI/Responder.h"

namespace platform {

class GestureRecognizer;
class Timer;
class View;
class Window;

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool shouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch);
    virtual bool shouldBegin(GestureRecognizer& recognizer);
    virtual bool shouldRecognizeSimultaneously(GestureRecognizer& recognizer, GestureRecognizer& other);
};

// Recognises a gesture from the touches of the view it is attached to (and its subviews).
// Actions run when the state becomes began, changed, ended (recognised) or cancelled. Only one
// recognizer of a touch sequence recognises unless a delegate allows them together.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    enum class State { possible, began, changed, ended, cancelled, failed };
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer();

    void addTarget(Action action) { actions_.push_back(std::move(action)); }
    // A weakly held target's member, as the platform holds targets.
    template <class T, class R>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(R&)) {
        std::weak_ptr<T> weak = target;
        actions_.push_back([weak, method](GestureRecognizer& g) {
            if (auto t = weak.lock()) ((*t).*method)(static_cast<R&>(g));
        });
    }
    void removeAllTargets() { actions_.clear(); }

    State state() const { return state_; }
    std::shared_ptr<View> view() const;
    bool enabled = true;
    bool cancelsTouchesInView = true;
    bool delaysTouchesBegan = false;
    std::weak_ptr<GestureRecognizerDelegate> delegate;

    // The centroid of the touches (the last one after they ended), in the view's coordinates.
    Point locationInView(const View* view) const;
    std::size_t numberOfTouches() const { return touches_.size(); }
    // This recognizer recognises only once `other` has failed.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

    virtual std::string className() const { return "GestureRecognizer"; }

    // Called by the window's touch delivery.
    virtual void touchesBegan(const TouchSet& touches);
    virtual void touchesMoved(const TouchSet& touches);
    virtual void touchesEnded(const TouchSet& touches);
    virtual void touchesCancelled(const TouchSet& touches);
    // Back to possible for the next touch sequence.
    virtual void reset();
    bool isTerminal() const { return state_ == State::ended || state_ == State::cancelled || state_ == State::failed; }
    bool hasRecognized() const { return state_ == State::began || state_ == State::changed || state_ == State::ended; }

protected:
    // Moves to a state, asking the delegate before leaving possible, and runs the actions.
    void setState(State state);
    void addTouches(const TouchSet& touches);
    void removeTouches(const TouchSet& touches);
    TouchSet touches_;
    Point lastLocation_;  // window coordinates

private:
    friend class View;
    friend class TouchDelivery;
    void attach(View* view) { view_ = view; }
    void fireActions();
    void dependencyResolved();

    View* view_ = nullptr;  // the view owns its recognizers and detaches them when it goes
    State state_ = State::possible;
    std::vector<Action> actions_;
    std::vector<std::weak_ptr<GestureRecognizer>> mustFail_;
    std::vector<std::weak_ptr<GestureRecognizer>> dependents_;
    bool pendingRecognition_ = false;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "TapGestureRecognizer"; }
    int numberOfTapsRequired = 1;
    int numberOfTouchesRequired = 1;
    // Seconds allowed between the taps of a multiple tap; movement allowed in points.
    static constexpr double maximumTapInterval = 0.35;
    static constexpr double allowableMovement = 10;

    void touchesBegan(const TouchSet& touches) override;
    void touchesMoved(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void reset() override;

private:
    void cancelTimer();
    int taps_ = 0;
    Point start_;
    std::shared_ptr<Timer> timer_;
};

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    ~LongPressGestureRecognizer() override;
    std::string className() const override { return "LongPressGestureRecognizer"; }
    double minimumPressDuration = 0.5;
    double allowableMovement = 10;

    void touchesBegan(const TouchSet& touches) override;
    void touchesMoved(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void touchesCancelled(const TouchSet& touches) override;
    void reset() override;

private:
    void cancelTimer();
    Point start_;
    std::shared_ptr<Timer> timer_;
};

class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "PanGestureRecognizer"; }
    std::size_t minimumNumberOfTouches = 1;
    std::size_t maximumNumberOfTouches = 10;
    static constexpr double hysteresis = 10;

    // Movement since the gesture began, in the coordinates of `view` (window when null).
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second over the last movement.
    Point velocityInView(const View* view) const;

    void touchesBegan(const TouchSet& touches) override;
    void touchesMoved(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void reset() override;

private:
    // Moves the gesture's origin with the centroid when a finger joins or lifts.
    void shiftOrigin(Point jump);
    Point start_;         // window coordinates
    Point translationBase_;
    Point velocity_;
    Point previous_;
    double previousTime_ = 0;
};

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    enum Direction : unsigned { right = 1, left = 2, up = 4, down = 8 };
    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "SwipeGestureRecognizer"; }
    unsigned direction = right;
    int numberOfTouchesRequired = 1;
    // The distance a swipe must cover, and the time it may take.
    static constexpr double minimumDistance = 50;
    static constexpr double maximumDuration = 0.5;

    void touchesBegan(const TouchSet& touches) override;
    void touchesMoved(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;

private:
    bool matches(Point delta) const;
    Point start_;
    double startTime_ = 0;
};

class PinchGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "PinchGestureRecognizer"; }
    double scale = 1;
    double velocity = 0;

    void touchesBegan(const TouchSet& touches) override;
    void touchesMoved(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void reset() override;

private:
    double span() const;
    double startSpan_ = 0;
};

// The window's touch handling: hit-testing at the first finger, the recognizers of the
// touched view and its ancestors, and the view's own touch callbacks, which a recognizer that
// cancels touches in its view turns into touchesCancelled.
class TouchDelivery {
public:
    explicit TouchDelivery(Window& window) : window_(window) {}
    void down(Point location, int finger);
    void move(Point location, int finger);
    void up(Point location, int finger);
    void cancel(int finger);
    // Called by a recognizer that just recognised: the others of the sequence fail.
    void recognizerRecognized(GestureRecognizer& recognizer);
    bool isTracking() const { return !fingers_.empty(); }

private:
    struct Finger {
        int id;
        std::shared_ptr<Touch> touch;
        std::shared_ptr<View> view;
    };
    void endSequenceIfDone();
    void deliverToView(TouchPhase phase, const std::shared_ptr<Touch>& touch, const std::shared_ptr<View>& view);
    bool viewTouchesCancelled();

    Window& window_;
    std::vector<Finger> fingers_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    bool viewCancelled_ = false;
    Point lastTapLocation_;
    double lastTapTime_ = -100;
    int lastTapCount_ = 0;
};

}  // namespace platform
