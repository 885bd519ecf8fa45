// Any bytes given to the dock.toml reader give a Config or a located
// description of a fault; nothing crashes, leaks or reads out of bounds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "config/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto result = config::parse_config(text);
    if (const auto* error = std::get_if<config::ConfigError>(&result)) {
        // Position, line, marker and fault: at least four lines.
        const std::string& description = error->description;
        if (!description.starts_with("TOML parse error at line ")) __builtin_trap();
        if (std::count(description.begin(), description.end(), '\n') < 3) __builtin_trap();
    }
    return 0;
}
