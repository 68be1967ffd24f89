/*
 * Runs the chat's input bar: a strip with the text field, a record button in the same place and
 * three mode buttons, and below it room for the keyboard, the emoji panel or the more panel. The
 * bar's height is the strip's height plus that room, and the delegate is told when it changes.
 * Typing changes the strip through didChange(), while the mode buttons and the keyboard's
 * notifications change the room below through willShowBottomHeight(). Use create(), which adds the
 * keyboard observer; the buttons and the field come later, when the bar first gets a superview.
 * Until then their pointers are null.
 */
#include "Chat/Input/DXMessageToolBar.h"

#include <cmath>

#include "Chat/Input/DXChatBarMoreView.h"
#include "Chat/Input/DXRecordView.h"
#include "Chat/Input/ToolbarRules.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Screen.h"

namespace chatui {

using platform::AutoresizingMask;
using platform::Button;
using platform::Color;
using platform::ControlEvent;
using platform::ControlState;
using platform::Image;
using platform::Rect;

namespace {
// Mode button tags.
constexpr int kStyleTag = 0;
constexpr int kFaceTag = 1;
constexpr int kMoreTag = 2;
constexpr double kModeAnimation = 0.2;

platform::View::AnimationCurve curveOf(int curve) {
    using Curve = platform::View::AnimationCurve;
    switch (curve) {
        case 1:
            return Curve::easeIn;
        case 2:
            return Curve::easeOut;
        case 3:
            return Curve::linear;
        default:
            return Curve::easeInOut;  // the keyboard's own curve among them
    }
}
}  // namespace

// Draws the placeholder as the node's text after the base class has rendered, and only while the
// field is empty, so typed text is never replaced. It starts 5 points further in than the text
// container's inset on both sides.
void DXMessageTextView::renderContent(platform::RenderNode& node) const {
    TextView::renderContent(node);
    if (!text().empty() || placeHolder.empty()) return;
    platform::RenderText t;
    t.request.text = placeHolder;
    t.request.style.font = font;
    t.request.style.color = placeHolderTextColor;
    t.request.style.numberOfLines = 1;
    t.rect = Rect{0, 0, bounds().width(), bounds().height()}.insetBy(
        platform::EdgeInsets{textContainerInset.top, textContainerInset.left + 5,
                             textContainerInset.bottom, textContainerInset.right + 5});
    t.centerVertically = false;
    node.text = std::move(t);
}

std::shared_ptr<DXMessageToolBar> DXMessageToolBar::create(const Rect& frame) {
    auto bar = std::make_shared<DXMessageToolBar>(frame);
    // Observing takes a weak pointer to the bar, which the constructor cannot supply. A bar made
    // by the constructor alone would not follow the keyboard.
    bar->observeKeyboard();
    return bar;
}

DXMessageToolBar::DXMessageToolBar(const Rect& frame)
    : View(toolbarFrame(frame)),
      maxTextInputViewHeight_(toolbar::kMaxTextHeight),
      version_(platform::Device::current().systemVersionNumber()) {
    setupConfigure();
}

// The field may be held elsewhere and outlive the bar, so its delegate is taken away. It is null
// when the bar never got a superview.
DXMessageToolBar::~DXMessageToolBar() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (inputTextView_) inputTextView_->setDelegate(nullptr);
}

double DXMessageToolBar::defaultHeight() {
    return toolbar::kStripHeight;
}

// Applies the same frame rule as the constructor, so later frame changes, including the bar's own,
// keep to it.
void DXMessageToolBar::setFrame(const Rect& frame) {
    View::setFrame(toolbarFrame(frame));
}

// Can lower the limit but not raise it above kMaxTextHeight. The current height stays until the
// text is next measured.
void DXMessageToolBar::setMaxTextInputViewHeight(double height) {
    maxTextInputViewHeight_ = std::min(height, toolbar::kMaxTextHeight);
}

void DXMessageToolBar::setBackgroundImage(Image image) {
    backgroundImageView_->setImage(std::move(image));
}

void DXMessageToolBar::setToolbarBackgroundImage(Image image) {
    toolbarBackgroundImageView_->setImage(std::move(image));
}

// Builds just the two backgrounds and the strip, which need no shared pointer to the bar and can
// therefore be made in the constructor. The background image can be set before the bar is on
// screen for the same reason.
void DXMessageToolBar::setupConfigure() {
    const double w = bounds().width();
    backgroundImageView_ = std::make_shared<platform::ImageView>(bounds());
    backgroundImageView_->setBackgroundColor(Color::clear());
    backgroundImageView_->setAutoresizingMask(AutoresizingMask::flexibleWidth |
                                              AutoresizingMask::flexibleHeight);
    backgroundImageView_->setImage(Image::named("messageToolbarBg").stretchable(0, 10));
    addSubview(backgroundImageView_);

    // The strip is a view of its own because the bar also covers the room below it. Its frame
    // height is the base from which willShowBottomHeight() works out the bar's height.
    toolbarView_ = std::make_shared<platform::View>(Rect{0, 0, w, toolbar::kStripHeight});
    toolbarView_->setBackgroundColor(Color::clear());
    toolbarBackgroundImageView_ = std::make_shared<platform::ImageView>(toolbarView_->bounds());
    toolbarBackgroundImageView_->setBackgroundColor(Color::clear());
    toolbarBackgroundImageView_->setAutoresizingMask(AutoresizingMask::flexibleWidth |
                                                     AutoresizingMask::flexibleHeight);
    toolbarView_->addSubview(toolbarBackgroundImageView_);
    addSubview(toolbarView_);
}

void DXMessageToolBar::observeKeyboard() {
    std::weak_ptr<DXMessageToolBar> weakSelf =
        std::static_pointer_cast<DXMessageToolBar>(sharedView());
    platform::NotificationCenter::defaultCenter().addObserver(
        weakSelf, platform::KeyboardWillChangeFrameNotification, {},
        [weakSelf](const platform::Notification& n) {
            if (auto self = weakSelf.lock()) self->keyboardWillChangeFrame(n);
        });
}

// A null superview means the bar is being removed, and then nothing is built. The flag keeps a bar
// that moves to another superview from getting a second set of controls.
void DXMessageToolBar::willMoveToSuperview(platform::View* newSuperview) {
    View::willMoveToSuperview(newSuperview);
    if (newSuperview && !subviewsSet_) setupSubviews();
}

// The three mode buttons share buttonAction(), which tells them apart by tag. The selected state
// shows the keyboard picture, since another tap then leads back to typing.
std::shared_ptr<Button> DXMessageToolBar::makeModeButton(const Rect& frame, int tag,
                                                         const char* image,
                                                         const char* highlighted) {
    auto button = std::make_shared<Button>(frame, Button::Type::custom);
    button->setImage(Image::named(image));
    if (highlighted) button->setImage(Image::named(highlighted), ControlState::highlighted);
    button->setImage(Image::named("chatBar_keyboard"), ControlState::selected);
    button->setTag(tag);
    button->addTarget(std::static_pointer_cast<DXMessageToolBar>(sharedView()),
                      &DXMessageToolBar::buttonAction, ControlEvent::touchUpInside);
    return button;
}

void DXMessageToolBar::setupSubviews() {
    subviewsSet_ = true;
    const double w = bounds().width();
    // The flexible top margin keeps the buttons at the bottom of the strip when a longer text
    // makes it taller; the field itself takes the extra height.
    const auto top = AutoresizingMask::flexibleTopMargin;
    const auto leftTop = AutoresizingMask::flexibleLeftMargin | AutoresizingMask::flexibleTopMargin;

    styleChangeButton_ = makeModeButton({8, 5, 36, 36}, kStyleTag, "chatBar_record", nullptr);
    styleChangeButton_->setAutoresizingMask(top);
    moreButton_ =
        makeModeButton({w - 44, 5, 36, 36}, kMoreTag, "chatBar_more", "chatBar_moreSelected");
    moreButton_->setAutoresizingMask(leftTop);
    faceButton_ =
        makeModeButton({w - 44 - 44, 5, 36, 36}, kFaceTag, "chatBar_face", "chatBar_faceSelected");
    faceButton_->setAutoresizingMask(leftTop);

    // At a width of 320 the field is 320 - 148 = 172 wide and ends at x = 222, which leaves 10
    // points before the face button at 232; the more button follows at 276.
    const Rect fieldFrame{50, 5, w - 148, 36};
    inputTextView_ = std::make_shared<DXMessageTextView>(fieldFrame);
    inputTextView_->setAutoresizingMask(AutoresizingMask::flexibleHeight);
    inputTextView_->font = platform::Font::systemFont(15);
    inputTextView_->scrollEnabled = true;
    inputTextView_->returnKeyType = platform::ReturnKeyType::send;
    inputTextView_->enablesReturnKeyAutomatically = true;
    inputTextView_->placeHolder = platform::localizedString("message.toolBar.inputPlaceHolder");
    inputTextView_->setBackgroundColor(Color::clear());
    inputTextView_->layer().borderColor = Color::fromWhite(0.8, 1);
    inputTextView_->layer().borderWidth = 0.65;
    inputTextView_->layer().cornerRadius = 6;
    inputTextView_->setDelegate(std::static_pointer_cast<DXMessageToolBar>(sharedView()));
    // The height of the empty field is the starting point for willShowInputTextViewToHeight(),
    // which resizes by the difference from the last height.
    previousTextViewContentHeight_ =
        clampedTextHeight(getTextViewContentH(*inputTextView_), maxTextInputViewHeight_);

    // Lies exactly over the text field and starts hidden; showRecordButton() swaps the two.
    recordButton_ = std::make_shared<Button>(fieldFrame, Button::Type::custom);
    recordButton_->titleLabel()->setFont(platform::Font::systemFont(15));
    recordButton_->setTitleColor(Color::darkGray());
    recordButton_->setBackgroundImage(Image::named("chatBar_recordBg").stretchable(10, 10));
    recordButton_->setBackgroundImage(Image::named("chatBar_recordSelectedBg").stretchable(10, 10),
                                      ControlState::highlighted);
    recordButton_->setTitle(platform::localizedString("message.toolBar.record.touch"));
    recordButton_->setTitle(platform::localizedString("message.toolBar.record.send"),
                            ControlState::highlighted);
    recordButton_->setHidden(true);
    const auto self = std::static_pointer_cast<DXMessageToolBar>(sharedView());
    recordButton_->addTarget(self, &DXMessageToolBar::recordButtonTouchDown,
                             ControlEvent::touchDown);
    recordButton_->addTarget(self, &DXMessageToolBar::recordButtonTouchUpOutside,
                             ControlEvent::touchUpOutside);
    recordButton_->addTarget(self, &DXMessageToolBar::recordButtonTouchUpInside,
                             ControlEvent::touchUpInside);
    recordButton_->addTarget(self, &DXMessageToolBar::recordDragOutside,
                             ControlEvent::touchDragExit);
    recordButton_->addTarget(self, &DXMessageToolBar::recordDragInside,
                             ControlEvent::touchDragEnter);

    // A panel or record view that is already set when the bar gets its superview is kept, and a
    // default is made only for what is still null.
    if (!moreView) {
        moreView =
            DXChatBarMoreView::create({0, toolbar::kStripHeight, w, toolbar::kMorePanelHeight}, 1);
        moreView->setBackgroundColor(Color::lightGray());
        moreView->setAutoresizingMask(top);
    }
    if (!faceView) {
        faceView = DXFaceView::create({0, toolbar::kStripHeight, w, toolbar::kFacePanelHeight});
        faceView->delegate = self;
        faceView->setBackgroundColor(Color::lightGray());
        faceView->setAutoresizingMask(top);
    }
    if (!recordView) {
        auto overlay = std::make_shared<DXRecordView>(Rect{90, 130, 140, 140});
        std::weak_ptr<DXMessageToolBar> weakSelf = self;
        // The bar owns the overlay, so the closure holds the bar weakly. The level is 0 when the
        // bar is gone or has no recordingLevel function.
        overlay->levelSource = [weakSelf] {
            auto bar = weakSelf.lock();
            return bar && bar->recordingLevel ? bar->recordingLevel() : 0.0;
        };
        recordView = overlay;
    }

    toolbarView_->addSubview(styleChangeButton_);
    toolbarView_->addSubview(moreButton_);
    toolbarView_->addSubview(faceButton_);
    toolbarView_->addSubview(inputTextView_);
    toolbarView_->addSubview(recordButton_);
}

double DXMessageToolBar::getTextViewContentH(const platform::TextView& textView) const {
    // Going through float drops tiny errors of the double before rounding up: 36.0000001 becomes
    // 36 and stays 36, where rounding up the double would give 37.
    return std::ceil(static_cast<float>(textView.sizeThatFits(textView.frame().size).height));
}

// Grows or shrinks the bar and the strip by the same amount, so the room below keeps its height.
// If the clamped height goes from 36 to 54, both become 18 points taller while the bar's bottom
// edge stays in place. Once the text has reached the limit, further lines change nothing and the
// delegate is not called.
void DXMessageToolBar::willShowInputTextViewToHeight(double toHeight) {
    const double height = clampedTextHeight(toHeight, maxTextInputViewHeight_);
    if (height == previousTextViewContentHeight_) return;
    const double change = height - previousTextViewContentHeight_;
    const Rect f = frame();
    setFrame(keepingBottom(f, f.height() + change));
    const Rect strip = toolbarView_->frame();
    toolbarView_->setFrame({strip.x(), strip.y(), strip.width(), strip.height() + change});
    previousTextViewContentHeight_ = height;
    if (auto d = liveDelegate()) d->didChangeFrameToHeight(frame().height());
}

// Sets the room below the strip to the given height: a strip of 64 with a panel of 80 makes a bar
// of 144. Closing the room when the bar is already just the strip ends early, which spares the
// delegate a call without a change.
void DXMessageToolBar::willShowBottomHeight(double bottomHeight) {
    const double stripHeight = toolbarView_->frame().height();
    if (bottomHeight == 0 && frame().height() == stripHeight) return;
    isShowButtomView_ = bottomHeight != 0;
    const double height = stripHeight + bottomHeight;
    setFrame(keepingBottom(frame(), height));
    if (auto d = liveDelegate()) d->didChangeFrameToHeight(height);
}

// Replaces the panel below the strip; null closes it. Asking for the panel that is already there
// does nothing, but null always goes on to willShowBottomHeight(0), since the room may be held by
// the keyboard with no panel in it.
void DXMessageToolBar::willShowBottomView(const std::shared_ptr<platform::View>& bottomView) {
    if (bottomView && bottomView == activityButtomView_) return;
    if (bottomView) {
        willShowBottomHeight(bottomView->frame().height());
        const Rect f = bottomView->frame();
        // The panel is placed by the strip's current bottom edge because the strip may have grown
        // with the text since the panel was made.
        bottomView->setFrame({f.x(), toolbarView_->frame().maxY(), f.width(), f.height()});
        addSubview(bottomView);
    } else {
        willShowBottomHeight(0);
    }
    if (activityButtomView_) activityButtomView_->removeFromSuperview();
    activityButtomView_ = bottomView;
}

void DXMessageToolBar::willShowKeyboardFromFrame(const Rect& beginFrame, const Rect& toFrame) {
    // The panel's height has to be read before the panel is dropped below, as it goes into the
    // calculation of the new room.
    const double panelHeight = activityButtomView_ ? activityButtomView_->frame().height() : 0;
    const auto change =
        keyboardChange(beginFrame, toFrame, platform::Screen::main().size().height, panelHeight);
    willShowBottomHeight(change.bottomHeight);
    // The panel leaves after the room has its new height, and the pointer is cleared so that the
    // same panel can be opened again; willShowBottomView() would otherwise take it as still shown.
    if (change.closesPanel && activityButtomView_) {
        activityButtomView_->removeFromSuperview();
        activityButtomView_ = nullptr;
    }
}

// Uses the keyboard's own duration and curve so that the bar moves together with it. Starting from
// the current state avoids a jump when the keyboard turns round in the middle of a movement.
void DXMessageToolBar::keyboardWillChangeFrame(const platform::Notification& notification) {
    const auto info = platform::Keyboard::info(notification);
    platform::View::AnimationOptions options;
    options.curve = curveOf(info.curve);
    options.beginFromCurrentState = true;
    View::animate(info.duration, options, [&] { willShowKeyboardFromFrame(info.begin, info.end); });
}

// Closes the keyboard and the panel and returns what the base class reports. The buttons are
// checked because this can be called before they exist. The style button is left alone, so a bar
// in record mode stays in it.
bool DXMessageToolBar::endEditing(bool force) {
    const bool result = View::endEditing(force);
    if (faceButton_) faceButton_->setSelected(false);
    if (moreButton_) moreButton_->setSelected(false);
    willShowBottomView(nullptr);
    return result;
}

// Null when recordView is a view of another type. The touch handlers then skip the overlay's own
// updates and leave that view to the delegate.
DXRecordView* DXMessageToolBar::defaultRecordView() const {
    return dynamic_cast<DXRecordView*>(recordView.get());
}

// Puts the default overlay away without telling the delegate of a finished or cancelled recording.
void DXMessageToolBar::cancelTouchRecord() {
    if (auto* overlay = defaultRecordView()) {
        overlay->recordButtonTouchUpInside();
        overlay->removeFromSuperview();
    }
}

// Changes both views together, so that one of the field and the record button is visible and the
// other hidden.
void DXMessageToolBar::showRecordButton(bool shown) {
    View::animate(kModeAnimation, [&] {
        recordButton_->setHidden(!shown);
        inputTextView_->setHidden(shown);
    });
}

void DXMessageToolBar::clearText() {
    inputTextView_->setText("");
    // Measures the emptied field so that the strip shrinks back to its starting height.
    didChange(*inputTextView_);
}

void DXMessageToolBar::buttonAction(Button& button) {
    // The button is toggled first, so "selected" means the mode being entered. It is kept in a
    // local because becomeFirstResponder() can lead to shouldBeginEditing(), which clears the
    // selection of the mode buttons.
    button.setSelected(!button.isSelected());
    const bool selected = button.isSelected();
    switch (button.tag()) {
        case kStyleTag:
            // Entering record mode closes the panel and the keyboard and discards the text typed
            // so far, which also brings the strip back to its lowest height before the record
            // button takes the field's place.
            if (selected) {
                faceButton_->setSelected(false);
                moreButton_->setSelected(false);
                willShowBottomView(nullptr);
                clearText();
                inputTextView_->resignFirstResponder();
                showRecordButton(true);
            } else {
                inputTextView_->becomeFirstResponder();
                showRecordButton(false);
            }
            if (auto d = liveDelegate()) d->didStyleChangeToRecord(selected);
            break;
        case kFaceTag:
        case kMoreTag: {
            const bool face = button.tag() == kFaceTag;
            if (selected) {
                (face ? moreButton_ : faceButton_)->setSelected(false);
                // In record mode the field is hidden and has already given up the keyboard, so
                // clearing the style button is enough. Otherwise the keyboard must go to make room
                // for the panel.
                if (styleChangeButton_->isSelected()) {
                    styleChangeButton_->setSelected(false);
                } else {
                    inputTextView_->resignFirstResponder();
                }
                willShowBottomView(face ? std::shared_ptr<platform::View>(faceView) : moreView);
                // Brings the field back when the panel was opened from record mode, so that picked
                // emoji are seen.
                showRecordButton(false);
            } else if (face) {
                if (styleChangeButton_->isSelected()) {
                    willShowBottomView(nullptr);
                } else {
                    inputTextView_->becomeFirstResponder();
                }
            } else {
                // Leaving the more panel returns to the keyboard. The panel is not closed here but
                // in willShowKeyboardFromFrame(), as the keyboard takes over its room.
                styleChangeButton_->setSelected(false);
                inputTextView_->becomeFirstResponder();
            }
            break;
        }
        default:
            break;
    }
}

// Resets the overlay before the delegate gets it. The bar does not add recordView to a view
// itself; putting it on screen is up to the delegate.
void DXMessageToolBar::recordButtonTouchDown() {
    if (auto* overlay = defaultRecordView()) overlay->recordButtonTouchDown();
    if (auto d = liveDelegate()) d->didStartRecordingVoiceAction(*recordView);
}

// A release outside the button cancels the recording. The view is removed last, so the delegate
// and the overlay can still work with it in place.
void DXMessageToolBar::recordButtonTouchUpOutside() {
    if (auto d = liveDelegate()) d->didCancelRecordingVoiceAction(*recordView);
    if (auto* overlay = defaultRecordView()) overlay->recordButtonTouchUpOutside();
    recordView->removeFromSuperview();
}

// A release on the button finishes the recording. Here too the view goes last, after the delegate
// has had it.
void DXMessageToolBar::recordButtonTouchUpInside() {
    if (auto* overlay = defaultRecordView()) overlay->recordButtonTouchUpInside();
    if (auto d = liveDelegate()) d->didFinishRecoingVoiceAction(*recordView);
    recordView->removeFromSuperview();
}

// Sliding off the button ends nothing: the finger may come back and lead to recordDragInside(),
// and the place of the release decides between sending and cancelling. The view therefore stays.
void DXMessageToolBar::recordDragOutside() {
    if (auto* overlay = defaultRecordView()) overlay->recordButtonDragOutside();
    if (auto d = liveDelegate()) d->didDragOutsideAction(*recordView);
}

void DXMessageToolBar::recordDragInside() {
    if (auto* overlay = defaultRecordView()) overlay->recordButtonDragInside();
    if (auto d = liveDelegate()) d->didDragInsideAction(*recordView);
}

// Reached from a tap on the field as well as from the mode buttons, so the three buttons go back
// to their normal pictures here. An open panel stays until the keyboard's frame change closes it.
bool DXMessageToolBar::shouldBeginEditing(platform::TextView& textView) {
    if (auto d = liveDelegate()) d->inputTextViewWillBeginEditing(textView);
    faceButton_->setSelected(false);
    styleChangeButton_->setSelected(false);
    moreButton_->setSelected(false);
    return true;
}

void DXMessageToolBar::didBeginEditing(platform::TextView& textView) {
    if (auto d = liveDelegate()) d->inputTextViewDidBeginEditing(textView);
}

void DXMessageToolBar::didEndEditing(platform::TextView&) {}

void DXMessageToolBar::sendText() {
    // A copy, because clearText() empties the field afterwards.
    const std::string text = inputTextView_->text();
    if (auto d = liveDelegate()) d->didSendText(text);
    clearText();
}

// Return is the send key: a replacement that is exactly one newline sends the text and is refused,
// so it never enters the field. A pasted "a\nb" is not equal to it and goes in with its line
// break.
bool DXMessageToolBar::shouldChangeText(platform::TextView&, platform::TextRange,
                                        const std::string& replacement) {
    if (replacement != "\n") return true;
    sendText();
    return false;
}

void DXMessageToolBar::didChange(platform::TextView& textView) {
    willShowInputTextViewToHeight(getTextViewContentH(textView));
}

// Picked emoji go to the end of the text. An emoji takes several bytes in UTF-8, so deleting must
// take a whole character and not just the last byte. The closing didChange() fits the strip to the
// new text.
void DXMessageToolBar::selectedFacialView(const std::optional<std::string>& emoji, bool isDelete) {
    const std::string& text = inputTextView_->text();
    if (!isDelete && emoji && !emoji->empty()) {
        inputTextView_->setText(text + *emoji);
    } else {
        inputTextView_->setText(deletingLastCharacter(text));
    }
    didChange(*inputTextView_);
}

// The keyboard's return key is disabled for an empty field, but the panel's send button is not, so
// the check is made here.
void DXMessageToolBar::sendFace() {
    if (!inputTextView_->text().empty()) sendText();
}

}  // namespace chatui
