#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velmora {

// Standard base64 (RFC 4648 alphabet, "=" padding).
std::string base64_encode(std::string_view bytes);
// Decodes canonical base64 only: length a multiple of four, padding exactly where needed, zero
// bits after the last digit, nothing else (no blanks, no line ends). None otherwise.
std::optional<std::string> base64_decode(std::string_view text);

// A zlib stream (header, deflate data, checksum) at level 9, window 15, memory level 8.
std::string zlib_compress(std::string_view bytes);

// Lower-case hex HMAC-SHA256 under `key` of `iv_text` followed by `value_text`.
std::string envelope_mac(std::string_view key, std::string_view iv_text,
                         std::string_view value_text);

using EnvelopeIv = std::array<std::uint8_t, 16>;

// The sealed form of a JSON text exchanged with the version service: AES-128-CBC with PKCS#7
// padding, authenticated by HMAC-SHA256 over the base64 texts. The key is 16 bytes; it is the
// cipher key and the mac key.
struct CipherEnvelope {
    std::string iv;     // base64 of the 16-byte IV
    std::string value;  // base64 of the ciphertext
    std::string mac;    // 64 lower-case hex digits

    // Seals `plaintext` under a fresh IV from the secure random source.
    static CipherEnvelope seal(std::string_view plaintext, std::string_view key);
    static CipherEnvelope seal(std::string_view plaintext, std::string_view key,
                               const EnvelopeIv& iv);

    // Reads the envelope object from JSON bytes (malformed UTF-8 replaced first). A missing or
    // non-text "mac" reads as empty, which `open` refuses like any wrong mac.
    static Result<CipherEnvelope> parse(std::string_view json_bytes);

    // Compact JSON object {"iv","mac","value"}.
    std::string json() const;

    // Checks the mac in constant time before touching the ciphertext, then decrypts. The
    // plaintext must be UTF-8. A missing or wrong mac gives JsonError(kUnreadableReply).
    Result<std::string> open(std::string_view key) const;
};

// The JsonError text of a reply that cannot be opened: not base64, or a wrong mac.
inline constexpr const char* kUnreadableReply =
    "the remote json response is can not decrypt to json";

}  // namespace velmora
