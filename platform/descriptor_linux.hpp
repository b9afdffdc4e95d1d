#pragma once

#include <cstddef>
#include <cstdint>
#include <system_error>
#include <utility>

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

// A descriptor owned by one scope and closed at its end; negative when none is held.
class OwnedDescriptor {
public:
    explicit OwnedDescriptor(int fd = -1) : fd_(fd) {}
    OwnedDescriptor(OwnedDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    ~OwnedDescriptor();

    bool valid() const { return fd_ >= 0; }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace velmora::platform::descriptor
