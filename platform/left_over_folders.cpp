/*
 * Recognizes names of temporary folders made from a template: the given prefix followed by exactly
 * six ASCII letters or digits.
 */
#include "platform/left_over_folders.hpp"

#include <algorithm>

namespace velmora::platform {

namespace {

constexpr std::size_t kRandomEnd = 6;

bool is_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool is_left_over_name(std::string_view name, std::string_view prefix) {
    // With prefix "tmp-", only ten-character names such as "tmp-a1B2c3" pass; the length test runs
    // before any character is looked at.
    if (name.size() != prefix.size() + kRandomEnd || !name.starts_with(prefix)) {
        return false;
    }
    const std::string_view end = name.substr(prefix.size());
    return std::all_of(end.begin(), end.end(), is_letter_or_digit);
}

}  // namespace velmora::platform
