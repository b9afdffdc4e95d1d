/*
 * Computes 64-bit SipHash-1-3: the key is mixed into four state words, each full eight-byte block
 * gets one round, the final block carries the length, three more rounds follow, and the four words
 * are folded together by XOR.
 */
#include "util/siphash.hpp"

#include <bit>
#include <cstddef>

namespace velmora {

namespace {

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13) ^ v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16) ^ v2;
        v0 += v3;
        v3 = std::rotl(v3, 21) ^ v0;
        v2 += v1;
        v1 = std::rotl(v1, 17) ^ v2;
        v2 = std::rotl(v2, 32);
    }

    void compress(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

// Up to eight bytes as a little-endian word.
std::uint64_t load_le(std::string_view bytes) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    }
    return word;
}

}  // namespace

std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0, std::uint64_t k1) {
    SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
               k1 ^ 0x7465646279746573ULL};
    // Bytes before the last whole block: 13 bytes give one block at 0 and a five-byte tail.
    const std::size_t full = bytes.size() - bytes.size() % 8;
    for (std::size_t at = 0; at < full; at += 8) {
        s.compress(load_le(bytes.substr(at, 8)));
    }
    // Only the length's low byte enters, as the top byte of the final word; an empty input hashes
    // only this word.
    s.compress(load_le(bytes.substr(full)) | (std::uint64_t{bytes.size() & 0xFF} << 56));
    s.v2 ^= 0xFF;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace velmora
