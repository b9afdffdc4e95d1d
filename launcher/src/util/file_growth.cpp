/*
 * A writer updates a length or a done flag under one mutex and wakes every waiting reader, which
 * rechecks both on each wakeup.
 */
#include "util/file_growth.hpp"

namespace velmora {

void FileGrowth::grown_to(std::uint64_t length) {
    {
        const std::lock_guard lock(mutex_);
        length_ = length;
    }
    changed_.notify_all();
}

void FileGrowth::done() {
    {
        const std::lock_guard lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
}

std::optional<std::uint64_t> FileGrowth::wait_beyond(std::uint64_t known) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_ || length_ > known; });
    // Done takes precedence even when the length also grew past known.
    if (done_) {
        return std::nullopt;
    }
    return length_;
}

}  // namespace velmora
