#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/file_io.hpp"
#include "base/result.hpp"
#include "util/file_growth.hpp"

namespace velmora {

// The package hash text of a file: XXH64 (seed 0) of its whole content as 16 lower-case hex
// digits. A file that cannot be opened or read gives IOError.
Result<std::string> file_hash(const std::filesystem::path& file);
// The same of the open file, read from its position on (its start, when just opened). With
// `growth`, the file may still be being written: only what the writer has declared written is
// read until it is done.
Result<std::string> file_hash(File& file, const FileGrowth* growth = nullptr);

// True when file_hash of the open file is exactly `expected` (no case folding, no trimming).
Result<bool> verify_file_hash(File& file, std::string_view expected,
                              const FileGrowth* growth = nullptr);

}  // namespace velmora
