#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string_view>
#include <utility>

#include "platform/descriptor_linux.hpp"
#include "platform/link_safe_files.hpp"

namespace velmora::platform {

namespace {

using descriptor::last_error;
using descriptor::open_at;

// The existing folder `name` inside `folder`, never through a link: a link there fails as
// "too many levels of links". A mount there is entered, as for any path.
int open_folder_at(int folder, const char* name) {
    return descriptor::open_folder_at(folder, name, descriptor::Mounts::Cross);
}

// A file of its folder's own: a regular file that no other name shares.
bool is_own_file(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_nlink == 1;
}

// Why what `info` describes is no file of its folder's own.
std::error_code not_own(const struct stat& info) {
    return std::make_error_code(S_ISLNK(info.st_mode)   ? std::errc::too_many_symbolic_link_levels
                                : S_ISDIR(info.st_mode) ? std::errc::is_a_directory
                                                        : std::errc::invalid_argument);
}

// Opens `name` in `folder` with `flags` when it is a file of the folder's own. Anything else is
// not opened: what stands at the name is looked at first, and what is put there after the look
// is neither followed nor waited on (a FIFO), and refused once open.
std::error_code open_own(int folder, const char* name, int flags, OwnedDescriptor& out) {
    struct stat info {};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return last_error();
    }
    if (!is_own_file(info)) {
        return not_own(info);
    }
    OwnedDescriptor file(open_at(folder, name, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!file.valid() || ::fstat(file.get(), &info) != 0) {
        return last_error();
    }
    if (!is_own_file(info)) {
        return not_own(info);
    }
    // Reads and writes of the file then wait as any others do.
    const int status = ::fcntl(file.get(), F_GETFL);
    if (status < 0 || ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
        return last_error();
    }
    out = std::move(file);
    return {};
}

// A path that reaches the open file `fd` within this process and its children.
std::filesystem::path descriptor_path(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

bool file_names_ignore_case() {
    return false;
}

std::error_code WriteFile::write(std::span<const std::byte> data) {
    return descriptor::write_all(fd_.get(), data.data(), data.size());
}

std::error_code WriteFile::write_at(std::uint64_t offset, std::span<const std::byte> data) const {
    return descriptor::write_all_at(fd_.get(), offset, data.data(), data.size());
}

std::error_code WriteFile::length(std::uint64_t& out) const {
    return descriptor::length(fd_.get(), out);
}

// Adds an execute bit wherever the file has a read bit, as `chmod +x` under the umask would.
std::error_code WriteFile::make_executable() {
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) {
        return last_error();
    }
    const mode_t wanted = (info.st_mode & 07777) | ((info.st_mode & 0444) >> 2);
    return ::fchmod(fd_.get(), wanted) == 0 ? std::error_code() : last_error();
}

std::error_code WriteFile::close() {
    return fd_.close();
}

std::error_code LinkSafeFolder::open_below(const std::filesystem::path& root,
                                           const std::filesystem::path& relative,
                                           LinkSafeFolder& out, Mounts mounts,
                                           std::filesystem::path* reached) {
    descriptor::Way way = descriptor::open_way(root, relative, mounts, true);
    if (way.failed) {
        if (reached != nullptr) {
            *reached = std::move(way.reached);
        }
        return way.failed;
    }
    out = LinkSafeFolder(way.folder.release());
    return {};
}

// Only after the exclusive create has failed is the name cleared, so a new file takes one call.
// An existing file is unlinked rather than emptied: nothing that stands there (a hard link to
// a file elsewhere, a FIFO that would block the open) is ever written through, and ext4 would
// start writing a file truncated to nothing back to disk as soon as it is closed, which makes
// an update take about twice as long.
std::error_code LinkSafeFolder::replace(const std::string& name, const std::string& aside,
                                        OwnedDescriptor& out) const {
    const std::error_code created = create(name, out);
    if (created != std::errc::file_exists) {
        return created;
    }
    if (::unlinkat(fd_.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
        if (errno == EISDIR) {
            return last_error();
        }
        if (const auto moved = rename(name, aside)) {
            return moved;
        }
    }
    return create(name, out);
}

std::error_code LinkSafeFolder::replace_file(const std::string& name, const std::string& aside,
                                             WriteFile& out) const {
    OwnedDescriptor file;
    return hand_over(replace(name, aside, file), file, out);
}

std::error_code LinkSafeFolder::replace_file(const std::string& name, const std::string& aside,
                                             File& out) const {
    OwnedDescriptor file;
    return hand_over(replace(name, aside, file), file, out);
}

// A file that is not the folder's own, a link or a FIFO say, is never written through: a new
// file takes its name. Only a folder there, or a failure to look or open, is an error.
std::error_code LinkSafeFolder::open_to_append(const std::string& name, const std::string& aside,
                                               File& out) const {
    OwnedDescriptor file;
    const std::error_code opened = open_own(fd_.get(), name.c_str(), O_RDWR | O_APPEND, file);
    if (opened == std::errc::no_such_file_or_directory ||
        opened == std::errc::too_many_symbolic_link_levels ||
        opened == std::errc::invalid_argument) {
        return replace_file(name, aside, out);
    }
    return hand_over(opened, file, out);
}

std::error_code LinkSafeFolder::open_own_file(const std::string& name, File& out) const {
    OwnedDescriptor file;
    return hand_over(open_own(fd_.get(), name.c_str(), O_RDONLY, file), file, out);
}

std::error_code LinkSafeFolder::open(const std::filesystem::path& folder, LinkSafeFolder& out) {
    const std::filesystem::path name = folder.filename();
    if (name.empty()) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    const std::filesystem::path above = folder.has_parent_path() ? folder.parent_path() : ".";
    const LinkSafeFolder parent(open_at(AT_FDCWD, above.c_str(), O_RDONLY | O_DIRECTORY));
    if (!parent.fd_.valid()) {
        return last_error();
    }
    LinkSafeFolder opened(open_folder_at(parent.fd_.get(), name.c_str()));
    if (!opened.fd_.valid()) {
        return last_error();
    }
    out = std::move(opened);
    return {};
}

std::error_code LinkSafeFolder::create(const std::string& name, OwnedDescriptor& out) const {
    OwnedDescriptor file(
        open_at(fd_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
    if (!file.valid()) {
        return last_error();
    }
    out = std::move(file);
    return {};
}

std::error_code LinkSafeFolder::create_file(const std::string& name, WriteFile& out) const {
    OwnedDescriptor file;
    return hand_over(create(name, file), file, out);
}

std::error_code LinkSafeFolder::remove_file(const std::string& name) const {
    return ::unlinkat(fd_.get(), name.c_str(), 0) == 0 || errno == ENOENT ? std::error_code()
                                                                          : last_error();
}

std::error_code LinkSafeFolder::rename(const std::string& from, const std::string& to) const {
    return ::renameat(fd_.get(), from.c_str(), fd_.get(), to.c_str()) == 0 ? std::error_code()
                                                                           : last_error();
}

std::error_code LinkSafeFolder::kind(const std::string& name, EntryKind& out) const {
    struct stat info {};
    if (::fstatat(fd_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        out = EntryKind::None;
        return errno == ENOENT ? std::error_code() : last_error();
    }
    out = S_ISLNK(info.st_mode)   ? EntryKind::Link
          : S_ISDIR(info.st_mode) ? EntryKind::Folder
          : S_ISREG(info.st_mode) ? EntryKind::File
                                  : EntryKind::Other;
    return {};
}

std::error_code LinkSafeFolder::entries(std::vector<std::string>& out) const {
    std::vector<std::string> names;
    if (const auto error = descriptor::list_names(fd_.get(), names)) {
        return error;
    }
    out = std::move(names);
    return {};
}

std::error_code LinkSafeFolder::open_folder(const std::string& name, LinkSafeFolder& out) const {
    LinkSafeFolder opened(open_folder_at(fd_.get(), name.c_str()));
    if (!opened.fd_.valid()) {
        return last_error();
    }
    out = std::move(opened);
    return {};
}

std::error_code LinkSafeFolder::create_unique_folder(const std::string& prefix, std::string& name,
                                                     LinkSafeFolder& out) const {
    static constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix;
        for (int i = 0; i < 6; ++i) {
            candidate += kLetters[pick(random)];
        }
        if (::mkdirat(fd_.get(), candidate.c_str(), 0700) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return last_error();
        }
        if (const auto error = open_folder(candidate, out)) {
            return error;
        }
        name = std::move(candidate);
        return {};
    }
    return std::make_error_code(std::errc::file_exists);
}

std::error_code LinkSafeFolder::move_to(const std::string& from, const LinkSafeFolder& target,
                                        const std::string& to) const {
    if (::renameat2(fd_.get(), from.c_str(), target.fd_.get(), to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (errno != EINVAL) {
        return last_error();
    }
    // A file system that does not know the flag: an entry already there is refused first.
    struct stat info {};
    if (::fstatat(target.fd_.get(), to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        return std::make_error_code(std::errc::file_exists);
    }
    return ::renameat(fd_.get(), from.c_str(), target.fd_.get(), to.c_str()) == 0
               ? std::error_code()
               : last_error();
}

std::error_code LinkSafeFolder::create_shortcut(const std::string& name,
                                                const std::filesystem::path& target) const {
    return ::symlinkat(target.c_str(), fd_.get(), name.c_str()) == 0 ? std::error_code()
                                                                     : last_error();
}

std::error_code LinkSafeFolder::is_at(const std::filesystem::path& path, bool& out) const {
    struct stat held {};
    struct stat there {};
    if (::fstat(fd_.get(), &held) != 0) {
        return last_error();
    }
    if (::lstat(path.c_str(), &there) != 0) {
        out = false;
        return errno == ENOENT ? std::error_code() : last_error();
    }
    out = S_ISDIR(there.st_mode) && there.st_dev == held.st_dev && there.st_ino == held.st_ino;
    return {};
}

std::filesystem::path LinkSafeFolder::path() const {
    return descriptor_path(fd_.get());
}

std::error_code LinkSafeFolder::share(SharedFolder& out) const {
    // A copy without close-on-exec, which the programs started from now on inherit.
    const int fd = ::fcntl(fd_.get(), F_DUPFD, 3);
    if (fd < 0) {
        return last_error();
    }
    out = SharedFolder(fd);
    return {};
}

std::filesystem::path SharedFolder::path() const {
    return descriptor_path(fd_.get());
}

std::error_code read_regular_file(const std::filesystem::path& path, std::size_t limit,
                                  std::string& out) {
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const OwnedDescriptor file(
        open_at(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0) {
        return last_error();
    }
    if (!S_ISREG(info.st_mode)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    // Room for the length the file has now and one byte more, which finds its end; a file that
    // grows meanwhile gets more room, up to one byte past the limit.
    std::string text(std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), limit) + 1,
                     '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (got > limit) {
                return std::make_error_code(std::errc::file_too_large);
            }
            text.resize(got + std::min(got, limit + 1 - got));
        }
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
    text.resize(got);
    out = std::move(text);
    return {};
}

}  // namespace velmora::platform
