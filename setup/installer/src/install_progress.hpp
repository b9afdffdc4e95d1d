#pragma once

#include <QtGlobal>
#include <optional>

namespace velmora::installer {

// The progress bar's value for 7-Zip's bytes done of the archive's total: the extraction fills
// 20..100, after the 5 of the copied tools. The ratio is taken in single precision, so a whole
// percentage can land one below its multiple of 20. None when the total is unknown (0).
inline std::optional<int> installProgress(qlonglong done, qlonglong total) {
    if (total == 0) {
        return std::nullopt;
    }
    const float ratio = static_cast<float>(done) / static_cast<float>(total);
    return static_cast<int>(ratio * 80.0 + 20.0);
}

}  // namespace velmora::installer
