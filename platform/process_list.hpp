#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::platform {

// One running process: identifier, executable file name and full executable path.
struct ProcessEntry {
    std::uint32_t pid = 0;
    std::string name;
    std::filesystem::path exe;
};

// A fresh snapshot of the running processes whose executable can be read.
std::vector<ProcessEntry> process_snapshot();

// Ends one process at once, without letting it clean up (SIGKILL on Linux, TerminateProcess on
// Windows); false when it could not be signalled (gone already, or not ours to end).
bool kill_process(std::uint32_t pid);

// The identifier of the calling process, as process_snapshot() lists it.
std::uint32_t current_process_id();

}  // namespace velmora::platform
