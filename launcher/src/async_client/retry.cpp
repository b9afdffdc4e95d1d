/*
 * Computes the wait before each retry: the first delay grown tenfold per retry and capped at the
 * maximum.
 */
#include "async_client/retry.hpp"

#include <algorithm>

namespace velmora {

std::chrono::milliseconds RetryPolicy::delay(unsigned retry) const {
    std::chrono::milliseconds wait = std::min(first_delay, max_delay);
    // With the defaults, retry 3 gives 10, 100, then 1000 ms; retry 0 or 1 gives 10 ms.
    for (unsigned i = 1; i < retry && wait < max_delay; ++i) {
        wait = std::min(wait * 10, max_delay);
    }
    return wait;
}

}  // namespace velmora
