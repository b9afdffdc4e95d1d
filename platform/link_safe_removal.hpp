#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

namespace velmora::platform {

// A file's identity on its volume: every name of one file (hard links) has the same.
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;

    bool operator==(const FileId&) const = default;
};

// The identity of the file that `path` names, links followed.
[[nodiscard]] std::error_code file_id_of(const std::filesystem::path& path, FileId& out);

// True when `path` names the root of a mount (a bind mount of the same file system too); a
// link there is not followed.
[[nodiscard]] bool is_mount_root(const std::filesystem::path& path);

// One entry that a removal left in place for a reason of its own.
struct Leftover {
    std::filesystem::path path;
    std::error_code reason;
};

// What a removal left in place. A folder that stays only because something below it stays is
// not counted: the entries that hold it are.
struct RemovalOutcome {
    // The first leftovers in the order the walk met them, at most `kListed` of them.
    static constexpr std::size_t kListed = 16;
    std::vector<Leftover> left;
    // All leftovers, listed or not.
    std::size_t left_count = 0;
    // True when a file of the kept ones stayed (and with it the folders that hold it).
    bool kept = false;

    bool complete() const { return left_count == 0; }
};

// Removes what `relative` names below the folder `base` and, when that is a folder,
// everything in it, as `rm -r --one-file-system` does, and never through a link:
// - `base` is reached as any path is, links followed; the folders from it down to the entry are
//   opened one by one, each in one system call that refuses a link or a mount in its place
//   (bind mounts of the same file system too). Such a folder on the way is the one leftover,
//   and nothing is removed ("too many levels of symbolic links", "invalid cross-device link");
// - a link, at the entry itself or anywhere below it, is removed as a link; its target is
//   never entered;
// - each folder below is opened relative to its parent in the same way, so that a link or a
//   mount swapped in during the walk cannot lead outside; at most a few descriptors are open at
//   once, whatever the depth of the tree;
// - a mount root, at the entry itself or below it, and a folder of another file system below
//   it stay with all they hold ("invalid cross-device link");
// - the files in `keep` stay, and with them the folders that hold them, as Windows keeps the
//   file of a running program; they are no leftovers.
// Everything else is removed. Nothing at that place (a missing folder or a file on the way)
// leaves nothing. `relative` must be plain names ("a/b", none of them empty, "." or ".."):
// anything else is one leftover, "invalid argument".
[[nodiscard]] RemovalOutcome remove_below(const std::filesystem::path& base,
                                          const std::filesystem::path& relative,
                                          std::span<const FileId> keep = {});

// remove_below of the last name of `path` from the folder above it, whose own way is reached
// as any path is. `path` must end in a name, not in a separator, "." or "..".
[[nodiscard]] RemovalOutcome remove_tree(const std::filesystem::path& path,
                                         std::span<const FileId> keep);

// Removes the entry `relative` below `base` that is not a folder (a link goes as a link), with
// the way to it opened as remove_below opens it: a link or a mount on the way is that error,
// and a folder at the entry stays (is a directory). Nothing there is no error.
[[nodiscard]] std::error_code remove_file_below(const std::filesystem::path& base,
                                                const std::filesystem::path& relative);

}  // namespace velmora::platform
