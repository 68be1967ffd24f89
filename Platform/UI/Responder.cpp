/*
 * Gives responders their default behaviour: touches and router events pass to the next responder
 * until an override keeps them or the chain ends. First-responder status lives in the window,
 * which names one holder, and the methods here read or change it there. An object that is not a
 * view, or a view without a window, cannot take it.
 */
#include "Platform/UI/Responder.h"

#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

namespace platform {

void Responder::touchesBegan(const TouchSet& touches, const Event* event) {
    if (auto next = nextResponder()) next->touchesBegan(touches, event);
}
void Responder::touchesMoved(const TouchSet& touches, const Event* event) {
    if (auto next = nextResponder()) next->touchesMoved(touches, event);
}
void Responder::touchesEnded(const TouchSet& touches, const Event* event) {
    if (auto next = nextResponder()) next->touchesEnded(touches, event);
}
void Responder::touchesCancelled(const TouchSet& touches, const Event* event) {
    if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}

void Responder::routerEvent(const std::string& name, const std::map<std::string, std::string>& userInfo) {
    if (auto next = nextResponder()) next->routerEvent(name, userInfo);
}

bool Responder::becomeFirstResponder() {
    auto* view = dynamic_cast<View*>(this);
    if (!view || !canBecomeFirstResponder()) return false;
    auto window = view->window();
    if (!window) return false;
    auto current = window->firstResponder();
    if (current.get() == this) return true;
    // The holder resigns before the new one is set; if it refuses, nothing has changed and it
    // keeps the status.
    if (current && !current->resignFirstResponder()) return false;
    window->setFirstResponder(shared_from_this());
    return true;
}

bool Responder::resignFirstResponder() {
    auto* view = dynamic_cast<View*>(this);
    if (!view) return true;
    if (!canResignFirstResponder()) return false;
    // Cleared only if this view is the holder, so resigning can't take the status from another
    // view.
    if (auto window = view->window(); window && window->firstResponder().get() == this) window->setFirstResponder(nullptr);
    return true;
}

bool Responder::isFirstResponder() const {
    auto* view = dynamic_cast<const View*>(this);
    if (!view) return false;
    auto window = view->window();
    return window && window->firstResponder().get() == this;
}

}  // namespace platform
