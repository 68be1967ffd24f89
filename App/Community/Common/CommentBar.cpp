/*
 * Runs a one-field input bar that waits below the screen's edge and rides on the keyboard while
 * open. create() wires the button, the text view's delegate and two keyboard observers; open()
 * attaches the bar and takes the focus, after which the notifications place it and didChange()
 * lets it grow. A send only calls the owner's callback, so clearing and hiding are left to the
 * owner.
 */
#include "App/Community/Common/CommentBar.h"

#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Screen.h"

using namespace platform;

CommentBar::CommentBar() = default;

CommentBar::~CommentBar() { NotificationCenter::defaultCenter().removeObserver(this); }

// A factory and not a constructor, because the delegate and the observers need a shared pointer to
// the bar. The closures hold it weakly, or the bar would own a button that owns the bar.
std::shared_ptr<CommentBar> CommentBar::create(double textX, double rightMargin, std::function<void()> send) {
    auto bar = std::make_shared<CommentBar>();
    const double width = Screen::main().bounds().width();
    bar->setFrame({0, bar->screenHeight(), width, kHeight});
    bar->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
    bar->text_ = std::make_shared<TextView>(Rect{textX, 5, width - textX - rightMargin, 30});
    bar->text_->font = Font::systemFont(15);
    bar->text_->layer().cornerRadius = 6;
    bar->text_->setDelegate(std::static_pointer_cast<TextViewDelegate>(bar));
    bar->addSubview(bar->text_);
    bar->send_ = addButton(*bar, {.frame = {width - 60, kHeight - 35, 50, 30}, .title = "确定", .titleColor = "#ffffff",
                                  .background = "#2dc80e", .cornerRadius = 6});
    bar->onSend_ = std::move(send);
    std::weak_ptr<CommentBar> weak = bar;
    bar->send_->addAction(ControlEvent::touchUpInside, [weak](Control&) {
        if (auto self = weak.lock(); self && self->onSend_) self->onSend_();
    });
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(weak, KeyboardWillShowNotification, {}, [weak](const Notification& n) {
        if (auto self = weak.lock()) self->keyboardMoved(n, true);
    });
    center.addObserver(weak, KeyboardWillHideNotification, {}, [weak](const Notification& n) {
        if (auto self = weak.lock()) self->keyboardMoved(n, false);
    });
    return bar;
}

double CommentBar::screenHeight() const { return Screen::main().bounds().height(); }

void CommentBar::open(View& parent) {
    if (superviewPointer() != &parent) parent.addSubview(sharedView());
    setFrame({0, screenHeight() - frame().height(), frame().width(), frame().height()});
    text_->becomeFirstResponder();
}

void CommentBar::hide() {
    // The focus goes first, so that the frame set next has the last word over a keyboard
    // notification this may cause.
    text_->resignFirstResponder();
    setFrame({0, screenHeight(), frame().width(), frame().height()});
}

bool CommentBar::isOpen() const { return superviewPointer() && frame().minY() < screenHeight(); }

std::string CommentBar::text() const { return text_->text(); }

void CommentBar::clear() { text_->setText(""); }

void CommentBar::keyboardMoved(const Notification& notification, bool showing) {
    // Keyboards raised for some other field must not move the bar.
    if (!superviewPointer() || !text_->isFirstResponder()) return;
    // On a screen 568 high, a keyboard of 216 puts the bar's bottom at 352.
    const double bottom = showing ? screenHeight() - double(int(Keyboard::info(notification).end.height())) : screenHeight();
    setFrame({0, bottom - frame().height(), frame().width(), frame().height()});
}

// The text view grows with its text up to 70 points, the bar with it; it never shrinks.
void CommentBar::didChange(TextView& textView) {
    const Rect textFrame = textView.frame();
    if (textFrame.height() > kMaximumTextHeight) return;
    const double content = textView.sizeThatFits({textFrame.width(), 0}).height;
    if (content <= textFrame.height()) return;
    textView.setFrame({textFrame.minX(), textFrame.minY(), textFrame.width(), content});
    // The text starts 5 points down, so 10 extra leave 5 below it as well.
    setFrame({0, frame().minY() - kGrowthStep, frame().width(), content + 10});
    placeSendButton();
}

// Keeps the button 5 points above the bottom edge however tall the bar is.
void CommentBar::placeSendButton() {
    send_->setFrame({frame().width() - 60, frame().height() - 35, 50, 30});
}
