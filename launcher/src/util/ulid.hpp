#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace velmora::util {

// A ULID text: 26 characters of upper-case Crockford base-32, the 48-bit Unix time in
// milliseconds followed by 80 random bits, most significant first.
std::string encode_ulid(std::uint64_t unix_millis, const std::array<std::uint8_t, 10>& random);

// A new ULID from the current time and the secure random source.
std::string new_ulid();

}  // namespace velmora::util
