#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// One page of a server list and the cursor of the next page (none: the last page).
template <class Item>
struct QKCursorResult {
    std::vector<Item> list;
    std::optional<std::string> cursor;

    static QKCursorResult cursorResultWithList(std::vector<Item> list, std::optional<std::string> cursor) {
        return {std::move(list), std::move(cursor)};
    }
};
