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

namespace fs = std::filesystem;
using descriptor::last_error;
using descriptor::OwnedDescriptor;

// Descriptors of the innermost folders that the walk keeps open; the folders above them are
// opened again, name by name from the nearest open one, when the walk climbs back.
constexpr std::size_t kOpenFolders = 32;

FileId id_of(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// A folder of the walk, opened from its parent in one system call that refuses a link in its
// place and a mount on it (a bind mount of the same file system too), so that nothing swapped
// in since the walk looked can lead it outside.
int open_walked_folder(int parent, const char* name) {
    return descriptor::open_folder_at(parent, name, descriptor::Mounts::Stay);
}

// One folder on the walk's way down: its name in the folder above, its identity, its
// descriptor while it is open, the names still to remove and whether anything in it stays.
struct Frame {
    std::string name;
    FileId id;
    OwnedDescriptor fd;
    std::vector<std::string> names;
    std::size_t next = 0;
    bool holds_remains = false;
};

// One removal, without recursion: the folders from the top down to the one being emptied are
// a stack of frames, of which only the innermost keep their descriptors.
class Walk {
public:
    Walk(fs::path top, int base, std::span<const FileId> keep)
        : top_(std::move(top)), base_(base), keep_(keep) {}

    RemovalOutcome run(const char* name) {
        // The top's parent is no frame: nothing is counted against it.
        bool holds_remains = false;
        enter_or_remove(base_, name, holds_remains);
        while (!frames_.empty()) {
            step();
        }
        return std::move(outcome_);
    }

private:
    // Removes the next entry of the innermost folder, or that folder once it is empty.
    void step() {
        const std::size_t depth = frames_.size() - 1;
        const int folder = descriptor_of(depth);
        if (folder < 0) {
            return abandon();
        }
        Frame& frame = frames_[depth];
        if (frame.next < frame.names.size()) {
            const std::string child = frame.names[frame.next++];
            bool holds = false;
            enter_or_remove(folder, child.c_str(), holds);
            frames_[depth].holds_remains |= holds;
            return;
        }
        const bool holds = frame.holds_remains;
        const std::string name = frame.name;
        const int parent = depth == 0 ? base_ : descriptor_of(depth - 1);
        if (parent < 0) {
            return abandon();
        }
        const fs::path where = path_of(name);
        frames_.pop_back();
        if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) {
            const std::error_code failed = last_error();
            if (failed == std::errc::no_such_file_or_directory) {
                return;
            }
            // A folder that holds what stays is told by what it holds.
            if (!holds) {
                leave(where, failed);
            }
            mark_parent();
        }
    }

    // Removes the entry `name` of the open folder `parent`, or enters it when it is a folder;
    // `holds_remains` is set when it stays.
    void enter_or_remove(int parent, const char* name, bool& holds_remains) {
        struct stat info {};
        if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            const std::error_code failed = last_error();
            if (failed != std::errc::no_such_file_or_directory) {
                leave(path_of(name), failed);
                holds_remains = true;
            }
            return;
        }
        if (!S_ISDIR(info.st_mode)) {
            if (std::find(keep_.begin(), keep_.end(), id_of(info)) != keep_.end()) {
                outcome_.kept = true;
                holds_remains = true;
            } else if (::unlinkat(parent, name, 0) != 0) {
                leave(path_of(name), last_error());
                holds_remains = true;
            }
            return;
        }
        // Another file system on the same mount (a btrfs subvolume) stays, as a mount does.
        if (!frames_.empty() && info.st_dev != frames_.back().id.volume) {
            leave(path_of(name), std::make_error_code(std::errc::cross_device_link));
            holds_remains = true;
            return;
        }
        // A link or a mount put in the folder's place since it was looked at fails here.
        OwnedDescriptor folder(open_walked_folder(parent, name));
        struct stat opened {};
        if (!folder.valid() || ::fstat(folder.get(), &opened) != 0) {
            const std::error_code failed = last_error();
            if (failed != std::errc::no_such_file_or_directory) {
                leave(path_of(name), failed);
                holds_remains = true;
            }
            return;
        }
        Frame frame{name, id_of(opened), std::move(folder), {}, 0, false};
        if (const std::error_code failed = descriptor::list_names(frame.fd.get(), frame.names)) {
            leave(path_of(name), failed);
            frame.holds_remains = true;
        }
        frames_.push_back(std::move(frame));
        if (frames_.size() > kOpenFolders) {
            frames_[frames_.size() - 1 - kOpenFolders].fd = OwnedDescriptor();
        }
    }

    // The descriptor of the frame at `depth`, opened again when it was closed: from the
    // nearest open folder above, each folder by name without following links, each checked to
    // be the very folder the walk entered. The innermost of the folders opened on the way stay
    // open. Negative when the way down has changed.
    int descriptor_of(std::size_t depth) {
        if (frames_[depth].fd.valid()) {
            return frames_[depth].fd.get();
        }
        std::size_t from = depth;
        while (from > 0 && !frames_[from - 1].fd.valid()) {
            --from;
        }
        int above = from == 0 ? base_ : frames_[from - 1].fd.get();
        OwnedDescriptor passing;
        for (std::size_t at = from; at <= depth; ++at) {
            OwnedDescriptor opened(open_walked_folder(above, frames_[at].name.c_str()));
            struct stat info {};
            if (!opened.valid() || ::fstat(opened.get(), &info) != 0 ||
                id_of(info) != frames_[at].id) {
                return -1;
            }
            if (at + kOpenFolders > depth) {
                frames_[at].fd = std::move(opened);
                above = frames_[at].fd.get();
            } else {
                passing = std::move(opened);
                above = passing.get();
            }
        }
        return frames_[depth].fd.get();
    }

    // The way back up has changed under the walk: what is left below stays, the innermost
    // folder that cannot be reached again being the leftover.
    void abandon() {
        leave(path_of({}), std::make_error_code(std::errc::no_such_file_or_directory));
        frames_.clear();
    }

    void mark_parent() {
        if (!frames_.empty()) {
            frames_.back().holds_remains = true;
        }
    }

    void leave(fs::path where, std::error_code reason) {
        if (outcome_.left.size() < RemovalOutcome::kListed) {
            outcome_.left.push_back({std::move(where), reason});
        }
        ++outcome_.left_count;
    }

    // The full path of `name` in the innermost folder (of the innermost folder itself for an
    // empty name).
    fs::path path_of(const std::string& name) const {
        fs::path path = top_.parent_path();
        for (const Frame& frame : frames_) {
            path /= frame.name;
        }
        return name.empty() ? path : path / name;
    }

    fs::path top_;
    int base_;
    std::span<const FileId> keep_;
    std::vector<Frame> frames_;
    RemovalOutcome outcome_;
};

RemovalOutcome one_leftover(const fs::path& path, std::error_code reason) {
    RemovalOutcome outcome;
    outcome.left.push_back({path, reason});
    outcome.left_count = 1;
    return outcome;
}

std::error_code invalid_argument() {
    return std::make_error_code(std::errc::invalid_argument);
}

// Plain names below a folder: not empty, not absolute, no name empty, "." or "..".
bool is_plain(const fs::path& relative) {
    return !relative.empty() && relative.is_relative() &&
           std::none_of(relative.begin(), relative.end(), [](const fs::path& part) {
               return part.empty() || part == "." || part == "..";
           });
}

// Where nothing can stand at a path, because a folder on its way is missing or is a file.
bool nothing_there(std::error_code failed) {
    return failed == std::errc::no_such_file_or_directory || failed == std::errc::not_a_directory;
}

// The folder at the end of a way below `base`, each folder opened as the walk opens its folders.
descriptor::Way open_way(const fs::path& base, const fs::path& way) {
    return descriptor::open_way(base, way, descriptor::Mounts::Stay, false);
}

// Removes `path`, the entry that `way` below `base` leads to, as remove_tree does.
RemovalOutcome remove_at(const fs::path& base, const fs::path& way, const fs::path& path,
                         std::span<const FileId> keep) {
    const descriptor::Way parent = open_way(base, way);
    if (parent.failed) {
        return nothing_there(parent.failed) ? RemovalOutcome()
                                            : one_leftover(parent.reached, parent.failed);
    }
    return Walk(path, parent.folder.get(), keep).run(path.filename().c_str());
}

}  // namespace

std::error_code file_id_of(const fs::path& path, FileId& out) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return last_error();
    }
    out = id_of(info);
    return {};
}

bool is_mount_root(const fs::path& path) {
    struct statx info {};
    return ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &info) == 0 &&
           (info.stx_attributes_mask & info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

RemovalOutcome remove_tree(const fs::path& path, std::span<const FileId> keep) {
    if (!is_plain(path.filename())) {
        return one_leftover(path, invalid_argument());
    }
    return remove_at(path.has_parent_path() ? path.parent_path() : ".", {}, path, keep);
}

RemovalOutcome remove_below(const fs::path& base, const fs::path& relative,
                            std::span<const FileId> keep) {
    if (!is_plain(relative)) {
        return one_leftover(base / relative, invalid_argument());
    }
    return remove_at(base, relative.parent_path(), base / relative, keep);
}

std::error_code remove_file_below(const fs::path& base, const fs::path& relative) {
    if (!is_plain(relative)) {
        return invalid_argument();
    }
    const descriptor::Way folder = open_way(base, relative.parent_path());
    if (folder.failed) {
        return nothing_there(folder.failed) ? std::error_code() : folder.failed;
    }
    return ::unlinkat(folder.folder.get(), relative.filename().c_str(), 0) == 0 || errno == ENOENT
               ? std::error_code()
               : last_error();
}

}  // namespace velmora::platform
