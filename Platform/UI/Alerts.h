#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Graphics/Image.h"
#include "Platform/UI/View.h"

namespace platform {

class AlertView;
class ActionSheet;
class Timer;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView& alert, int buttonIndex);
    virtual void didDismissWithButtonIndex(AlertView& alert, int buttonIndex);
};

// A modal alert: title, message, buttons (the cancel button is index 0 when given, the others
// follow in order) and at most one text field. Shown alerts are recorded for tests.
class AlertView : public View {
public:
    enum class Style { defaultStyle, secureTextInput, plainTextInput, loginAndPasswordInput };
    AlertView(std::string title, std::string message, std::string cancelButtonTitle,
              std::vector<std::string> otherButtonTitles, std::shared_ptr<AlertViewDelegate> delegate = nullptr);
    std::string className() const override { return "AlertView"; }

    std::string title;
    std::string message;
    Style alertViewStyle = Style::defaultStyle;
    std::weak_ptr<AlertViewDelegate> delegate;
    std::function<void(AlertView&, int buttonIndex)> onClick;  // alternative to a delegate

    int addButton(std::string title);
    std::size_t numberOfButtons() const { return buttons_.size(); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    int firstOtherButtonIndex() const;
    // The text field of the text-input styles (made on first use); null otherwise.
    std::shared_ptr<class TextField> textField();

    void show();
    bool isVisible() const { return visible_; }
    // As a tap on the button: clicked, then dismissed.
    void clickButton(int index);
    void dismiss(int buttonIndex);
    std::string displayText() const override { return title; }

private:
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1;
    bool visible_ = false;
    std::shared_ptr<class TextField> field_;
};

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet& sheet, int buttonIndex);
};

// A sheet of choices: the destructive button first, the others in order, the cancel button
// last, as indices count on the platform.
class ActionSheet : public View {
public:
    ActionSheet(std::string title, std::shared_ptr<ActionSheetDelegate> delegate, std::string cancelButtonTitle,
                std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles);
    std::string className() const override { return "ActionSheet"; }
    std::string title;
    std::weak_ptr<ActionSheetDelegate> delegate;
    std::function<void(ActionSheet&, int buttonIndex)> onClick;
    int tagValue = 0;
    std::size_t numberOfButtons() const { return buttons_.size(); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    int destructiveButtonIndex() const { return destructiveIndex_; }
    int firstOtherButtonIndex() const { return destructiveIndex_ == 0 ? 1 : 0; }
    void showInView(const std::shared_ptr<View>& view);
    bool isVisible() const { return visible_; }
    void clickButton(int index);
    std::string displayText() const override { return title; }

private:
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1;
    int destructiveIndex_ = -1;
    bool visible_ = false;
};

// A progress HUD over a view: an indicator with a text. Several may show at once.
class ProgressHUD : public View {
public:
    enum class Mode { indeterminate, determinate, customView, text };
    ProgressHUD();
    ~ProgressHUD() override;
    std::string className() const override { return "ProgressHUD"; }
    static std::shared_ptr<ProgressHUD> show(const std::shared_ptr<View>& view, const std::string& text = "", bool animated = true);
    // The HUDs shown over the view (top-most last).
    static std::vector<std::shared_ptr<ProgressHUD>> hudsForView(const View& view);
    static bool hideHUDForView(const View& view, bool animated);
    std::string labelText;
    std::string detailsLabelText;
    Mode mode = Mode::indeterminate;
    double progress = 0;
    std::shared_ptr<View> customView;
    bool removeFromSuperViewOnHide = true;
    static constexpr double kFadeSeconds = 0.3;
    // Hides now, or (animated) after the fade's time on the clock; `afterDelay` waits first.
    void hide(bool animated, double afterDelay = 0);
    bool isShown() const { return shown_; }
    std::function<void()> completion;
    std::string displayText() const override { return labelText; }

protected:
    void renderContent(RenderNode& node) const override;

private:
    void finishHide();
    bool shown_ = false;
    std::shared_ptr<Timer> timer_;
};

// A short text shown over the window for a while, and the toast bar with an image.
class Toast : public View {
public:
    enum class Style { normal, error };
    Toast();
    ~Toast() override;
    std::string className() const override { return "Toast"; }
    // Shows the text over the key window (or the view) for `duration` seconds on the clock.
    static std::shared_ptr<Toast> showText(const std::string& text, double duration = 2.0,
                                           const std::shared_ptr<View>& over = nullptr);
    // The toast bar: a text with an image, 1.0 s, plain or error style.
    static std::shared_ptr<Toast> showBar(const std::string& text, Image image, Style style = Style::normal,
                                          const std::shared_ptr<View>& over = nullptr, double duration = 1.0);
    std::string text;
    Image image;
    Style style = Style::normal;
    double duration = 2.0;
    bool isBar = false;
    bool isShown() const { return shown_; }
    // A text toast fitted to its text with this much room on every side, around its centre
    // (lines wrap within the host less the margins); without one it is 200 × 40.
    std::optional<double> margin() const { return margin_; }
    void setMargin(double margin);
    std::string displayText() const override { return text; }

protected:
    void renderContent(RenderNode& node) const override;

private:
    void present(const std::shared_ptr<View>& over);
    void hide();
    Font font() const;
    bool shown_ = false;
    std::optional<double> margin_;
    std::shared_ptr<Timer> timer_;
};

// What the layer showed, in order, for tests to observe.
struct UIEventRecord {
    enum class Kind { alertShown, alertClicked, actionSheetShown, actionSheetClicked, hudShown, hudHidden, toastShown,
                      toastBarShown, toastHidden };
    Kind kind;
    std::string text;        // title, label or toast text
    std::string detail;      // message, or the clicked button's title
    int index = -1;          // the clicked button
    std::vector<std::string> buttons;
    double duration = 0;
    int style = 0;
};

class UIRecorder {
public:
    static UIRecorder& shared();
    void record(UIEventRecord record) { records_.push_back(std::move(record)); }
    const std::vector<UIEventRecord>& records() const { return records_; }
    std::vector<UIEventRecord> recordsOf(UIEventRecord::Kind kind) const;
    // The alert, sheet or toast showing now, latest first.
    std::shared_ptr<AlertView> visibleAlert() const;
    std::shared_ptr<ActionSheet> visibleActionSheet() const;
    std::shared_ptr<Toast> visibleToast() const;
    void reset();

private:
    friend class AlertView;
    friend class ActionSheet;
    friend class Toast;
    std::vector<UIEventRecord> records_;
    std::vector<std::weak_ptr<AlertView>> alerts_;
    std::vector<std::weak_ptr<ActionSheet>> sheets_;
    std::vector<std::weak_ptr<Toast>> toasts_;
};

}  // namespace platform
