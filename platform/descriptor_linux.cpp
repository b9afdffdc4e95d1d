/*
 * Descriptor helpers for the Linux code: retrying wrappers around openat, write and pwrite, a
 * length query, link-refusing folder opening, and folder walking and listing. open_folder_at uses
 * openat2 with resolve flags and, only on ENOSYS, falls back to an O_NOFOLLOW open plus a mount-id
 * comparison from statx or /proc/self/fdinfo. open_way chains open_folder_at one component at a
 * time, each relative to the previous folder's descriptor. Failures travel in errno until
 * last_error turns them into an error code.
 */
#include "platform/descriptor_linux.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>

namespace velmora::platform::descriptor {

namespace {

// openat2 with the given resolve flags, repeated while a signal interrupts it (glibc has no
// wrapper for it).
int open_resolving(int folder, const char* name, int flags, std::uint64_t resolve) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = resolve;
    long fd = -1;
    do {
        fd = ::syscall(SYS_openat2, folder, name, &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    return static_cast<int>(fd);
}

bool is_link(int folder, const char* name) {
    struct stat info {};
    return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// The id of the mount that holds the open file `fd`: from statx, or on kernels before 5.8 from
// the descriptor's entry in /proc/self/fdinfo. False with errno set when neither tells it.
bool mount_id_of(int fd, std::uint64_t& out) {
    // STATX_MNT_ID is only a request; a kernel that cannot fill it leaves the bit clear in
    // stx_mask, so the mask is checked first.
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) == 0 &&
        (info.stx_mask & STATX_MNT_ID) != 0) {
        out = info.stx_mnt_id;
        return true;
    }
    const std::string entry = "/proc/self/fdinfo/" + std::to_string(fd);
    const OwnedDescriptor file(open_at(AT_FDCWD, entry.c_str(), O_RDONLY));
    char text[512];
    // One read of at most 512 bytes, and the key is sought only in that text; if the entry cannot
    // be opened, got is -1 and open's errno stays set.
    const ssize_t got = file.valid() ? ::read(file.get(), text, sizeof text) : -1;
    if (got < 0) {
        return false;
    }
    const char* end = text + got;
    constexpr std::string_view kKey = "mnt_id:";
    const std::size_t at = std::string_view(text, static_cast<std::size_t>(got)).find(kKey);
    // If the key is absent, digits starts at end, so from_chars below fails and ENOTSUP is
    // reported.
    const char* digits = at == std::string_view::npos ? end : text + at + kKey.size();
    while (digits < end && (*digits == ' ' || *digits == '\t')) {
        ++digits;
    }
    // from_chars stops at the first non-digit: a line mnt_id: 29 followed by a newline yields 29.
    if (std::from_chars(digits, end, out).ec != std::errc()) {
        errno = ENOTSUP;
        return false;
    }
    return true;
}

// The same as open_folder_at, for kernels without openat2.
int open_folder_without_openat2(int folder, const char* name, Mounts mounts) {
    OwnedDescriptor opened(open_at(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!opened.valid()) {
        // With O_DIRECTORY a link fails as "not a folder", like a file does; a link is told apart.
        if (errno == ENOTDIR && is_link(folder, name)) {
            // ELOOP is what openat2 reports for a link under RESOLVE_NO_SYMLINKS, so both paths
            // fail alike.
            errno = ELOOP;
        }
        return -1;
    }
    // Checked after opening; on a mismatch the folder is never released to the caller.
    if (mounts == Mounts::Stay) {
        std::uint64_t here = 0;
        std::uint64_t there = 0;
        if (!mount_id_of(folder, here) || !mount_id_of(opened.get(), there)) {
            return -1;
        }
        if (here != there) {
            // EXDEV is what openat2 gives for a mount crossing under RESOLVE_NO_XDEV.
            errno = EXDEV;
            return -1;
        }
    }
    return opened.release();
}

}  // namespace

// Reads errno when called, so it must come before any other call that may change errno.
std::error_code last_error() {
    return {errno, std::system_category()};
}

std::error_code write_all(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // write may take fewer bytes than asked: with 10 bytes and a first write of 4, the loop
        // writes the remaining 6 from bytes + 4.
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
        // pwrite leaves the descriptor's position alone, so the offset is advanced here along with
        // the pointer.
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

int open_at(int folder, const char* name, int flags, mode_t mode) {
    int fd = -1;
    do {
        // O_CLOEXEC is added to every open so these descriptors are not inherited across exec.
        fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int open_folder_at(int folder, const char* name, Mounts mounts) {
    const std::uint64_t resolve =
        RESOLVE_NO_SYMLINKS | (mounts == Mounts::Stay ? RESOLVE_NO_XDEV : 0);
    const int fd = open_resolving(folder, name, O_RDONLY | O_DIRECTORY, resolve);
    // Only ENOSYS, meaning openat2 is absent, leads to the fallback; any other failure, ELOOP and
    // EXDEV included, is returned as it is.
    return fd < 0 && errno == ENOSYS ? open_folder_without_openat2(folder, name, mounts) : fd;
}

Way open_way(const std::filesystem::path& base, const std::filesystem::path& way, Mounts mounts,
             bool make) {
    // The base itself is opened following links like any path; reached starts as base and failed
    // as no error.
    Way out{OwnedDescriptor(open_at(AT_FDCWD, base.c_str(), O_RDONLY | O_DIRECTORY)), base, {}};
    if (!out.folder.valid()) {
        out.failed = last_error();
        return out;
    }
    for (const std::filesystem::path& part : way) {
        // Extended before the attempt, so on failure reached already names the failing folder.
        out.reached /= part;
        int next = open_folder_at(out.folder.get(), part.c_str(), mounts);
        // A folder made here is opened as any other: one put in its place meanwhile is refused.
        if (next < 0 && errno == ENOENT && make &&
            (::mkdirat(out.folder.get(), part.c_str(), 0777) == 0 || errno == EEXIST)) {
            // EEXIST counts as made, so a folder created concurrently is used; the mode 0777 is
            // still narrowed by the umask.
            next = open_folder_at(out.folder.get(), part.c_str(), mounts);
        }
        if (next < 0) {
            out.failed = last_error();
            return out;
        }
        out.folder = OwnedDescriptor(next);
    }
    return out;
}

std::error_code list_names(int folder, std::vector<std::string>& out) {
    // A descriptor of its own: the listing moves it through the folder and closes it.
    const int fd = open_at(folder, ".", O_RDONLY | O_DIRECTORY);
    DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
    if (listing == nullptr) {
        // Taken before close so that close cannot change the errno being reported.
        const auto error = last_error();
        if (fd >= 0) {
            ::close(fd);
        }
        return error;
    }
    std::error_code error;
    for (;;) {
        // readdir returns null both at the end and on an error; only a nonzero errno tells them
        // apart.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            error = errno != 0 ? last_error() : std::error_code();
            break;
        }
        const std::string_view name = entry->d_name;
        // Names are appended after whatever out already held; it is not cleared.
        if (name != "." && name != "..") {
            out.emplace_back(name);
        }
    }
    ::closedir(listing);
    return error;
}

}  // namespace velmora::platform::descriptor
