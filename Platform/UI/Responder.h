#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Graphics/Geometry.h"

namespace platform {

class View;
class Window;

enum class TouchPhase { began, moved, stationary, ended, cancelled };

// One finger on the screen. Locations are kept in window coordinates; locationInView converts.
struct Touch {
    Point windowLocation;
    Point previousWindowLocation;
    TouchPhase phase = TouchPhase::began;
    int tapCount = 1;
    double timestamp = 0;  // seconds on the shared clock
    std::weak_ptr<View> view;      // the hit-tested view the touch belongs to
    std::weak_ptr<Window> window;

    // In the view's coordinates; window coordinates for a null view.
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

struct Event {
    TouchSet allTouches;
    double timestamp = 0;
};

// Something that takes part in the responder chain: views, view controllers, the window and
// the application. Touches and router events not handled by an object go to its next responder.
class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder() = default;

    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    virtual void touchesBegan(const TouchSet& touches, const Event* event);
    virtual void touchesMoved(const TouchSet& touches, const Event* event);
    virtual void touchesEnded(const TouchSet& touches, const Event* event);
    virtual void touchesCancelled(const TouchSet& touches, const Event* event);

    // A named event sent up the chain from a cell or control to whoever handles it; the
    // default passes it on.
    virtual void routerEvent(const std::string& name, const std::map<std::string, std::string>& userInfo);

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Takes first-responder status in its window (views only); false when refused.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    virtual bool isFirstResponder() const;
};

}  // namespace platform
