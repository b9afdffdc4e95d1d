/*
 * Runs a file's sync on a std::async thread that owns the file, and later turns its error code
 * into an IOError.
 */
#include "async_client/forced_write.hpp"

#include <utility>

namespace velmora {

ForcedWrite force_in_background(File&& file) {
    return std::async(std::launch::async,
                      [owned = std::move(file)]() mutable { return owned.sync(); });
}

Result<void> settle(ForcedWrite& forced) {
    if (!forced.valid()) {
        return {};
    }
    if (const auto error = forced.get()) {
        return LauncherError::IOError(error);
    }
    return {};
}

}  // namespace velmora
