#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora::testing {

// Deterministic bytes that do not compress: the top byte of each step of a linear
// congruential generator started at `seed`.
inline std::string noise(std::size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    for (char& c : out) {
        seed = seed * 1664525U + 1013904223U;
        c = static_cast<char>(seed >> 24);
    }
    return out;
}

// `count` numbered lines of text that compresses well.
inline std::string text_lines(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += "line " + std::to_string(i) + " of a compressible text file\n";
    }
    return out;
}

}  // namespace velmora::testing
