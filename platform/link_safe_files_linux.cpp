#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/descriptor_linux.hpp"
#include "platform/link_safe_files.hpp"

namespace velmora::platform {

namespace {

using descriptor::last_error;

// openat, repeated while a signal interrupts it; -1 with errno set on failure.
int open_at(int folder, const char* name, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool is_link(int folder, const char* name) {
    struct stat info {};
    return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// The folder `name` inside `folder`, made when missing; never a link.
int open_subfolder(int folder, const char* name) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
    int fd = open_at(folder, name, kFlags);
    if (fd < 0 && errno == ENOENT) {
        if (::mkdirat(folder, name, 0777) != 0 && errno != EEXIST) {
            return -1;
        }
        fd = open_at(folder, name, kFlags);
    }
    // With O_DIRECTORY a link fails as "not a folder", like a file does; a link is told apart.
    if (fd < 0 && errno == ENOTDIR && is_link(folder, name)) {
        errno = ELOOP;
    }
    return fd;
}

}  // namespace

bool file_names_ignore_case() {
    return false;
}

WriteFile::WriteFile(WriteFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

WriteFile& WriteFile::operator=(WriteFile&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
}

WriteFile::~WriteFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::error_code WriteFile::write(std::span<const std::byte> data) {
    return descriptor::write_all(fd_, data.data(), data.size());
}

std::error_code WriteFile::write_at(std::uint64_t offset, std::span<const std::byte> data) const {
    return descriptor::write_all_at(fd_, offset, data.data(), data.size());
}

std::error_code WriteFile::length(std::uint64_t& out) const {
    return descriptor::length(fd_, out);
}

// Adds an execute bit wherever the file has a read bit, as `chmod +x` under the umask would.
std::error_code WriteFile::make_executable() {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        return last_error();
    }
    const mode_t wanted = (info.st_mode & 07777) | ((info.st_mode & 0444) >> 2);
    return ::fchmod(fd_, wanted) == 0 ? std::error_code() : last_error();
}

std::error_code WriteFile::close() {
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? std::error_code() : last_error();
}

std::error_code LinkSafeFolder::open_below(const std::filesystem::path& root,
                                           const std::filesystem::path& relative,
                                           LinkSafeFolder& out) {
    LinkSafeFolder folder(open_at(AT_FDCWD, root.c_str(), O_RDONLY | O_DIRECTORY));
    if (folder.fd_ < 0) {
        return last_error();
    }
    for (const auto& part : relative) {
        LinkSafeFolder next(open_subfolder(folder.fd_, part.c_str()));
        if (next.fd_ < 0) {
            return last_error();
        }
        folder = std::move(next);
    }
    out = std::move(folder);
    return {};
}

LinkSafeFolder::LinkSafeFolder(LinkSafeFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

LinkSafeFolder& LinkSafeFolder::operator=(LinkSafeFolder&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
}

LinkSafeFolder::~LinkSafeFolder() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// A file with content is replaced by a new one rather than truncated: ext4 starts writing a
// file that was truncated to nothing back to disk as soon as it is closed, which makes an update
// take about twice as long.
std::error_code LinkSafeFolder::open_empty_file(const std::string& name, WriteFile& out) const {
    WriteFile file(open_at(fd_, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW, 0666));
    if (file.fd_ < 0) {
        return last_error();
    }
    std::uint64_t length = 0;
    if (const auto failed = file.length(length)) {
        return failed;
    }
    if (length > 0) {
        if (::unlinkat(fd_, name.c_str(), 0) != 0) {
            return last_error();
        }
        return create_file(name, out);
    }
    out = std::move(file);
    return {};
}

std::error_code LinkSafeFolder::open(const std::filesystem::path& folder, LinkSafeFolder& out) {
    const std::filesystem::path name = folder.filename();
    if (name.empty()) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    const std::filesystem::path above = folder.has_parent_path() ? folder.parent_path() : ".";
    const LinkSafeFolder parent(open_at(AT_FDCWD, above.c_str(), O_RDONLY | O_DIRECTORY));
    if (parent.fd_ < 0) {
        return last_error();
    }
    LinkSafeFolder opened(open_at(parent.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (opened.fd_ < 0) {
        // With O_DIRECTORY a link fails as "not a folder", like a file does; a link is told apart.
        if (errno == ENOTDIR && is_link(parent.fd_, name.c_str())) {
            errno = ELOOP;
        }
        return last_error();
    }
    out = std::move(opened);
    return {};
}

std::error_code LinkSafeFolder::create_file(const std::string& name, WriteFile& out) const {
    const int fd = open_at(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) {
        return last_error();
    }
    out = WriteFile(fd);
    return {};
}

std::error_code LinkSafeFolder::holds_file(const std::string& name, bool& out) const {
    struct stat info {};
    if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        out = !S_ISDIR(info.st_mode);
        return {};
    }
    out = false;
    return errno == ENOENT ? std::error_code() : last_error();
}

std::error_code LinkSafeFolder::remove_file(const std::string& name) const {
    return ::unlinkat(fd_, name.c_str(), 0) == 0 || errno == ENOENT ? std::error_code()
                                                                    : last_error();
}

std::error_code LinkSafeFolder::rename(const std::string& from, const std::string& to) const {
    return ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0 ? std::error_code() : last_error();
}

std::error_code read_regular_file(const std::filesystem::path& path, std::size_t limit,
                                  std::string& out) {
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const descriptor::OwnedDescriptor file(
        open_at(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0) {
        return last_error();
    }
    if (!S_ISREG(info.st_mode)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    std::string text(limit + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t count = ::read(file.get(), text.data() + got, text.size() - got);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return last_error();
        }
        if (count == 0) {
            break;
        }
        got += static_cast<std::size_t>(count);
    }
    if (got > limit) {
        return std::make_error_code(std::errc::file_too_large);
    }
    text.resize(got);
    out = std::move(text);
    return {};
}

}  // namespace velmora::platform
