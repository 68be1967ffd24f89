/*
 * Styles the platform search bar as a clear bar around a white rounded field, and recomputes the
 * field's frame at each layout so that it ends before the cancel button when that is shown. A free
 * function ends a realtime search on a given bar.
 */
#include "Chat/Search/QKSearchBar.h"

#include "Chat/Text/RealtimeSearchUtil.h"

namespace chatui {

QKSearchBar::QKSearchBar(const platform::Rect& frame) : platform::SearchBar(frame) {
    setBackgroundColor(platform::Color::clear());
    const auto field = textField();
    field->borderStyle = platform::TextBorderStyle::none;
    field->setBackgroundColor(platform::Color::white());
    field->layer().cornerRadius = kFieldCornerRadius;
    field->setClipsToBounds(true);
    // Without the system field's border the text would touch the rounded corner.
    field->leftView = std::make_shared<platform::View>(platform::Rect{0, 0, kFieldInset, 1});
    field->leftViewMode = platform::TextFieldViewMode::always;
}

void QKSearchBar::setCancelButtonTitle(const std::string& title) { cancelButton()->setTitle(title); }

void QKSearchBar::layoutSubviews() {
    // The base layout runs first, so the field frame set below is the one that stays.
    platform::SearchBar::layoutSubviews();
    const double right = showsCancelButton() ? cancelButton()->frame().x() : bounds().width();
    // A 320 × 44 bar gives a 304 × 28 field; a tiny bar gives zero, never a negative size.
    textField()->setFrame({kFieldInset, kFieldInset, std::max(0.0, right - 2 * kFieldInset),
                           std::max(0.0, bounds().height() - 2 * kFieldInset)});
}

void cancelRealtimeSearch(platform::SearchBar& bar) {
    bar.setText("");
    RealtimeSearchUtil::currentUtil().realtimeSearchStop();
    bar.resignFirstResponder();
    bar.setShowsCancelButton(false, true);
}

}  // namespace chatui
