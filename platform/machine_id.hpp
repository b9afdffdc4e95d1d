#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmora::platform {

// Where the system keeps the machine's identifier (Linux: /etc/machine-id).
std::filesystem::path machine_id_file();

// The machine's identifier as text, the stand-in of the "MachineGuid" registry value: the
// file's first line, without its line end (which ends the line, not the identifier). None when
// the file cannot be read.
std::optional<std::string> read_machine_id(const std::filesystem::path& file);

}  // namespace velmora::platform
