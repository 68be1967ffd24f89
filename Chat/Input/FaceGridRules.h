#pragma once

#include <cstddef>

#include "Platform/Graphics/Geometry.h"

namespace chatui {

// The emoticon grid: 8 columns by 5 rows over the grid's size, numbered row by row. The delete
// button takes the last cell, the send button lies over the one before and 10 points of the one
// before that, and the emoji take the cells from 0 up, one each, until they run out.
struct FaceGrid {
    static constexpr int kColumns = 8;
    static constexpr int kRows = 5;
    static constexpr int kDeleteTag = 10000;

    platform::Size size;

    platform::Size cellSize() const { return {size.width / kColumns, size.height / kRows}; }
    platform::Rect deleteFrame() const;
    platform::Rect sendFrame() const;
    // The cell of emoji i (row by row).
    platform::Rect cellFrame(std::size_t index) const;
    // How many of `count` emoji get a button: one per cell, at most the 40 cells.
    static std::size_t shownCount(std::size_t count) {
        return count < kColumns * kRows ? count : kColumns * kRows;
    }
};

}  // namespace chatui
