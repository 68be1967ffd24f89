#pragma once
// A text view with a placeholder: while it is empty and not being edited it shows the
// placeholder in the placeholder colour, and text() answers the empty text then. Made with
// create(), which watches the view's own begin- and end-editing notifications while it lives.

#include <memory>
#include <string>

#include "Platform/UI/TextInput.h"

class QKTextView : public platform::TextView {
public:
    static std::shared_ptr<QKTextView> create(const platform::Rect& frame);
    explicit QKTextView(const platform::Rect& frame) : TextView(frame) {}
    std::string className() const override { return "QKTextView"; }

    // The real text: empty while the placeholder shows.
    std::string text() const;
    // Empty text is ignored (the view stays as it is).
    void setText(const std::string& text);
    void setTextColor(platform::Color color);

    const std::string& placeholder() const { return placeholder_; }
    // Shown at once on an empty view.
    void setPlaceholder(std::string placeholder);
    // Takes effect at the next edit.
    void setPlaceholderColor(platform::Color color) { placeholderColor_ = color; }
    bool editing() const { return editing_; }

private:
    bool showsPlaceholder() const;
    void startEditing();
    void finishEditing();

    platform::Color contentColor_ = platform::Color::black();
    bool editing_ = false;
    std::string placeholder_;
    platform::Color placeholderColor_ = platform::Color::lightGray();
};
