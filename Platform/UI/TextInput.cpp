/*
 * Runs text entry: the keyboard's frame and notifications, a one-line field and a scrolling view
 * of many lines. Inserted and deleted text goes through each input's replace, which asks the
 * delegate, splices the string by UTF-16 range, puts the caret behind the new text and then
 * announces the change. An input that starts editing shows the shared Keyboard; one that resigns
 * queues a check that hides it if no other input took over. Drawing, taps and vertical caret moves
 * build their layouts from the same renderText, so indexes and points on screen agree.
 */
#include "Platform/UI/TextInput.h"

#include <algorithm>

#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/Text.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/TextEditing.h"
#include "Platform/UI/Window.h"

namespace platform {

namespace {
Json rectJson(const Rect& r) { return Json{{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}}; }
// Reads back what rectJson writes. A missing or non-numeric member counts as 0, and anything but
// an object gives a default Rect.
Rect jsonRect(const Json& j) {
    if (!j.is_object()) return {};
    auto num = [&](const char* k) { return j.contains(k) && j[k].is_number() ? j[k].get<double>() : 0.0; };
    return {num("x"), num("y"), num("width"), num("height")};
}

// Hides the keyboard once no text input is first responder any more (a focus move from one
// field to another keeps it up).
void scheduleKeyboardCheck() {
    // Queued, not run at once: when a field resigns during a focus move, the next one may not be
    // first responder yet, and an immediate check would hide the keyboard between the two.
    DispatchQueue::main()->async([] {
        auto window = Application::shared().keyWindow();
        bool editing = false;
        for (auto& w : Application::shared().windows())
            if (std::dynamic_pointer_cast<TextInput>(w->firstResponder())) editing = true;
        (void)window;
        if (!editing) Keyboard::shared().hide();
    });
}

// What the delete key removes: the selection, else the character before the caret.
TextRange deletionRange(const std::string& text, TextRange selection) {
    if (selection.length > 0) return selection;
    // With the caret at 3 behind a surrogate pair, this gives {1, 2}, so both halves go together.
    // With the caret at 0 the range is empty, which the callers test for.
    std::size_t before = previousCaretIndex(text, selection.location);
    return {before, selection.location - before};
}

// The location is limited first, so that `len - range.location` cannot wrap below zero. In a text
// of 5 units, {3, 9} becomes {3, 2} and {8, 1} becomes {5, 0}.
TextRange clampedRange(const std::string& text, TextRange range) {
    std::size_t len = utf16Length(text);
    range.location = std::min(range.location, len);
    range.length = std::min(range.length, len - range.location);
    return range;
}

const Color kCaretColour = Color::fromRGB255(0, 122, 255);
const Color kSelectionColour = Color::fromRGB255(0, 122, 255, 0.25);

// The caret, or the selection's band, over a text drawn by `text` (its box in the view's
// bounds), from the same layout the renderer draws.
void addCaret(RenderNode& node, const RenderText& text, bool showText, TextRange selection, bool caretShown,
              const Font& font) {
    const double width = 2, lineHeight = std::ceil(font.lineHeight());
    // `x` counts from the text box's left edge, but `y` is already in the view's coordinates. A
    // height of 0 stands for one line.
    auto band = [&](double x, double y, double w, Color colour, double h = 0) {
        RenderNode n;
        n.frame = {text.rect.x() + x, y, w, h > 0 ? h : lineHeight};
        n.backgroundColor = colour;
        node.children.push_back(std::move(n));
    };
    std::optional<TextLayout> layout;
    // With no text of its own the input may still be drawing a placeholder, whose glyphs must not
    // place the caret, so no layout is made.
    if (showText) layout.emplace(text.request, text.rect.size);
    double top = text.centerVertically ? (text.rect.height() - lineHeight) / 2 + text.rect.y() : text.rect.y();
    auto at = [&](std::size_t index) -> Rect {
        if (!layout) {
            // Without a layout the caret follows the alignment alone: in a box 100 wide, x is 50
            // when centred, 98 when right-aligned and 0 otherwise.
            double x = text.request.style.alignment == TextAlignment::center  ? text.rect.width() / 2
                       : text.request.style.alignment == TextAlignment::right ? text.rect.width() - width
                                                                              : 0;
            return {x, top, 0, lineHeight};
        }
        Rect r = layout->rectForCharacter(index).value_or(Rect{});
        // Centred text shares one top for every index, so its selection always takes the
        // single-band path below.
        double y = text.centerVertically ? top : text.rect.y() + r.y();
        return {r.x(), y, r.width(), lineHeight};
    };
    if (selection.length == 0) {
        if (caretShown) {
            // Moved left by half its width, the caret straddles the boundary between two
            // characters.
            Rect r = at(selection.location);
            band(r.x() - width / 2, r.y(), width, kCaretColour);
        }
        return;
    }
    Rect from = at(selection.location), to = at(selection.location + selection.length);
    // Equal tops mean both ends are on one line. The band is at least as wide as the caret, so a
    // selection of zero drawn width still shows.
    if (from.y() == to.y()) {
        band(from.x(), from.y(), std::max(width, to.x() - from.x()), kSelectionColour);
        return;
    }
    // Across lines: the rest of the first line, the lines between, the start of the last.
    band(from.x(), from.y(), text.rect.width() - from.x(), kSelectionColour);
    if (to.y() > from.y() + lineHeight) band(0, from.y() + lineHeight, text.rect.width(), kSelectionColour, to.y() - from.y() - lineHeight);
    band(0, to.y(), to.x(), kSelectionColour);
}

// The caret index for a point in the view over a text drawn by `text`.
std::size_t caretIndexAt(const RenderText& text, Point p) {
    // Laid out from the same request and box as the drawn text, so a tap lands on the glyph under
    // it.
    TextLayout layout(text.request, text.rect.size);
    const auto& lines = layout.lines();
    if (lines.empty()) return 0;
    std::size_t line = lines.size() - 1;
    if (!text.centerVertically) {
        double y = p.y - text.rect.y();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (y < lines[i].baseline + lines[i].descent) {
                line = i;
                break;
            }
    } else {
        // Vertically centred text is treated as a single line, so the point's y plays no part.
        line = 0;
    }
    return layout.indexForPositionInLine(line, p.x - text.rect.x());
}
}  // namespace

Keyboard& Keyboard::shared() {
    static Keyboard k;
    return k;
}

// Hidden, the keyboard keeps its size and sits just below the screen. On a screen 800 high with a
// keyboard of 300 and an accessory of 44, the top is 456 when shown and 800 when hidden, and the
// height is 344 both times.
Rect Keyboard::frame() const {
    Size s = Screen::main().size();
    double h = height + accessoryHeight_;
    return visible_ ? Rect{0, s.height - h, s.width, h} : Rect{0, s.height, s.width, h};
}

// The frames are passed in because visible_ and the accessory have already changed by the time of
// posting, so frame() could no longer give the beginning.
void Keyboard::post(const char* name, Rect begin, Rect end) {
    Json info{{KeyboardFrameBeginUserInfoKey, rectJson(begin)},
              {KeyboardFrameEndUserInfoKey, rectJson(end)},
              {KeyboardAnimationDurationUserInfoKey, animationDuration},
              {KeyboardAnimationCurveUserInfoKey, animationCurve}};
    NotificationCenter::defaultCenter().post(name, nullptr, info);
}

void Keyboard::placeAccessory(const std::shared_ptr<View>& accessory, const std::shared_ptr<Window>& window) {
    // An accessory shared by two inputs is not detached when focus passes between them.
    if (accessory_ && accessory_ != accessory) accessory_->removeFromSuperview();
    accessory_ = accessory;
    // frame() includes this height, so whether a caller reads frame() before or after this call
    // decides which accessory it measures. The height comes from the accessory's bounds, which
    // must therefore be set before its input gets focus.
    accessoryHeight_ = accessory ? std::max(0.0, accessory->bounds().height()) : 0;
    if (!accessory || !window) return;
    const Size screen = Screen::main().size();
    // Rests on the keyboard's top edge and is stretched to the screen's width, keeping its own
    // height.
    accessory->setFrame({0, screen.height - height - accessoryHeight_, screen.width, accessoryHeight_});
    window->addSubview(accessory);  // the last subview: over everything else
    accessory->setNeedsLayout();     // it shows the state of the input it came with
}

// Posts the show notifications only when the keyboard was hidden; if it is already up, observers
// hear of a frame change alone.
void Keyboard::show(const std::shared_ptr<View>& accessory, const std::shared_ptr<Window>& window) {
    if (visible_) {
        // Focus moved to another input while the keyboard is up.
        Rect begin = frame();
        // Must stand between the two frame() calls. Going from an accessory of 44 to none, on a
        // screen 800 high with a keyboard of 300, moves the top from 456 to 500.
        placeAccessory(accessory, window);
        Rect end = frame();
        post(KeyboardWillChangeFrameNotification, begin, end);
        post(KeyboardDidChangeFrameNotification, begin, end);
        return;
    }
    // It rises from below the screen already at the new input's height.
    placeAccessory(accessory, window);
    // Read while visible_ is still false, this is the place below the screen; after the flag is
    // set, the same call gives the raised frame.
    Rect begin = frame();
    visible_ = true;
    Rect end = frame();
    post(KeyboardWillChangeFrameNotification, begin, end);
    post(KeyboardWillShowNotification, begin, end);
    post(KeyboardDidChangeFrameNotification, begin, end);
    post(KeyboardDidShowNotification, begin, end);
}

void Keyboard::hide() {
    // A second call posts nothing, so hide notifications are not repeated.
    if (!visible_) return;
    Rect begin = frame();
    visible_ = false;
    Rect end = frame();
    // The will and did notifications go out back to back. animationDuration is only reported to
    // observers; nothing here waits for it.
    post(KeyboardWillChangeFrameNotification, begin, end);
    post(KeyboardWillHideNotification, begin, end);
    post(KeyboardDidChangeFrameNotification, begin, end);
    post(KeyboardDidHideNotification, begin, end);
    // Comes last so that both posted frames still include the accessory's height, and the keyboard
    // is seen to move without changing size.
    placeAccessory(nullptr, nullptr);
}

// Puts the keyboard away without posting anything, unlike hide.
void Keyboard::reset() {
    visible_ = false;
    placeAccessory(nullptr, nullptr);
}

// The reverse of post. An entry that is absent keeps the default in Info, as does a duration or
// curve that is not a number, so a notification without keyboard data is accepted too.
Keyboard::Info Keyboard::info(const Notification& n) {
    Info out;
    const Json& j = n.info();
    if (!j.is_object()) return out;
    if (j.contains(KeyboardFrameBeginUserInfoKey)) out.begin = jsonRect(j[KeyboardFrameBeginUserInfoKey]);
    if (j.contains(KeyboardFrameEndUserInfoKey)) out.end = jsonRect(j[KeyboardFrameEndUserInfoKey]);
    if (j.contains(KeyboardAnimationDurationUserInfoKey) && j[KeyboardAnimationDurationUserInfoKey].is_number())
        out.duration = j[KeyboardAnimationDurationUserInfoKey].get<double>();
    if (j.contains(KeyboardAnimationCurveUserInfoKey) && j[KeyboardAnimationCurveUserInfoKey].is_number())
        out.curve = j[KeyboardAnimationCurveUserInfoKey].get<int>();
    return out;
}

// Text field --------------------------------------------------------------------------------------

bool TextFieldDelegate::shouldBeginEditing(TextField&) { return true; }
// By default the delegate's questions are answered yes and its events ignored, so a delegate
// overrides only what it cares about.
void TextFieldDelegate::didBeginEditing(TextField&) {}
bool TextFieldDelegate::shouldEndEditing(TextField&) { return true; }
void TextFieldDelegate::didEndEditing(TextField&) {}
bool TextFieldDelegate::shouldChangeCharacters(TextField&, TextRange, const std::string&) { return true; }
bool TextFieldDelegate::shouldClear(TextField&) { return true; }
bool TextFieldDelegate::shouldReturn(TextField&) { return true; }

TextField::TextField() { setFrame({0, 0, 100, 30}); }
TextField::TextField(const Rect& frame) { setFrame(frame); }

// For changes made by the program: the delegate is not asked, and neither editingChanged nor the
// change notification is sent. The caret goes to the end.
void TextField::setText(std::string text) {
    text_ = std::move(text);
    selection_ = {utf16Length(text_), 0};
    caret_.restart();
    setNeedsDisplay();
}

void TextField::setSelectedRange(TextRange range) {
    // Clamped against the current text, so a caller may pass a range that runs past the end.
    selection_ = clampedRange(text_, range);
    caret_.restart();
    setNeedsDisplay();
}

// Expects a range already clamped to the text. On "hello", replacing {1, 3} with "a" joins "h",
// "a" and "o" and leaves the caret at 2. If the delegate refuses, nothing is changed or announced
// here.
bool TextField::replace(TextRange range, const std::string& replacement) {
    if (auto d = delegate.lock(); d && !d->shouldChangeCharacters(*this, range, replacement)) return false;
    std::string before = utf16Substring(text_, 0, range.location);
    // The length given is that of the whole text, an upper bound that takes in everything after
    // the range.
    std::string after = utf16Substring(text_, range.location + range.length, utf16Length(text_));
    text_ = before + replacement + after;
    selection_ = {range.location + utf16Length(replacement), 0};
    caret_.restart();
    setNeedsDisplay();
    // Sent once text and selection are both in place, so a handler that reads the field sees the
    // finished edit.
    sendActionsForControlEvents(ControlEvent::editingChanged);
    NotificationCenter::defaultCenter().post(TextFieldTextDidChangeNotification, static_cast<const void*>(this));
    return true;
}

void TextField::insertText(const std::string& text) {
    // A lone newline is the return key and never enters the text by this path.
    if (text == "\n") {
        pressReturn();
        return;
    }
    replace(clampedRange(text_, selection_), text);
}

void TextField::deleteBackward() {
    TextRange range = deletionRange(text_, clampedRange(text_, selection_));
    // At the start of the text there is nothing to remove, so the delegate is not asked and no
    // change is announced.
    if (range.length > 0) replace(range, "");
}

bool TextField::pressReturn() {
    if (!isReturnKeyEnabled()) return false;
    auto d = delegate.lock();
    bool handled = d ? d->shouldReturn(*this) : true;
    // Sent whatever the delegate answered; its answer only becomes the return value.
    sendActionsForControlEvents(ControlEvent::editingDidEndOnExit);
    return handled;
}

bool TextField::clear() {
    // Clearing asks shouldClear, not shouldChangeCharacters, since it does not go through replace.
    if (auto d = delegate.lock(); d && !d->shouldClear(*this)) return false;
    text_.clear();
    selection_ = {};
    caret_.restart();
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::editingChanged);
    NotificationCenter::defaultCenter().post(TextFieldTextDidChangeNotification, static_cast<const void*>(this));
    return true;
}

bool TextField::isClearButtonVisible() const {
    if (text_.empty()) return false;
    switch (clearButtonMode) {
    case TextFieldViewMode::always: return true;
    case TextFieldViewMode::whileEditing: return editing_;
    case TextFieldViewMode::unlessEditing: return !editing_;
    case TextFieldViewMode::never: return false;
    }
    return false;
}

bool TextField::becomeFirstResponder() {
    // A field that already has focus stops here, so repeated taps do not announce the start of
    // editing again.
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // Asked before focus moves, so a refusal leaves the current first responder in place.
    if (auto d = delegate.lock(); d && !d->shouldBeginEditing(*this)) return false;
    if (!Control::becomeFirstResponder()) return false;
    editing_ = true;
    // This clearing is silent: no shouldClear, no editingChanged and no change notification.
    if (clearsOnBeginEditing) {
        text_.clear();
        selection_ = {};
    }
    caret_.start(*this);
    Keyboard::shared().show(inputAccessoryView, window());
    // The delegate is locked afresh because the calls since the first lock may have released it.
    if (auto d = delegate.lock()) d->didBeginEditing(*this);
    sendActionsForControlEvents(ControlEvent::editingDidBegin);
    NotificationCenter::defaultCenter().post(TextFieldTextDidBeginEditingNotification, static_cast<const void*>(this));
    setNeedsDisplay();
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return Control::resignFirstResponder();
    // A refusal keeps the field first responder and still editing, with the caret and keyboard
    // untouched.
    if (auto d = delegate.lock(); d && !d->shouldEndEditing(*this)) return false;
    Control::resignFirstResponder();
    editing_ = false;
    caret_.stop();
    if (auto d = delegate.lock()) d->didEndEditing(*this);
    sendActionsForControlEvents(ControlEvent::editingDidEnd);
    NotificationCenter::defaultCenter().post(TextFieldTextDidEndEditingNotification, static_cast<const void*>(this));
    // The keyboard is not hidden directly, because another input may be about to take focus.
    scheduleKeyboardCheck();
    setNeedsDisplay();
    return true;
}

void TextField::touchesEnded(const TouchSet& touches, const Event* event) {
    Control::touchesEnded(touches, event);
    if (touches.empty() || !isEnabled()) return;
    Point p = touches.front()->locationInView(this);
    // The 30 units at the right edge are the strip renderText keeps free of text: in a field 200
    // wide, x from 170 on. A tap there clears without starting to edit.
    if (isClearButtonVisible() && p.x >= bounds().width() - 30) {
        clear();
        return;
    }
    // The tap that starts editing leaves the caret at the end, as the phone does; a tap into
    // the field being edited puts it where the finger (or the mouse) is.
    const bool wasEditing = editing_;
    if (!becomeFirstResponder()) return;
    // Only a field that was already editing gets here with a new caret place; with empty text the
    // layout would be the placeholder's, so it is skipped.
    if (wasEditing && !text_.empty()) setSelectedRange({caretIndexAt(renderText(), p), 0});
}

std::string TextField::displayText() const {
    if (text_.empty()) return placeholder;
    // One asterisk for each UTF-16 unit, not each character, so an index into the mask is also an
    // index into text_.
    if (secureTextEntry) return std::string(utf16Length(text_), '*');
    return text_;
}

// Keeps the present width and ignores the proposed size. A line height of 19.2 gives 20 + 4 = 24.
Size TextField::sizeThatFits(Size) const { return {bounds().width(), std::ceil(font.lineHeight()) + 4}; }

void TextField::layoutSubviews() {
    Control::layoutSubviews();
    bool showLeft = leftView && (leftViewMode == TextFieldViewMode::always ||
                                 (leftViewMode == TextFieldViewMode::whileEditing && editing_) ||
                                 (leftViewMode == TextFieldViewMode::unlessEditing && !editing_));
    if (leftView) {
        // The superview test keeps a layout pass from adding a view that is already in place.
        if (showLeft && leftView->superview().get() != this) addSubview(leftView);
        if (!showLeft) leftView->removeFromSuperview();
        Rect f = leftView->frame();
        // Keeps the view's size, pins it to the left edge and centres it: 20 high in a field of 30
        // gives y = 5.
        leftView->setFrame({0, (bounds().height() - f.height()) / 2, f.width(), f.height()});
    }
    bool showRight = rightView && (rightViewMode == TextFieldViewMode::always ||
                                   (rightViewMode == TextFieldViewMode::whileEditing && editing_) ||
                                   (rightViewMode == TextFieldViewMode::unlessEditing && !editing_));
    if (rightView) {
        // Handled like the left view, with its own mode, but pinned to the right edge.
        if (showRight && rightView->superview().get() != this) addSubview(rightView);
        if (!showRight) rightView->removeFromSuperview();
        Rect f = rightView->frame();
        rightView->setFrame({bounds().width() - f.width(), (bounds().height() - f.height()) / 2, f.width(), f.height()});
    }
}

RenderText TextField::renderText() const {
    // Text starts behind the left view only while that view is really in the field, which
    // layoutSubviews decides; otherwise the rounded border insets it by 7.
    double left = (leftView && leftView->superview().get() == this) ? leftView->frame().maxX() : (borderStyle == TextBorderStyle::roundedRect ? 7 : 0);
    RenderText t;
    bool empty = text_.empty();
    t.request.text = empty ? placeholder : (secureTextEntry ? std::string(utf16Length(text_), '*') : text_);
    t.request.style.font = font;
    t.request.style.color = empty ? placeholderColor.value_or(Color::fromWhite(0.7)) : textColor;
    t.request.style.alignment = textAlignment;
    t.request.style.numberOfLines = 1;
    t.request.style.lineBreakMode = LineBreakMode::clip;
    // A rounded field 200 wide with its clear button showing leaves 200 - 7 - 30 = 163 for text.
    // The lower limit of 0 covers fields narrower than that.
    t.rect = {left, 0, std::max(0.0, bounds().width() - left - (isClearButtonVisible() ? 30 : 0)), bounds().height()};
    return t;
}

void TextField::renderContent(RenderNode& node) const {
    if (borderStyle == TextBorderStyle::roundedRect) {
        node.borderWidth = 0.5;
        node.borderColor = Color::fromWhite(0.8);
        node.cornerRadius = 5;
        // White is only a fallback; a background already on the node stays.
        if (!node.backgroundColor) node.backgroundColor = Color::white();
    } else if (borderStyle == TextBorderStyle::line) {
        node.borderWidth = 1;
    }
    RenderText t = renderText();
    // Must come before `t` is moved into the node below. For an empty field the third argument is
    // false, which keeps the placeholder from placing the caret.
    if (editing_) addCaret(node, t, !text_.empty(), clampedRange(text_, selection_), caret_.isVisible(), font);
    if (!t.request.text.empty()) node.text = std::move(t);
}

// Text view ---------------------------------------------------------------------------------------

bool TextViewDelegate::shouldBeginEditing(TextView&) { return true; }
// As with the text field's delegate, the defaults permit everything and ignore events.
void TextViewDelegate::didBeginEditing(TextView&) {}
bool TextViewDelegate::shouldEndEditing(TextView&) { return true; }
void TextViewDelegate::didEndEditing(TextView&) {}
bool TextViewDelegate::shouldChangeText(TextView&, TextRange, const std::string&) { return true; }
void TextViewDelegate::didChange(TextView&) {}
void TextViewDelegate::didChangeSelection(TextView&) {}

TextView::TextView() {
    setFrame({0, 0, 100, 100});
    setBackgroundColor(Color::white());
}
// Goes through the default constructor, so the white background is set here too.
TextView::TextView(const Rect& frame) : TextView() { setFrame(frame); }

void TextView::setText(std::string text) {
    text_ = std::move(text);
    selection_ = {utf16Length(text_), 0};
    caret_.restart();
    setNeedsDisplay();
}

void TextView::setSelectedRange(TextRange range) {
    selection_ = clampedRange(text_, range);
    caret_.restart();
    setNeedsDisplay();
    // Told after each call, even when the clamped range equals the old one; setText does not tell
    // it.
    if (auto d = textDelegate.lock()) d->didChangeSelection(*this);
}

bool TextView::replace(TextRange range, const std::string& replacement) {
    // Tested before the delegate is asked, so in a read-only view typing, deleting, return, cut
    // and paste all stop here.
    if (!editable) return false;
    if (auto d = textDelegate.lock(); d && !d->shouldChangeText(*this, range, replacement)) return false;
    std::string before = utf16Substring(text_, 0, range.location);
    std::string after = utf16Substring(text_, range.location + range.length, utf16Length(text_));
    text_ = before + replacement + after;
    selection_ = {range.location + utf16Length(replacement), 0};
    caret_.restart();
    setNeedsDisplay();
    // The text and caret are already updated, so the delegate reads the new state.
    if (auto d = textDelegate.lock()) d->didChange(*this);
    NotificationCenter::defaultCenter().post(TextViewTextDidChangeNotification, static_cast<const void*>(this));
    return true;
}

// selection_ needs no clamping here, since setText, setSelectedRange and replace each leave it
// within the text. A newline is inserted like any other text.
void TextView::insertText(const std::string& text) { replace(selection_, text); }

void TextView::deleteBackward() {
    TextRange range = deletionRange(text_, selection_);
    if (range.length > 0) replace(range, "");
}

bool TextView::pressReturn() {
    // An empty view refuses return when the key is tied to having text; otherwise the newline
    // takes the same path as typing.
    if (enablesReturnKeyAutomatically && text_.empty()) return false;
    return replace(selection_, "\n");
}

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    if (auto d = textDelegate.lock(); d && !d->shouldBeginEditing(*this)) return false;
    if (!ScrollView::becomeFirstResponder()) return false;
    // A read-only view can still take focus, but it shows no caret, raises no keyboard and does
    // not count as editing.
    editing_ = editable;
    if (editable) caret_.start(*this);
    if (editable) Keyboard::shared().show(inputAccessoryView, window());
    if (auto d = textDelegate.lock()) d->didBeginEditing(*this);
    NotificationCenter::defaultCenter().post(TextViewTextDidBeginEditingNotification, static_cast<const void*>(this));
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return ScrollView::resignFirstResponder();
    // Asked first, so a refusal leaves focus, caret and editing state as they were.
    if (auto d = textDelegate.lock(); d && !d->shouldEndEditing(*this)) return false;
    ScrollView::resignFirstResponder();
    editing_ = false;
    caret_.stop();
    setNeedsDisplay();
    if (auto d = textDelegate.lock()) d->didEndEditing(*this);
    NotificationCenter::defaultCenter().post(TextViewTextDidEndEditingNotification, static_cast<const void*>(this));
    scheduleKeyboardCheck();
    return true;
}

void TextView::touchesEnded(const TouchSet& touches, const Event*) {
    const bool wasEditing = editing_;
    // becomeFirstResponder stands first so that a tap takes focus even if a later test ends the
    // method. The tap that starts editing does not move the caret; the next one does.
    if (!becomeFirstResponder() || !wasEditing || touches.empty() || text_.empty()) return;
    setSelectedRange({caretIndexAt(renderText(), touches.front()->locationInView(this)), 0});
}

Size TextView::sizeThatFits(Size size) const {
    TextRequest r;
    // A space stands in for empty text, so the view still measures one line high.
    r.text = text_.empty() ? " " : text_;
    r.style.font = font;
    r.style.numberOfLines = 0;
    // The 10 is the 5 that renderText adds on each side. Width 320 with no insets measures text at
    // 310, the width it is drawn in.
    double w = size.width - textContainerInset.left - textContainerInset.right - 10;
    Rect used = boundingRectForText(r, {std::max(1.0, w), 0});
    return {size.width, std::ceil(used.height() + textContainerInset.top + textContainerInset.bottom)};
}

// Finds the line holding `index`, then the place nearest the same x one line away. With lines
// starting at 0, 10 and 20, index 10 belongs to the second line, so up goes into the first and
// down into the third.
std::optional<std::size_t> TextView::caretIndexOnAdjacentLine(std::size_t index, bool below) const {
    const RenderText text = renderText();
    TextLayout layout(text.request, text.rect.size);
    const auto& lines = layout.lines();
    if (lines.empty()) return std::size_t{0};
    // The line holding the caret: the last one starting at or before it.
    std::size_t line = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].location <= index) line = i;
    // Taken from the index anew on each call; no column is remembered between moves.
    const double x = layout.rectForCharacter(index).value_or(Rect{}).x();
    // Past the first or last line the caret goes to the very start or end of the text instead of
    // staying put.
    if (!below && line == 0) return std::size_t{0};
    if (below && line + 1 >= lines.size()) return utf16Length(text_);
    return layout.indexForPositionInLine(below ? line + 1 : line - 1, x);
}

RenderText TextView::renderText() const {
    RenderText t;
    t.request.text = text_;
    t.request.style.font = font;
    t.request.style.color = textColor;
    t.request.style.alignment = textAlignment;
    t.request.style.numberOfLines = 0;
    // Uses the content height when it exceeds the bounds, so the box covers text that is scrolled
    // out of sight.
    t.rect = Rect{0, 0, bounds().width(), std::max(bounds().height(), contentSize().height)}.insetBy(
        EdgeInsets{textContainerInset.top, textContainerInset.left + 5, textContainerInset.bottom, textContainerInset.right + 5});
    // Makes addCaret and caretIndexAt work from each line's own height in the layout instead of
    // one centred line.
    t.centerVertically = false;
    return t;
}

void TextView::renderContent(RenderNode& node) const {
    RenderText t = renderText();
    // Runs for empty text too, so the caret shows before anything is typed, though the node then
    // gets no text.
    if (editing_) addCaret(node, t, !text_.empty(), selection_, caret_.isVisible(), font);
    if (!text_.empty()) node.text = std::move(t);
}

}  // namespace platform
