#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/link_safe_files.hpp"
#include "platform/owned_descriptor.hpp"

// What the Linux implementations share about file descriptors; not an interface of its own.
namespace velmora::platform::descriptor {

// errno as a system error.
std::error_code last_error();
// Writes all `size` bytes at the descriptor's position, repeating interrupted writes.
[[nodiscard]] std::error_code write_all(int fd, const void* data, std::size_t size);
// Writes all `size` bytes at `offset` without moving the descriptor's position, repeating
// interrupted writes.
[[nodiscard]] std::error_code write_all_at(int fd, std::uint64_t offset, const void* data,
                                           std::size_t size);
// The length of the file open as `fd`.
[[nodiscard]] std::error_code length(int fd, std::uint64_t& out);

// openat with close-on-exec, repeated while a signal interrupts it; -1 with errno set on failure.
int open_at(int folder, const char* name, int flags, mode_t mode = 0);

using platform::Mounts;

// Opens the existing folder `name` of the open folder `folder` for reading, in the one system
// call that also refuses a link at the name (too many levels of links), and with
// `Mounts::Stay` a mount there: openat2. Where the kernel has no openat2 the folder is opened
// without following a link and, with `Mounts::Stay`, refused unless it lies on the mount of
// `folder`, before anything in it is read. -1 with errno set on failure.
int open_folder_at(int folder, const char* name, Mounts mounts);

// The folder at the end of a way: `base`, reached as any path is, then each folder of `way`
// below it opened with open_folder_at, and with `make` first made where it is missing. On a
// failure, `reached` names the folder that could not be opened or made.
struct Way {
    OwnedDescriptor folder;
    std::filesystem::path reached;
    std::error_code failed;
};
Way open_way(const std::filesystem::path& base, const std::filesystem::path& way, Mounts mounts,
             bool make);

// The names in the open folder, "." and ".." left out, in no particular order; on a failure,
// those read before it.
[[nodiscard]] std::error_code list_names(int folder, std::vector<std::string>& out);

// The owner of a descriptor, named here too for the Linux files that reach it so.
using platform::OwnedDescriptor;

}  // namespace velmora::platform::descriptor
