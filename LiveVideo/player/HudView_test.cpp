#include "LiveVideo/player/HudView.h"

#include <gtest/gtest.h>

namespace {

using platform::Rect;
using platform::View;

// The backdrop follows the panel through every change of its bounds; later children keep
// their own frames.
TEST(HudView, LayoutGivesTheFirstChildThePanelsBounds) {
    struct Case {
        const char* name;
        Rect frame;
        Rect bounds;  // after the frame is set; a moved origin is a scroll offset
    };
    const Case cases[] = {
        {"initial frame", {0, 0, 100, 50}, {0, 0, 100, 50}},
        {"moved and resized", {10, 20, 200, 80}, {0, 0, 200, 80}},
        {"scrolled bounds", {10, 20, 200, 80}, {0, 30, 200, 80}},
        {"shrunk", {5, 5, 40, 10}, {0, 0, 40, 10}},
    };
    auto hud = std::make_shared<HudView>(Rect{0, 0, 1, 1});
    auto backdrop = std::make_shared<View>(Rect{3, 3, 7, 7});
    const Rect labelFrame{8, 8, 30, 12};
    auto label = std::make_shared<View>(labelFrame);
    hud->addSubview(backdrop);
    hud->addSubview(label);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hud->setFrame(c.frame);
        hud->setBounds(c.bounds);
        hud->setNeedsLayout();
        hud->layoutIfNeeded();
        EXPECT_EQ(backdrop->frame(), c.bounds);
        EXPECT_EQ(label->frame(), labelFrame);
    }
}

TEST(HudView, LayoutWithoutChildrenChangesNothing) {
    auto hud = std::make_shared<HudView>(Rect{0, 0, 100, 50});
    hud->setNeedsLayout();
    hud->layoutIfNeeded();
    EXPECT_TRUE(hud->subviews().empty());
    EXPECT_EQ(hud->frame(), (Rect{0, 0, 100, 50}));
}

}  // namespace
