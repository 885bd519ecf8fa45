/*
 * Checks how moving, removing or adding a dock item changes the list of entries to be saved. A
 * table of cases goes through changed_entries, which takes the number of entries, the entry each
 * item came from and the change. The result mixes indexes of entries that are kept with whole new
 * entries. Changes count in items while the result counts in entries, and the cases turn on that
 * difference.
 */
#include "app/item_changes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

config::AppEntry desktop(const std::string& name) {
    config::AppEntry entry;
    entry.desktop = name;
    return entry;
}

// One of the file's entries, kept.
config::SavedEntry kept(size_t index) {
    // The index converts to the SavedEntry alternative for an entry that is already there; an
    // AppEntry, as desktop returns, converts to the one for a new entry.
    return index;
}

struct Case {
    const char* name;
    size_t count;
    // Item i came from entry item_entries[i]; entries missing here gave no item.
    std::vector<size_t> item_entries;
    app::ItemsChange change;
    std::vector<config::SavedEntry> expected;
};

// Entries 1 and 3 of five gave no item, and the last one was never looked at
// in most cases: they keep their places while the items move between the
// places items hold.
TEST(ItemChanges, EntriesThatGaveNoItemKeepTheirPlaces) {
    using Saved = std::vector<config::SavedEntry>;
    // Moving item 0 to place 2 turns the items' entries 0, 2, 4 into 2, 4, 0. These fill places 0,
    // 2 and 4 again, which gives 2, 1, 4, 3, 0. An added entry goes right before the entry of the
    // item at its position, right after the last item's entry when there is no such item, and at
    // the end of the list when there are no items.
    const Case cases[] = {
        {"first item to the end",
         5,
         {0, 2, 4},
         app::MoveEntry{0, 2},
         Saved{kept(2), kept(1), kept(4), kept(3), kept(0)}},
        {"last item to the front",
         5,
         {0, 2, 4},
         app::MoveEntry{2, 0},
         Saved{kept(4), kept(1), kept(0), kept(3), kept(2)}},
        {"beyond the end goes last",
         5,
         {0, 2, 4},
         app::MoveEntry{0, 9},
         Saved{kept(2), kept(1), kept(4), kept(3), kept(0)}},
        {"to its own place",
         5,
         {0, 2, 4},
         app::MoveEntry{1, 1},
         Saved{kept(0), kept(1), kept(2), kept(3), kept(4)}},
        {"an item not there",
         5,
         {0, 2, 4},
         app::MoveEntry{3, 0},
         Saved{kept(0), kept(1), kept(2), kept(3), kept(4)}},
        {"the entries after the items stay",
         6,
         {0, 2},
         app::MoveEntry{1, 0},
         Saved{kept(2), kept(1), kept(0), kept(3), kept(4), kept(5)}},
        {"remove the middle item",
         5,
         {0, 2, 4},
         app::RemoveEntry{1},
         Saved{kept(0), kept(1), kept(3), kept(4)}},
        {"remove the last item",
         5,
         {0, 2, 4},
         app::RemoveEntry{2},
         Saved{kept(0), kept(1), kept(2), kept(3)}},
        {"remove an item not there",
         5,
         {0, 2, 4},
         app::RemoveEntry{3},
         Saved{kept(0), kept(1), kept(2), kept(3), kept(4)}},
        {"keep at the front",
         5,
         {0, 2, 4},
         app::AddEntry{desktop("new.desktop"), 0},
         Saved{desktop("new.desktop"), kept(0), kept(1), kept(2), kept(3), kept(4)}},
        {"keep between items",
         5,
         {0, 2, 4},
         app::AddEntry{desktop("new.desktop"), 2},
         Saved{kept(0), kept(1), kept(2), kept(3), desktop("new.desktop"), kept(4)}},
        {"keep after the last item, before entries not looked at",
         6,
         {0, 2},
         app::AddEntry{desktop("new.desktop"), 2},
         Saved{kept(0), kept(1), kept(2), desktop("new.desktop"), kept(3), kept(4), kept(5)}},
        {"keep with no item",
         2,
         {},
         app::AddEntry{desktop("new.desktop"), 0},
         Saved{kept(0), kept(1), desktop("new.desktop")}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::changed_entries(c.count, c.item_entries, c.change), c.expected) << c.name;
    }
}

}  // namespace
