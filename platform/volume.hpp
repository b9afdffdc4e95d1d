#pragma once

#include <string>
#include <string_view>

namespace velmora::platform {

// The drive part of a path: the start of its text that names the volume holding it; empty when
// the path names none (a relative path). Windows: windows_drive; Linux: the mount point that
// holds the path's nearest existing folder ("/" or "/srv" for "/srv/games/Velmora").
std::string path_drive(std::string_view path);

// The Windows rule on path text: the text up to and including the first ":"; empty when there
// is no ":" or it stands first ("D:\Games" gives "D:", ":\Games" gives "").
std::string windows_drive(std::string_view path);

}  // namespace velmora::platform
