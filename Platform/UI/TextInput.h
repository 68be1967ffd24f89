#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/UI/CaretBlink.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/ScrollView.h"

namespace platform {

class TextField;
class TextView;

inline constexpr const char* KeyboardWillShowNotification = "KeyboardWillShowNotification";
inline constexpr const char* KeyboardDidShowNotification = "KeyboardDidShowNotification";
inline constexpr const char* KeyboardWillHideNotification = "KeyboardWillHideNotification";
inline constexpr const char* KeyboardDidHideNotification = "KeyboardDidHideNotification";
inline constexpr const char* KeyboardWillChangeFrameNotification = "KeyboardWillChangeFrameNotification";
inline constexpr const char* KeyboardDidChangeFrameNotification = "KeyboardDidChangeFrameNotification";
// userInfo keys: frames as {"x","y","width","height"}, duration in seconds, curve as a number.
inline constexpr const char* KeyboardFrameBeginUserInfoKey = "KeyboardFrameBeginUserInfoKey";
inline constexpr const char* KeyboardFrameEndUserInfoKey = "KeyboardFrameEndUserInfoKey";
inline constexpr const char* KeyboardAnimationDurationUserInfoKey = "KeyboardAnimationDurationUserInfoKey";
inline constexpr const char* KeyboardAnimationCurveUserInfoKey = "KeyboardAnimationCurveUserInfoKey";
inline constexpr const char* TextFieldTextDidBeginEditingNotification = "TextFieldTextDidBeginEditingNotification";
inline constexpr const char* TextFieldTextDidChangeNotification = "TextFieldTextDidChangeNotification";
inline constexpr const char* TextFieldTextDidEndEditingNotification = "TextFieldTextDidEndEditingNotification";
inline constexpr const char* TextViewTextDidBeginEditingNotification = "TextViewTextDidBeginEditingNotification";
inline constexpr const char* TextViewTextDidChangeNotification = "TextViewTextDidChangeNotification";
inline constexpr const char* TextViewTextDidEndEditingNotification = "TextViewTextDidEndEditingNotification";

struct Notification;

// The on-screen keyboard: shown while a text input is first responder, announced through the
// default notification centre with its frames, duration and curve. Its frame includes the
// accessory view of the input it types into; when the first responder moves to another input
// while it is up, it announces a change of frame.
class Keyboard {
public:
    static Keyboard& shared();
    bool isVisible() const { return visible_; }
    // The frame in screen coordinates while shown (keys and accessory view).
    Rect frame() const;
    double height = 216;
    double animationDuration = 0.25;
    int animationCurve = 7;
    double accessoryHeight() const { return accessoryHeight_; }
    // Shows the keyboard for an input with its accessory view (none: null), which then stands
    // on the keys in `window`, over everything of it, where it is drawn and tapped like any
    // view; when already up, posts will/did change frame for the new input.
    void show(const std::shared_ptr<View>& accessory = nullptr, const std::shared_ptr<Window>& window = nullptr);
    void hide();
    void reset();

    struct Info {
        Rect begin;
        Rect end;
        double duration = 0;
        int curve = 0;
    };
    // Reads the userInfo of a keyboard notification.
    static Info info(const Notification& notification);

private:
    void post(const char* name, Rect begin, Rect end);
    void placeAccessory(const std::shared_ptr<View>& accessory, const std::shared_ptr<Window>& window);
    bool visible_ = false;
    double accessoryHeight_ = 0;
    std::shared_ptr<View> accessory_;  // in its window while the keyboard is up
};

enum class KeyboardType { defaultType, asciiCapable, numbersAndPunctuation, url, numberPad, phonePad, namePhonePad, emailAddress, decimalPad };
enum class ReturnKeyType { defaultKey, go, google, join, next, route, search, send, yahoo, done, emergencyCall };
enum class TextFieldViewMode { never, whileEditing, unlessEditing, always };
enum class TextBorderStyle { none, line, bezel, roundedRect };

// UTF-16 range of a text edit.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// What the keyboard types into: typed text replaces the selection (an empty selection is the
// caret), the delete key removes it or the character before the caret.
class TextInput {
public:
    virtual ~TextInput() = default;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
    // The return key; answers whether it was handled.
    virtual bool pressReturn() = 0;
    virtual const std::string& currentText() const = 0;
    virtual TextRange selectedRange() const = 0;
    // Clamped to the text.
    virtual void setSelectedRange(TextRange range) = 0;
    // Whether the text may leave through the pasteboard (never a password's).
    virtual bool allowsCopy() const { return true; }
    // The caret index one drawn line below (or above) `index`, as near its x as the line
    // allows; none for an input of one line.
    virtual std::optional<std::size_t> caretIndexOnAdjacentLine(std::size_t /*index*/, bool /*below*/) const {
        return std::nullopt;
    }

    // The fixed end of a selection that the keyboard extends (Shift with a caret move); kept
    // only while it is one end of the selection.
    std::optional<std::size_t> selectionAnchor;
};

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool shouldBeginEditing(TextField& field);
    virtual void didBeginEditing(TextField& field);
    virtual bool shouldEndEditing(TextField& field);
    virtual void didEndEditing(TextField& field);
    virtual bool shouldChangeCharacters(TextField& field, TextRange range, const std::string& replacement);
    virtual bool shouldClear(TextField& field);
    virtual bool shouldReturn(TextField& field);
};

class TextField : public Control, public TextInput {
public:
    TextField();
    explicit TextField(const Rect& frame);
    std::string className() const override { return "TextField"; }

    const std::string& text() const { return text_; }
    void setText(std::string text);
    std::string placeholder;
    std::optional<Color> placeholderColor;
    Font font = Font::systemFont(17);
    Color textColor = Color::black();
    TextAlignment textAlignment = TextAlignment::natural;
    TextBorderStyle borderStyle = TextBorderStyle::none;
    std::shared_ptr<View> leftView;
    TextFieldViewMode leftViewMode = TextFieldViewMode::never;
    std::shared_ptr<View> rightView;
    TextFieldViewMode rightViewMode = TextFieldViewMode::never;
    TextFieldViewMode clearButtonMode = TextFieldViewMode::never;
    KeyboardType keyboardType = KeyboardType::defaultType;
    ReturnKeyType returnKeyType = ReturnKeyType::defaultKey;
    bool secureTextEntry = false;
    bool enablesReturnKeyAutomatically = false;
    bool clearsOnBeginEditing = false;
    std::shared_ptr<View> inputAccessoryView;
    std::weak_ptr<TextFieldDelegate> delegate;
    bool isEditing() const { return editing_; }

    // Keyboard input, as typed: each edit asks the delegate first.
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    bool pressReturn() override;
    const std::string& currentText() const override { return text_; }
    TextRange selectedRange() const override { return selection_; }
    void setSelectedRange(TextRange range) override;
    bool allowsCopy() const override { return !secureTextEntry; }
    // The clear button.
    bool clear();
    bool isClearButtonVisible() const;
    bool isReturnKeyEnabled() const { return !enablesReturnKeyAutomatically || !text_.empty(); }

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    std::string displayText() const override;
    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;

protected:
    void renderContent(RenderNode& node) const override;

private:
    bool replace(TextRange range, const std::string& replacement);
    // What is drawn and where: the text (or placeholder) in its box.
    RenderText renderText() const;
    std::string text_;
    TextRange selection_;
    bool editing_ = false;
    CaretBlink caret_;
};

class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool shouldBeginEditing(TextView& textView);
    virtual void didBeginEditing(TextView& textView);
    virtual bool shouldEndEditing(TextView& textView);
    virtual void didEndEditing(TextView& textView);
    virtual bool shouldChangeText(TextView& textView, TextRange range, const std::string& replacement);
    virtual void didChange(TextView& textView);
    virtual void didChangeSelection(TextView& textView);
};

class TextView : public ScrollView, public TextInput {
public:
    TextView();
    explicit TextView(const Rect& frame);
    std::string className() const override { return "TextView"; }

    const std::string& text() const { return text_; }
    void setText(std::string text);
    Font font = Font::systemFont(12);
    Color textColor = Color::black();
    TextAlignment textAlignment = TextAlignment::natural;
    EdgeInsets textContainerInset{8, 0, 8, 0};
    bool editable = true;
    bool selectable = true;
    ReturnKeyType returnKeyType = ReturnKeyType::defaultKey;
    KeyboardType keyboardType = KeyboardType::defaultType;
    bool enablesReturnKeyAutomatically = false;
    std::shared_ptr<View> inputAccessoryView;
    TextRange selectedRange() const override { return selection_; }
    void setSelectedRange(TextRange range) override;
    const std::string& currentText() const override { return text_; }
    std::weak_ptr<TextViewDelegate> textDelegate;
    void setDelegate(const std::shared_ptr<TextViewDelegate>& d) { textDelegate = d; delegate = d; }
    bool isEditing() const { return editing_; }
    std::optional<std::size_t> caretIndexOnAdjacentLine(std::size_t index, bool below) const override;

    void insertText(const std::string& text) override;
    void deleteBackward() override;
    // Return inserts a line break (asking the delegate, which may take it as "send").
    bool pressReturn() override;

    bool canBecomeFirstResponder() const override { return editable || selectable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    std::string displayText() const override { return text_; }
    Size sizeThatFits(Size size) const override;

protected:
    void renderContent(RenderNode& node) const override;

private:
    bool replace(TextRange range, const std::string& replacement);
    RenderText renderText() const;
    std::string text_;
    TextRange selection_;
    bool editing_ = false;
    CaretBlink caret_;
};

}  // namespace platform
