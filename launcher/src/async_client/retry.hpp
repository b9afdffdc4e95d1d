#pragma once

#include <chrono>

namespace velmora {

// Exponential back-off without random spread: each delay is ten times the one before, capped.
struct RetryPolicy {
    std::chrono::milliseconds first_delay{10};
    std::chrono::milliseconds max_delay{600'000};
    unsigned max_retries = 10;

    // The wait before retry number `retry` (1 for the first retry).
    std::chrono::milliseconds delay(unsigned retry) const;
};

}  // namespace velmora
