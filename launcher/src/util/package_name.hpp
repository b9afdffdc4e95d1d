#pragma once

#include <string_view>

namespace velmora {

// True when a version text can name the package file "<version>.zip" in the download folder.
// The text comes from outside, so it must stay one plain file name there on every system: no
// "/", "\", ":" (a drive or a Windows file stream) or NUL, and neither "." nor "..".
bool is_package_version(std::string_view version);

}  // namespace velmora
