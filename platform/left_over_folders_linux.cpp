#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/descriptor_linux.hpp"
#include "platform/left_over_folders.hpp"
#include "platform/link_safe_removal.hpp"

namespace velmora::platform {

namespace {

using Folder = std::unique_ptr<DIR, int (*)(DIR*)>;

// The left-over names in the open folder.
std::error_code left_over_names(DIR* folder, std::string_view prefix,
                                std::vector<std::string>& out) {
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            return errno != 0 ? descriptor::last_error() : std::error_code();
        }
        if (is_left_over_name(entry->d_name, prefix)) {
            out.emplace_back(entry->d_name);
        }
    }
}

// A folder itself (not a link to one) that this user owns.
bool is_own_folder(int parent, const std::string& name) {
    struct stat info {};
    return ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

}  // namespace

std::error_code remove_left_over_folders(const std::filesystem::path& parent,
                                         std::string_view prefix) {
    Folder folder(::opendir(parent.c_str()), ::closedir);
    if (!folder) {
        return errno == ENOENT ? std::error_code() : descriptor::last_error();
    }
    std::vector<std::string> names;
    std::error_code first = left_over_names(folder.get(), prefix, names);
    for (const std::string& name : names) {
        if (!is_own_folder(::dirfd(folder.get()), name)) {
            continue;
        }
        const RemovalOutcome outcome = remove_tree(parent / name, {});
        if (!outcome.complete() && !first) {
            first = outcome.left.front().reason;
        }
    }
    return first;
}

}  // namespace velmora::platform
