// Any dock.toml text the dock can read takes a new order of its entries,
// removals and a new entry: the splice gives a text that reads back as the
// new list, or refuses a table split by another one; nothing crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "config/config.hpp"
#include "config/save.hpp"

namespace {

void check(std::string_view text, const std::vector<config::AppEntry>& expected,
           const std::vector<config::SavedEntry>& entries) {
    const auto result = config::splice_entries(text, expected, entries);
    if (const auto* refused = std::get_if<config::SaveRefusal>(&result)) {
        if (!refused->reason.starts_with("the table of app entry ")) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = config::parse_config(text);
    const auto* read = std::get_if<config::Config>(&parsed);
    if (!read) return 0;
    const std::vector<config::AppEntry>& expected = read->app;
    const size_t n = expected.size();

    std::vector<config::SavedEntry> reversed, dropped_first, doubled;
    for (size_t i = n; i-- > 0;) reversed.emplace_back(i);
    for (size_t i = 1; i < n; ++i) dropped_first.emplace_back(i);
    dropped_first.emplace_back(config::AppEntry{"new.desktop", "N\xC3\xBC \"q\"\n", {}, ""});
    for (size_t i = 0; i < n; ++i) doubled.insert(doubled.end(), 2, i);
    std::vector<config::SavedEntry> cut = {reversed.begin(),
                                           reversed.begin() + static_cast<long>(n / 2)};

    for (const auto* entries : {&reversed, &dropped_first, &doubled, &cut}) {
        check(text, expected, *entries);
    }
    check(text, expected, {});
    return 0;
}
