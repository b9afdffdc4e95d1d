#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/volume.hpp"

namespace velmora::platform {

namespace {

bool device_of(const std::filesystem::path& path, dev_t& out) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    out = info.st_dev;
    return true;
}

}  // namespace

std::string path_drive(std::string_view text) {
    std::filesystem::path path = std::filesystem::path(text).lexically_normal();
    if (!path.is_absolute()) {
        return {};
    }
    // The nearest existing folder: an install folder is judged before it is made.
    dev_t device = 0;
    while (!device_of(path, device)) {
        if (path == path.root_path()) {
            return {};
        }
        path = path.parent_path();
    }
    // Up the path's own text while the parent lies on the same file system.
    dev_t parent_device = 0;
    while (path != path.root_path() && device_of(path.parent_path(), parent_device) &&
           parent_device == device) {
        path = path.parent_path();
    }
    std::string drive = path.string();
    if (drive.size() > 1 && drive.back() == '/') {
        drive.pop_back();
    }
    return drive;
}

}  // namespace velmora::platform
