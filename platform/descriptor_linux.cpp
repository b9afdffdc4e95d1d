#include "platform/descriptor_linux.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velmora::platform::descriptor {

std::error_code last_error() {
    return {errno, std::system_category()};
}

std::error_code write_all(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return last_error();
        }
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return {};
}

std::error_code write_all_at(int fd, std::uint64_t offset, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return last_error();
        }
        bytes += put;
        offset += static_cast<std::uint64_t>(put);
        size -= static_cast<std::size_t>(put);
    }
    return {};
}

std::error_code length(int fd, std::uint64_t& out) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return last_error();
    }
    out = static_cast<std::uint64_t>(info.st_size);
    return {};
}

}  // namespace velmora::platform::descriptor
