/*
 * Turns the platform's error-code file calls into Results that hold the opened file or file
 * content, or the system's error.
 */
#include "base/file_io.hpp"

#include <string>
#include <utility>

namespace velmora {

Result<File, std::error_code> open_file(const std::filesystem::path& path, File::Mode mode) {
    File file;
    if (const auto error = File::open(path, mode, file)) {
        return error;
    }
    return file;
}

Result<std::string, std::error_code> read_file(const std::filesystem::path& path) {
    std::string content;
    // On failure any partly read content is dropped and only the error returns.
    if (const auto error = platform::read_whole_file(path, content)) {
        return error;
    }
    return content;
}

}  // namespace velmora
