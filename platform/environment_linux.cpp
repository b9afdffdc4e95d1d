/*
 * Expands each %NAME% pair of a text: expand_environment walks from one percent sign to its
 * partner and asks variable(), which reads the process environment and gives /opt for ProgramW6432
 * only when that variable is unset.
 */
#include <cstdlib>
#include <optional>

#include "platform/environment.hpp"

namespace velmora::platform {

namespace {

std::optional<std::string> variable(const std::string& name) {
    if (const char* value = std::getenv(name.c_str())) {
        return std::string(value);
    }
    if (name == "ProgramW6432") {
        return std::string("/opt");
    }
    return std::nullopt;
}

}  // namespace

std::string expand_environment(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto open = text.find('%', pos);
        const auto close = open == std::string_view::npos ? open : text.find('%', open + 1);
        if (close == std::string_view::npos) {
            break;
        }
        out.append(text.substr(pos, open - pos));
        const std::string name(text.substr(open + 1, close - open - 1));
        const auto value = name.empty() ? std::nullopt : variable(name);
        out += value ? *value : std::string(text.substr(open, close - open + 1));
        // Scanning resumes past the closing sign, so "%A%B%" with A unset stays "%A%B%": that sign
        // closed A and never opens B.
        pos = close + 1;
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace velmora::platform
