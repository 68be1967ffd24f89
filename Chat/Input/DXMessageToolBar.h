#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Chat/Input/DXFaceView.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/TextInput.h"

namespace platform {
class Button;
class ImageView;
}  // namespace platform

namespace chatui {

class DXFaceView;
class DXRecordView;

// The conversation screen's side of the input toolbar; every call but the first is optional.
class DXMessageToolBarDelegate {
public:
    virtual ~DXMessageToolBarDelegate() = default;
    // After every change of the bar's height (text, a panel or the keyboard).
    virtual void didChangeFrameToHeight(double toHeight) = 0;
    // The record/keyboard button: true on entering record mode, false on leaving it.
    virtual void didStyleChangeToRecord(bool changedToRecord) { (void)changedToRecord; }
    virtual void inputTextViewDidBeginEditing(platform::TextView& inputTextView) {
        (void)inputTextView;
    }
    virtual void inputTextViewWillBeginEditing(platform::TextView& inputTextView) {
        (void)inputTextView;
    }
    // The return key or the emoticon panel's send button, with the typed text.
    virtual void didSendText(const std::string& text) { (void)text; }
    // Part of the protocol; the bar never sends it (emoticons travel inside sent text).
    virtual void didSendFace(const std::string& face) { (void)face; }
    virtual void didStartRecordingVoiceAction(platform::View& recordView) { (void)recordView; }
    virtual void didCancelRecordingVoiceAction(platform::View& recordView) { (void)recordView; }
    virtual void didFinishRecoingVoiceAction(platform::View& recordView) { (void)recordView; }
    virtual void didDragOutsideAction(platform::View& recordView) { (void)recordView; }
    virtual void didDragInsideAction(platform::View& recordView) { (void)recordView; }
};

// The text field of the toolbar: a text view that shows a placeholder while it is empty.
class DXMessageTextView : public platform::TextView {
public:
    using TextView::TextView;
    std::string className() const override { return "DXMessageTextView"; }
    std::string placeHolder;
    platform::Color placeHolderTextColor = platform::Color::lightGray();

protected:
    void renderContent(platform::RenderNode& node) const override;
};

// The bar at the bottom of a conversation: the text field that grows from 36 to 200 points,
// the record/keyboard, face and more buttons, the hold-to-talk button and three bottom views:
// the emoticon panel (200 points), the more panel (80) and the recording overlay, which the
// delegate places. It is in one of five situations: idle text, typing (raised by the keyboard),
// record mode, emoticon panel open, more panel open. The bar follows the keyboard through its
// frame-change notification. Main thread only.
class DXMessageToolBar : public platform::View,
                         public platform::TextViewDelegate,
                         public DXFaceDelegate {
public:
    static std::shared_ptr<DXMessageToolBar> create(const platform::Rect& frame);
    explicit DXMessageToolBar(const platform::Rect& frame);
    ~DXMessageToolBar() override;
    std::string className() const override { return "DXMessageToolBar"; }
    static double defaultHeight();

    // Never lower than the 46-point strip (through this class; the constructor clamps too).
    void setFrame(const platform::Rect& frame);

    std::weak_ptr<DXMessageToolBarDelegate> delegate;
    double maxTextInputViewHeight() const { return maxTextInputViewHeight_; }
    // The system version as a number (7.1), read when the bar is made.
    double version() const { return version_; }
    // Values above 200 become 200.
    void setMaxTextInputViewHeight(double height);
    void setBackgroundImage(platform::Image image);
    void setToolbarBackgroundImage(platform::Image image);

    // The bottom views; each the bar makes is made when it first enters a superview, unless the
    // screen has set its own (the screen gives its own more panel this way).
    std::shared_ptr<platform::View> moreView;
    std::shared_ptr<DXFaceView> faceView;
    std::shared_ptr<platform::View> recordView;
    // The recording level from 0 to 1 for the default overlay's meter, read at each look; the
    // screen passes the voice device's level, at any time.
    std::function<double()> recordingLevel;

    void willShowBottomView(const std::shared_ptr<platform::View>& bottomView);
    void willShowBottomHeight(double bottomHeight);
    void willShowKeyboardFromFrame(const platform::Rect& beginFrame, const platform::Rect& toFrame);
    void willShowInputTextViewToHeight(double toHeight);
    double getTextViewContentH(const platform::TextView& textView) const;
    // The view's own end-editing; then the face and more buttons are deselected and the bottom
    // view closes.
    bool endEditing(bool force);
    // Ends a recording in progress: the overlay stops metering and leaves its superview.
    void cancelTouchRecord();

    // The mode buttons' touch-up (tags 0 record/keyboard, 1 face, 2 more).
    void buttonAction(platform::Button& button);
    void recordButtonTouchDown();
    void recordButtonTouchUpOutside();
    void recordButtonTouchUpInside();
    void recordDragOutside();
    void recordDragInside();

    // Text view delegate.
    bool shouldBeginEditing(platform::TextView& textView) override;
    void didBeginEditing(platform::TextView& textView) override;
    void didEndEditing(platform::TextView& textView) override;
    bool shouldChangeText(platform::TextView& textView, platform::TextRange range,
                          const std::string& replacement) override;
    void didChange(platform::TextView& textView) override;

    // Emoticon panel delegate.
    void selectedFacialView(const std::optional<std::string>& emoji, bool isDelete) override;
    void sendFace() override;

    bool isShowButtomView() const { return isShowButtomView_; }
    const std::shared_ptr<platform::View>& activityButtomView() const {
        return activityButtomView_;
    }
    double previousTextViewContentHeight() const { return previousTextViewContentHeight_; }
    const std::shared_ptr<platform::View>& toolbarView() const { return toolbarView_; }
    const std::shared_ptr<DXMessageTextView>& inputTextView() const { return inputTextView_; }
    const std::shared_ptr<platform::Button>& styleChangeButton() const {
        return styleChangeButton_;
    }
    const std::shared_ptr<platform::Button>& faceButton() const { return faceButton_; }
    const std::shared_ptr<platform::Button>& moreButton() const { return moreButton_; }
    const std::shared_ptr<platform::Button>& recordButton() const { return recordButton_; }

    void willMoveToSuperview(platform::View* newSuperview) override;

private:
    void setupConfigure();
    void setupSubviews();
    void observeKeyboard();
    void keyboardWillChangeFrame(const platform::Notification& notification);
    std::shared_ptr<platform::Button> makeModeButton(const platform::Rect& frame, int tag,
                                                     const char* image, const char* highlighted);
    // Record button shown instead of the text field (animated), or the other way round.
    void showRecordButton(bool shown);
    // Empties the field and lets the bar shrink with it.
    void clearText();
    void sendText();
    DXRecordView* defaultRecordView() const;
    std::shared_ptr<DXMessageToolBarDelegate> liveDelegate() const { return delegate.lock(); }

    double maxTextInputViewHeight_;
    const double version_;
    double previousTextViewContentHeight_ = 0;
    bool isShowButtomView_ = false;
    bool subviewsSet_ = false;
    std::shared_ptr<platform::View> activityButtomView_;
    std::shared_ptr<platform::ImageView> backgroundImageView_;
    std::shared_ptr<platform::View> toolbarView_;
    std::shared_ptr<platform::ImageView> toolbarBackgroundImageView_;
    std::shared_ptr<platform::Button> styleChangeButton_;
    std::shared_ptr<platform::Button> faceButton_;
    std::shared_ptr<platform::Button> moreButton_;
    std::shared_ptr<platform::Button> recordButton_;
    std::shared_ptr<DXMessageTextView> inputTextView_;
};

}  // namespace chatui
