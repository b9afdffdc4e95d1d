/*
 * Checks the platform's folder and environment helpers against the process environment, which each
 * test changes through a ScopedEnv. Table rows drive roaming_app_data_dir; single tests pin the
 * executable path, %NAME% expansion with its programs-folder fallback, and the common programs
 * folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "platform/app_data.hpp"
#include "platform/current_executable.hpp"
#include "platform/environment.hpp"
#include "platform/shell_folders.hpp"
#include "testing/scoped_env.hpp"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;
using velmora::testing::ScopedEnv;

// One row: the two values handed to env.set as written, and the folder expected, or std::nullopt
// when the call must report an error.
struct AppDataCase {
    std::optional<std::string> xdg_config_home, home;
    std::optional<fs::path> expected;
};

class RoamingAppData : public ::testing::TestWithParam<AppDataCase> {};

TEST_P(RoamingAppData, PrefersAbsoluteXdgConfigHomeThenHome) {
    ScopedEnv env;
    env.set("XDG_CONFIG_HOME", GetParam().xdg_config_home);
    env.set("HOME", GetParam().home);
    fs::path folder;
    const auto error = roaming_app_data_dir(folder);
    // A failed call compares as std::nullopt, so one column holds both outcomes.
    EXPECT_EQ(error ? std::nullopt : std::optional<fs::path>(folder), GetParam().expected);
}

// XDG_CONFIG_HOME counts only when absolute: relative or empty text falls back to HOME plus
// .config, and a relative or missing HOME is an error.
INSTANTIATE_TEST_SUITE_P(
    Table, RoamingAppData,
    ::testing::Values(AppDataCase{"/srv/cfg", "/home/u", fs::path("/srv/cfg")},
                      AppDataCase{"relative/cfg", "/home/u", fs::path("/home/u/.config")},
                      AppDataCase{"", "/home/u", fs::path("/home/u/.config")},
                      AppDataCase{std::nullopt, "/home/u", fs::path("/home/u/.config")},
                      AppDataCase{std::nullopt, "home/u", std::nullopt},
                      AppDataCase{std::nullopt, std::nullopt, std::nullopt}));

TEST(CurrentExecutable, IsThisTestBinary) {
    fs::path path;
    ASSERT_FALSE(current_executable_path(path));
    EXPECT_TRUE(path.is_absolute());
    // fs::equivalent compares file identity, so another spelling of the same file still passes.
    EXPECT_TRUE(fs::equivalent(path, VELMORA_BINARY_DIR "/platform/tests/platform_test"));
}

TEST(EnvironmentTest, ExpandsSetVariablesAndTheProgramsFolderFallback) {
    ScopedEnv env;
    env.set("VELMORA_TEST_A", "alpha");
    env.set("VELMORA_TEST_UNSET", std::nullopt);
    env.set("ProgramW6432", std::nullopt);
    // With ProgramW6432 unset the expansion still yields /opt.
    EXPECT_EQ(velmora::platform::expand_environment("%ProgramW6432%"), "/opt");
    // Unknown names and stray percent signs stay as written; every occurrence of a known name is
    // replaced.
    const std::pair<const char*, const char*> cases[] = {
        {"%VELMORA_TEST_A%/x", "alpha/x"},
        {"a%VELMORA_TEST_A%b%VELMORA_TEST_A%", "aalphabalpha"},
        {"%VELMORA_TEST_UNSET%/x", "%VELMORA_TEST_UNSET%/x"},
        {"100% sure", "100% sure"},
        {"%%", "%%"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(velmora::platform::expand_environment(text), expected) << text;
    }
    // Once set, the variable's own value replaces the fallback.
    env.set("ProgramW6432", "/srv/programs");
    EXPECT_EQ(velmora::platform::expand_environment("%ProgramW6432%"), "/srv/programs");
}

TEST(ShellFoldersTest, CommonProgramsFolderComesFromTheSettingOrTheSystemDefault) {
    ScopedEnv env;
    fs::path folder;
    env.set("VELMORA_COMMON_PROGRAMS", std::nullopt);
    // A false error means success; an unset setting gives the system default.
    ASSERT_FALSE(velmora::platform::common_programs_dir(folder));
    EXPECT_EQ(folder, "/usr/local/share/applications");
    env.set("VELMORA_COMMON_PROGRAMS", "/tmp/programs");
    ASSERT_FALSE(velmora::platform::common_programs_dir(folder));
    EXPECT_EQ(folder, "/tmp/programs");
    // Empty or relative settings are errors, not a fall back to the default.
    for (const char* unusable : {"", "relative/programs"}) {
        env.set("VELMORA_COMMON_PROGRAMS", unusable);
        EXPECT_TRUE(velmora::platform::common_programs_dir(folder)) << unusable;
    }
}

}  // namespace
}  // namespace velmora::platform
