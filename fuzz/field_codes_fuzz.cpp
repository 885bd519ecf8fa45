// Removing field codes never leaves a "%", never grows the text, leaves no
// white space at either end and keeps valid UTF-8 valid.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text.hpp"
#include "catalogue/desktop.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view exec(reinterpret_cast<const char*>(data), size);
    const std::string stripped = catalogue::strip_field_codes(exec);
    if (stripped.size() > exec.size()) __builtin_trap();
    if (stripped.find('%') != std::string::npos) __builtin_trap();
    if (base::trim_white_space(stripped) != stripped) __builtin_trap();
    if (base::is_valid_utf8(exec) && !base::is_valid_utf8(stripped)) __builtin_trap();
    return 0;
}
