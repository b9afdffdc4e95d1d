/*
 * Tests the process snapshot against a real child and the pure text helpers for the Windows
 * tasklist and taskkill tools. Each snapshot test copies /bin/sleep under a chosen file name,
 * spawns it through RenamedSleeper, and looks its pid up with find_pid, which takes a fresh
 * snapshot on every call. The child is killed and reaped by stop or by the destructor, so none
 * outlives its test. The tasklist cases build their text from one sample listing.
 */
#include "platform/process_list.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "testing/files.hpp"
#include "testing/temp_dir.hpp"

extern char** environ;

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempDir;

// A copy of /bin/sleep under a chosen file name, run as a child for the test's duration.
class RenamedSleeper {
public:
    // The copy is made executable by its owner before spawning; argv[0] is the bare file name. A
    // failed spawn throws, so no object is left with pid_ still -1.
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

    // Setting pid_ to -1 makes stop idempotent, so the destructor after an explicit stop does
    // nothing. waitpid reaps the killed child so it leaves the process table.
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

// A failed snapshot is reported as a test failure but still searched. Returns a copy of the first
// entry with this pid, or nullopt.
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
    // Once reaped, the pid may be reused by another process, so the check is only that no entry
    // with this pid still carries the child's name.
    EXPECT_FALSE(after && after->name == "Velmora.exe");
}

// A running program whose file was deleted, or replaced by a new one, is still listed under the
// name and path it was started from.
TEST(ProcessSnapshot, ListsAChildWhoseFileWasDeletedOrReplacedByItsOwnName) {
    const TempDir dir;
    const std::function<void(const fs::path&)> changes[] = {
        [](const fs::path& exe) { fs::remove(exe); },
        [](const fs::path& exe) {
            // Writing under a second name and renaming over exe leaves the path naming a different
            // file, while the child still runs the old one.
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
        EXPECT_EQ(entry->exe, exe);
        child.stop();
        // copy_file with default options fails when the target exists, so the next pass needs exe
        // gone; after the deleting change this removes nothing.
        fs::remove(exe);
    }
}

// A file whose name really ends in " (deleted)" keeps it while it is still there.
TEST(ProcessSnapshot, KeepsANameThatOnlyLooksDeleted) {
    const TempDir dir;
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
    // Expects the test binary to be named process_list_test.
    EXPECT_EQ(self->name, "process_list_test");
}

// tasklist's answers as Windows prints them.
constexpr std::string_view kListed =
    "\r\nImage Name                     PID Session Name        Session#    Mem Usage\r\n"
    "========================= ======== ================ =========== ============\r\n"
    "Velmora.exe                   6120 Console                    1     48,212 K\r\n";

// Replaces the 11 characters of "Velmora.exe" in the sample; e.g. "VELMORA.EXE" has the same
// length, so the columns stay aligned.
std::string listing(std::string_view shown) {
    std::string text(kListed);
    text.replace(text.find("Velmora.exe"), 11, shown);
    return text;
}

TEST(WindowsToolsTest, TasklistOutputListsTheNameAsGivenOrInLowerCase) {
    const struct {
        std::string output;
        bool listed;
    } cases[] = {
        {listing("Velmora.exe"), true},
        {listing("velmora.exe"), true},
        {listing("VELMORA.EXE"), false},
        {"INFO: No tasks are running which match the specified criteria.\r\n", false},
        {"", false},
    };
    // Exact and all-lower-case names count as listed; all upper case, the no-match INFO message
    // and empty output do not.
    for (const auto& c : cases) {
        EXPECT_EQ(velmora::platform::tasklist_lists_image(c.output, "Velmora.exe"), c.listed)
            << c.output;
    }
}

TEST(WindowsToolsTest, CommandLinesFilterAndForceByImageName) {
    EXPECT_EQ(velmora::platform::tasklist_arguments("Velmora.exe"),
              (std::vector<std::string>{"/FI", "imagename eq Velmora.exe"}));
    EXPECT_EQ(velmora::platform::taskkill_command_line("Velmora.exe"),
              "taskkill /im Velmora.exe /f");
}

}  // namespace
}  // namespace velmora::platform
