#include "base/file_io.hpp"

#include <string>
#include <utility>

#include "platform/link_safe_files.hpp"

namespace velmora {

Result<File, std::error_code> open_file(const std::filesystem::path& path, File::Mode mode) {
    File file;
    if (const auto error = File::open(path, mode, file)) {
        return error;
    }
    return file;
}

std::error_code remove_file(const std::filesystem::path& path) {
    platform::LinkSafeFolder folder;
    std::error_code error = platform::LinkSafeFolder::open(path.parent_path(), folder);
    if (!error) {
        error = folder.remove_file(path.filename().string());
    }
    return error == std::errc::no_such_file_or_directory ? std::error_code() : error;
}

Result<std::string, std::error_code> read_file(const std::filesystem::path& path) {
    std::string content;
    if (const auto error = platform::read_whole_file(path, content)) {
        return error;
    }
    return content;
}

}  // namespace velmora
