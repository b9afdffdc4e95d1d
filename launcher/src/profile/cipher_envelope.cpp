/*
 * Seals and opens the JSON envelopes exchanged with the version service, and supplies the base64,
 * zlib and HMAC helpers they use. seal encrypts with AES-128-CBC under a random or given IV,
 * base64-encodes the IV and the ciphertext, and signs those two texts with HMAC-SHA256 under the
 * same 16-byte key. json and parse move the three texts to and from a JSON object. open runs the
 * steps in reverse: the mac check first, then base64 decoding, decryption and a UTF-8 check.
 * Failures while sealing panic; faults in an envelope's contents come back from open as JsonError.
 */
#include "profile/cipher_envelope.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "foundation/panic.hpp"

namespace velmora {

namespace {

// Indexed by a 6-bit value: digit 0 is 'A', 26 is 'a', 52 is '0', 62 is '+', 63 is '/'.
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// One size serves as both the AES-128 key length and the HMAC key length.
constexpr std::size_t kKeySize = 16;

// The value of a base64 digit, or -1.
int base64_digit(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Both aes_128_cbc and envelope_mac pass the key through here, so a key of any other length stops
// seal and open alike with a panic, not an error result.
const unsigned char* key_bytes(std::string_view key) {
    if (key.size() != kKeySize) {
        panic("the envelope key must be 16 bytes");
    }
    return reinterpret_cast<const unsigned char*>(key.data());
}

const unsigned char* bytes_of(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// AES-128-CBC with PKCS#7 padding in either direction; none when the padding is wrong.
std::optional<std::string> aes_128_cbc(std::string_view input, std::string_view key,
                                       const unsigned char* iv, bool encrypt) {
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // Encryption adds up to one block of PKCS#7 padding, so the buffer gets one spare block;
    // decryption never writes more than its input.
    std::string out(input.size() + EVP_MAX_BLOCK_LENGTH, '\0');
    auto* out_bytes = reinterpret_cast<unsigned char*>(out.data());
    int written = 0, final_written = 0;
    // The && chain stops at the first failing call, and a null context skips them all. On
    // decryption EVP_CipherFinal_ex checks and strips the padding, so wrong padding or a
    // ciphertext that is not a whole number of blocks ends here as nullopt.
    const bool ok = ctx &&
                    EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key_bytes(key), iv,
                                      encrypt ? 1 : 0) == 1 &&
                    EVP_CipherUpdate(ctx.get(), out_bytes, &written, bytes_of(input),
                                     static_cast<int>(input.size())) == 1 &&
                    EVP_CipherFinal_ex(ctx.get(), out_bytes + written, &final_written) == 1;
    if (!ok) {
        return std::nullopt;
    }
    // Cuts the spare space down to the bytes Update and Final actually wrote.
    out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(final_written));
    return out;
}

}  // namespace

// Each 3-byte group becomes four digits. Example: "M" (0x4D) gives group 0x4D0000; bits 18-23 give
// 19 ('T'), bits 12-17 give 16 ('Q'), and the two missing bytes give "==", so "TQ==".
std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            // Bytes past the end of the input are shifted in as zero so the last digit's low bits
            // come out zero.
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // n input bytes fill n + 1 digits; the remaining places of the four are '='.
            out += k <= n ? kBase64Alphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
        }
    }
    return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
    // Empty text passes and decodes to an empty string.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    // Padding characters are excluded from the loop below, so any '=' elsewhere fails as a
    // non-digit.
    const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    // Complete quartets are flushed as three bytes when i % 4 == 3; a padded last quartet leaves
    // its two or three digits in group for the code below.
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const int digit = base64_digit(text[i]);
        if (digit < 0) {
            return std::nullopt;
        }
        group = (group << 6) | static_cast<std::uint32_t>(digit);
        if (i % 4 == 3) {
            out += static_cast<char>(group >> 16);
            out += static_cast<char>(group >> 8);
            out += static_cast<char>(group);
            group = 0;
        }
    }
    // The last group: two digits carry one byte, three carry two; leftover bits must be zero.
    if (padding == 2) {
        // Two digits hold 12 bits: one byte plus 4 spare bits. Example "TQ==": group is 19 << 6 |
        // 16 = 0x4D0, the low 4 bits are zero, and 0x4D0 >> 4 gives the byte 0x4D. Three digits
        // hold 18 bits: two bytes plus 2 spare bits.
        if ((group & 0xF) != 0) {
            return std::nullopt;
        }
        out += static_cast<char>(group >> 4);
    } else if (padding == 1) {
        if ((group & 0x3) != 0) {
            return std::nullopt;
        }
        out += static_cast<char>(group >> 10);
        out += static_cast<char>(group >> 2);
    }
    return out;
}

std::string zlib_compress(std::string_view bytes) {
    // compressBound gives the largest output compress2 can produce for this input, so the buffer
    // never runs short.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    // Level 9 is zlib's strongest compression; size goes in as the buffer length and comes back as
    // the bytes actually written.
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, bytes_of(bytes),
                  static_cast<uLong>(bytes.size()), 9) != Z_OK) {
        panic("zlib compression failed");
    }
    out.resize(size);
    return out;
}

std::string envelope_mac(std::string_view key, std::string_view iv_text,
                         std::string_view value_text) {
    // The mac covers the base64 texts as sent, not the decoded bytes, so re-encoding either field
    // with other characters changes the mac.
    const std::string message = fmt::format("{}{}", iv_text, value_text);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_size = 0;
    if (HMAC(EVP_sha256(), key_bytes(key), static_cast<int>(kKeySize), bytes_of(message),
             message.size(), digest, &digest_size) == nullptr) {
        panic("HMAC-SHA256 failed");
    }
    std::string hex;
    // Two hex digits per byte; SHA-256's 32-byte digest gives 64 characters.
    for (unsigned int i = 0; i < digest_size; ++i) {
        hex += fmt::format("{:02x}", digest[i]);
    }
    return hex;
}

CipherEnvelope CipherEnvelope::seal(std::string_view plaintext, std::string_view key) {
    EnvelopeIv iv{};
    // RAND_bytes returns 1 only on success; any other result means no IV could be drawn.
    if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1) {
        panic("the secure random source failed");
    }
    return seal(plaintext, key, iv);
}

CipherEnvelope CipherEnvelope::seal(std::string_view plaintext, std::string_view key,
                                    const EnvelopeIv& iv) {
    const std::optional<std::string> ciphertext = aes_128_cbc(plaintext, key, iv.data(), true);
    if (!ciphertext) {
        panic("AES-128-CBC encryption failed");
    }
    CipherEnvelope envelope;
    // The IV bytes are passed as a character view so the same encoder serves both fields.
    envelope.iv = base64_encode({reinterpret_cast<const char*>(iv.data()), iv.size()});
    envelope.value = base64_encode(*ciphertext);
    // The mac is computed only after iv and value hold their final base64 texts, because it is
    // taken over those texts.
    envelope.mac = envelope_mac(key, envelope.iv, envelope.value);
    return envelope;
}

Result<CipherEnvelope> CipherEnvelope::parse(std::string_view json_bytes) {
    // With exceptions off, a parse error yields a discarded value, which fails the is_object check
    // below like any non-object.
    const auto doc = nlohmann::json::parse(to_utf8_lossy(json_bytes), nullptr, false);
    if (!doc.is_object()) {
        return LauncherError::JsonError("the remote envelope is not a json object");
    }
    const auto iv = doc.find("iv");
    const auto value = doc.find("value");
    if (iv == doc.end() || value == doc.end() || !iv->is_string() || !value->is_string()) {
        return LauncherError::JsonError("the remote envelope lacks the iv or value text");
    }
    const auto mac = doc.find("mac");
    // The mac starts empty and stays so when "mac" is missing or not a string.
    CipherEnvelope envelope{iv->get<std::string>(), value->get<std::string>(), {}};
    if (mac != doc.end() && mac->is_string()) {
        envelope.mac = mac->get<std::string>();
    }
    return envelope;
}

std::string CipherEnvelope::json() const {
    // nlohmann::json keeps object keys sorted, so the output order is iv, mac, value.
    return nlohmann::json{{"iv", iv}, {"mac", mac}, {"value", value}}.dump();
}

Result<std::string> CipherEnvelope::open(std::string_view key) const {
    // The mac is checked before any decoding, so an unsigned or altered envelope is refused
    // without touching its ciphertext.
    const std::string expected = envelope_mac(key, iv, value);
    // CRYPTO_memcmp compares a fixed length, so the lengths are checked first; its running time
    // does not depend on where the texts differ.
    if (mac.size() != expected.size() ||
        CRYPTO_memcmp(mac.data(), expected.data(), expected.size()) != 0) {
        return LauncherError::JsonError(kUnreadableReply);
    }
    // Only the IV text is trimmed of Unicode white space before decoding; the value text is
    // decoded exactly as received.
    const std::optional<std::string> iv_bytes = base64_decode(trim_unicode_whitespace(iv));
    if (!iv_bytes || iv_bytes->size() != sizeof(EnvelopeIv)) {
        return LauncherError::JsonError("the remote envelope iv is not 16 base64 bytes");
    }
    const std::optional<std::string> ciphertext = base64_decode(value);
    if (!ciphertext) {
        return LauncherError::JsonError("the remote envelope value is not base64");
    }
    // Decryption fails on a ciphertext whose padding does not check out, which is reported as
    // undecryptable.
    std::optional<std::string> plaintext =
        aes_128_cbc(*ciphertext, key, bytes_of(*iv_bytes), false);
    if (!plaintext) {
        return LauncherError::JsonError("the remote envelope value can not be decrypted");
    }
    if (!is_valid_utf8(*plaintext)) {
        return LauncherError::JsonError("the remote plaintext is not utf-8");
    }
    return std::move(*plaintext);
}

}  // namespace velmora
