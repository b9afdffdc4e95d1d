#pragma once

#include <string_view>

namespace velmora::platform {

// The 7-Zip console program and its codec library as this system names them, and the line end
// the program writes. Windows: "7z.exe", "7z.dll", "\r\n"; Linux (p7zip): "7z", "7z.so", "\n".
struct ArchiveTool {
    std::string_view program;
    std::string_view library;
    std::string_view line_end;
};

ArchiveTool archive_tool();

}  // namespace velmora::platform
