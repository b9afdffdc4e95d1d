#pragma once

#include "profile/profile.hpp"
#include "util/progress.hpp"

namespace velmora {

// The launcher's managed state, built once at start-up and shared by every command. The
// profile never changes after start-up; the tracker synchronises itself.
struct App {
    Profile profile;
    ProgressTracker tracker;
};

}  // namespace velmora
