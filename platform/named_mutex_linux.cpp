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

namespace {

// The lock file of the mutex `name` of `scope`: "<name>.lock" in the scope's folder.
std::error_code lock_file(std::string_view name, MutexScope scope, fs::path& out) {
    fs::path folder;
    if (const auto error = mutex_folder(scope, folder)) {
        return error;
    }
    out = folder / (std::string(name) + ".lock");
    return {};
}

}  // namespace

std::error_code NamedMutex::settle(std::error_code taken, FileLock& lock, NamedMutex& out) {
    if (taken && taken != std::errc::resource_unavailable_try_again) {
        return taken;
    }
    out.state_ = taken ? State::AlreadyExists : State::Owned;
    out.lock_ = std::move(lock);
    return {};
}

std::error_code NamedMutex::create(std::string_view name, MutexScope scope, NamedMutex& out) {
    fs::path file;
    FileLock lock;
    const std::error_code error = lock_file(name, scope, file);
    return settle(error ? error : FileLock::try_lock(file, lock), lock, out);
}

std::error_code NamedMutex::adopt(NativeHandle handle, std::string_view name, MutexScope scope,
                                  NamedMutex& out) {
    fs::path file;
    FileLock lock;
    const std::error_code error = lock_file(name, scope, file);
    return settle(error ? error : FileLock::adopt(file, handle, lock), lock, out);
}

}  // namespace velmora::platform
