#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::unzip {

// An entry name as a path below the extraction folder, or nothing when the name could reach
// outside it: a NUL character, a drive or network prefix, a leading separator, or ".." that
// climbs above the start. Both "/" and "\" separate; "." and empty components are dropped and
// ".." is resolved, so the result holds plain components only (none for the folder itself).
std::optional<std::filesystem::path> safe_relative_path(std::string_view name);

// The text by which a safe relative path names its file: its components joined by "/", with
// ASCII letters in lower case when the file system ignores letter case. Entries with the same
// key write the same file.
std::string target_key(const std::filesystem::path& relative, bool ignore_case);

}  // namespace velmora::unzip
