// Pure text logic, the same on every platform.
#include "platform/ascii_case.hpp"

#include <algorithm>

namespace velmora::platform {

// Only 'A' to 'Z' move; bytes of UTF-8 sequences lie outside that range and pass through.
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
    return out;
}

// The four-iterator std::equal returns false for different lengths, so "ab" and "ABC" differ.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace velmora::platform
