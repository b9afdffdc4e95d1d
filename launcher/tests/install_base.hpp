#pragma once

#include <filesystem>

#include "testing/files.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_dir.hpp"

namespace velmora::testing {

// A fresh install base for one test, as a started launcher leaves it (with its Caches folder):
// XDG_CONFIG_HOME names a roaming folder of the test's own, whose install path file names the
// base.
class InstallBase {
public:
    InstallBase() {
        std::filesystem::create_directories(path_ / "Caches");
        write_file(root_ / "roaming" / "elauncher" / ".install_path.txt", path_.string());
        env_.set("XDG_CONFIG_HOME", (root_ / "roaming").string());
    }

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& sub) const { return path_ / sub; }
    // The folder that holds the base, for what lies outside it.
    const std::filesystem::path& root() const { return root_.path(); }

private:
    TempDir root_;
    std::filesystem::path path_ = root_ / "base";
    ScopedEnv env_;
};

}  // namespace velmora::testing
