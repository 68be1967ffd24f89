/*
 * Keeps the placeholder as the platform view's own text and tells it from typed text by its
 * colour. Begin-editing takes the placeholder away, end-editing puts it back when nothing was
 * typed, and text() hides it from callers.
 */
#include "Chat/Kit/QKTextView.h"

#include "Platform/Core/NotificationCenter.h"

using platform::NotificationCenter;

std::shared_ptr<QKTextView> QKTextView::create(const platform::Rect& frame) {
    auto view = std::make_shared<QKTextView>(frame);
    // The address is taken as the TextView base, because a void pointer no longer knows which type
    // it came from.
    const void* identity = static_cast<const void*>(static_cast<platform::TextView*>(view.get()));
    // The handlers hold the view weakly, so being registered does not keep it alive.
    std::weak_ptr<QKTextView> weak = view;
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(weak, platform::TextViewTextDidBeginEditingNotification, identity,
                       [weak](const platform::Notification&) {
                           if (auto me = weak.lock()) me->startEditing();
                       });
    center.addObserver(weak, platform::TextViewTextDidEndEditingNotification, identity,
                       [weak](const platform::Notification&) {
                           if (auto me = weak.lock()) me->finishEditing();
                       });
    return view;
}

std::string QKTextView::text() const {
    return showsPlaceholder() ? std::string() : TextView::text();
}

void QKTextView::setText(const std::string& text) {
    if (text.empty()) return;
    textColor = contentColor_;
    TextView::setText(text);
}

void QKTextView::setTextColor(platform::Color color) {
    textColor = color;
    contentColor_ = color;
}

void QKTextView::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    finishEditing();
}

bool QKTextView::showsPlaceholder() const {
    // Both must match: the same words typed in another colour count as real text.
    return TextView::text() == placeholder_ && textColor == placeholderColor_;
}

void QKTextView::startEditing() {
    editing_ = true;
    if (showsPlaceholder()) {
        // The colour changes along with the text, so typing does not go on in the placeholder
        // colour.
        textColor = contentColor_;
        TextView::setText("");
    }
}

void QKTextView::finishEditing() {
    editing_ = false;
    if (!TextView::text().empty()) {
        textColor = contentColor_;
    } else {
        textColor = placeholderColor_;
        TextView::setText(placeholder_);
    }
}
