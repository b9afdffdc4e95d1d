#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <stdexcept>

namespace velmora::testing {

// Lowers the largest file this process may write to `bytes` until destroyed: a write that
// would go beyond it fails part way with EFBIG ("File too large"), as a write to a full disk
// fails with ENOSPC. The signal such a write raises is ignored meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        if (::getrlimit(RLIMIT_FSIZE, &previous_) != 0) {
            throw std::runtime_error("getrlimit failed");
        }
        previous_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{bytes, previous_.rlim_max};
        if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0) {
            throw std::runtime_error("setrlimit failed");
        }
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, previous_handler_);
    }

private:
    rlimit previous_{};
    sighandler_t previous_handler_ = SIG_DFL;
};

}  // namespace velmora::testing
