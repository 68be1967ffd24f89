/*
 * Builds the bar's three buttons and moves the focus along a list of weakly held responders. Which
 * responder is current is not stored but asked of the list each time, so the bar follows focus
 * changes made elsewhere. create() must be used to get working buttons: the constructor makes
 * them, but only create() attaches their actions.
 */
#include "Platform/UI/KeyboardAccessoryBar.h"

#include "Platform/UI/PlatformTexts.h"
#include "Platform/UI/Screen.h"

namespace platform {

std::shared_ptr<KeyboardAccessoryBar> KeyboardAccessoryBar::create() {
    auto bar = std::make_shared<KeyboardAccessoryBar>();
    bar->setFrame({0, 0, Screen::main().size().width, kHeight});
    // The bar owns the buttons and they keep these actions, so a strong pointer here would form a
    // cycle and the bar would never be freed.
    std::weak_ptr<KeyboardAccessoryBar> weak = bar;
    auto on = [weak](void (KeyboardAccessoryBar::*press)()) {
        return [weak, press](Control&) {
            if (auto me = weak.lock()) ((*me).*press)();
        };
    };
    bar->previous_->addAction(ControlEvent::touchUpInside, on(&KeyboardAccessoryBar::previous), bar.get());
    bar->next_->addAction(ControlEvent::touchUpInside, on(&KeyboardAccessoryBar::next), bar.get());
    bar->done_->addAction(ControlEvent::touchUpInside, on(&KeyboardAccessoryBar::done), bar.get());
    return bar;
}

KeyboardAccessoryBar::KeyboardAccessoryBar() {
    setBackgroundColor(Color::fromRGBHex(0xf0f1f3));
    auto make = [this](const char* title) {
        auto button = Button::withType(Button::Type::system);
        button->setTitle(platformText(title));
        button->setTitleColor(Color::fromRGBHex(0x007aff));
        button->setTitleColor(Color::fromRGBHex(0xb8b8b8), ControlState::disabled);
        addSubview(button);
        return button;
    };
    previous_ = make("Previous");
    next_ = make("Next");
    done_ = make("Done");
    // Needs the buttons made above; with no responders yet, previous and next start disabled.
    updateButtons();
}

void KeyboardAccessoryBar::setResponders(const std::vector<std::shared_ptr<Responder>>& responders) {
    responders_.assign(responders.begin(), responders.end());
    updateButtons();
}

int KeyboardAccessoryBar::focused() const {
    for (std::size_t i = 0; i < responders_.size(); ++i)
        if (auto responder = responders_[i].lock(); responder && responder->isFirstResponder())
            return static_cast<int>(i);
    // Entries whose responder has gone keep their place, so an index found here stays valid for
    // the list.
    return -1;
}

void KeyboardAccessoryBar::moveBy(int step) {
    const int from = focused();
    if (from < 0) return;
    // Passes over responders that are gone or refuse the focus, and does not wrap round. From 0
    // with step 1, if entry 1 is gone, entry 2 is tried; if none accepts, the delegate is not
    // told.
    for (int i = from + step; i >= 0 && i < static_cast<int>(responders_.size()); i += step) {
        auto responder = responders_[static_cast<std::size_t>(i)].lock();
        if (!responder || !responder->becomeFirstResponder()) continue;
        updateButtons();
        if (auto d = delegate.lock()) d->keyboardAccessoryBarDidMove(*this, *responder);
        return;
    }
}

void KeyboardAccessoryBar::previous() { moveBy(-1); }
void KeyboardAccessoryBar::next() { moveBy(1); }

void KeyboardAccessoryBar::done() {
    const int at = focused();
    if (at >= 0)
        if (auto responder = responders_[static_cast<std::size_t>(at)].lock()) responder->resignFirstResponder();
    // Told even when none of the responders had the focus.
    if (auto d = delegate.lock()) d->keyboardAccessoryBarDidPressDone(*this);
}

void KeyboardAccessoryBar::updateButtons() {
    // Moving needs a neighbour; the bar of a single input only ends its editing.
    const int at = focused();
    const int count = static_cast<int>(responders_.size());
    // With three responders, focus on 0 disables previous, focus on 2 disables next, and focus on
    // 1 leaves both enabled.
    previous_->setEnabled(count > 1 && at != 0);
    next_->setEnabled(count > 1 && at != count - 1);
}

void KeyboardAccessoryBar::layoutSubviews() {
    View::layoutSubviews();
    const double w = bounds().width(), h = bounds().height();
    previous_->setFrame({8, 0, 64, h});
    next_->setFrame({76, 0, 64, h});
    done_->setFrame({w - 72, 0, 64, h});
    // The focus can move without the bar's buttons, as by a tap in a field, so each layout
    // refreshes them.
    updateButtons();
}

}  // namespace platform
