#pragma once
// A label that draws its text with an outline: the glyphs in the label's own colour over a
// stroke of `strokeColor`, `strokeSize` points wide with round joins. Nothing sets the two, so
// every outline is white and 2 points wide from the first draw on. Main thread only.

#include <cstdint>
#include <optional>

#include "Platform/UI/Controls.h"

class shadowLbl : public platform::Label {
public:
    using Label::Label;
    std::string className() const override { return "shadowLbl"; }

    const std::optional<platform::Color>& strokeColor() const { return strokeColor_; }
    std::int64_t strokeSize() const { return strokeSize_; }

protected:
    void renderContent(platform::RenderNode& node) const override;

private:
    // Settled on the first draw, as the platform's drawing pass does.
    mutable std::optional<platform::Color> strokeColor_;
    mutable std::int64_t strokeSize_ = 0;
};
