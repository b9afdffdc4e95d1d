#pragma once

#include <system_error>
#include <utility>

namespace velmora::platform {

// The system's handle of an open file, folder or pipe end (a file descriptor on Linux).
using NativeHandle = int;

// A handle owned by one object and closed when that object ends. Moving it hands the handle
// on: the object moved from holds none, and the object moved into closes what it held first.
class OwnedDescriptor {
public:
    OwnedDescriptor() = default;  // holds none
    // Takes ownership of `handle`; the system's invalid value, which a failed open returns,
    // means none.
    explicit OwnedDescriptor(NativeHandle handle) : handle_(handle) {}
    OwnedDescriptor(OwnedDescriptor&& other) noexcept : handle_(other.release()) {}
    OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
        if (this != &other) {
            discard();
            handle_ = other.release();
        }
        return *this;
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    ~OwnedDescriptor() { discard(); }

    bool valid() const { return handle_ != kNone; }
    NativeHandle get() const { return handle_; }
    // Gives the handle up to the caller, who closes it; this object then holds none.
    NativeHandle release() { return std::exchange(handle_, kNone); }
    // Closes the handle now and says whether the system did; holding none is a bad handle.
    [[nodiscard]] std::error_code close();

private:
    static constexpr NativeHandle kNone = -1;

    // Closes the handle, if any, where nobody is left to hear of a failure.
    void discard();

    NativeHandle handle_ = kNone;
};

}  // namespace velmora::platform
