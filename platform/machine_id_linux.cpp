#include "platform/file.hpp"
#include "platform/machine_id.hpp"

namespace velmora::platform {

std::filesystem::path machine_id_file() {
    return "/etc/machine-id";
}

std::optional<std::string> read_machine_id(const std::filesystem::path& file) {
    std::string text;
    if (read_whole_file(file, text) || text.empty()) {
        return std::nullopt;
    }
    return text.substr(0, text.find('\n'));
}

}  // namespace velmora::platform
