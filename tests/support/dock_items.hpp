#pragma once

// Dock items for tests that need some and do not care which.

#include <string>
#include <vector>

#include "catalogue/item.hpp"

namespace test {

// The id the dock's state gives the item with command line "cmd<i>".
inline catalogue::ItemId item_id(size_t i) {
    return {"cmd" + std::to_string(i)};
}

// n items named "item0", "item1", ... with command lines "cmd0", ... (and
// the ids these give), and empty pixel icons.
inline std::vector<catalogue::DockItem> make_items(size_t n) {
    std::vector<catalogue::DockItem> items;
    for (size_t i = 0; i < n; ++i) {
        catalogue::DockItem item{"item" + std::to_string(i), "cmd" + std::to_string(i),
                                 ui::IconImage::from_pixels({})};
        item.id = item_id(i);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace test
