#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_data.hpp"
#include "platform/executable.hpp"
#include "platform/file_lock.hpp"
#include "platform/process_list.hpp"
#include "platform/ui_language.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

extern char** environ;

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;

using velmora::testing::ScopedEnv;
using velmora::testing::TempDir;

struct LocaleCase {
    const char* locale;
    std::optional<std::string> name;
};

class LocaleNames : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleNames, MapsPosixLocaleToLanguageName) {
    EXPECT_EQ(language_name_from_locale(GetParam().locale), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LocaleNames,
    ::testing::Values(LocaleCase{"ko_KR.UTF-8", "ko-KR"}, LocaleCase{"ja_JP@x", "ja-JP"},
                      LocaleCase{"de_DE.ISO-8859-15@euro", "de-DE"}, LocaleCase{"zh_TW", "zh-TW"},
                      LocaleCase{"en", "en"}, LocaleCase{"ja", "ja-JP"},
                      LocaleCase{"ko.UTF-8", "ko-KR"}, LocaleCase{"zh", "zh-CN"},
                      LocaleCase{"zh_HK.UTF-8", "zh-HK"}, LocaleCase{"jam", "jam"},
                      LocaleCase{"C", std::nullopt}, LocaleCase{"C.UTF-8", std::nullopt},
                      LocaleCase{"POSIX", std::nullopt}, LocaleCase{"", std::nullopt},
                      LocaleCase{".UTF-8", std::nullopt}));

struct LanguageEnvCase {
    std::optional<std::string> language, lc_all, lc_messages, lang;
    std::vector<std::string> expected;
};

class PreferredLanguages : public ::testing::TestWithParam<LanguageEnvCase> {};

TEST_P(PreferredLanguages, ReadsVariablesInPriorityOrder) {
    const auto& c = GetParam();
    ScopedEnv env;
    env.set("LANGUAGE", c.language);
    env.set("LC_ALL", c.lc_all);
    env.set("LC_MESSAGES", c.lc_messages);
    env.set("LANG", c.lang);
    EXPECT_EQ(preferred_ui_languages(), c.expected);
}

using Langs = std::vector<std::string>;
INSTANTIATE_TEST_SUITE_P(
    Table, PreferredLanguages,
    ::testing::Values(
        LanguageEnvCase{"ja_JP:en", std::nullopt, std::nullopt, "ko_KR.UTF-8",
                        Langs{"ja-JP", "en", "ko-KR"}},
        LanguageEnvCase{std::nullopt, "fr_FR.UTF-8", "de_DE.UTF-8", "it_IT.UTF-8",
                        Langs{"fr-FR", "de-DE", "it-IT"}},
        LanguageEnvCase{"::pt_BR::", std::nullopt, std::nullopt, std::nullopt, Langs{"pt-BR"}},
        LanguageEnvCase{"ja_JP", std::nullopt, std::nullopt, "ja_JP.UTF-8", Langs{"ja-JP"}},
        LanguageEnvCase{"ja:ko", std::nullopt, std::nullopt, "ja_JP.UTF-8",
                        Langs{"ja-JP", "ko-KR"}},
        LanguageEnvCase{"zh_TW:zh", std::nullopt, std::nullopt, std::nullopt,
                        Langs{"zh-TW", "zh-CN"}},
        LanguageEnvCase{"", "C", "POSIX", "C.UTF-8", Langs{}},
        LanguageEnvCase{std::nullopt, std::nullopt, std::nullopt, std::nullopt, Langs{}}));

struct LangIdCase {
    const char* name;
    std::uint16_t langid;
};

class LangIds : public ::testing::TestWithParam<LangIdCase> {};

TEST_P(LangIds, MapsLanguageNameToWindowsIdentifier) {
    EXPECT_EQ(langid_from_language_name(GetParam().name), GetParam().langid);
}

INSTANTIATE_TEST_SUITE_P(Table, LangIds,
                         ::testing::Values(LangIdCase{"ko-KR", 0x0412}, LangIdCase{"ja-JP", 0x0411},
                                           LangIdCase{"zh-CN", 0x0804}, LangIdCase{"zh-TW", 0x0404},
                                           LangIdCase{"zh-HK", 0x0C04}, LangIdCase{"en-US", 0x0409},
                                           LangIdCase{"en-GB", 0x0809}, LangIdCase{"de-DE", 0x0407},
                                           LangIdCase{"pt-BR", 0x0416}, LangIdCase{"ZH-tw", 0x0404},
                                           LangIdCase{"xx-YY", 0x0409}, LangIdCase{"ko", 0x0409},
                                           LangIdCase{"ko-KR-x", 0x0409}, LangIdCase{"", 0x0409}));

TEST(DefaultUiLangId, TakesTheMostPreferredLanguage) {
    ScopedEnv env;
    env.set("LANGUAGE", std::nullopt);
    env.set("LC_ALL", std::nullopt);
    env.set("LC_MESSAGES", "zh_TW.UTF-8");
    env.set("LANG", "ko_KR.UTF-8");
    EXPECT_EQ(default_ui_langid(), 0x0404);
    env.set("LC_MESSAGES", std::nullopt);
    EXPECT_EQ(default_ui_langid(), 0x0412);
    // A bare code is read with its usual region.
    env.set("LANG", "ja");
    EXPECT_EQ(default_ui_langid(), 0x0411);
    env.set("LANG", "C.UTF-8");
    EXPECT_EQ(default_ui_langid(), 0x0409);
}

struct AppDataCase {
    std::optional<std::string> xdg_config_home, home;
    std::optional<fs::path> expected;
};

class RoamingAppData : public ::testing::TestWithParam<AppDataCase> {};

TEST_P(RoamingAppData, PrefersAbsoluteXdgConfigHomeThenHome) {
    ScopedEnv env;
    env.set("XDG_CONFIG_HOME", GetParam().xdg_config_home);
    env.set("HOME", GetParam().home);
    EXPECT_EQ(roaming_app_data_dir(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RoamingAppData,
    ::testing::Values(AppDataCase{"/srv/cfg", "/home/u", fs::path("/srv/cfg")},
                      AppDataCase{"relative/cfg", "/home/u", fs::path("/home/u/.config")},
                      AppDataCase{"", "/home/u", fs::path("/home/u/.config")},
                      AppDataCase{std::nullopt, "/home/u", fs::path("/home/u/.config")},
                      AppDataCase{std::nullopt, "home/u", std::nullopt},
                      AppDataCase{std::nullopt, std::nullopt, std::nullopt}));

TEST(CurrentExecutable, IsThisTestBinary) {
    const auto path = current_executable_path();
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->is_absolute());
    EXPECT_TRUE(fs::equivalent(*path, VELMORA_BINARY_DIR "/launcher/tests/platform_test"));
}

// A copy of /bin/sleep under a chosen file name, run as a child for the test's duration.
class RenamedSleeper {
public:
    explicit RenamedSleeper(const fs::path& exe) : exe_(exe) {
        fs::copy_file("/bin/sleep", exe_);
        fs::permissions(exe_, fs::perms::owner_all);
        std::string arg0 = exe_.filename().string();
        std::string seconds = "60";
        char* argv[] = {arg0.data(), seconds.data(), nullptr};
        if (::posix_spawn(&pid_, exe_.c_str(), nullptr, nullptr, argv, environ) != 0) {
            throw std::runtime_error("posix_spawn failed");
        }
    }
    ~RenamedSleeper() { stop(); }

    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    pid_t pid() const { return pid_; }

private:
    fs::path exe_;
    pid_t pid_ = -1;
};

std::optional<ProcessEntry> find_pid(std::uint32_t pid) {
    const auto all = process_snapshot();
    const auto it =
        std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.pid == pid; });
    if (it == all.end()) {
        return std::nullopt;
    }
    return *it;
}

TEST(ProcessSnapshot, ListsChildByExecutableFileNameAndPath) {
    const TempDir dir;
    const fs::path exe = dir / "Velmora.exe";
    RenamedSleeper child(exe);
    const auto pid = static_cast<std::uint32_t>(child.pid());
    const auto entry = find_pid(pid);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, "Velmora.exe");
    EXPECT_TRUE(fs::equivalent(entry->exe, exe));

    child.stop();
    const auto after = find_pid(pid);
    EXPECT_FALSE(after && after->name == "Velmora.exe");
}

TEST(ProcessSnapshot, IncludesThisProcess) {
    EXPECT_EQ(current_process_id(), static_cast<std::uint32_t>(::getpid()));
    const auto self = find_pid(current_process_id());
    ASSERT_TRUE(self.has_value());
    EXPECT_EQ(self->name, "platform_test");
}

TEST(FileLock, IsExclusiveUntilReleased) {
    const TempDir dir;
    const fs::path path = dir / "guard.lock";
    auto first = FileLock::try_lock(path);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(FileLock::try_lock(path).has_value());
    FileLock moved = std::move(*first);
    first.reset();
    EXPECT_FALSE(FileLock::try_lock(path).has_value());
    { [[maybe_unused]] FileLock released = std::move(moved); }
    EXPECT_TRUE(FileLock::try_lock(path).has_value());
    EXPECT_TRUE(fs::exists(path));
}

TEST(FileLock, HeldByAnotherProcessUntilItIsKilled) {
    const TempDir dir;
    const fs::path path = dir / "guard.lock";
    // The shell locks descriptor 9 through the flock helper and then becomes the sleeper, so
    // from then on exactly one process holds the lock.
    std::string sh = "sh", flag = "-c", script = "exec 9>\"$0\" && flock 9 && exec sleep 60",
                target = path.string();
    char* argv[] = {sh.data(), flag.data(), script.data(), target.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawnp(&pid, "sh", nullptr, nullptr, argv, environ), 0);
    // The child takes the lock at its own pace. The helper holds it too until it has ended,
    // which the shell waits for before it execs the sleeper.
    for (;;) {
        const auto entry = find_pid(static_cast<std::uint32_t>(pid));
        if (entry && entry->name == "sleep") {
            break;
        }
        ASSERT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the locking shell ended";
        ::usleep(1000);
    }
    EXPECT_FALSE(FileLock::try_lock(path).has_value());
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_TRUE(FileLock::try_lock(path).has_value());
}

TEST(FileLock, UnopenablePathGivesNone) {
    const TempDir dir;
    EXPECT_FALSE(FileLock::try_lock(dir / "missing" / "guard.lock").has_value());
}

}  // namespace
}  // namespace velmora::platform
