#pragma once

#include <filesystem>
#include <string>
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

}  // namespace velmora
