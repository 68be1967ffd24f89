/*
 * Shows alerts, action sheets, progress boxes and toasts as ordinary views over a host view, and
 * notes what happens to them in one shared recorder. Alerts and sheets use the same box builder,
 * whose buttons report an index that goes to the recorder, then the delegate, then the closure.
 * Progress boxes and toasts draw themselves in renderContent and can be taken down by a timer.
 * Button and timer callbacks hold their view weakly, as the recorder does, so none of these keeps
 * a view alive. The views must be owned by a shared_ptr, since showing them asks for their shared
 * pointer.
 */
#include "Platform/UI/Alerts.h"

#include <algorithm>

#include "Platform/Core/Timer.h"
#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/TextInput.h"
#include "Platform/UI/Window.h"

namespace platform {

namespace {
const Color kDestructiveRed = Color::fromRGBHex(0xff3b30);

// Lays out a dimmed overlay with a box of a title, a message and one button a row, so the
// driver finds and taps the buttons like any other.
void buildBox(View& overlay, const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
              bool atBottom, const std::function<void(int)>& click, const std::shared_ptr<TextField>& field = nullptr,
              int destructiveIndex = -1) {
    // Drops the box of an earlier showing, so that showing again does not stack a second one.
    overlay.removeAllSubviews();
    overlay.setBackgroundColor(Color::fromWhite(0, 0.4));
    // Needs the overlay's frame to be set already. A width of 320 gives the full 270, a width of
    // 280 gives 260.
    double width = std::min(270.0, overlay.bounds().width() - 20);
    auto box = std::make_shared<View>();
    box->setBackgroundColor(Color::fromWhite(0.97));
    box->layer().cornerRadius = atBottom ? 4 : 7;
    // Runs down the box as the top of the next row; what it holds at the end decides the height
    // and place of the box.
    double y = 12;
    // Goes through pointers so that the title can be told from the message by its address when the
    // font is chosen, even if both hold the same text.
    for (const auto* text : {&title, &message}) {
        if (text->empty()) continue;
        auto label = std::make_shared<Label>();
        label->setText(*text);
        label->setNumberOfLines(0);
        label->setTextAlignment(TextAlignment::center);
        label->setFont(text == &title ? Font::boldSystemFont(17) : Font::systemFont(13));
        Size s = label->sizeThatFits({width - 32, 0});
        label->setFrame({16, y, width - 32, s.height});
        y += s.height + 6;
        box->addSubview(label);
    }
    if (field) {
        // The field takes 4 above and 30 for itself; moving on by 40 leaves 6 below it.
        field->setFrame({16, y + 4, width - 32, 30});
        field->borderStyle = TextBorderStyle::roundedRect;
        box->addSubview(field);
        y += 40;
    }
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        auto button = std::make_shared<Button>(Button::Type::system);
        button->setTitle(buttons[i]);
        button->setFrame({0, y + 6, width, 44});
        // The closure takes the index and the click handler by value, because it runs long after
        // this loop and its variables are gone.
        int index = int(i);
        if (index == destructiveIndex) button->setTitleColor(kDestructiveRed);
        button->addAction(ControlEvent::touchUpInside, [click, index](Control&) { click(index); });
        box->addSubview(button);
        // 6 of gap and 44 of button make the row of 50, so with y at 62 the first button covers 68
        // to 112 and the next starts at 118.
        y += 50;
    }
    Rect b = overlay.bounds();
    // The extra 6 is the margin under the last row. At the bottom that leaves 4 free: with a
    // height of 480 and y at 112, the box starts at 358, is 118 high and ends at 476.
    box->setFrame({(b.width() - width) / 2, atBottom ? b.height() - y - 10 : (b.height() - y) / 2, width, y + 6});
    overlay.addSubview(box);
}

std::shared_ptr<View> hostView(const std::shared_ptr<View>& over) {
    if (over) return over;
    return Application::shared().keyWindow();
}

// Puts the overlay over the whole of the host, when there is one.
void cover(View& overlay, const std::shared_ptr<View>& host) {
    // Without a host the overlay stays unattached, but the caller carries on: it still counts as
    // shown and is still recorded.
    if (!host) return;
    overlay.setFrame(host->bounds());
    host->addSubview(overlay.sharedView());
}

// The most recent of the recorded overlays that is still alive and shown.
template <class T, class Shown>
std::shared_ptr<T> lastShown(const std::vector<std::weak_ptr<T>>& list, Shown shown) {
    // Overlays are appended as they are shown, so walking backwards meets the latest first; those
    // already destroyed fail to lock and are skipped.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (auto p = it->lock(); p && shown(*p)) return p;
    return nullptr;
}
}  // namespace

void AlertViewDelegate::clickedButtonAtIndex(AlertView&, int) {}
void AlertViewDelegate::didDismissWithButtonIndex(AlertView&, int) {}
void ActionSheetDelegate::clickedButtonAtIndex(ActionSheet&, int) {}

// Alert --------------------------------------------------------------------------------------------

AlertView::AlertView(std::string t, std::string m, std::string cancel, std::vector<std::string> others,
                     std::shared_ptr<AlertViewDelegate> d)
    : title(std::move(t)), message(std::move(m)), delegate(d) {
    // A cancel button always comes first: "No" with the other button "Yes" gives the indexes 0 and
    // 1. Without one the others start at 0. The delegate is not kept alive by the alert, so its
    // owner must hold on to it.
    if (!cancel.empty()) {
        cancelIndex_ = 0;
        buttons_.push_back(std::move(cancel));
    }
    for (auto& o : others) buttons_.push_back(std::move(o));
}

std::shared_ptr<TextField> AlertView::textField() {
    if (alertViewStyle == Style::defaultStyle) return nullptr;
    // Made on first request and then kept, so text put in before the alert is shown is still there
    // afterwards. The secure flag is set on each call and so follows a later change of style.
    if (!field_) field_ = std::make_shared<TextField>();
    field_->secureTextEntry = alertViewStyle == Style::secureTextInput;
    return field_;
}

// Returns the index the new button will report. The box is built from the titles when the alert is
// shown, so a button added later appears only at the next showing.
int AlertView::addButton(std::string t) {
    buttons_.push_back(std::move(t));
    return int(buttons_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < int(buttons_.size()) ? buttons_[std::size_t(index)] : std::string();
}

int AlertView::firstOtherButtonIndex() const {
    // With only a cancel button this is 1, which is past the end of a list of one, so the answer
    // is -1.
    int first = cancelIndex_ == 0 ? 1 : 0;
    return first < int(buttons_.size()) ? first : -1;
}

void AlertView::show() {
    visible_ = true;
    // Has to come before buildBox, which takes its measures from the overlay's bounds.
    cover(*this, hostView(nullptr));
    // The alert owns the box, the box its buttons and the buttons this closure; a strong pointer
    // here would close the circle and the alert would never be freed.
    std::weak_ptr<View> weak = sharedView();
    buildBox(*this, title, message, buttons_, false, [weak](int index) {
        if (auto self = std::static_pointer_cast<AlertView>(weak.lock())) self->clickButton(index);
    }, alertViewStyle == Style::defaultStyle ? nullptr : textField());
    // Typing goes into the alert's field at once, as the phone's keyboard comes up with it.
    if (field_) field_->becomeFirstResponder();
    auto& rec = UIRecorder::shared();
    rec.alerts_.push_back(std::static_pointer_cast<AlertView>(sharedView()));
    rec.record({UIEventRecord::Kind::alertShown, title, message, -1, buttons_, 0, int(alertViewStyle)});
}

void AlertView::clickButton(int index) {
    // A click after the alert has gone, or on an index without a button, does nothing and is not
    // recorded.
    if (!visible_ || index < 0 || index >= int(buttons_.size())) return;
    // Holds the alert until the end of the call, since a callback or the removal from its host may
    // let go of the last other reference.
    auto keep = weak_from_this().lock();
    UIRecorder::shared().record({UIEventRecord::Kind::alertClicked, title, buttons_[std::size_t(index)], index, {}, 0, 0});
    if (auto d = delegate.lock()) d->clickedButtonAtIndex(*this, index);
    if (onClick) onClick(*this, index);
    // Comes after the callbacks. If one of them has already dismissed the alert, this returns at
    // once and the delegate hears of the dismissal only once.
    dismiss(index);
}

void AlertView::dismiss(int index) {
    if (!visible_) return;
    auto keep = weak_from_this().lock();
    // Cleared before anything else happens, so a dismiss called again from the delegate below is
    // ignored.
    visible_ = false;
    if (field_) field_->resignFirstResponder();
    removeFromSuperview();
    if (auto d = delegate.lock()) d->didDismissWithButtonIndex(*this, index);
}

// Action sheet ---------------------------------------------------------------------------------------

ActionSheet::ActionSheet(std::string t, std::shared_ptr<ActionSheetDelegate> d, std::string cancel, std::string destructive,
                         std::vector<std::string> others)
    : title(std::move(t)), delegate(d) {
    // The order is destructive, others, cancel: "Delete", "Copy", "Move" and "Cancel" get 0 to 3.
    // The cancel index is read just before its title is appended, when the size equals its
    // position.
    if (!destructive.empty()) {
        destructiveIndex_ = 0;
        buttons_.push_back(std::move(destructive));
    }
    for (auto& o : others) buttons_.push_back(std::move(o));
    if (!cancel.empty()) {
        cancelIndex_ = int(buttons_.size());
        buttons_.push_back(std::move(cancel));
    }
}

std::string ActionSheet::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < int(buttons_.size()) ? buttons_[std::size_t(index)] : std::string();
}

void ActionSheet::showInView(const std::shared_ptr<View>& view) {
    // Prefers the window of the given view, so the sheet covers all of it, then the key window,
    // and last the view itself when there is no window at all.
    auto host = hostView(view ? std::shared_ptr<View>(view->window()) : nullptr);
    if (!host) host = view;
    visible_ = true;
    cover(*this, host);
    // Weak for the same reason as in AlertView::show: the sheet owns the buttons that hold this
    // closure.
    std::weak_ptr<View> weak = sharedView();
    buildBox(*this, title, "", buttons_, true, [weak](int index) {
        if (auto self = std::static_pointer_cast<ActionSheet>(weak.lock())) self->clickButton(index);
    }, nullptr, destructiveIndex_);
    auto& rec = UIRecorder::shared();
    rec.sheets_.push_back(std::static_pointer_cast<ActionSheet>(sharedView()));
    rec.record({UIEventRecord::Kind::actionSheetShown, title, "", -1, buttons_, 0, 0});
}

void ActionSheet::clickButton(int index) {
    if (!visible_ || index < 0 || index >= int(buttons_.size())) return;
    auto keep = weak_from_this().lock();
    UIRecorder::shared().record({UIEventRecord::Kind::actionSheetClicked, title, buttons_[std::size_t(index)], index, {}, 0, 0});
    // Unlike an alert, a sheet is taken down before its callbacks run, so they may show something
    // new without this sheet still being there, and a click made from inside them is ignored.
    visible_ = false;
    removeFromSuperview();
    if (auto d = delegate.lock()) d->clickedButtonAtIndex(*this, index);
    if (onClick) onClick(*this, index);
}

// HUD ----------------------------------------------------------------------------------------------

ProgressHUD::ProgressHUD() { setBackgroundColor(std::nullopt); }
ProgressHUD::~ProgressHUD() {
    if (timer_) timer_->invalidate();
}

std::shared_ptr<ProgressHUD> ProgressHUD::show(const std::shared_ptr<View>& view, const std::string& text, bool) {
    auto hud = std::make_shared<ProgressHUD>();
    hud->labelText = text;
    hud->shown_ = true;
    // There is no falling back to the key window here: with a null view the HUD is unattached,
    // though still marked as shown and recorded.
    cover(*hud, view);
    UIRecorder::shared().record({UIEventRecord::Kind::hudShown, text, "", -1, {}, 0, 0});
    return hud;
}

// Looks at the direct subviews only, not deeper. The shown_ test leaves out HUDs that were hidden
// but not removed from the view.
std::vector<std::shared_ptr<ProgressHUD>> ProgressHUD::hudsForView(const View& view) {
    std::vector<std::shared_ptr<ProgressHUD>> out;
    for (auto& sub : view.subviews())
        if (auto hud = std::dynamic_pointer_cast<ProgressHUD>(sub); hud && hud->shown_) out.push_back(hud);
    return out;
}

bool ProgressHUD::hideHUDForView(const View& view, bool animated) {
    auto huds = hudsForView(view);
    if (huds.empty()) return false;
    // The last one in subview order goes first, so HUDs shown one after another are taken down one
    // per call, newest first.
    huds.back()->hide(animated);
    return true;
}

void ProgressHUD::hide(bool animated, double afterDelay) {
    if (!shown_) return;
    // A new call replaces a hide still waiting, so the latest delay counts, even if it is longer
    // than the one before.
    if (timer_) timer_->invalidate();
    double wait = afterDelay + (animated ? kFadeSeconds : 0);
    // Without delay or animation the HUD is gone, and its completion has run, by the time this
    // returns. Otherwise it still counts as shown until the timer fires.
    if (wait <= 0) return finishHide();
    std::weak_ptr<View> weak = sharedView();
    timer_ = Timer::scheduled(seconds(wait), false, [weak](Timer&) {
        if (auto self = std::static_pointer_cast<ProgressHUD>(weak.lock())) self->finishHide();
    });
}

void ProgressHUD::finishHide() {
    if (!shown_) return;
    // Removal from the superview may drop the last reference, while the label and the completion
    // are still needed below.
    auto keep = weak_from_this().lock();
    shown_ = false;
    timer_.reset();
    if (removeFromSuperViewOnHide) removeFromSuperview();
    else setHidden(true);
    UIRecorder::shared().record({UIEventRecord::Kind::hudHidden, labelText, "", -1, {}, 0, 0});
    // Runs last, when the HUD is already hidden and recorded, so it sees the final state and may
    // show another.
    if (completion) completion();
}

void ProgressHUD::renderContent(RenderNode& node) const {
    // A dark rounded box in the middle with the texts under the indicator.
    RenderNode box;
    // The box grows from 100 to 120 to make room for a label.
    double w = 140, h = labelText.empty() ? 100 : 120;
    box.frame = {(bounds().width() - w) / 2, (bounds().height() - h) / 2, w, h};
    box.backgroundColor = Color::fromWhite(0, 0.8);
    box.cornerRadius = 10;
    // What the box is busy with, above the texts: the spinner, or how far the work has come.
    const double indicator = 37, indicatorTop = labelText.empty() ? (h - indicator) / 2 : 44 - indicator / 2;
    // Without a label the indicator is centred, starting at (100 - 37) / 2 = 31.5. With one it is
    // centred on 44, so it covers 25.5 to 62.5 and stays clear of the text, which starts at 76.
    if (mode == Mode::indeterminate) {
        ActivityIndicatorView::renderSpokes(box, {(w - indicator) / 2, indicatorTop, indicator, indicator},
                                            Color::white());
    } else if (mode == Mode::determinate) {
        RenderNode track;
        track.frame = {20, indicatorTop + indicator / 2 - 2, w - 40, 4};
        track.backgroundColor = Color::fromWhite(1, 0.3);
        track.cornerRadius = 2;
        // Copied before the track is moved away below; only its width and colour differ.
        RenderNode done = track;
        // Clamped so that a progress outside 0 to 1 cannot draw past the track. The track is 100
        // wide, so 0.25 fills 25.
        done.frame.size.width *= std::clamp(progress, 0.0, 1.0);
        done.backgroundColor = Color::white();
        box.children.push_back(std::move(track));
        box.children.push_back(std::move(done));
    }
    if (!labelText.empty()) {
        RenderText t;
        t.request.text = labelText;
        t.request.style.font = Font::boldSystemFont(16);
        t.request.style.color = Color::white();
        t.request.style.alignment = TextAlignment::center;
        t.request.style.numberOfLines = 2;
        // In a box 120 high the text covers 76 to 112, leaving 8 below it.
        t.rect = {8, h - 44, w - 16, 36};
        box.text = t;
    }
    node.children.push_back(std::move(box));
}

// Toast --------------------------------------------------------------------------------------------

Toast::Toast() { setUserInteractionEnabled(false); }
Toast::~Toast() {
    if (timer_) timer_->invalidate();
}

void Toast::present(const std::shared_ptr<View>& over) {
    auto host = hostView(over);
    shown_ = true;
    if (host) {
        Rect b = host->bounds();
        // A bar spans the host's width, 64 from its top; a plain toast is a box in the middle, at
        // 60, 220 in a host of 320 by 480.
        setFrame(isBar ? Rect{0, 64, b.width(), 40} : Rect{b.width() / 2 - 100, b.height() / 2 - 20, 200, 40});
        host->addSubview(sharedView());
    }
    auto& rec = UIRecorder::shared();
    // A new toast replaces the one of its kind showing, rather than being drawn over its text.
    for (auto& weakShown : rec.toasts_)
        if (auto shownToast = weakShown.lock(); shownToast && shownToast->shown_ && shownToast->isBar == isBar)
            shownToast->hide();
    // Added only after the loop: this toast is already marked as shown, so the loop would
    // otherwise find and hide it.
    rec.toasts_.push_back(std::static_pointer_cast<Toast>(sharedView()));
    rec.record({isBar ? UIEventRecord::Kind::toastBarShown : UIEventRecord::Kind::toastShown, text, "", -1, {}, duration, int(style)});
    std::weak_ptr<View> weak = sharedView();
    timer_ = Timer::scheduled(seconds(duration), false, [weak](Timer&) {
        if (auto self = std::static_pointer_cast<Toast>(weak.lock())) self->hide();
    });
}

void Toast::hide() {
    // Stopping the timer first keeps a toast hidden by hand from being hidden, and recorded, a
    // second time when its duration runs out.
    if (timer_) timer_->invalidate();
    timer_.reset();
    shown_ = false;
    removeFromSuperview();
    UIRecorder::shared().record({UIEventRecord::Kind::toastHidden, text, "", -1, {}, 0, 0});
}

Font Toast::font() const { return Font::systemFont(14); }

void Toast::setMargin(double margin) {
    // Kept for bars too: their frame does not change, but renderContent uses it as the inset of
    // the text.
    margin_ = margin;
    if (isBar) return;
    auto host = superview();
    const double hostWidth = host ? host->bounds().width() : bounds().width();
    // Four margins are taken off, two inside the toast and two outside. In a host 320 wide with a
    // margin of 10 the text gets at most 280 and the toast 300, leaving 10 on either side.
    const Size text = measureText(this->text, font(), std::max(0.0, hostWidth - 4 * margin));
    // The toast is resized around its present centre, so this belongs after present, which places
    // it.
    const Point centre = frame().center();
    setFrame({centre.x - text.width / 2 - margin, centre.y - text.height / 2 - margin, text.width + 2 * margin,
              text.height + 2 * margin});
}

std::shared_ptr<Toast> Toast::showText(const std::string& text, double duration, const std::shared_ptr<View>& over) {
    auto toast = std::make_shared<Toast>();
    toast->text = text;
    toast->duration = duration;
    toast->present(over);
    return toast;
}

std::shared_ptr<Toast> Toast::showBar(const std::string& text, Image image, Style style, const std::shared_ptr<View>& over,
                                      double duration) {
    auto toast = std::make_shared<Toast>();
    toast->text = text;
    toast->image = std::move(image);
    toast->style = style;
    toast->duration = duration;
    // Must be set before present, which uses it to choose the frame, the kind of record and which
    // showing toast to replace.
    toast->isBar = true;
    toast->present(over);
    return toast;
}

void Toast::renderContent(RenderNode& node) const {
    node.backgroundColor = style == Style::error ? Color::fromRGB255(200, 40, 40, 0.9) : Color::fromWhite(0, 0.75);
    node.cornerRadius = isBar ? 0 : 6;
    const double inset = margin_.value_or(10);
    double left = inset;
    if (!image.isEmpty()) {
        // The image column runs from 6 to 34, so the text after it starts at 40, whatever the
        // margin.
        node.images.push_back({image, ContentMode::center, Rect{6, 0, 28, bounds().height()}, std::nullopt});
        left = 40;
    }
    RenderText t;
    t.request.text = text;
    t.request.style.font = font();
    t.request.style.color = Color::white();
    t.request.style.alignment = isBar ? TextAlignment::left : TextAlignment::center;
    // A plain toast given a margin was sized to its whole text, so the limit of two lines is
    // lifted for it.
    t.request.style.numberOfLines = margin_ && !isBar ? 0 : 2;
    // A toast narrower than its insets gets a text width of zero instead of a negative one.
    t.rect = {left, 0, std::max(0.0, bounds().width() - left - inset), bounds().height()};
    node.text = t;
}

// Recorder -----------------------------------------------------------------------------------------

UIRecorder& UIRecorder::shared() {
    static UIRecorder r;
    return r;
}

// Returns copies in the order of recording, which stay valid after a reset.
std::vector<UIEventRecord> UIRecorder::recordsOf(UIEventRecord::Kind kind) const {
    std::vector<UIEventRecord> out;
    for (auto& r : records_)
        if (r.kind == kind) out.push_back(r);
    return out;
}

std::shared_ptr<AlertView> UIRecorder::visibleAlert() const {
    return lastShown(alerts_, [](const AlertView& a) { return a.isVisible(); });
}
std::shared_ptr<ActionSheet> UIRecorder::visibleActionSheet() const {
    return lastShown(sheets_, [](const ActionSheet& a) { return a.isVisible(); });
}
std::shared_ptr<Toast> UIRecorder::visibleToast() const {
    return lastShown(toasts_, [](const Toast& t) { return t.isShown(); });
}

// Forgets but takes nothing down: an alert still on the screen stays there, though visibleAlert no
// longer finds it, and a toast still showing is no longer replaced by the next one.
void UIRecorder::reset() {
    records_.clear();
    alerts_.clear();
    sheets_.clear();
    toasts_.clear();
}

}  // namespace platform
