#pragma once

#include <zlib.h>

#include <cstddef>
#include <optional>
#include <string>

namespace velmora::testing {

// The bytes a zlib stream holds, as zlib's own reader sees them; nothing when it refuses the
// stream or it holds more than `limit` bytes.
inline std::optional<std::string> inflate(const std::string& stream, std::size_t limit = 4096) {
    std::string out(limit, '\0');
    uLongf size = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(stream.data()), stream.size()) != Z_OK) {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

}  // namespace velmora::testing
