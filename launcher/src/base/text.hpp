#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// One UTF-8 sequence as decoded at a position. When ill-formed, `length` is the size of its
// maximal subpart (at least one byte), as the replacement rule counts it.
struct Utf8Char {
    char32_t code_point = 0;
    std::size_t length = 1;
    bool valid = false;
};

// The sequence that starts at `pos` (< text.size()); well-formed means no overlong, surrogate
// or value above U+10FFFF.
Utf8Char decode_utf8(std::string_view text, std::size_t pos);

// `text` without Unicode white space at both ends; an ill-formed UTF-8 sequence stops the
// trim on its side.
std::string_view trim_unicode_whitespace(std::string_view text);

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 encoding of the code point `cp` (at most U+10FFFF) to `out`.
void append_utf8(std::string& out, char32_t cp);

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD (one per maximal subpart).
std::string to_utf8_lossy(std::string_view text);

}  // namespace velmora
