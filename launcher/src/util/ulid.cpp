/*
 * Builds ULID texts: the time fills the first ten digits and the ten random bytes fill the last
 * sixteen, each digit taking five bits from a 32-symbol alphabet.
 */
#include "util/ulid.hpp"

#include <openssl/rand.h>

#include <chrono>

#include "foundation/panic.hpp"

namespace velmora::util {

namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// Appends `count` base-32 digits of the low 5*count bits of `bits`.
void append_digits(std::string& out, std::uint64_t bits, int count) {
    // Example: a count of 8 runs the shift from 35 down to 0, covering 40 bits.
    for (int shift = 5 * (count - 1); shift >= 0; shift -= 5) {
        out += kAlphabet[(bits >> shift) & 0x1F];
    }
}

std::uint64_t big_endian(const std::uint8_t* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

}  // namespace

std::string encode_ulid(std::uint64_t unix_millis, const std::array<std::uint8_t, 10>& random) {
    std::string out;
    out.reserve(26);
    // Ten digits hold 50 bits, so after masking to 48 the first digit is at most 7; times past 48
    // bits wrap.
    append_digits(out, unix_millis & 0xFFFF'FFFF'FFFFu, 10);
    // 80 random bits as two 40-bit halves of 8 digits each.
    append_digits(out, big_endian(random.data(), 5), 8);
    append_digits(out, big_endian(random.data() + 5, 5), 8);
    return out;
}

std::string new_ulid() {
    std::array<std::uint8_t, 10> random{};
    // RAND_bytes returns 1 on success; any other result stops the launcher through panic.
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
        panic("the secure random source failed");
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return encode_ulid(static_cast<std::uint64_t>(millis), random);
}

}  // namespace velmora::util
