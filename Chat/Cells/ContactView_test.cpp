/*
 * Drives one tile on a test screen through its whole life: fresh, editing without and with a
 * handler, and back out of editing.
 */
#include "Chat/Cells/ContactView.h"

#include <gtest/gtest.h>

#include "Platform/UI/UIDriver.h"
#include "Platform/UI/ViewController.h"

namespace chatui {
namespace {

using platform::Rect;

TEST(ContactView, TheBadgeShowsOnlyWhileEditingAndReportsTheIndex) {
    platform::ScopedUITestEnvironment env;
    auto screen = std::make_shared<platform::ViewController>();
    env.show(screen);
    auto tile = std::make_shared<ContactView>(Rect{10, 100, 60, 60});
    screen->view()->addSubview(tile);
    tile->index = 4;
    tile->setRemark("lily");

    // With height 60 the margin is 10: x = 10 / 2, y = 10, and each side is 60 − 10.
    EXPECT_EQ(tile->imageView()->frame(), Rect(5, 10, 50, 50));
    EXPECT_EQ(tile->remarkLabel()->frame().y(), 50 - 50 / 3.0);
    EXPECT_EQ(tile->remarkLabel()->text(), "lily");
    // The picture's right edge is 5 + 50 = 55, and the badge starts 20 before it.
    EXPECT_EQ(tile->deleteButton()->frame(), Rect(35, 3, 30, 30));
    EXPECT_TRUE(tile->deleteButton()->isHidden());  // a new tile shows no badge
    EXPECT_FALSE(tile->deleteButton()->currentImage().isEmpty());

    // Without a handler a tap on the badge does nothing.
    tile->setEditing(true);
    EXPECT_FALSE(tile->deleteButton()->isHidden());
    EXPECT_TRUE(env.driver().tap(tile->deleteButton()));

    std::vector<long> deleted;
    tile->deleteContact = [&](long index) { deleted.push_back(index); };
    env.driver().wait(1);
    env.driver().tap(tile->deleteButton());
    // One entry only: the earlier tap, made without a handler, was not kept for later.
    EXPECT_EQ(deleted, (std::vector<long>{4}));

    // The same value again leaves the badge as it is.
    tile->deleteButton()->setHidden(true);
    // The badge was hidden by hand, so it would reappear here if an unchanged value were applied
    // again.
    tile->setEditing(true);
    EXPECT_TRUE(tile->deleteButton()->isHidden());
    tile->setEditing(false);
    EXPECT_TRUE(tile->deleteButton()->isHidden());
    EXPECT_FALSE(tile->isEditing());
}

}  // namespace
}  // namespace chatui
