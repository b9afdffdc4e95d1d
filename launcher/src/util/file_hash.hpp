#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "result.hpp"

namespace velmora {

// The package hash text of a file: XXH64 (seed 0) of its whole content as 16 lower-case hex
// digits. A read error ends the input there. A file that cannot be opened gives IOError.
Result<std::string> file_hash(const std::filesystem::path& file);

// True when file_hash of the file is exactly `expected` (no case folding, no trimming).
Result<bool> verify_file_hash(const std::filesystem::path& file, std::string_view expected);

}  // namespace velmora
