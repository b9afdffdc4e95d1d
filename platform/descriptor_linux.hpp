#pragma once

#include <cstddef>
#include <cstdint>
#include <system_error>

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

// The owner of a descriptor, named here too for the Linux files that reach it so.
using platform::OwnedDescriptor;

}  // namespace velmora::platform::descriptor
