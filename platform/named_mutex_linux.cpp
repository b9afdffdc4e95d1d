#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/descriptor_linux.hpp"
#include "platform/named_mutex.hpp"

namespace velmora::platform {

namespace {

namespace fs = std::filesystem;

fs::path machine_folder() {
    const char* root = std::getenv("VELMORA_LOCK_ROOT");
    return root != nullptr && *root != '\0' ? root : "/run/lock";
}

// The user's own folder in the machine's one: made when missing, and refused when it is a link,
// not a folder, another user's, or open to others, since a folder that another user controls
// would let them hold or read this user's locks.
std::error_code user_folder(fs::path& out) {
    const fs::path folder = machine_folder() / ("velmora-" + std::to_string(::geteuid()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return descriptor::last_error();
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        return descriptor::last_error();
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return std::make_error_code(std::errc::permission_denied);
    }
    out = folder;
    return {};
}

}  // namespace

std::error_code mutex_folder(MutexScope scope, fs::path& out) {
    if (scope == MutexScope::Machine) {
        out = machine_folder();
        return {};
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && fs::path(runtime).is_absolute()) {
        out = runtime;
        return {};
    }
    return user_folder(out);
}

std::error_code NamedMutex::create(std::string_view name, MutexScope scope, NamedMutex& out) {
    fs::path folder;
    FileLock lock;
    std::error_code error = mutex_folder(scope, folder);
    if (!error) {
        error = FileLock::try_lock(folder / (std::string(name) + ".lock"), lock);
    }
    if (error && error != std::errc::resource_unavailable_try_again) {
        return error;
    }
    out.state_ = error ? State::AlreadyExists : State::Owned;
    out.lock_ = std::move(lock);
    return {};
}

}  // namespace velmora::platform
