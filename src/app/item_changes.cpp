/*
 * Works out the new order of a configuration's entries after one change of its items, without
 * touching the configuration itself. The result starts as the unchanged list of entry numbers, and
 * the visited change then rearranges, shortens or extends it. Each number in item_entries has to
 * be below count, as it is used as an index unchecked.
 */
#include "app/item_changes.hpp"

#include <algorithm>

#include "base/overloaded.hpp"

namespace app {

std::vector<config::SavedEntry> changed_entries(size_t count,
                                                const std::vector<size_t>& item_entries,
                                                const ItemsChange& change) {
    std::vector<config::SavedEntry> entries;
    for (size_t i = 0; i < count; ++i) entries.emplace_back(i);
    const size_t items = item_entries.size();
    std::visit(base::Overloaded{
                   [&](const MoveEntry& move) {
                       if (move.from >= items) return;
                       std::vector<size_t> order = item_entries;
                       const size_t moved = order[move.from];
                       order.erase(order.begin() + static_cast<std::ptrdiff_t>(move.from));
                       const size_t to = std::min(move.to, order.size());
                       order.insert(order.begin() + static_cast<std::ptrdiff_t>(to), moved);
                       // Only places that items hold are rewritten. With five entries, items from
                       // 0, 2 and 3, and a move from 0 to 2, order becomes 2, 3, 0 and the entries
                       // 2, 1, 3, 0, 4.
                       for (size_t k = 0; k < items; ++k) entries[item_entries[k]] = order[k];
                   },
                   [&](const RemoveEntry& remove) {
                       if (remove.item >= items) return;
                       entries.erase(entries.begin() +
                                     static_cast<std::ptrdiff_t>(item_entries[remove.item]));
                   },
                   [&](const AddEntry& add) {
                       // Before the item whose place it takes, else right after the
                       // last item.
                       const size_t at = add.to < items ? item_entries[add.to]
                                         : items > 0    ? item_entries.back() + 1
                                                        : count;
                       // With four entries and items from 0 and 2, adding at 2 gives at = 3,
                       // before entry 3.
                       entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), add.entry);
                   },
               },
               change);
    return entries;
}

}  // namespace app
