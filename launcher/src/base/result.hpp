#pragma once

#include "base/error.hpp"
#include "foundation/result.hpp"

namespace velmora {

// The launcher's results fail with a LauncherError unless they say otherwise.
template <class T, class E = LauncherError>
class Result;

}  // namespace velmora
