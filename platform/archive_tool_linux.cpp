/*
 * Returns the fixed p7zip names and a plain newline line end.
 */
#include "platform/archive_tool.hpp"

namespace velmora::platform {

ArchiveTool archive_tool() {
    return {"7z", "7z.so", "\n"};
}

}  // namespace velmora::platform
