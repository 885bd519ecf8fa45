#pragma once

// Dock items for tests that need some and do not care which.

#include <string>
#include <vector>

#include "catalogue/item.hpp"

namespace test {

// n items named "item0", "item1", ... with command lines "cmd0", ... and
// empty pixel icons.
inline std::vector<DockItem> make_items(size_t n) {
    std::vector<DockItem> items;
    for (size_t i = 0; i < n; ++i) {
        items.push_back({"item" + std::to_string(i), "cmd" + std::to_string(i),
                         ui::IconImage::from_pixels({})});
    }
    return items;
}

}  // namespace test
