#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.hpp"
#include "platform/file.hpp"

namespace velmora {

// The platform's open file, for the download's streaming reads and writes.
using platform::File;

// Opens `path`, or gives the system's error of opening it.
Result<File, std::error_code> open_file(const std::filesystem::path& path, File::Mode mode);

// The whole content of the file at `path`, or the system's error of opening or reading it (a
// folder, say).
Result<std::string, std::error_code> read_file(const std::filesystem::path& path);

// Replaces the file at `path` with `bytes` in one step: they are written to a new file in the
// same folder, forced to the disk and renamed over `path`, whose folder is then synced. Until
// the rename, a failure (a full disk, a crash) leaves `path` as it was and removes the new
// file; a reader never sees a cut file.
[[nodiscard]] std::error_code write_file_atomically(const std::filesystem::path& path,
                                                    std::string_view bytes);

}  // namespace velmora
