// Feeds the input to the version reply reader three ways: as the reply text, as an envelope
// whose mac is made right (so the iv and value texts reach decoding and decryption), and as a
// plaintext sealed under the key (so it reaches the JSON and field rules).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "profile/cipher_envelope.hpp"
#include "profile/version_request.hpp"

namespace {

constexpr std::string_view kKey = "0123456789abcdef";
constexpr velmora::EnvelopeIv kIv = {};

void read_reply(std::string_view text) {
    const velmora::Result<nlohmann::json> data = velmora::open_version_reply(text, kKey);
    if (data.ok()) {
        (void)velmora::read_download_info(*data);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    read_reply(input);

    velmora::Result<velmora::CipherEnvelope> envelope = velmora::CipherEnvelope::parse(input);
    if (envelope.ok()) {
        envelope->mac = velmora::envelope_mac(kKey, envelope->iv, envelope->value);
        (void)envelope->open(kKey);
    }

    read_reply(velmora::base64_encode(velmora::CipherEnvelope::seal(input, kKey, kIv).json()));
    return 0;
}
