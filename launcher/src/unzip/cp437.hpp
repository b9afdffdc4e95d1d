#pragma once

#include <string>
#include <string_view>

namespace velmora::unzip {

// Decodes text in IBM code page 437 (the ZIP default for names without the UTF-8 flag) to UTF-8.
// Bytes below 0x80 are ASCII.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace velmora::unzip
