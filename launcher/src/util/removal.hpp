#pragma once

#include <filesystem>

#include "base/result.hpp"

namespace velmora {

// The launcher's removals, each of a path below the install base. The folders from the install
// base down to the path are opened one by one without following a link or entering another
// mount: a link or a mount among them fails the removal before anything is deleted, naming that
// folder. A link at the path itself, or below it, goes as a link, its target untouched. Nothing
// at the path is no failure, and a removal creates nothing. A path that does not lie below the
// install base is refused. Failures are IOError with the text "<path>: <reason>".

// Removes the file at `path`; a folder there stays, and fails the removal.
Result<void> remove_file_in_install_base(const std::filesystem::path& path);
// Removes what `path` names with all it holds; a mount inside stays with all it holds.
Result<void> remove_folder_in_install_base(const std::filesystem::path& path);

}  // namespace velmora
