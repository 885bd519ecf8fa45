// Any bytes given to the desktop file reader give an entry whose values come
// from the text, with the Exec value cleaned of field codes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text.hpp"
#include "catalogue/desktop.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const catalogue::DesktopEntry entry = catalogue::parse_desktop_entry(text);
    for (const auto* value : {&entry.name, &entry.icon}) {
        if (*value && text.find(**value) == std::string_view::npos) __builtin_trap();
    }
    if (entry.exec) {
        if (entry.exec->find('%') != std::string::npos) __builtin_trap();
        if (base::trim_white_space(*entry.exec) != *entry.exec) __builtin_trap();
    }
    return 0;
}
