#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace velmora::platform {

// Whether `name` is `prefix` followed by exactly six letters or digits: the random end that a
// temporary folder made from the template prefix + "XXXXXX" gets.
bool is_left_over_name(std::string_view name, std::string_view prefix);

// Removes the temporary folders that earlier runs of a program left in `parent` when they were
// ended before they could remove them: the entries with a left-over name (above) that are
// folders, not links, and belong to this user. Each goes with all it holds, never through a
// link (as remove_tree does); every other entry stays as it is. A missing `parent` holds
// nothing. Returns the first failure; the other folders are still tried.
[[nodiscard]] std::error_code remove_left_over_folders(const std::filesystem::path& parent,
                                                       std::string_view prefix);

}  // namespace velmora::platform
