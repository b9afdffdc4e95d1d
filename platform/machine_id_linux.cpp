#include <fstream>

#include "platform/machine_id.hpp"

namespace velmora::platform {

std::filesystem::path machine_id_file() {
    return "/etc/machine-id";
}

std::optional<std::string> read_machine_id(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) {
        return std::nullopt;
    }
    return line;
}

}  // namespace velmora::platform
