/*
 * Decodes UTF-8 one character at a time and builds the white space, splitting and validity
 * functions on that. decode alone judges whether bytes are well-formed, and its callers stop at a
 * length of 0 or count the byte as a character of its own. The two cutting functions do not
 * decode; they only step over continuation bytes. Trimmed, split and cut results are views into
 * the caller's text, which must outlive them.
 */
#include "base/text.hpp"

namespace base {

namespace {

struct Decoded {
    char32_t code_point;
    size_t length;  // 0 when the bytes at the position are not well-formed
};

// pos must lie inside s, as the lead byte is read without a check. For E2 82 AC the code point
// grows from 0x2 to 0x82 to 0x20AC.
Decoded decode(std::string_view s, size_t pos) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return {lead, 1};

    size_t length;
    char32_t cp;
    char32_t min;
    // C0 and C1 are left out because two bytes led by them could only spell a code point below
    // 0x80, an overlong form.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return {0, 0};
    }
    if (s.size() - pos < length) return {0, 0};
    for (size_t i = 1; i < length; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (b & 0x3F);
    }
    // min catches the longer overlong forms: E0 80 80 decodes to 0, below 0x800. F4 90 80 80
    // decodes to 0x110000 and fails the upper bound.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, length};
}

// Length in bytes of the White_Space character at the start of text; 0 when
// there is none.
size_t white_space_prefix(std::string_view text) {
    if (text.empty()) return 0;
    Decoded d = decode(text, 0);
    return d.length != 0 && is_white_space(d.code_point) ? d.length : 0;
}

// The same for the character at the end of text.
size_t white_space_suffix(std::string_view text) {
    // A UTF-8 character is at most 4 bytes; find where the last one starts.
    for (size_t length = 1; length <= 4 && length <= text.size(); ++length) {
        const size_t start = text.size() - length;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) continue;
        Decoded d = decode(text, start);
        // The lengths must agree: in a space followed by a stray 0x80, the space decodes to 1 byte
        // of the 2, so nothing is trimmed.
        return d.length == length && is_white_space(d.code_point) ? length : 0;
    }
    return 0;
}

}  // namespace

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trim_white_space(std::string_view text) {
    while (size_t n = white_space_prefix(text)) text.remove_prefix(n);
    while (size_t n = white_space_suffix(text)) text.remove_suffix(n);
    return text;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    size_t word_start = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        Decoded d = decode(text, pos);
        // A malformed byte counts as one byte of the word around it, so the loop still moves
        // forward.
        const size_t length = d.length == 0 ? 1 : d.length;
        if (d.length != 0 && is_white_space(d.code_point)) {
            // False for white space at the start or after other white space, which is why no empty
            // word comes out.
            if (pos > word_start) words.push_back(text.substr(word_start, pos - word_start));
            word_start = pos + length;
        }
        pos += length;
    }
    if (pos > word_start) words.push_back(text.substr(word_start));
    return words;
}

bool is_valid_utf8(std::string_view bytes) {
    for (size_t pos = 0; pos < bytes.size();) {
        Decoded d = decode(bytes, pos);
        if (d.length == 0) return false;
        pos += d.length;
    }
    return true;
}

size_t utf8_char_length(std::string_view text, size_t pos) {
    const size_t length = decode(text, pos).length;
    return length == 0 ? 1 : length;
}

std::string_view utf8_prefix(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // text[end] exists because text is longer than max_bytes. A cut at 3 in "a" followed by the
    // three bytes of U+20AC moves back to 1 and leaves "a".
    size_t end = max_bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string_view utf8_suffix(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    size_t start = text.size() - max_bytes;
    // Moves forward instead of back, so the result stays within max_bytes; it is empty when only
    // continuation bytes are left.
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        ++start;
    }
    return text.substr(start);
}

}  // namespace base
