/*
 * Checks the grid's arithmetic against numbers written out by hand. A parameterized suite takes
 * tile counts on both sides of a full row, and the plain tests cover tile positions, hits and the
 * delete badge.
 */
#include "Chat/Kit/TileGrid.h"

#include <gtest/gtest.h>

namespace {

using platform::Rect;

struct GridCase {
    std::size_t tiles;
    bool addButton;
    std::size_t rows;
    // Empty when the button is hidden, so one comparison checks both its presence and its place.
    std::optional<Rect> addFrame;
};

class TileGridSlots : public ::testing::TestWithParam<GridCase> {};

TEST_P(TileGridSlots, RowsCountTheAddSlotAndTheButtonTakesIt) {
    const auto& c = GetParam();
    const auto grid = tilegrid::layout(c.tiles, c.addButton);
    EXPECT_EQ(grid.rows, c.rows);
    EXPECT_EQ(grid.height, 60.0 * static_cast<double>(c.rows));
    EXPECT_EQ(tilegrid::rowHeight(grid), grid.height + 40);
    EXPECT_EQ(grid.addButton, c.addFrame);
    ASSERT_EQ(grid.tiles.size(), c.tiles);
}

// With 9 tiles the button takes slot 9, row 1 and column 4: x = 240 + 5 and y = 60 + 10. A tenth
// tile moves it to a third row.
INSTANTIATE_TEST_SUITE_P(
    Cases, TileGridSlots,
    ::testing::Values(
        // No tiles: one row, the button in the first slot.
        GridCase{0, true, 1, Rect{5, 10, 50, 50}}, GridCase{0, false, 1, std::nullopt},
        GridCase{4, true, 1, Rect{245, 10, 50, 50}},
        // Five tiles: a second row for the add slot, counted also when the button is hidden.
        GridCase{5, true, 2, Rect{5, 70, 50, 50}}, GridCase{5, false, 2, std::nullopt},
        GridCase{7, false, 2, std::nullopt}, GridCase{9, true, 2, Rect{245, 70, 50, 50}},
        GridCase{10, true, 3, Rect{5, 130, 50, 50}}, GridCase{10, false, 3, std::nullopt}));

TEST(TileGrid, TilesFillRowsOfFiveLeftToRight) {
    const auto grid = tilegrid::layout(7, false);
    EXPECT_EQ(grid.tiles[0], (Rect{0, 0, 60, 60}));
    EXPECT_EQ(grid.tiles[4], (Rect{240, 0, 60, 60}));
    EXPECT_EQ(grid.tiles[5], (Rect{0, 60, 60, 60}));
    EXPECT_EQ(grid.tiles[6], (Rect{60, 60, 60, 60}));
}

TEST(TileGrid, AHitFindsOnlyTilesNeverTheAddSlotOrEmptySlots) {
    // The second row then holds a tile from x = 0 to 60, the add slot from 60 to 120, and nothing
    // from there to 300.
    const auto grid = tilegrid::layout(6, true);
    EXPECT_EQ(tilegrid::tileAt(grid, {10, 10}), 0u);
    // One point inside the right and bottom edges of the tile that spans 240 to 300.
    EXPECT_EQ(tilegrid::tileAt(grid, {299, 59}), 4u);
    EXPECT_EQ(tilegrid::tileAt(grid, {30, 61}), 5u);
    EXPECT_EQ(tilegrid::tileAt(grid, {90, 90}), std::nullopt) << "the add button's slot";
    EXPECT_EQ(tilegrid::tileAt(grid, {250, 90}), std::nullopt) << "an empty slot";
}

TEST(TileGrid, TheLoginUsersOwnTileNeverShowsADeleteBadge) {
    EXPECT_TRUE(tilegrid::showsDeleteBadge(true, "velto_bob", "velto_me"));
    EXPECT_FALSE(tilegrid::showsDeleteBadge(true, "velto_me", "velto_me"));
    EXPECT_FALSE(tilegrid::showsDeleteBadge(false, "velto_bob", "velto_me"));
}

}  // namespace
