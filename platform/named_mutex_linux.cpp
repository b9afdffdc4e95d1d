#include <filesystem>
#include <string>
#include <system_error>

#include "platform/named_mutex.hpp"

namespace velmora::platform {

NamedMutex NamedMutex::create(std::string_view name) {
    std::error_code ec;
    const auto file = std::filesystem::temp_directory_path(ec) / (std::string(name) + ".lock");
    if (ec) {
        return NamedMutex(State::Failed, std::nullopt);
    }
    if (auto lock = FileLock::try_lock(file)) {
        return NamedMutex(State::Owned, std::move(lock));
    }
    // The lock file is there but held (or not ours to open): another instance owns it.
    const bool present = std::filesystem::exists(file, ec);
    return NamedMutex(present ? State::AlreadyExists : State::Failed, std::nullopt);
}

}  // namespace velmora::platform
