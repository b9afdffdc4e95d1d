#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "platform/file_lock.hpp"
#include "platform/named_mutex.hpp"
#include "testing/files.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_dir.hpp"

extern char** environ;

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;
using velmora::testing::ScopedEnv;
using velmora::testing::TempDir;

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
    EXPECT_EQ(FileLock::try_lock(path, second), std::errc::resource_unavailable_try_again);
    EXPECT_FALSE(second.held());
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
    while (lock_is_free(path) || fs::read_symlink(child_exe, ignored).filename() != "sleep") {
        ::usleep(1000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_TRUE(lock_is_free(path));
}

// Whether /proc/locks shows a lock request that waits for the lock on `path`.
bool has_blocked_flock(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    std::istringstream locks(velmora::testing::read_file("/proc/locks"));
    for (std::string line; std::getline(locks, line);) {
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
    EXPECT_FALSE(taken.load());
    released = true;
    held = FileLock();
    waiter.join();
    EXPECT_TRUE(taken.load());
}

TEST(FileLock, UnopenablePathIsTheSystemsError) {
    const TempDir dir;
    FileLock lock;
    EXPECT_EQ(FileLock::try_lock(dir / "missing" / "guard.lock", lock),
              std::errc::no_such_file_or_directory);
    EXPECT_EQ(FileLock::lock(dir / "missing" / "guard.lock", lock),
              std::errc::no_such_file_or_directory);
    EXPECT_FALSE(lock.held());
}

// The environments that two starts of a program may come with: other runtime, home and
// temporary folders, or none of them.
struct StartEnvironment {
    std::optional<std::string> runtime, home, temp;
};

void apply(ScopedEnv& env, const StartEnvironment& start) {
    env.set("XDG_RUNTIME_DIR", start.runtime);
    env.set("HOME", start.home);
    env.set("TMPDIR", start.temp);
}

// A machine-wide mutex is one lock in the one fixed folder whatever the environment of each
// start says; it is free again once its holder lets it go.
TEST(NamedMutexTest, AMachineMutexIsOneLockWhateverTheEnvironment) {
    using velmora::platform::MutexScope;
    using velmora::platform::NamedMutex;
    TempDir locks, a, b;
    const std::string name = "com.test.vm";
    const StartEnvironment in_a{a.path().string(), a.path().string(), a.path().string()};
    const StartEnvironment in_b{b.path().string(), b.path().string(), b.path().string()};
    const StartEnvironment none{};
    const std::pair<StartEnvironment, StartEnvironment> pairs[] = {
        {in_a, in_b}, {in_a, none}, {none, in_b}, {none, none}};
    ScopedEnv env;
    env.set("VELMORA_LOCK_ROOT", locks.path().string());
    for (const auto& [first_start, second_start] : pairs) {
        {
            NamedMutex first, second;
            apply(env, first_start);
            ASSERT_FALSE(NamedMutex::create(name, MutexScope::Machine, first));
            EXPECT_EQ(first.state(), NamedMutex::State::Owned);
            apply(env, second_start);
            ASSERT_FALSE(NamedMutex::create(name, MutexScope::Machine, second));
            EXPECT_EQ(second.state(), NamedMutex::State::AlreadyExists);
        }
        NamedMutex again;
        ASSERT_FALSE(NamedMutex::create(name, MutexScope::Machine, again));
        EXPECT_EQ(again.state(), NamedMutex::State::Owned);
    }
    EXPECT_EQ(velmora::testing::names_in(locks.path()), std::set<std::string>{name + ".lock"});
    EXPECT_TRUE(fs::is_empty(a.path()) && fs::is_empty(b.path()));
}

// A user's mutex lies in the user's runtime folder, else in a folder of the user's own in the
// fixed folder, never in TMPDIR or HOME.
TEST(NamedMutexTest, AUserMutexLiesInTheRuntimeFolderElseInTheUsersOwnFolder) {
    using velmora::platform::MutexScope;
    using velmora::platform::NamedMutex;
    TempDir locks, runtime, a, b;
    const fs::path own = locks / ("velmora-" + std::to_string(::geteuid()));
    const struct {
        std::optional<std::string> runtime;
        fs::path folder;
    } cases[] = {
        {runtime.path().string(), runtime.path()},
        {std::nullopt, own},
        {"relative/run", own},
    };
    ScopedEnv env;
    env.set("VELMORA_LOCK_ROOT", locks.path().string());
    for (const auto& c : cases) {
        NamedMutex first, second;
        apply(env, {c.runtime, a.path().string(), a.path().string()});
        ASSERT_FALSE(NamedMutex::create("launcher", MutexScope::User, first));
        apply(env, {c.runtime, b.path().string(), b.path().string()});
        ASSERT_FALSE(NamedMutex::create("launcher", MutexScope::User, second));
        EXPECT_EQ(first.state(), NamedMutex::State::Owned);
        EXPECT_EQ(second.state(), NamedMutex::State::AlreadyExists);
        EXPECT_TRUE(fs::is_regular_file(c.folder / "launcher.lock")) << c.folder;
    }
    EXPECT_EQ(fs::status(own).permissions(), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(a.path()) && fs::is_empty(b.path()));
}

// Places that another user could control, or that cannot hold a lock, are errors: never a
// second owner, and never a file made behind a link.
TEST(NamedMutexTest, AFolderOrLockFileThatCannotBeTrustedIsAnError) {
    using velmora::platform::MutexScope;
    using velmora::platform::NamedMutex;
    TempDir locks, elsewhere;
    const fs::path own = locks / ("velmora-" + std::to_string(::geteuid()));
    const struct {
        const char* name;
        MutexScope scope;
        std::function<void()> spoil;
        std::errc error;
    } cases[] = {
        {"own folder open to all", MutexScope::User,
         [&] {
             fs::create_directory(own);
             fs::permissions(own, fs::perms::all);
         },
         std::errc::permission_denied},
        {"own folder a link", MutexScope::User,
         [&] { fs::create_directory_symlink(elsewhere.path(), own); },
         std::errc::permission_denied},
        {"lock file a link", MutexScope::Machine,
         [&] { fs::create_symlink(elsewhere / "target", locks / "m.lock"); },
         std::errc::too_many_symbolic_link_levels},
        {"lock file a FIFO", MutexScope::Machine,
         [&] { ASSERT_EQ(::mkfifo((locks / "m.lock").c_str(), 0600), 0); },
         std::errc::invalid_argument},
        {"lock file a folder", MutexScope::Machine, [&] { fs::create_directory(locks / "m.lock"); },
         std::errc::is_a_directory},
    };
    ScopedEnv env;
    env.set("VELMORA_LOCK_ROOT", locks.path().string());
    env.set("XDG_RUNTIME_DIR", std::nullopt);
    for (const auto& c : cases) {
        for (const auto& entry : fs::directory_iterator(locks.path())) {
            fs::remove_all(entry.path());
        }
        c.spoil();
        NamedMutex mutex;
        EXPECT_EQ(NamedMutex::create("m", c.scope, mutex), c.error) << c.name;
        EXPECT_TRUE(fs::is_empty(elsewhere.path())) << c.name;
    }
}

}  // namespace
}  // namespace velmora::platform
