/*
 * Exercises View in small trees built by hand, without a controller or a window. Tree tests cover
 * tag search, sibling order and moves between superviews; geometry tests cover frames, bounds,
 * transforms and resizing with the superview. The remaining tests check which view a touch finds,
 * how often a view lays itself out and what its render nodes carry. Views are held by shared
 * pointers, and a superview keeps its subviews alive, so a test may let go of a child once it has
 * been added.
 */
#include "Platform/UI/View.h"

#include <gtest/gtest.h>

#include "Platform/UI/Window.h"

namespace platform {
namespace {

// The rectangle is the frame, in the superview's coordinates. Tests that search by tag give their
// own numbers; the others leave it at 0.
std::shared_ptr<View> makeView(double x, double y, double w, double h, int tag = 0) {
    auto v = std::make_shared<View>(Rect{x, y, w, h});
    v->setTag(tag);
    return v;
}

// The search visits root, a, a1 and then b. Both a1 and b carry tag 2, so the result shows whether
// a branch is finished before its next sibling is looked at.
TEST(ViewTree, ViewWithTagSearchesDepthFirstSelfFirst) {
    auto root = makeView(0, 0, 100, 100, 7);
    auto a = makeView(0, 0, 10, 10, 1);
    auto a1 = makeView(0, 0, 5, 5, 2);
    auto b = makeView(0, 0, 10, 10, 2);
    root->addSubview(a);
    a->addSubview(a1);
    root->addSubview(b);
    EXPECT_EQ(root->viewWithTag(7), root);
    EXPECT_EQ(root->viewWithTag(2), a1);  // the deep one in the first branch wins over b
    EXPECT_EQ(root->viewWithTag(99), nullptr);
}

// Index 0 is the back of the stack and the last index the front. The order notes beside the calls
// follow the list step by step.
TEST(ViewTree, SubviewOrderOperations) {
    auto root = makeView(0, 0, 100, 100);
    auto a = makeView(0, 0, 1, 1), b = makeView(0, 0, 1, 1), c = makeView(0, 0, 1, 1), d = makeView(0, 0, 1, 1);
    root->addSubview(a);
    root->addSubview(b);
    root->insertSubviewAt(c, 0);             // c a b
    root->insertSubviewAbove(d, c);          // c d a b
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{c, d, a, b}));
    root->bringSubviewToFront(c);            // d a b c
    root->sendSubviewToBack(b);              // b d a c
    root->insertSubviewBelow(c, d);          // b c d a
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{b, c, d, a}));
    root->addSubview(b);                     // adding again moves to the front
    // Before this, root held b, c, d, a. Adding b again moves it and makes no second entry: c, d,
    // a, b.
    EXPECT_EQ(root->subviews().back(), b);
    auto other = makeView(0, 0, 1, 1);
    other->addSubview(a);                    // moving to another superview
    EXPECT_EQ(a->superview(), other);
    // Joining the new superview took a out of the old one, leaving c, d and b.
    EXPECT_EQ(root->subviews().size(), 3u);
    d->removeFromSuperview();
    EXPECT_EQ(d->superview(), nullptr);
    EXPECT_EQ(root->subviews().size(), 2u);
    // No cycles.
    c->addSubview(root);
    // c is still a subview of root, so putting root under c would close a loop. The call leaves
    // root where it was, without a superview.
    EXPECT_EQ(root->superview(), nullptr);
}

// Views build their subviews in their constructors, before a shared pointer owns them.
class Card : public View {
public:
    // No shared pointer owns the card while its constructor runs, so addSubview has to work
    // without one. The superview link must still lead back to the card once it is owned, as the
    // test below checks.
    Card() : View(Rect{0, 0, 100, 60}) {
        title = std::make_shared<View>(Rect{10, 10, 80, 20});
        title->setTag(3);
        addSubview(title);
    }
    std::shared_ptr<View> title;
};

TEST(ViewTree, SubviewsAddedInConstructors) {
    auto card = std::make_shared<Card>();
    EXPECT_EQ(card->viewWithTag(3), card->title);
    EXPECT_EQ(card->title->superview(), card);
    // The title's own origin lies at its frame's origin in the card: (0, 0) becomes (10, 10).
    EXPECT_EQ(card->title->convertPointTo({0, 0}, card.get()), Point(10, 10));
    auto root = makeView(0, 0, 320, 480);
    root->addSubview(card);
    // root's list of subviews is now the only thing keeping the card alive. The title is then
    // found by its tag, and two steps up from it lead to root.
    card.reset();
    EXPECT_EQ(root->viewWithTag(3)->superview()->superview(), root);
}

TEST(ViewGeometry, FrameBoundsCenterAndConversion) {
    auto root = makeView(0, 0, 320, 480);
    auto child = makeView(10, 20, 100, 50);
    root->addSubview(child);
    // Half the size added to the origin: 10 + 100 / 2 = 60 and 20 + 50 / 2 = 45.
    EXPECT_EQ(child->center(), Point(60, 45));
    EXPECT_EQ(child->bounds(), Rect(0, 0, 100, 50));
    child->setBounds({0, 30, 100, 50});  // scrolled: frame unchanged, content moves
    EXPECT_EQ(child->frame(), Rect(10, 20, 100, 50));
    // The bounds origin is subtracted and the frame origin added: y is 30 - 30 + 20 = 20, and x is
    // 0 - 0 + 10 = 10.
    EXPECT_EQ(child->convertPointTo({0, 30}, root.get()), Point(10, 20));
    // Undo the scroll first, so the numbers below come from the transform alone.
    child->setBounds({0, 0, 100, 50});
    child->setTransform(AffineTransform::scaling(2, 2));
    // Scaling works about the centre (60, 45), which stays put. The size doubles to 200 by 100, so
    // the origin is 60 - 100 = -40 and 45 - 50 = -5.
    EXPECT_EQ(child->frame(), Rect(-40, -5, 200, 100));
    EXPECT_EQ(child->convertPointTo({0, 0}, root.get()), Point(-40, -5));
    EXPECT_EQ(child->convertPointFrom({-40, -5}, root.get()), Point(0, 0));
}

// A flexible-width toolbar pinned to the bottom stays there, full width, when its superview grows.
TEST(ViewAutoresizing, MasksFollowTheSuperview) {
    struct Case {
        AutoresizingMask mask;
        Rect expected;
    };
    using M = AutoresizingMask;
    // The superview grows by 80 in width and 120 in height, and the flexible parts take up that
    // growth. In the first row the width becomes 320 + 80 = 400 and the top margin 436 + 120 =
    // 556. With no flexible part the frame stays as it was.
    const Case cases[] = {
        {M::flexibleWidth | M::flexibleTopMargin, {0, 556, 400, 44}},
        {M::none, {0, 436, 320, 44}},
        {M::flexibleLeftMargin, {80, 436, 320, 44}},
        {M::flexibleWidth | M::flexibleHeight, {0, 436, 400, 164}},
        {M::flexibleLeftMargin | M::flexibleRightMargin | M::flexibleTopMargin | M::flexibleBottomMargin, {0, 436 + 120.0 * 436 / 436, 320, 44}},
    };
    for (const auto& c : cases) {
        auto parent = makeView(0, 0, 320, 480);
        auto bar = makeView(0, 436, 320, 44);
        bar->setAutoresizingMask(c.mask);
        parent->addSubview(bar);
        // The bar must already be a subview here, since it is this size change that resizes it.
        parent->setFrame({0, 0, 400, 600});
        // The top margin is 436 and the bottom one 480 - 436 - 44 = 0, so the top takes all 120
        // points of growth: 556. Left and right are both 0 and give no proportion to go by, so
        // each takes half of 80: 40. The rectangle in the table is not used for this case.
        if (c.mask == (M::flexibleLeftMargin | M::flexibleRightMargin | M::flexibleTopMargin | M::flexibleBottomMargin)) {
            // Margins of 0 and 0 left/right: the width change is shared evenly; top 436, bottom 0.
            EXPECT_DOUBLE_EQ(bar->frame().x(), 40);
            EXPECT_DOUBLE_EQ(bar->frame().y(), 556);
        } else {
            EXPECT_EQ(bar->frame(), c.expected) << unsigned(c.mask);
        }
    }
    // Off when the superview does not autoresize its subviews.
    auto parent = makeView(0, 0, 320, 480);
    auto bar = makeView(0, 436, 320, 44);
    bar->setAutoresizingMask(M::flexibleWidth);
    parent->setAutoresizesSubviews(false);
    parent->addSubview(bar);
    parent->setFrame({0, 0, 400, 600});
    // The bar's own mask asks for a flexible width, but the superview's switch overrules it.
    EXPECT_EQ(bar->frame().width(), 320);
}

// Each reason to skip the front view is tried alone: the previous one is undone before the next is
// set, so the result always has a single cause.
TEST(ViewHitTest, SkipsHiddenTransparentAndNonInteractiveViews) {
    auto root = makeView(0, 0, 100, 100);
    auto back = makeView(0, 0, 100, 100, 1);
    auto front = makeView(0, 0, 50, 50, 2);
    auto outside = makeView(90, 90, 50, 50, 3);  // sticks out of root
    root->addSubview(back);
    root->addSubview(front);
    root->addSubview(outside);
    EXPECT_EQ(root->hitTest({10, 10}, nullptr), front);
    // The point lies in both back and outside; the one added later is in front and wins.
    EXPECT_EQ(root->hitTest({95, 95}, nullptr), outside);
    // The point is inside the frame of outside, which reaches to 140, but a view whose own bounds
    // miss the point does not ask its subviews.
    EXPECT_EQ(root->hitTest({120, 120}, nullptr), nullptr);  // outside the root's bounds
    front->setHidden(true);
    EXPECT_EQ(root->hitTest({10, 10}, nullptr), back);
    front->setHidden(false);
    // Not quite zero: a view this faint already counts as transparent for touches.
    front->setAlpha(0.005);
    EXPECT_EQ(root->hitTest({10, 10}, nullptr), back);
    front->setAlpha(1);
    front->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({10, 10}, nullptr), back);
}

class LayoutCounter : public View {
public:
    using View::View;
    int layouts = 0;
    // Counts the pass and still calls the base class, so the view lays out as usual.
    void layoutSubviews() override { ++layouts; View::layoutSubviews(); }
};

TEST(ViewLayout, SetNeedsLayoutCoalescesAndSizeChangesAskForLayout) {
    auto v = std::make_shared<LayoutCounter>(Rect{0, 0, 10, 10});
    v->layoutIfNeeded();
    // A new view starts out needing layout, so the first call does a pass although nobody asked
    // for one.
    EXPECT_EQ(v->layouts, 1);
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 1);
    v->setNeedsLayout();
    v->setNeedsLayout();
    v->layoutIfNeeded();
    // Two requests before the pass lead to one layout, so the count rises from 1 to 2 and not to
    // 3.
    EXPECT_EQ(v->layouts, 2);
    v->setFrame({5, 5, 10, 10});  // moving only
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 2);
    v->setFrame({5, 5, 20, 10});
    v->layoutIfNeeded();
    // The width went from 10 to 20. A new size marks the view for layout, while the move before it
    // did not.
    EXPECT_EQ(v->layouts, 3);
}

TEST(ViewRender, NodeTreeCarriesLayerAttributesAndSkipsHiddenChildren) {
    auto root = makeView(0, 0, 100, 100);
    root->setBackgroundColor(Color::red());
    root->layer().cornerRadius = 8;
    root->layer().borderWidth = 1;
    root->setClipsToBounds(true);
    auto shown = makeView(10, 10, 20, 20);
    auto hidden = makeView(0, 0, 5, 5);
    hidden->setHidden(true);
    root->addSubview(shown);
    root->addSubview(hidden);
    RenderNode node = root->renderNode();
    EXPECT_EQ(node.backgroundColor, Color::red());
    EXPECT_EQ(node.cornerRadius, 8);
    EXPECT_TRUE(node.clipsToBounds);
    // The hidden view leaves no node behind, not even an empty one. The size is asserted because
    // the next line reads the first child.
    ASSERT_EQ(node.children.size(), 1u);
    EXPECT_EQ(node.children[0].frame, Rect(10, 10, 20, 20));
}

}  // namespace
}  // namespace platform
