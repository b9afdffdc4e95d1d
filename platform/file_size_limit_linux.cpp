#include <csignal>

#include "platform/file_size_limit.hpp"

namespace velmora::platform {

// Past RLIMIT_FSIZE the system sends SIGXFSZ, whose default action ends the process; ignored,
// the write fails with EFBIG instead.
void fail_writes_past_file_size_limit() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace velmora::platform
