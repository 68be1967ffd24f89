/*
 * Works out the grid from one slot numbering: slotFrame turns a slot into a rectangle, layout uses
 * it for the tiles and the add button after them, and tileAt searches the stored tile frames.
 */
#include "Chat/Kit/TileGrid.h"

namespace tilegrid {

namespace {
platform::Rect slotFrame(std::size_t slot) {
    // Divides as integers before the cast, so slot 7 is row 1, column 2.
    const auto row = static_cast<double>(slot / kColumns);
    const auto column = static_cast<double>(slot % kColumns);
    return {column * kTileSide, row * kTileSide, kTileSide, kTileSide};
}
}  // namespace

Layout layout(std::size_t tileCount, bool showsAddButton) {
    Layout grid;
    const std::size_t slots = tileCount + 1;  // the add button's slot counts even when hidden
    // Rounds up: 5 tiles make 6 slots, and (6 + 4) / 5 is 2 rows.
    grid.rows = (slots + kColumns - 1) / kColumns;
    grid.height = static_cast<double>(grid.rows) * kTileSide;
    grid.tiles.reserve(tileCount);
    for (std::size_t k = 0; k < tileCount; ++k) grid.tiles.push_back(slotFrame(k));
    if (showsAddButton) {
        const auto slot = slotFrame(tileCount);
        // (60 - 50) / 2 = 5, so the button lies 5 points in and 10 down.
        const double inset = (kTileSide - kAddButtonSide) / 2;
        // Level with the tiles' pictures, which lie 10 points down in their tiles.
        grid.addButton = platform::Rect{slot.origin.x + inset, slot.origin.y + 2 * inset,
                                        kAddButtonSide, kAddButtonSide};
    }
    return grid;
}

bool showsDeleteBadge(bool editing, const std::string& username, const std::string& loginUsername) {
    return editing && username != loginUsername;
}

std::optional<std::size_t> tileAt(const Layout& grid, platform::Point point) {
    for (std::size_t k = 0; k < grid.tiles.size(); ++k)
        if (grid.tiles[k].contains(point)) return k;
    return std::nullopt;
}

}  // namespace tilegrid
