#include "common/process_helpers.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "qt_printers.hpp"
#include "testing/temp_dir.hpp"

extern char** environ;

namespace {

using velmora::testing::TempDir;

// A long sleep running under an executable name of the test's choosing.
class NamedChild {
public:
    NamedChild(const std::filesystem::path& folder, const std::string& name) {
        std::filesystem::create_directories(folder);
        const auto exe = folder / name;
        std::filesystem::copy_file("/bin/sleep", exe,
                                   std::filesystem::copy_options::overwrite_existing);
        std::string path = exe.string();
        std::string seconds = "600";
        char* argv[] = {path.data(), seconds.data(), nullptr};
        if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
            pid_ = 0;
        }
    }
    ~NamedChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // The signal that ended the child, 0 when it still runs; waits for that end when told.
    int endSignal(bool wait) {
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, wait ? 0 : WNOHANG) != pid_) {
            return 0;
        }
        pid_ = 0;
        return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
};

TEST(ProcessHelpersTest, FindsAndEndsEveryProcessOfTheNameAndNothingElse) {
    TempDir dir;
    const std::string name = "probe-" + std::to_string(::getpid()) + ".exe";
    NamedChild first(dir / "a", name);
    NamedChild second(dir / "b" / "deeper", name);  // same name, other folder
    NamedChild other(dir / "a", "other-" + name);
    ASSERT_TRUE(first.started() && second.started() && other.started());
    const QString qname = QString::fromStdString(name);

    EXPECT_TRUE(isProcessRunning(qname));
    EXPECT_FALSE(isProcessRunning("absent-" + qname));
    killProcess(qname);
    EXPECT_EQ(first.endSignal(true), SIGKILL);
    EXPECT_EQ(second.endSignal(true), SIGKILL);
    EXPECT_FALSE(isProcessRunning(qname));
    EXPECT_EQ(other.endSignal(false), 0);
    EXPECT_TRUE(isProcessRunning("other-" + qname));
}

// Holds the calling thread and the processes handed to it on one CPU, the processes at idle
// priority: a process killed there cannot run to its end until this thread waits for something.
// So what a check sees right after a kill tells whether the killer waited for the end.
class SharedCpu {
public:
    SharedCpu() {
        sched_getaffinity(0, sizeof(saved_), &saved_);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &one_);
                break;
            }
        }
        held_ = sched_setaffinity(0, sizeof(one_), &one_) == 0;
    }
    ~SharedCpu() { sched_setaffinity(0, sizeof(saved_), &saved_); }
    SharedCpu(const SharedCpu&) = delete;
    SharedCpu& operator=(const SharedCpu&) = delete;

    bool hold(pid_t pid) {
        const sched_param idle{};
        held_ = held_ && sched_setaffinity(pid, sizeof(one_), &one_) == 0 &&
                sched_setscheduler(pid, SCHED_IDLE, &idle) == 0;
        return held_;
    }

private:
    cpu_set_t saved_{};
    cpu_set_t one_{};
    bool held_ = false;
};

TEST(ProcessHelpersTest, KillingReturnsOnlyOnceTheProcessesAreGone) {
    TempDir dir;
    const std::string name = "probe-" + std::to_string(::getpid()) + "-slow.exe";
    NamedChild first(dir / "a", name);
    NamedChild second(dir / "b", name);
    ASSERT_TRUE(first.started() && second.started());
    const QString qname = QString::fromStdString(name);
    SharedCpu cpu;
    ASSERT_TRUE(cpu.hold(first.pid()) && cpu.hold(second.pid()));

    killProcess(qname);
    EXPECT_FALSE(isProcessRunning(qname));
}

TEST(ProcessHelpersTest, AnUpperCaseQueryFindsALowerCaseExecutable) {
    TempDir dir;
    const std::string name = "probe-" + std::to_string(::getpid()) + "-lower.exe";
    NamedChild child(dir.path(), name);
    ASSERT_TRUE(child.started());
    const QString upper = QString::fromStdString(name).toUpper();
    EXPECT_TRUE(isProcessRunning(upper));
    killProcess(upper);
    EXPECT_EQ(child.endSignal(true), SIGKILL);
}

TEST(ProcessHelpersTest, KillingANameNothingRunsUnderReturnsQuietly) {
    killProcess("absent-" + QString::number(::getpid()) + ".exe");
    killProcess(QString());
    EXPECT_FALSE(isProcessRunning(QString()));
}

}  // namespace
