/*
 * Derives each button's rectangle from the cell size, so the layout scales with the grid.
 */
#include "Chat/Input/FaceGridRules.h"

namespace chatui {

platform::Rect FaceGrid::deleteFrame() const {
    const auto cell = cellSize();
    return {7 * cell.width, 4 * cell.height, cell.width, cell.height};
}

platform::Rect FaceGrid::sendFrame() const {
    const auto cell = cellSize();
    // The right edge falls at 7 cell widths, exactly where the delete button starts.
    return {6 * cell.width - 10, 4 * cell.height + 5, cell.width + 10, cell.height - 10};
}

platform::Rect FaceGrid::cellFrame(std::size_t index) const {
    const auto cell = cellSize();
    const double column = double(index % kColumns);
    const double row = double(index / kColumns);
    return {cell.width * column, cell.height * row, cell.width, cell.height};
}

}  // namespace chatui
