#include "unzip/shared_file_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "base/panic.hpp"

namespace velmora::unzip {

class SharedFileReader::File {
public:
    explicit File(int fd) : fd_(fd) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { ::close(fd_); }

    int fd() const { return fd_; }

private:
    int fd_;
};

SharedFileReader::SharedFileReader(int fd) : file_(std::make_shared<const File>(fd)) {}

Result<SharedFileReader, std::error_code> SharedFileReader::open(
    const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::error_code(errno, std::generic_category());
    }
    return SharedFileReader(fd);
}

Result<std::size_t, std::error_code> SharedFileReader::read(std::span<std::byte> buffer) {
    constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (position_ > kMaxOffset) {
        return std::size_t{0};
    }
    ssize_t count = 0;
    do {
        count = ::pread(file_->fd(), buffer.data(), buffer.size(), static_cast<off_t>(position_));
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        return std::error_code(errno, std::generic_category());
    }
    position_ += static_cast<std::uint64_t>(count);
    return static_cast<std::size_t>(count);
}

std::uint64_t SharedFileReader::seek(SeekFrom from, std::int64_t offset) {
    const auto delta = static_cast<std::uint64_t>(offset);
    switch (from) {
        case SeekFrom::Start:
            position_ = delta;
            break;
        case SeekFrom::Current:
            position_ += delta;
            break;
        case SeekFrom::End:
            position_ = length() + delta;
            break;
    }
    return position_;
}

std::uint64_t SharedFileReader::length() {
    if (!cached_length_) {
        struct stat info {};
        if (::fstat(file_->fd(), &info) != 0) {
            panic("read the file length failed");
        }
        cached_length_ = static_cast<std::uint64_t>(info.st_size);
    }
    return *cached_length_;
}

}  // namespace velmora::unzip
