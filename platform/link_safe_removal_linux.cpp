#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/descriptor_linux.hpp"
#include "platform/link_safe_removal.hpp"

namespace velmora::platform {

namespace {

using descriptor::last_error;
using descriptor::OwnedDescriptor;

FileId id_of(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// True when the folder `name` in `parent` is the root of a mount (a bind mount of the same
// file system too, which the device number does not tell).
bool is_mount_root(int parent, const char* name) {
    struct statx info {};
    return ::statx(parent, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE, &info) == 0 &&
           (info.stx_attributes_mask & info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// The names in an open folder, "." and ".." left out.
std::error_code names_in(int folder, std::vector<std::string>& out) {
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* stream = copy < 0 ? nullptr : ::fdopendir(copy);
    if (stream == nullptr) {
        const std::error_code failed = last_error();
        if (copy >= 0) {
            ::close(copy);
        }
        return failed;
    }
    std::error_code failed;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) {
            failed = errno != 0 ? last_error() : std::error_code();
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            out.push_back(name);
        }
    }
    ::closedir(stream);
    return failed;
}

// One removal: the file system it stays on, the files it keeps and its first failure.
class Walk {
public:
    Walk(dev_t device, std::span<const FileId> keep) : device_(device), keep_(keep) {}

    // Removes the entry `name` of the folder `parent`, and all below it when it is a folder.
    void remove(int parent, const char* name, bool top) {
        struct stat info {};
        if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            note_unless_gone(last_error());
            return;
        }
        if (!S_ISDIR(info.st_mode)) {
            if (std::find(keep_.begin(), keep_.end(), id_of(info)) == keep_.end() &&
                ::unlinkat(parent, name, 0) != 0) {
                note_unless_gone(last_error());
            }
            return;
        }
        if (info.st_dev != device_ || (!top && is_mount_root(parent, name))) {
            note(std::make_error_code(std::errc::cross_device_link));
            return;
        }
        remove_folder(parent, name, info);
    }

    std::error_code result() const { return first_; }

private:
    void note(std::error_code failed) {
        if (!first_) {
            first_ = failed;
        }
    }
    void note_unless_gone(std::error_code failed) {
        if (failed != std::errc::no_such_file_or_directory) {
            note(failed);
        }
    }

    void remove_folder(int parent, const char* name, const struct stat& seen) {
        // A link put in the folder's place since it was looked at fails here (O_NOFOLLOW); a
        // mount put there is told by its device.
        const OwnedDescriptor folder(
            ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        if (!folder.valid() || ::fstat(folder.get(), &opened) != 0) {
            note_unless_gone(last_error());
            return;
        }
        if (opened.st_dev != seen.st_dev) {
            note(std::make_error_code(std::errc::cross_device_link));
            return;
        }
        std::vector<std::string> names;
        if (const std::error_code failed = names_in(folder.get(), names)) {
            note(failed);
        }
        for (const std::string& child : names) {
            remove(folder.get(), child.c_str(), false);
        }
        if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) {
            note_unless_gone(last_error());
        }
    }

    dev_t device_;
    std::span<const FileId> keep_;
    std::error_code first_;
};

}  // namespace

std::error_code file_id_of(const std::filesystem::path& path, FileId& out) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return last_error();
    }
    out = id_of(info);
    return {};
}

std::error_code remove_tree(const std::filesystem::path& path, std::span<const FileId> keep) {
    const std::filesystem::path name = path.filename();
    if (name.empty() || name == "." || name == "..") {
        return std::make_error_code(std::errc::invalid_argument);
    }
    const std::filesystem::path above = path.has_parent_path() ? path.parent_path() : ".";
    const OwnedDescriptor parent(::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!parent.valid() || ::fstatat(parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return last_error();
    }
    Walk walk(info.st_dev, keep);
    walk.remove(parent.get(), name.c_str(), true);
    return walk.result();
}

}  // namespace velmora::platform
