#pragma once

#include <string>

#include "Platform/UI/SearchBar.h"

namespace chatui {

// The search bar of the chat lists: no bar background, a white field with rounded corners inset
// by 8 points on every side.
class QKSearchBar : public platform::SearchBar {
public:
    explicit QKSearchBar(const platform::Rect& frame);
    std::string className() const override { return "QKSearchBar"; }

    void setCancelButtonTitle(const std::string& title);
    void layoutSubviews() override;

    static constexpr double kFieldInset = 8;
    static constexpr double kFieldCornerRadius = 6;
};

// The cancel button of a chat list's realtime search: the bar emptied, the search stopped, the
// keyboard and the cancel button gone.
void cancelRealtimeSearch(platform::SearchBar& bar);

}  // namespace chatui
