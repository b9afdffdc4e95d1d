#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/file_lock.hpp"

namespace velmora::platform {

// Who a named mutex keeps apart.
enum class MutexScope {
    Machine,  // every process of the machine, whichever user and session started it
    User,     // the processes of one user
};

// The folder of a scope's lock files, the one rule of all three programs. Machine: the fixed
// folder $VELMORA_LOCK_ROOT (for tests), else /run/lock (open to every user, sticky, kept in
// memory), whatever TMPDIR, HOME or XDG_RUNTIME_DIR say. User: $XDG_RUNTIME_DIR when it is an
// absolute path, else "velmora-<uid>" in the machine's folder, made on first use (mode 0700) and
// used only while it is a folder of this user that no one else may write; never TMPDIR.
[[nodiscard]] std::error_code mutex_folder(MutexScope scope, std::filesystem::path& out);

// A named mutex owned by this process until it ends (or the object goes), used as a
// single-instance guard. Linux: the lock file "<name>.lock" (FileLock) in the scope's folder.
class NamedMutex {
public:
    enum class State {
        Owned,          // this process holds it
        AlreadyExists,  // another process holds it
    };

    // Takes the mutex `name` of `scope` into `out`, or finds it held by another process; the
    // system's error when it cannot be made at all.
    [[nodiscard]] static std::error_code create(std::string_view name, MutexScope scope,
                                                NamedMutex& out);

    // Takes over the mutex `name` of `scope` that the parent process handed down as `handle`
    // (start_hidden's `inherited`): Owned when `handle` is that mutex (Linux: a descriptor of its
    // lock file, FileLock::adopt), AlreadyExists when it is that mutex but another process
    // holds it; an error, `handle` not taken over, when it is not open or is something else.
    [[nodiscard]] static std::error_code adopt(NativeHandle handle, std::string_view name,
                                               MutexScope scope, NamedMutex& out);

    State state() const { return state_; }
    // The handle that holds the mutex, to hand to a started program (start_hidden's
    // `inherited`), which then holds it too until both have ended; meaningful only while Owned.
    NativeHandle handle() const { return lock_.handle(); }

private:
    // The outcome of taking `lock` into `out`: held, held by another, or the error.
    [[nodiscard]] static std::error_code settle(std::error_code taken, FileLock& lock,
                                                NamedMutex& out);

    State state_ = State::AlreadyExists;  // until create() takes it
    FileLock lock_;
};

}  // namespace velmora::platform
