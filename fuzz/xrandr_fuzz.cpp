// Any bytes given as the output of "xrandr --current" give a screen size or
// nothing, and the first line that decides decides alone: lines after it
// change nothing.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "system/xrandr.hpp"

namespace {

// Bit for bit, so that two NaN sizes read from the same text count as equal.
bool same(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view output(reinterpret_cast<const char*>(data), size);
    const auto screen = sys::parse_xrandr_output(output);
    if (!screen) return 0;
    if (output.find("Screen") == std::string_view::npos ||
        output.find("current") == std::string_view::npos) {
        __builtin_trap();
    }
    const std::string longer = std::string(output) + "\nScreen 1: current 640 x 480\n";
    const auto again = sys::parse_xrandr_output(longer);
    if (!again || !same(again->width, screen->width) || !same(again->height, screen->height)) {
        __builtin_trap();
    }
    return 0;
}
