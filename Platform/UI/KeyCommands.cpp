/*
 * Carries out keyboard commands against what a window shows at that moment. Moving between fields
 * and going back are settled first, since they work with no text being edited; the other commands
 * need the first responder to be a text input. Nothing is remembered between calls: the tab order
 * is gathered from the view tree and sorted by position on each press, and the screen to leave is
 * found by walking the controllers from the root.
 */
#include "Platform/UI/KeyCommands.h"

#include <algorithm>

#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/TextEditing.h"
#include "Platform/UI/TextInput.h"
#include "Platform/UI/Window.h"

namespace platform {

namespace {

bool typeable(const View& view) {
    if (auto field = dynamic_cast<const TextField*>(&view)) return field->isEnabled();
    if (auto text = dynamic_cast<const TextView*>(&view)) return text->editable;
    return false;
}

void collect(const std::shared_ptr<View>& view, const Rect& screen, const Window& window,
             std::vector<std::shared_ptr<View>>& out) {
    // Cuts off the whole subtree, so a field inside a hidden, nearly transparent or
    // non-interactive panel is not offered either.
    if (view->isHidden() || view->alpha() <= 0.01 || !view->isUserInteractionEnabled()) return;
    if (typeable(*view)) {
        Rect inWindow = view->convertRectTo(view->bounds(), &window);
        // Only the input itself is tested against the screen, not the views around it.
        if (inWindow.intersects(screen)) out.push_back(view);
        return;
    }
    for (auto& sub : view->subviews()) collect(sub, screen, window, out);
}

// The topmost overlay (an alert or sheet) holding inputs keeps Tab inside it.
std::shared_ptr<View> focusScope(Window& window) {
    auto& rec = UIRecorder::shared();
    // An alert in another window is ignored. One in this window is the scope even without inputs,
    // and Tab then finds nothing to move to.
    if (auto alert = rec.visibleAlert(); alert && alert->window().get() == &window) return alert;
    return window.sharedView();
}

bool moveFocus(Window& window, bool forward) {
    auto inputs = focusableTextInputs(window);
    // Also guards the arithmetic below: with no inputs, size() - 1 would wrap round and the modulo
    // would divide by zero.
    if (inputs.empty()) return false;
    auto current = std::dynamic_pointer_cast<View>(window.firstResponder());
    auto at = std::find(inputs.begin(), inputs.end(), current);
    std::size_t next;
    // With the focus nowhere in the list, Tab enters at the first input and Shift-Tab at the last.
    if (at == inputs.end()) next = forward ? 0 : inputs.size() - 1;
    else {
        std::size_t i = std::size_t(at - inputs.begin());
        // Adding the size before subtracting keeps the unsigned index from passing below zero:
        // with four inputs, back from 0 gives (0 + 4 - 1) % 4 = 3, and forward from 3 gives 0.
        next = forward ? (i + 1) % inputs.size() : (i + inputs.size() - 1) % inputs.size();
    }
    auto& target = inputs[next];
    if (!target->becomeFirstResponder()) return false;
    // Tabbing into a field selects what it holds, as desktop forms do.
    if (auto input = std::dynamic_pointer_cast<TextInput>(target)) selectAll(*input);
    return true;
}

}  // namespace

std::vector<std::shared_ptr<View>> focusableTextInputs(Window& window) {
    std::vector<std::shared_ptr<View>> out;
    auto scope = focusScope(window);
    collect(scope, window.bounds(), window, out);
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
        // Inputs may have different parents, so they are compared in window coordinates. Two
        // 40-high fields at y 100 and 150 have middles 50 apart, not under 20, so the upper goes
        // first; at equal y the smaller x does.
        Rect ra = a->convertRectTo(a->bounds(), &window), rb = b->convertRectTo(b->bounds(), &window);
        // Fields on one row (their middles within each other's height) go left to right.
        if (std::abs(ra.midY() - rb.midY()) < std::min(ra.height(), rb.height()) / 2) return ra.x() < rb.x();
        return ra.midY() < rb.midY();
    });
    return out;
}

std::shared_ptr<NavigationController> visibleNavigationController(const Window& window) {
    std::shared_ptr<NavigationController> visible;
    for (auto vc = window.rootViewController(); vc;) {
        // Followed before the controller's own tabs or stack, which the presented screen covers.
        if (auto presented = vc->presentedViewController()) {
            vc = presented;
            continue;
        }
        if (auto tabs = std::dynamic_pointer_cast<TabBarController>(vc)) {
            vc = tabs->selectedViewController();
            continue;
        }
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(vc)) {
            // Overwritten by each stack found deeper, so the innermost is returned.
            visible = nav;
            vc = nav->topViewController();
            if (vc && (std::dynamic_pointer_cast<NavigationController>(vc) || std::dynamic_pointer_cast<TabBarController>(vc) ||
                       vc->presentedViewController()))
                continue;
            break;
        }
        break;
    }
    return visible;
}

bool goBack(Window& window) {
    auto& rec = UIRecorder::shared();
    if (auto alert = rec.visibleAlert(); alert && alert->window().get() == &window) {
        // An alert without a cancel button gets its first button pressed.
        alert->clickButton(alert->cancelButtonIndex() >= 0 ? alert->cancelButtonIndex() : 0);
        return true;
    }
    // A sheet without a cancel button is left alone, and the steps below are tried.
    if (auto sheet = rec.visibleActionSheet(); sheet && sheet->window().get() == &window && sheet->cancelButtonIndex() >= 0) {
        sheet->clickButton(sheet->cancelButtonIndex());
        return true;
    }
    auto nav = visibleNavigationController(window);
    if (nav && nav->viewControllers().size() > 1 && !nav->isTransitioning()) {
        nav->popViewController(true);
        return true;
    }
    // The topmost presented screen.
    std::shared_ptr<ViewController> presenter;
    // Stops at the last controller that presents another: if A presents B and B presents C, the
    // presenter is B.
    for (auto vc = window.rootViewController(); vc && vc->presentedViewController(); vc = vc->presentedViewController())
        presenter = vc;
    if (presenter) {
        presenter->dismissViewController(true);
        return true;
    }
    return false;
}

bool performKeyCommand(Window& window, KeyCommand command) {
    switch (command) {
    case KeyCommand::nextField: return moveFocus(window, true);
    case KeyCommand::previousField: return moveFocus(window, false);
    case KeyCommand::back: return goBack(window);
    default: break;
    }
    auto input = std::dynamic_pointer_cast<TextInput>(window.firstResponder());
    if (!input) return false;
    switch (command) {
    // Moves count as handled even when the caret is already at an end; copy, cut and paste report
    // their own result.
    case KeyCommand::caretLeft: moveCaret(*input, CaretMove::left); return true;
    case KeyCommand::caretRight: moveCaret(*input, CaretMove::right); return true;
    case KeyCommand::caretUp: moveCaret(*input, CaretMove::up); return true;
    case KeyCommand::caretDown: moveCaret(*input, CaretMove::down); return true;
    case KeyCommand::lineStart: moveCaret(*input, CaretMove::lineStart); return true;
    case KeyCommand::lineEnd: moveCaret(*input, CaretMove::lineEnd); return true;
    case KeyCommand::selectLeft: extendSelection(*input, CaretMove::left); return true;
    case KeyCommand::selectRight: extendSelection(*input, CaretMove::right); return true;
    case KeyCommand::selectUp: extendSelection(*input, CaretMove::up); return true;
    case KeyCommand::selectDown: extendSelection(*input, CaretMove::down); return true;
    case KeyCommand::selectToLineStart: extendSelection(*input, CaretMove::lineStart); return true;
    case KeyCommand::selectToLineEnd: extendSelection(*input, CaretMove::lineEnd); return true;
    case KeyCommand::selectAll: selectAll(*input); return true;
    case KeyCommand::copy: return copySelection(*input);
    case KeyCommand::cut: return cutSelection(*input);
    case KeyCommand::paste: return paste(*input);
    default: return false;
    }
}

}  // namespace platform
