#pragma once

#include <string_view>
#include <system_error>

#include "platform/file_lock.hpp"

namespace velmora::platform {

// A system-wide named mutex owned by this process until it ends (or the object goes), used as a
// single-instance guard. Linux: the lock file "<name>.lock" (FileLock) in $XDG_RUNTIME_DIR when
// that is an absolute path, else in /tmp; never in TMPDIR, which differs between the shells
// that start two programs.
class NamedMutex {
public:
    enum class State {
        Owned,          // this process holds it
        AlreadyExists,  // another process holds it
    };

    // Takes the mutex `name` into `out`, or finds it held by another process; the system's
    // error when it cannot be made at all.
    [[nodiscard]] static std::error_code create(std::string_view name, NamedMutex& out);

    State state() const { return state_; }

private:
    State state_ = State::AlreadyExists;  // until create() takes it
    FileLock lock_;
};

}  // namespace velmora::platform
