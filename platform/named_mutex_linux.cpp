#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/named_mutex.hpp"

namespace velmora::platform {

namespace {

// The folder of the lock files: the user's runtime folder, else one that every user has.
std::filesystem::path lock_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && std::filesystem::path(runtime).is_absolute()) {
        return runtime;
    }
    return "/tmp";
}

}  // namespace

std::error_code NamedMutex::create(std::string_view name, NamedMutex& out) {
    FileLock lock;
    const auto error = FileLock::try_lock(lock_folder() / (std::string(name) + ".lock"), lock);
    if (error && error != std::errc::resource_unavailable_try_again) {
        return error;
    }
    out.state_ = error ? State::AlreadyExists : State::Owned;
    out.lock_ = std::move(lock);
    return {};
}

}  // namespace velmora::platform
