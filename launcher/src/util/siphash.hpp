#pragma once

#include <cstdint>
#include <string_view>

namespace velmora {

// SipHash-1-3 (one compression round per 8-byte block, three finalisation rounds) of `bytes`
// under the 128-bit key (k0, k1).
std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

}  // namespace velmora
