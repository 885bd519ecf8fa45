#pragma once

#include <cstddef>
#include <variant>
#include <vector>

#include "config/config.hpp"
#include "config/save.hpp"

namespace app {

// A change of the configured items made in the dock, by the items' places
// among the configured ones (from 0).
struct MoveEntry {
    size_t from;
    size_t to;  // its place once moved
};
struct RemoveEntry {
    size_t item;
};
// A new item, kept at to (the number of configured items: at their end).
struct AddEntry {
    config::AppEntry entry;
    size_t to;
};
using ItemsChange = std::variant<MoveEntry, RemoveEntry, AddEntry>;

// The entries of a configuration of count entries after change, where
// item_entries gives the entry each configured item came from, in order.
// The entries that gave no item, and those after the last one looked at,
// stay where they are: the items move between the places items hold.
std::vector<config::SavedEntry> changed_entries(size_t count,
                                                const std::vector<size_t>& item_entries,
                                                const ItemsChange& change);

}  // namespace app
