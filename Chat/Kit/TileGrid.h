#pragma once
// The member grids' layout (group detail, ban list, chatroom detail): 60-point tiles five to a
// row, then the add button's slot. The slot after the last tile is counted in the rows whether
// the add button shows or not, so 4 tiles give one row and 5 tiles give two (the second holding
// only the add button, or nothing). Pure: screens place their views from it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Graphics/Geometry.h"

namespace tilegrid {

inline constexpr double kTileSide = 60;
inline constexpr std::size_t kColumns = 5;
inline constexpr double kAddButtonSide = 50;

struct Layout {
    std::size_t rows = 1;
    // The grid's height (its content height too): rows × 60.
    double height = kTileSide;
    // Tile k's frame inside the grid.
    std::vector<platform::Rect> tiles;
    // The add button's frame inside the grid, when it shows.
    std::optional<platform::Rect> addButton;
    bool operator==(const Layout&) const = default;
};

// The grid of `tileCount` tiles, with the add button in the slot after them when it shows.
Layout layout(std::size_t tileCount, bool showsAddButton);

// The height of the table row that holds the grid: the grid and 20 points above and below it.
inline constexpr double kRowMargin = 40;
inline double rowHeight(const Layout& grid) { return grid.height + kRowMargin; }

// Whether the tile of `username` shows its delete badge: in edit mode, for everybody but the
// logged-in user, whose own tile never does.
bool showsDeleteBadge(bool editing, const std::string& username, const std::string& loginUsername);

// The tile under a point of the grid, if any (the add button's slot and empty slots are none).
std::optional<std::size_t> tileAt(const Layout& grid, platform::Point point);

}  // namespace tilegrid
