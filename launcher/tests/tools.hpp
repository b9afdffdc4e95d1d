#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace velmora::testing {

// `path` in single quotes for a shell command line; test paths hold no single quote.
inline std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// Runs a shell command in `dir`, its output discarded; true when it exits with 0.
inline bool run(const std::filesystem::path& dir, const std::string& command) {
    const std::string line = "cd " + quoted(dir) + " && " + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

}  // namespace velmora::testing
