#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "base/result.hpp"
#include "unzip/zip_error.hpp"

namespace velmora::unzip {

// Compression method ids of the entries the reader decodes.
enum class Method : std::uint16_t {
    Stored = 0,
    Deflate = 8,
    Bzip2 = 12,
    ZstdDeprecated = 20,
    Zstd = 93,
};

struct DecodeStep {
    std::size_t consumed = 0;
    std::size_t produced = 0;
    bool finished = false;  // the compressed stream has ended; no further output follows
};

// An incremental decoder for one entry's compressed bytes.
class Decoder {
public:
    virtual ~Decoder() = default;
    // Decodes from `in` into `out`. `input_end` says that no compressed bytes follow `in`.
    virtual Result<DecodeStep, ZipError> decode(std::span<const std::byte> in,
                                                std::span<std::byte> out, bool input_end) = 0;
};

// The decoder of a method id; UnsupportedArchive for a method it does not know.
Result<std::unique_ptr<Decoder>, ZipError> make_decoder(std::uint16_t method);

}  // namespace velmora::unzip
