/*
 * Checks the platform layer against the live Linux system: locale and environment parsing into
 * language tags, ASCII-only case folding, the choice of config folder, this program's own path,
 * the process list read while real children run, advisory file locks across owners, threads and
 * processes, and the move rules of each type that owns a descriptor. Tests set environment
 * variables through ScopedEnv and keep every file they make under a TempDir. Several helpers read
 * /proc themselves, so the kernel's view is checked without going through the code under test.
 * Platform calls return an error value that is falsy on success, hence the many ASSERT_FALSE and
 * EXPECT_FALSE around them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/app_data.hpp"
#include "platform/ascii_case.hpp"
#include "platform/current_executable.hpp"
#include "platform/detached_process.hpp"
#include "platform/file.hpp"
#include "platform/file_lock.hpp"
#include "platform/link_safe_files.hpp"
#include "platform/owned_descriptor.hpp"
#include "platform/process_list.hpp"
#include "platform/ui_language.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

// Passed to posix_spawn so spawned children inherit this process's environment.
extern char** environ;

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;

using velmora::testing::ScopedEnv;
using velmora::testing::TempDir;

// One table row: a POSIX locale string and the tag it should map to, where nullopt means the
// locale names no language.
struct LocaleCase {
    const char* locale;
    std::optional<std::string> name;
};

class LocaleNames : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleNames, MapsPosixLocaleToLanguageName) {
    EXPECT_EQ(language_name_from_locale(GetParam().locale), GetParam().name);
}

// The rows show that the codeset after '.' and the modifier after '@' are dropped and '_' becomes
// '-'. Bare "ja", "ko" and "zh" gain a region ("zh" becomes "zh-CN"), while "en" and the unknown
// "jam" stay bare. "C", "POSIX", the empty string and a codeset alone give no language.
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

// Each variable's value is handed to ScopedEnv::set as it stands; `expected` is the whole ordered
// list the function must return.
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
// All sources are combined in the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG rather than the first
// one winning. LANGUAGE is split on ':' with empty items skipped, a tag already listed is not
// repeated ("ja" and "ja_JP.UTF-8" both give ja-JP once), and C or POSIX values add nothing.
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

// Only A-Z fold, in every locale: bytes of other scripts and of UTF-8 sequences stay apart.
TEST(AsciiCase, FoldsOnlyTheAsciiLetters) {
    // Pairs that differ only by bit 0x20 but lie outside A-Z must stay unequal: "\xC4"/"\xE4"
    // (Latin-1 letters), the UTF-8 pair "\xC3\x84"/"\xC3\xA4", and "["/"{". A length difference
    // ("a"/"ab") is also unequal.
    const struct {
        std::string_view a, b;
        bool equal;
    } cases[] = {
        {"ZH-tw", "zh-TW", true}, {"HKEY_Local_Machine", "hkey_local_machine", true},
        {"\xC4", "\xE4", false},  {"\xC3\x84", "\xC3\xA4", false},
        {"it-IT", "IT-it", true}, {"a", "ab", false},
        {"[", "{", false},        {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(equal_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
    // Only 'C', 'U', 'T', 'F' and 'Z' change; '@' just below 'A', '[' just above 'Z', '`' and the
    // byte "\xC4" are left as they are.
    EXPECT_EQ(ascii_lowercase("Charset=UTF-8 \xC4@Z[`"), "charset=utf-8 \xC4@z[`");
}

// A nullopt `expected` means roaming_app_data_dir must report an error.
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
    // The folder's contents are ignored when an error is returned, so a failure compares as
    // nullopt whatever was written into `folder`.
    EXPECT_EQ(error ? std::nullopt : std::optional<fs::path>(folder), GetParam().expected);
}

// An absolute XDG_CONFIG_HOME is used as it is. A relative or empty one falls back to HOME plus
// ".config". A relative HOME or no HOME at all is an error.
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
    // fs::equivalent compares the files themselves, so the check still passes if the build folder
    // is reached through a symlink.
    EXPECT_TRUE(fs::equivalent(path, VELMORA_BINARY_DIR "/launcher/tests/platform_test"));
}

// A copy of /bin/sleep under a chosen file name, run as a child for the test's duration.
class RenamedSleeper {
public:
    // Copying the binary gives the child the chosen file name, and argv[0] is set to that name
    // too. The 60-second sleep keeps it alive for the whole test. A failed spawn throws, so no
    // object exists without a running child.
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

    // SIGKILL followed by waitpid reaps the child so no zombie is left behind; resetting pid_ to
    // -1 makes a later call, such as the destructor's after an explicit stop, do nothing.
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

// Takes a full snapshot and returns a copy of the entry with this pid, or nullopt; a failed
// snapshot is recorded as a test failure and the search then runs over whatever was filled in.
std::optional<ProcessEntry> find_pid(std::uint32_t pid) {
    std::vector<ProcessEntry> all;
    EXPECT_FALSE(process_snapshot(all));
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
    // Once reaped, the pid may already belong to an unrelated process, so the check only requires
    // that it is no longer listed under the child's name.
    EXPECT_FALSE(after && after->name == "Velmora.exe");
}

// A running program whose file was deleted, or replaced by a new one, is still listed under the
// name and path it was started from.
TEST(ProcessSnapshot, ListsAChildWhoseFileWasDeletedOrReplacedByItsOwnName) {
    const TempDir dir;
    const std::function<void(const fs::path&)> changes[] = {
        [](const fs::path& exe) { fs::remove(exe); },
        [](const fs::path& exe) {
            // Writing a new file and renaming it over the old one gives the path a new inode,
            // while the running child keeps the old one.
            velmora::testing::write_file(exe.string() + ".new", "the next version");
            fs::rename(exe.string() + ".new", exe);
        },
    };
    for (const auto& change : changes) {
        const fs::path exe = dir / "Velmora.exe";
        RenamedSleeper child(exe);
        change(exe);
        const auto entry = find_pid(static_cast<std::uint32_t>(child.pid()));
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->name, "Velmora.exe");
        // Compared by path rather than with fs::equivalent, because the file at that path is now
        // gone or is a different file.
        EXPECT_EQ(entry->exe, exe);
        child.stop();
        // Removed so the next round's copy_file, which does not overwrite, can create the file
        // again; after the rename case the path still exists.
        fs::remove(exe);
    }
}

// A file whose name really ends in " (deleted)" keeps it while it is still there.
TEST(ProcessSnapshot, KeepsANameThatOnlyLooksDeleted) {
    const TempDir dir;
    // The kernel appends " (deleted)" to the exe link of a deleted file, so a real name with that
    // suffix must not be stripped while the file still exists.
    const fs::path exe = dir / "Velmora.exe (deleted)";
    RenamedSleeper child(exe);
    const auto entry = find_pid(static_cast<std::uint32_t>(child.pid()));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, "Velmora.exe (deleted)");
}

TEST(ProcessSnapshot, IncludesThisProcess) {
    EXPECT_EQ(current_process_id(), static_cast<std::uint32_t>(::getpid()));
    const auto self = find_pid(current_process_id());
    ASSERT_TRUE(self.has_value());
    // The test binary's own file name.
    EXPECT_EQ(self->name, "platform_test");
}

// The probe succeeds only if no one else holds the lock, and it releases the lock again when it
// goes out of scope at return.
bool lock_is_free(const fs::path& path) {
    FileLock probe;
    return !FileLock::try_lock(path, probe);
}

TEST(FileLock, IsExclusiveUntilReleased) {
    const TempDir dir;
    const fs::path path = dir / "guard.lock";
    FileLock first;
    ASSERT_FALSE(FileLock::try_lock(path, first));
    EXPECT_TRUE(first.held());
    FileLock second;
    // A held lock makes try_lock fail at once with this error instead of blocking, and the losing
    // owner is left empty.
    EXPECT_EQ(FileLock::try_lock(path, second), std::errc::resource_unavailable_try_again);
    EXPECT_FALSE(second.held());
    // The lock moves with its owner, so it is still held afterwards.
    FileLock moved = std::move(first);
    EXPECT_FALSE(lock_is_free(path));
    { [[maybe_unused]] FileLock released = std::move(moved); }
    EXPECT_TRUE(lock_is_free(path));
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
    // The child takes the lock at its own pace; a failed try is the sign it holds it. Once the
    // shell has become the sleeper, the flock tool it ran (which shares the lock) has ended too.
    const fs::path child_exe = "/proc/" + std::to_string(pid) + "/exe";
    std::error_code ignored;
    // Waits until the lock is taken and /proc shows the child's executable as sleep. A failed
    // read_symlink yields an empty path, which keeps the loop going.
    while (lock_is_free(path) || fs::read_symlink(child_exe, ignored).filename() != "sleep") {
        ::usleep(1000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // Killing the last process holding the descriptor makes the kernel drop the flock.
    EXPECT_TRUE(lock_is_free(path));
}

// Whether /proc/locks shows a lock request that waits for the lock on `path`.
bool has_blocked_flock(const fs::path& path) {
    // If the file cannot be stat'ed, no waiter can be recognised, so the answer is false.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    // Lines in /proc/locks name the file as major:minor:inode, so ":<inode> " matches the inode
    // field with its delimiters; only the inode is compared, not the device.
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    std::istringstream locks(velmora::testing::read_file("/proc/locks"));
    for (std::string line; std::getline(locks, line);) {
        // A "-> " marker in front of the lock type is how /proc/locks lists a request that is
        // still waiting.
        if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Two threads of one process exclude each other as two processes do: the waiting lock returns
// only once the other thread has let go.
TEST(FileLock, AWaitingLockReturnsWhenAnotherThreadLetsGo) {
    const TempDir dir;
    const fs::path path = dir / "guard.lock";
    FileLock held;
    ASSERT_FALSE(FileLock::lock(path, held));
    std::atomic<bool> released{false}, taken{false};
    std::thread waiter([&] {
        FileLock mine;
        EXPECT_FALSE(FileLock::lock(path, mine));
        EXPECT_TRUE(released.load());
        taken = true;
    });
    // The system lists the waiter as blocked on this file's lock before it is let go.
    while (!has_blocked_flock(path)) {
        std::this_thread::yield();
    }
    // While the first lock is held, the waiter has not returned.
    EXPECT_FALSE(taken.load());
    // Set before the release so the waiter, once it returns, can confirm it did not get the lock
    // early.
    released = true;
    // Move-assigning an empty FileLock ends the held lock, which wakes the waiter.
    held = FileLock();
    waiter.join();
    EXPECT_TRUE(taken.load());
}

TEST(FileLock, UnopenablePathIsTheSystemsError) {
    const TempDir dir;
    FileLock lock;
    // The parent folder does not exist, so opening fails before any locking. Both the trying and
    // the waiting call report the open error, and the owner stays empty.
    EXPECT_EQ(FileLock::try_lock(dir / "missing" / "guard.lock", lock),
              std::errc::no_such_file_or_directory);
    EXPECT_EQ(FileLock::lock(dir / "missing" / "guard.lock", lock),
              std::errc::no_such_file_or_directory);
    EXPECT_FALSE(lock.held());
}

// How many of this process's descriptors are open on `target`: a path, or "pipe:[inode]".
int descriptors_on(const fs::path& target) {
    // Counts entries of /proc/self/fd whose link text equals `target`; pipe descriptors read as
    // "pipe:[inode]".
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code closed;  // the listing's own descriptor is gone once it is read
        count += fs::read_symlink(entry.path(), closed) == target ? 1 : 0;
    }
    return count;
}

// Each owner of a descriptor, opened on the path `place` (made for it) or on a pipe. `target`
// is what the system names as the open file.
struct OwnedOpener {
    // O_CREAT creates the file if it is missing, so each call opens exactly one new descriptor on
    // `place`.
    static OwnedDescriptor open(const fs::path& place, fs::path& target) {
        target = place;
        return OwnedDescriptor(::open(place.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
    }
};
struct FileOpener {
    static File open(const fs::path& place, fs::path& target) {
        target = place;
        File file;
        EXPECT_FALSE(File::open(place, File::Mode::Create, file));
        return file;
    }
};
struct WriteFileOpener {
    static WriteFile open(const fs::path& place, fs::path& target) {
        target = place;
        // The folder's descriptor is closed when this function returns. It points at the parent,
        // not at `place`, so it never affects the count for `target`.
        LinkSafeFolder folder;
        WriteFile file;
        EXPECT_FALSE(LinkSafeFolder::open(place.parent_path(), folder));
        EXPECT_FALSE(folder.create_file(place.filename(), file));
        return file;
    }
};
struct FolderOpener {
    static LinkSafeFolder open(const fs::path& place, fs::path& target) {
        target = place;
        // Here `target` is the folder itself, since a folder's own descriptor is what this owner
        // holds.
        fs::create_directory(place);
        LinkSafeFolder folder;
        EXPECT_FALSE(LinkSafeFolder::open(place, folder));
        return folder;
    }
};
struct LockOpener {
    static FileLock open(const fs::path& place, fs::path& target) {
        target = place;
        FileLock lock;
        EXPECT_FALSE(FileLock::try_lock(place, lock));
        return lock;
    }
};
struct PipeOpener {
    // The write end is closed at once, so only the read end owned by PipeEnd remains open on the
    // pipe. `target` is its "pipe:[inode]" name as read from /proc.
    static PipeEnd open(const fs::path&, fs::path& target) {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ::close(ends[1]);
        target = fs::read_symlink("/proc/self/fd/" + std::to_string(ends[0]));
        return PipeEnd(ends[0]);
    }
};

template <typename Opener>
class DescriptorOwner : public ::testing::Test {
protected:
    auto open(const std::string& name, fs::path& target) const {
        // The path is made canonical because /proc shows resolved paths; a temp folder reached
        // through a symlink would otherwise never match.
        return Opener::open(fs::canonical(dir_.path()) / name, target);
    }

private:
    TempDir dir_;
};

using Openers = ::testing::Types<OwnedOpener, FileOpener, WriteFileOpener, FolderOpener, LockOpener,
                                 PipeOpener>;
// Runs each typed test once per owner type in Openers.
TYPED_TEST_SUITE(DescriptorOwner, Openers);

// Moving hands the descriptor on whole: the owner moved into closes what it held at once, and
// an owner moved from closes nothing when it ends; only the last owner closes it.
TYPED_TEST(DescriptorOwner, HandsItsDescriptorOnAndClosesItOnce) {
    fs::path old_file, new_file;
    // std::optional lets the test end each owner with reset() at a chosen moment instead of at
    // scope exit.
    std::optional target(this->open("old", old_file));
    std::optional source(this->open("new", new_file));
    ASSERT_EQ(descriptors_on(old_file), 1);
    ASSERT_EQ(descriptors_on(new_file), 1);

    *target = std::move(*source);
    // Move assignment closed the descriptor the target held before.
    EXPECT_EQ(descriptors_on(old_file), 0);
    EXPECT_EQ(descriptors_on(new_file), 1);
    source.reset();
    // Destroying the moved-from source closed nothing: the descriptor is still open once.
    EXPECT_EQ(descriptors_on(new_file), 1);

    std::optional last(std::move(*target));
    target.reset();
    EXPECT_EQ(descriptors_on(new_file), 1);
    last.reset();
    // Only destroying the last owner, which was move-constructed, closes the descriptor.
    EXPECT_EQ(descriptors_on(new_file), 0);
}

}  // namespace
}  // namespace velmora::platform
