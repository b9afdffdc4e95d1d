/*
 * Clears left-over temporary folders from one parent folder, which is opened once and listed. Each
 * listed name must match the left-over pattern and, checked through that descriptor, be a real
 * folder owned by the effective user. Each such name is handed to remove_below relative to the
 * parent path, and every one is tried. Only the first failure is kept, whether it came from
 * listing or from a removal.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/descriptor_linux.hpp"
#include "platform/left_over_folders.hpp"
#include "platform/link_safe_removal.hpp"

namespace velmora::platform {

namespace {

// A folder itself (not a link to one) that this user owns.
bool is_own_folder(int parent, const std::string& name) {
    struct stat info {};
    return ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

}  // namespace

std::error_code remove_left_over_folders(const std::filesystem::path& parent,
                                         std::string_view prefix) {
    const descriptor::OwnedDescriptor folder(
        descriptor::open_at(AT_FDCWD, parent.c_str(), O_RDONLY | O_DIRECTORY));
    if (!folder.valid()) {
        return errno == ENOENT ? std::error_code() : descriptor::last_error();
    }
    std::vector<std::string> names;
    // A listing failure is recorded first, yet the loop still runs over whatever `names` holds.
    std::error_code first = descriptor::list_names(folder.get(), names);
    for (const std::string& name : names) {
        if (!is_left_over_name(name, prefix) || !is_own_folder(folder.get(), name)) {
            continue;
        }
        const RemovalOutcome outcome = remove_below(parent, name);
        if (!outcome.complete() && !first) {
            // Only the first leftover's reason is taken, and a later failure never replaces an
            // earlier one.
            first = outcome.left.front().reason;
        }
    }
    return first;
}

}  // namespace velmora::platform
