#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace velmora::platform {

// Where the system keeps the machine's identifier (Linux: /etc/machine-id).
std::filesystem::path machine_id_file();

// The machine's identifier as text, the stand-in of the "MachineGuid" registry value: the
// file's first line, without its line end (which ends the line, not the identifier); empty for
// an empty file. The system's error when the file cannot be read.
[[nodiscard]] std::error_code read_machine_id(const std::filesystem::path& file, std::string& out);

}  // namespace velmora::platform
