/*
 * Builds a search bar from a text field and a cancel button and passes what happens in them to a
 * weakly held delegate. Editing and the return key arrive through a bridge that acts as the
 * field's delegate, typing through an action on the field, and a cancel tap through an action on
 * the button. Text set by code takes the setText path, which reports the change itself. Also here
 * are the shared pasteboard and the shared edit menu, whose contents stay until something clears
 * them.
 */
#include "Platform/UI/SearchBar.h"

#include <algorithm>


namespace platform {

bool SearchBarDelegate::shouldBeginEditing(SearchBar&) { return true; }
void SearchBarDelegate::textDidBeginEditing(SearchBar&) {}
void SearchBarDelegate::textDidEndEditing(SearchBar&) {}
void SearchBarDelegate::textDidChange(SearchBar&, const std::string&) {}
void SearchBarDelegate::searchButtonClicked(SearchBar&) {}
void SearchBarDelegate::cancelButtonClicked(SearchBar&) {}

// Turns the field's events into the bar's delegate calls.
struct SearchBar::FieldBridge : TextFieldDelegate {
    SearchBar* bar = nullptr;  // the bar owns the bridge
    bool shouldBeginEditing(TextField&) override {
        // Without a delegate editing is allowed, the same answer the default delegate method
        // gives.
        auto d = bar->delegate.lock();
        return !d || d->shouldBeginEditing(*bar);
    }
    void didBeginEditing(TextField&) override {
        if (auto d = bar->delegate.lock()) d->textDidBeginEditing(*bar);
    }
    void didEndEditing(TextField&) override {
        if (auto d = bar->delegate.lock()) d->textDidEndEditing(*bar);
    }
    bool shouldReturn(TextField&) override {
        if (auto d = bar->delegate.lock()) d->searchButtonClicked(*bar);
        return true;
    }
};

SearchBar::SearchBar() : SearchBar(Rect{0, 0, 320, 44}) {}
SearchBar::SearchBar(const Rect& frame) : View(frame) {
    field_ = std::make_shared<TextField>();
    field_->borderStyle = TextBorderStyle::roundedRect;
    field_->returnKeyType = ReturnKeyType::search;
    field_->clearButtonMode = TextFieldViewMode::whileEditing;
    bridge_ = std::make_shared<FieldBridge>();
    // Must be set before the field can send events, since the bridge uses this pointer without a
    // null check.
    bridge_->bar = this;
    field_->delegate = bridge_;
    // The bar owns its field and button, so their actions may hold it plainly.
    field_->addAction(ControlEvent::editingChanged, [this](Control&) {
        if (auto d = delegate.lock()) d->textDidChange(*this, field_->text());
    });
    cancel_ = std::make_shared<Button>(Button::Type::system);
    cancel_->setTitle("Cancel");
    cancel_->setHidden(true);
    cancel_->addAction(ControlEvent::touchUpInside, [this](Control&) {
        if (auto d = delegate.lock()) d->cancelButtonClicked(*this);
    });
    setBackgroundColor(Color::fromRGB255(201, 201, 206));
}

// Reports what the field holds after the change, not the argument, which has been moved from. The
// delegate is told even when the text is the same as before, so a textDidChange handler that calls
// this every time would recurse.
void SearchBar::setText(std::string text) {
    field_->setText(std::move(text));
    if (auto d = delegate.lock()) d->textDidChange(*this, field_->text());
}

void SearchBar::setShowsCancelButton(bool shows, bool) {
    cancel_->setHidden(!shows);
    // The field's width depends on whether the button shows, so the frames have to be worked out
    // again.
    setNeedsLayout();
}

void SearchBar::layoutSubviews() {
    View::layoutSubviews();
    // The subviews join the bar at its first layout, not in the constructor; the check keeps later
    // layouts from adding them again.
    if (field_->superview().get() != this) addSubview(field_);
    if (cancel_->superview().get() != this) addSubview(cancel_);
    double cancelWidth = cancel_->isHidden() ? 0 : 60;
    // In a 320 by 44 bar the field is 304 wide, or 244 beside a 60-wide cancel button, and 30
    // high. The lower bound stops a very narrow bar from giving a negative width.
    field_->setFrame({8, 7, std::max(0.0, bounds().width() - 16 - cancelWidth), bounds().height() - 14});
    cancel_->setFrame({bounds().width() - cancelWidth, 0, cancelWidth, bounds().height()});
}

// Pasteboard and menu --------------------------------------------------------------------------------

Pasteboard& Pasteboard::general() {
    static Pasteboard p;
    return p;
}

MenuController& MenuController::shared() {
    static MenuController m;
    return m;
}

void MenuController::setTargetRect(const Rect& rect, const std::shared_ptr<View>& view) {
    rect_ = rect;
    view_ = view;
}

void MenuController::setMenuVisible(bool visible, bool) { visible_ = visible; }

bool MenuController::chooseItem(const std::string& title) {
    for (auto& item : menuItems) {
        if (item.title != title) continue;
        // Hidden before the action runs, so an action that shows the menu again is not undone.
        // With equal titles the first item wins.
        visible_ = false;
        if (item.action) item.action();
        return true;
    }
    return false;
}

void MenuController::reset() {
    menuItems.clear();
    visible_ = false;
    rect_ = {};
    view_.reset();
}

}  // namespace platform
