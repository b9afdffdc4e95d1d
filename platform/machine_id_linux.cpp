/*
 * Locates the Linux machine identifier file and returns its first line as the identifier.
 */
#include "platform/file.hpp"
#include "platform/machine_id.hpp"

namespace velmora::platform {

std::filesystem::path machine_id_file() {
    return "/etc/machine-id";
}

std::error_code read_machine_id(const std::filesystem::path& file, std::string& out) {
    std::string text;
    if (const auto error = read_whole_file(file, text)) {
        return error;
    }
    // Without a newline, find gives npos and substr keeps the whole text, so an empty file yields
    // an empty identifier.
    out = text.substr(0, text.find('\n'));
    return {};
}

}  // namespace velmora::platform
