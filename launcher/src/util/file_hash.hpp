#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "util/file_growth.hpp"

namespace velmora {

// The package hash text of a file: XXH64 (seed 0) of its whole content as 16 lower-case hex
// digits. A file that cannot be opened or read gives IOError. With `growth`, the file may
// still be being written: the hash opens it once the writer has written something or is done,
// and reads only what the writer has declared written until it is done.
Result<std::string> file_hash(const std::filesystem::path& file,
                              const FileGrowth* growth = nullptr);

// True when file_hash of the file is exactly `expected` (no case folding, no trimming).
Result<bool> verify_file_hash(const std::filesystem::path& file, std::string_view expected,
                              const FileGrowth* growth = nullptr);

}  // namespace velmora
