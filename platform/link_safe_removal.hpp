#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

namespace velmora::platform {

// A file's identity on its volume: every name of one file (hard links) has the same.
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;

    bool operator==(const FileId&) const = default;
};

// The identity of the file that `path` names, links followed.
[[nodiscard]] std::error_code file_id_of(const std::filesystem::path& path, FileId& out);

// Removes what `path` names and, when that is a folder, everything in it, as
// `rm -r --one-file-system` does, and never through a link:
// - a link, at `path` itself or anywhere below it, is removed as a link; its target is never
//   entered. Links among the folders above `path` are followed, as for any path;
// - each folder is opened relative to its parent without following a link, so that a folder
//   swapped for a link during the walk cannot lead outside;
// - a folder of another file system than `path`'s (a mount point below it) stays with all it
//   holds ("invalid cross-device link");
// - the files in `keep` stay, and with them the folders that hold them ("directory not
//   empty"), as Windows keeps the file of a running program.
// Everything else is removed; the first failure is returned. `path` must end in a name, not in
// a separator, "." or "..": anything else is an invalid argument.
[[nodiscard]] std::error_code remove_tree(const std::filesystem::path& path,
                                          std::span<const FileId> keep);

}  // namespace velmora::platform
