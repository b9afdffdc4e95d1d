#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace velmora::platform {

// One running process: identifier, executable file name and full executable path. A process
// whose executable file was deleted or replaced since it started keeps the name and path it
// was started from.
struct ProcessEntry {
    std::uint32_t pid = 0;
    std::string name;
    std::filesystem::path exe;
};

// A fresh snapshot of the running processes whose executable can be read; the system's error
// when the process list itself cannot be read.
[[nodiscard]] std::error_code process_snapshot(std::vector<ProcessEntry>& out);

// Ends one process at once, without letting it clean up (SIGKILL on Linux, TerminateProcess on
// Windows); an error when it could not be signalled (gone already, or not ours to end).
[[nodiscard]] std::error_code kill_process(std::uint32_t pid);

// The identifier of the calling process, as process_snapshot() lists it.
std::uint32_t current_process_id();

// Whether a process of this executable (image) name runs, whatever its folder: the answer of
// "tasklist /FI "imagename eq <name>"", which finds the name as given or in lower case.
// Windows: tasklist itself; Linux: the process snapshot.
[[nodiscard]] std::error_code is_image_running(std::string_view image_name, bool& out);

// Ends every process of this image name at once and returns when they are gone (at most a
// few seconds), as "taskkill /im <name> /f" does; none running is no error.
[[nodiscard]] std::error_code kill_image(std::string_view image_name);

// The Windows tools' text, which the Windows implementation of the two calls above uses.
// tasklist's arguments: "/FI", "imagename eq <name>".
std::vector<std::string> tasklist_arguments(std::string_view image_name);
// taskkill's whole command line: "taskkill /im <name> /f".
std::string taskkill_command_line(std::string_view image_name);
// Whether tasklist's output lists the name: as given (case-sensitive), or failing that in
// lower case.
bool tasklist_lists_image(std::string_view output, std::string_view image_name);

}  // namespace velmora::platform
