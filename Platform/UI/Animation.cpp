// View animations: setters inside an animation block report their old and new values here;
// the model value changes at once and the presentation value moves on the shared clock.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/Timer.h"
#include "Platform/UI/UITime.h"
#include "Platform/UI/ViewAnimator.h"
#include "Platform/UI/Window.h"

namespace platform {

namespace {

// What the properties changed in one animation block share. `remaining` counts the group's entries
// in `running`, `done` lets the completion be posted once at most, and `timer` marks the natural
// end.
struct Group {
    std::function<void(bool)> completion;
    int remaining = 0;
    bool superseded = false;
    bool done = false;
    std::shared_ptr<Timer> timer;
};

// One property of one view on its way from `from` to `to`. `identity` is only compared, not
// dereferenced, while `view` tells whether the object still exists.
struct Running {
    std::weak_ptr<View> view;
    const View* identity = nullptr;
    ViewAnimator::Property property;
    ViewAnimator::Values from, to;
    double start = 0;
    double duration = 0;
    View::AnimationCurve curve = View::AnimationCurve::easeInOut;
    bool repeat = false;
    bool autoreverse = false;
    std::shared_ptr<Group> group;
};

// An animation block that is still collecting changes. The 0.2 s default serves blocks opened with
// beginAnimations, since animate() sets its own duration.
struct Context {
    double duration = 0.2;
    View::AnimationOptions options;
    std::function<void(bool)> completion;
    std::shared_ptr<Group> group = std::make_shared<Group>();
    std::vector<Running> recorded;
    // Named animations.
    std::string name;
    std::function<void(const std::string&, bool)> didStop;
};

// `open` is a stack, so blocks can nest and the innermost one, at the back, takes the changes.
struct AnimatorState {
    std::vector<Context> open;
    std::vector<Running> running;
    bool enabled = true;
    int withoutAnimation = 0;
    std::vector<Context> named;  // begun, not yet committed
};

AnimatorState& state() {
    static AnimatorState s;
    return s;
}

double ease(View::AnimationCurve curve, double t) {
    switch (curve) {
    case View::AnimationCurve::linear: return t;
    case View::AnimationCurve::easeIn: return t * t;
    case View::AnimationCurve::easeOut: return 1 - (1 - t) * (1 - t);
    case View::AnimationCurve::easeInOut: return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    }
    return t;
}

// Drops entries whose view is gone or whose time is up; a repeating entry goes only with its view.
// No completion is posted and no group's count changes here.
void prune() {
    auto& r = state().running;
    double now = uiNowSeconds();
    r.erase(std::remove_if(r.begin(), r.end(), [now](const Running& a) {
                return a.view.expired() || (!a.repeat && now >= a.start + a.duration);
            }),
            r.end());
}

// Ends a group once; later calls return at `done`. The completion is posted to the main queue
// instead of being called here, so start() can finish an old group in the middle of its loop over
// `running`.
void finishGroup(const std::shared_ptr<Group>& g, bool finished) {
    if (g->done) return;
    g->done = true;
    if (g->timer) g->timer->invalidate();
    g->timer.reset();
    if (g->completion) {
        auto completion = std::move(g->completion);
        DispatchQueue::main()->async([completion, finished]() { completion(finished); });
    }
}

// Turns a closed block into running entries, all with the same start time, then arranges for its
// completion.
void start(Context& ctx) {
    auto& st = state();
    double now = uiNowSeconds();
    double begin = now + ctx.options.delay;
    auto group = ctx.group;
    group->completion = std::move(ctx.completion);
    int count = 0;
    for (auto& rec : ctx.recorded) {
        // A later animation of the same property replaces the earlier one.
        for (auto it = st.running.begin(); it != st.running.end();) {
            if (it->identity == rec.identity && it->property == rec.property) {
                auto old = it->group;
                it = st.running.erase(it);
                // An old group ends early, with false, only when its last entry is replaced. If
                // one of three is replaced, two keep running and the group's timer can still
                // finish it with true. The new group's own count is still 0 during this loop,
                // hence the check against `group`.
                if (--old->remaining <= 0 && old != group) finishGroup(old, false);
            } else {
                ++it;
            }
        }
        rec.start = begin;
        rec.duration = ctx.duration;
        rec.curve = ctx.options.curve;
        rec.repeat = ctx.options.repeat;
        rec.autoreverse = ctx.options.autoreverse;
        rec.group = group;
        st.running.push_back(rec);
        ++count;
    }
    group->remaining = count;
    // Wraps the block's own completion so that it runs first and the stop handler second, both
    // with the same flag.
    if (ctx.name.size() || ctx.didStop) {
        auto didStop = ctx.didStop;
        auto name = ctx.name;
        auto inner = std::move(group->completion);
        group->completion = [didStop, name, inner](bool finished) {
            if (inner) inner(finished);
            if (didStop) didStop(name, finished);
        };
    }
    // With entries, a duration of 0 and a delay of 1, control goes on to the timer below, which
    // fires after 1 s. Without a delay the entries just added are taken out again and the group
    // finishes with true.
    if (count == 0 || ctx.duration <= 0) {
        // Nothing to animate: the completion runs at the next turn (after the delay).
        if (ctx.options.delay > 0 && count > 0) {
        } else {
            st.running.erase(std::remove_if(st.running.begin(), st.running.end(),
                                            [&](const Running& r) { return r.group == group; }),
                             st.running.end());
            finishGroup(group, true);
            return;
        }
    }
    // With no timer, a repeating group gets its completion only through replacement, and then with
    // false.
    if (ctx.options.repeat) return;  // runs until replaced
    // The group owns the timer and the timer owns this closure, so a strong pointer here would
    // form a cycle. After start() returns, the entries in `running` hold the group; once none
    // does, the lock fails and nothing is done.
    std::weak_ptr<Group> weak = group;
    group->timer = Timer::scheduled(seconds(ctx.options.delay + std::max(0.0, ctx.duration)), false, [weak](Timer&) {
        auto g = weak.lock();
        if (!g) return;
        auto& r = state().running;
        r.erase(std::remove_if(r.begin(), r.end(), [&](const Running& a) { return a.group == g; }), r.end());
        finishGroup(g, true);
    });
}

}  // namespace

bool ViewAnimator::recording() {
    auto& st = state();
    return !st.open.empty() && st.enabled && st.withoutAnimation == 0;
}

// Adds a change to the innermost open block. Nothing moves until that block is closed and passed
// to start().
void ViewAnimator::record(View& view, Property property, const Values& from, const Values& to) {
    auto& st = state();
    if (st.open.empty()) return;
    Context& ctx = st.open.back();
    Values origin = from;
    // Starts from where the view appears to be, so an interrupted movement carries on without a
    // jump.
    if (ctx.options.beginFromCurrentState) {
        if (auto current = presentation(view, property)) origin = *current;
    }
    // A property set twice in one block keeps its first origin and takes the last target: 0 to 10,
    // then 10 to 20, is recorded as 0 to 20.
    for (auto& rec : ctx.recorded) {
        if (rec.identity == &view && rec.property == property) {
            rec.to = to;
            return;
        }
    }
    Running rec;
    rec.view = view.weak_from_this().expired() ? std::weak_ptr<View>() : std::weak_ptr<View>(view.sharedView());
    rec.identity = &view;
    rec.property = property;
    rec.from = origin;
    rec.to = to;
    if (rec.view.expired()) return;  // a view not owned by a shared pointer cannot be tracked
    ctx.recorded.push_back(rec);
}

// Computes the value to show at this moment, or nullopt when the property isn't moving and the
// model value holds. For a linear 2 s move from 0 to 100, 0.5 s after its start t is 0.25 and the
// result 25.
std::optional<ViewAnimator::Values> ViewAnimator::presentation(const View& view, Property property) {
    auto& st = state();
    if (st.running.empty()) return std::nullopt;
    double now = uiNowSeconds();
    for (auto& a : st.running) {
        if (a.identity != &view || a.property != property || a.view.expired()) continue;
        double t = a.duration > 0 ? (now - a.start) / a.duration : 1;
        // Before the delay has passed t is negative; clamping it holds the view at `from`.
        if (t < 0) t = 0;
        if (a.repeat) {
            // At t = 1.25 a plain repeat is at 0.25 of its second run, while an autoreversing one
            // is on its way back at 2 - 1.25 = 0.75.
            double cycle = std::fmod(t, a.autoreverse ? 2.0 : 1.0);
            t = cycle > 1 ? 2 - cycle : cycle;
        }
        if (t >= 1) return std::nullopt;
        double e = ease(a.curve, t);
        Values v;
        for (int i = 0; i < 6; ++i) v[i] = a.from[i] + (a.to[i] - a.from[i]) * e;
        return v;
    }
    return std::nullopt;
}

bool ViewAnimator::hasRunning(const View& view) {
    prune();
    for (auto& a : state().running)
        if (a.identity == &view) return true;
    return false;
}

// True only if a moving view still exists and sits in a visible window; animations of detached
// views don't count.
bool ViewAnimator::animatesOnScreen() {
    prune();
    for (auto& a : state().running) {
        auto view = a.view.lock();
        Window* window = view ? view->rootWindow() : nullptr;
        if (window && window->isVisible()) return true;
    }
    return false;
}

void View::animate(double duration, const std::function<void()>& animations, std::function<void(bool)> completion) {
    animate(duration, AnimationOptions{}, animations, std::move(completion));
}

void View::animate(double duration, AnimationOptions options, const std::function<void()>& animations,
                   std::function<void(bool)> completion) {
    auto& st = state();
    Context ctx;
    ctx.duration = duration;
    ctx.options = options;
    ctx.completion = std::move(completion);
    st.open.push_back(std::move(ctx));
    if (animations) animations();
    // The block is fetched from the stack again because nested blocks may have made the vector
    // reallocate. It is popped before start(), so it no longer collects changes.
    Context done = std::move(st.open.back());
    st.open.pop_back();
    start(done);
}

// Opens a block that stays open until commitAnimations(); the setters below act on the innermost
// open block and do nothing when there is none.
void View::beginAnimations(const std::string& name) {
    Context ctx;
    ctx.name = name;
    state().open.push_back(std::move(ctx));
}

void View::setAnimationDuration(double duration) {
    if (!state().open.empty()) state().open.back().duration = duration;
}
void View::setAnimationDelay(double delay) {
    if (!state().open.empty()) state().open.back().options.delay = delay;
}
void View::setAnimationCurve(AnimationCurve curve) {
    if (!state().open.empty()) state().open.back().options.curve = curve;
}
// Must be set before the changes it is meant for, as record() reads it for each change. Duration,
// delay and curve are read only on commit.
void View::setAnimationBeginsFromCurrentState(bool value) {
    if (!state().open.empty()) state().open.back().options.beginFromCurrentState = value;
}
void View::setAnimationDidStop(std::function<void(const std::string&, bool)> handler) {
    if (!state().open.empty()) state().open.back().didStop = std::move(handler);
}

void View::commitAnimations() {
    auto& st = state();
    if (st.open.empty()) return;
    Context done = std::move(st.open.back());
    st.open.pop_back();
    start(done);
}

// A counter rather than a flag, so that nested calls keep recording off until the outermost one
// returns.
void View::performWithoutAnimation(const std::function<void()>& changes) {
    ++state().withoutAnimation;
    if (changes) changes();
    --state().withoutAnimation;
}

bool View::areAnimationsEnabled() { return state().enabled; }
// Stops new recording only; entries already running go on to their end.
void View::setAnimationsEnabled(bool enabled) { state().enabled = enabled; }

std::size_t View::runningAnimationCount() {
    prune();
    return state().running.size();
}

}  // namespace platform
