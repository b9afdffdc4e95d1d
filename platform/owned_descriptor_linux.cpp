#include <unistd.h>

#include <cerrno>

#include "platform/descriptor_linux.hpp"
#include "platform/owned_descriptor.hpp"

namespace velmora::platform {

// close() is not repeated after EINTR: on Linux the descriptor is gone by then, and a second
// close could take one that another thread has just opened.
std::error_code OwnedDescriptor::close() {
    if (!valid()) {
        return {EBADF, std::system_category()};
    }
    return ::close(release()) == 0 ? std::error_code() : descriptor::last_error();
}

void OwnedDescriptor::discard() {
    if (valid()) {
        ::close(release());
    }
}

}  // namespace velmora::platform
