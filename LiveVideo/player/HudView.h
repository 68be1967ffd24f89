#pragma once

#include <string>

#include "Platform/UI/View.h"

// A heads-up panel whose first child (its backdrop) always covers the whole panel: every layout
// gives that child the panel's bounds. Views here have no separate layer tree, so the backdrop
// is the first subview.
class HudView : public platform::View {
public:
    using platform::View::View;
    std::string className() const override { return "HudView"; }
    void layoutSubviews() override;
};
