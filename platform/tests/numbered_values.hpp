#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "platform/registry.hpp"

namespace velmora::testing {

// Writes the values "<prefix>-<n>" = "<n>" for n below `count` into `key`, one write each;
// the first failure ends it.
inline std::error_code write_numbered_values(const platform::RegistryKey& key,
                                             std::string_view prefix, int count) {
    for (int n = 0; n < count; ++n) {
        const std::string number = std::to_string(n);
        if (const auto error = key.set_value(std::string(prefix) + "-" + number, number)) {
            return error;
        }
    }
    return {};
}

}  // namespace velmora::testing
