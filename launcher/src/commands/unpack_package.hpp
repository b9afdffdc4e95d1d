#pragma once

#include <string_view>

#include "base/result.hpp"
#include "profile/profile.hpp"
#include "util/progress.hpp"

namespace velmora {

// Extracts <download folder>/<remote>.zip into the game client folder of `profile.name`,
// counting on `tracker`, and deletes the archive once every entry has succeeded. Files of the
// web view that are there already are kept: it may hold them open while it runs.
Result<void> unzip_archive(const Profile& profile, std::string_view remote,
                           ProgressTracker tracker);

// unzip_archive for an asynchronous command. Every task has a thread of its own, so the long
// extraction may block it without holding up other tasks; the entries run on the TBB pool.
Result<void> run_unzip_blocking(const Profile& profile, std::string_view remote,
                                ProgressTracker tracker);

}  // namespace velmora
