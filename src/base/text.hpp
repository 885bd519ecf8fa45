#pragma once

#include <string_view>
#include <vector>

namespace base {

// Unicode helpers for UTF-8 text: the White_Space property, trimming and
// splitting at it, and a strict validity check.

// True for the code points that carry the Unicode White_Space property.
bool is_white_space(char32_t c);

// Removes White_Space characters from both ends.
std::string_view trim_white_space(std::string_view text);

// Splits at runs of White_Space characters; no word is empty.
std::vector<std::string_view> split_white_space(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF). NUL bytes are valid characters.
bool is_valid_utf8(std::string_view bytes);

// At most max_bytes of text, cut before a character that does not fit
// whole; a continuation byte counts as part of the character before it.
std::string_view utf8_prefix(std::string_view text, size_t max_bytes);

// At most the last max_bytes of text, starting at the first character that
// fits whole.
std::string_view utf8_suffix(std::string_view text, size_t max_bytes);

// Length in bytes of the UTF-8 character starting at text[pos]; 1 for a byte
// that does not start a well-formed character, so malformed input is still
// walked byte by byte.
size_t utf8_char_length(std::string_view text, size_t pos);

}  // namespace base
