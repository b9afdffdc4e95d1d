#pragma once

#include <optional>
#include <string_view>

#include "platform/file_lock.hpp"

namespace velmora::platform {

// A system-wide named mutex owned by this process until it ends (or the object goes), used as a
// single-instance guard. Linux: the lock file "<temp>/<name>.lock" (FileLock).
class NamedMutex {
public:
    enum class State {
        Owned,          // this process holds it
        AlreadyExists,  // another process holds it
        Failed,         // it could not be made at all
    };

    static NamedMutex create(std::string_view name);

    State state() const { return state_; }

private:
    NamedMutex(State state, std::optional<FileLock> lock) : state_(state), lock_(std::move(lock)) {}

    State state_;
    std::optional<FileLock> lock_;
};

}  // namespace velmora::platform
