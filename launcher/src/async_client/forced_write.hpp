#pragma once

#include <future>
#include <system_error>

#include "base/file_io.hpp"
#include "base/result.hpp"

namespace velmora {

// A force of a file's written data to disk that runs on a thread of its own, so that the
// caller goes on receiving meanwhile.
using ForcedWrite = std::future<std::error_code>;

// Starts forcing `file` to disk and closes it afterwards.
ForcedWrite force_in_background(File&& file);

// Waits for the force, if one was started, and gives its failure as IOError.
Result<void> settle(ForcedWrite& forced);

}  // namespace velmora
