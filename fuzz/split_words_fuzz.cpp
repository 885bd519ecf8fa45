// Splitting a command line into words, as the launcher does: any bytes give
// non-empty words in text order, each a piece of the text with no white space
// at its ends, separated by nothing but white space; words joined with single
// spaces split into the same words again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> words = base::split_white_space(text);

    const char* const end = text.data() + text.size();
    const char* cursor = text.data();
    std::string joined;
    for (const std::string_view word : words) {
        if (word.empty() || word.data() < cursor || word.data() + word.size() > end) {
            __builtin_trap();
        }
        const std::string_view gap(cursor, static_cast<size_t>(word.data() - cursor));
        if (!base::trim_white_space(gap).empty()) __builtin_trap();
        if (base::trim_white_space(word) != word) __builtin_trap();
        cursor = word.data() + word.size();
        if (!joined.empty()) joined += ' ';
        joined += word;
    }
    const std::string_view tail(cursor, static_cast<size_t>(end - cursor));
    if (!base::trim_white_space(tail).empty()) __builtin_trap();

    if (base::split_white_space(joined) != words) __builtin_trap();
    return 0;
}
