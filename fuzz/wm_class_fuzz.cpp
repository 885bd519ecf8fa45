// WM_CLASS from any bytes: two parts, neither longer than kMaxClassLength nor
// holding a NUL; the instance is the start of the bytes up to the first NUL
// and the class what follows that NUL up to the next, each cut to length.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "running/x11_properties.hpp"

namespace {

// What a part must be: the bytes up to a NUL or the end, cut to length.
bool is_part_of(std::string_view part, std::string_view bytes) {
    const std::string_view whole = bytes.substr(0, bytes.find('\0'));
    return part == whole.substr(0, std::min(whole.size(), running::kMaxClassLength));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A block of exactly the input's size, so that reading past it is caught.
    const std::vector<char> bytes(data, data + size);
    const running::WmClass parsed = running::parse_wm_class(std::span<const char>(bytes));
    const std::string_view text(bytes.data(), bytes.size());

    for (const std::string_view part :
         {std::string_view(parsed.instance), std::string_view(parsed.class_name)}) {
        if (part.size() > running::kMaxClassLength) __builtin_trap();
        if (part.find('\0') != std::string_view::npos) __builtin_trap();
    }
    if (!is_part_of(parsed.instance, text)) __builtin_trap();
    const size_t nul = text.find('\0');
    if (nul == std::string_view::npos) {
        if (!parsed.class_name.empty()) __builtin_trap();
    } else if (!is_part_of(parsed.class_name, text.substr(nul + 1))) {
        __builtin_trap();
    }
    return 0;
}
