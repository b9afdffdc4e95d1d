/*
 * Tests platform::write_file_atomically and File::copy_from. For the atomic write, the tests check
 * that each call replaces the whole content and leaves no temporary file beside the target. When a
 * write fails, the old file and the folder listing must stay as they were. Under racing writers, a
 * reader must never see a cut or mixed text. Error codes are compared through os_text, so a
 * failure prints the OS message rather than a number. The copy test runs only where /dev/shm is on
 * a file system of a different type from the temporary folder.
 */
#include "base/file_io.hpp"

#include <gtest/gtest.h>
#include <sys/vfs.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/error.hpp"
#include "file_size_limit.hpp"
#include "testing/files.hpp"
#include "testing/temp_dir.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_file;
using testing::write_file;

// Gives the same "message (os error N)" text the launcher displays, or "<success>" for an empty
// code, so a mismatch shows readable text on both sides.
std::string os_text(std::error_code error) {
    return error ? ComponentError::from_os(error).display : "<success>";
}

TEST(AtomicWrite, CreatesOrReplacesTheWholeFileAndLeavesNothingBeside) {
    testing::TempDir dir;
    const fs::path file = dir / "state.ron";
    EXPECT_EQ(os_text(platform::write_file_atomically(file, "first, and longer than the second")),
              "<success>");
    EXPECT_EQ(read_file(file), "first, and longer than the second");
    // An empty text is a valid write that truncates the earlier, longer content.
    EXPECT_EQ(os_text(platform::write_file_atomically(file, "")), "<success>");
    EXPECT_EQ(read_file(file), "");
    EXPECT_EQ(os_text(platform::write_file_atomically(file, "second")), "<success>");
    EXPECT_EQ(read_file(file), "second");
    // Only the target is left in the folder: no temporary file survives the three replacements.
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"state.ron"});
}

struct FailureCase {
    std::string name;
    // Prepares the failure for a write to `file`; what it returns lives until the write ends.
    std::function<std::shared_ptr<void>(const fs::path& file)> arrange;
    // The exact os_text expected from the failed write.
    std::string error;
};

// Prints only the case name when gtest reports a failing parameter.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class AtomicWriteFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AtomicWriteFailures, LeaveThePreviousFileAndNoTemporaryFile) {
    testing::TempDir dir;
    const fs::path file = dir / "sub" / ".install_path.txt";
    fs::create_directories(file.parent_path());
    write_file(file, "/previous/base");
    const auto before = names_in(file.parent_path());
    std::error_code error;
    {
        const auto arranged = GetParam().arrange(file);
        error = platform::write_file_atomically(file, "/the/new/base/that/does/not/fit");
    }
    EXPECT_EQ(os_text(error), GetParam().error);
    // In TargetIsAFolder the path is now a folder, and in FolderMissing it is gone, so the old
    // content is checked only where a regular file remains.
    if (fs::is_regular_file(file)) {
        EXPECT_EQ(read_file(file), "/previous/base");
    }
    // FolderMissing removes the parent itself, so the listing is compared only while the parent
    // still exists.
    if (fs::exists(file.parent_path())) {
        EXPECT_EQ(names_in(file.parent_path()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, AtomicWriteFailures,
    ::testing::Values(FailureCase{"WriteCutShortByAFullDisk",
                                  [](const fs::path&) {
                                      // Any write past byte 8 now fails with EFBIG (27); the new
                                      // text is longer than that, so the write stops part way.
                                      return std::make_shared<testing::FileSizeLimit>(8);
                                  },
                                  "File too large (os error 27)"},
                      FailureCase{"TargetIsAFolder",
                                  [](const fs::path& file) {
                                      // The target path becomes a non-empty folder, so replacing
                                      // it fails with EISDIR (21).
                                      fs::remove(file);
                                      fs::create_directories(file / "inside");
                                      return nullptr;
                                  },
                                  "Is a directory (os error 21)"},
                      FailureCase{"FolderMissing",
                                  [](const fs::path& file) {
                                      // Removes the whole parent, so nothing can be created beside
                                      // the target and the write fails with ENOENT (2).
                                      fs::remove_all(file.parent_path());
                                      return nullptr;
                                  },
                                  "No such file or directory (os error 2)"}),
    [](const auto& info) { return info.param.name; });

// Writers racing on one file, each with texts of its own, while a reader reads it: every read
// finds one writer's whole text, never a cut or mixed one.
TEST(AtomicWrite, ConcurrentWritersNeverShowACutFile) {
    testing::TempDir dir;
    const fs::path file = dir / "launcher_state.ron";
    const auto text_of = [](int writer) {
        // 64 KiB of one letter per writer ('a' to 'd'), so a cut shows as a wrong size and a mix
        // shows as a second letter.
        return std::string(64 * 1024, static_cast<char>('a' + writer));
    };
    // Seeds a whole text before the reader starts, so even the first read must find one. A false
    // error_code means success.
    ASSERT_FALSE(platform::write_file_atomically(file, text_of(0)));
    std::vector<std::thread> writers;
    writers.reserve(4);
    // Each thread writes only its own slot, and the slots are read only after the joins.
    std::vector<std::error_code> errors(4);
    for (int writer = 0; writer < 4; ++writer) {
        writers.emplace_back([&, writer] {
            // A writer stops at its first error, so the slot keeps that first error rather than a
            // later success.
            for (int round = 0; round < 25 && !errors[writer]; ++round) {
                errors[writer] = platform::write_file_atomically(file, text_of(writer));
            }
        });
    }
    std::set<std::string> seen_wrong;
    std::thread reader([&] {
        for (int read = 0; read < 200; ++read) {
            const std::string text = read_file(file);
            // The size test comes first and short-circuits, so front() is reached only on a 64 KiB
            // text, never on an empty one.
            if (text.size() != 64 * 1024 ||
                text.find_first_not_of(text.front()) != std::string::npos) {
                // Keeps the first 16 characters and the size of each bad read; the set removes
                // repeats.
                seen_wrong.insert(text.substr(0, 16) + "... (" + std::to_string(text.size()) + ")");
            }
        }
    });
    for (auto& writer : writers) {
        writer.join();
    }
    reader.join();
    for (const auto& error : errors) {
        EXPECT_EQ(os_text(error), "<success>");
    }
    // gtest streams this message only on failure, which is when the set is non-empty and begin()
    // is valid.
    EXPECT_TRUE(seen_wrong.empty()) << *seen_wrong.begin();
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"launcher_state.ron"});
}

// The file system type of `path`, or 0 when it cannot be told.
long file_system_type(const fs::path& path) {
    struct statfs info {};
    // f_type identifies the file system's type; 0 stands for a failed statfs and never matches as
    // a type.
    return ::statfs(path.c_str(), &info) == 0 ? static_cast<long>(info.f_type) : 0;
}

// The system cannot copy between file systems of different kinds; the copy then goes through
// the caller's buffer, from and to the offsets asked, and stops where the source ends.
TEST(FileCopy, CopiesBetweenKindsOfFileSystemThroughItsBuffer) {
    const testing::TempDir dir;
    const fs::path shm = "/dev/shm";
    const long here = file_system_type(dir.path());
    const long there = file_system_type(shm);
    // The test is skipped unless both types are known and they differ.
    if (here == 0 || there == 0 || here == there) {
        GTEST_SKIP() << "needs /dev/shm on a file system of another kind than " << dir.path();
    }
    const std::string content(70'000, 'L');
    write_file(dir / "source", "head" + content);
    // The temporary folder's unique name keeps parallel runs from sharing one target in /dev/shm.
    const fs::path target = shm / ("velmora-copy-" + dir.path().filename().string());
    std::error_code error;
    std::uint64_t copied = 0;
    {
        auto source = open_file(dir / "source", File::Mode::Read);
        auto written = open_file(target, File::Mode::Create);
        ASSERT_TRUE(source && written);
        // Traced from the checks below: the source offset of 4 skips "head", and the target offset
        // of 3 leaves three zero bytes before the copy. The 100'000 bytes asked exceed the 70'000
        // left, so `copied` ends at 70'000.
        error = written->copy_from(*source, 4, 3, 100'000, 32'768, copied);
    }
    const std::string result = read_file(target);
    // Removed before the expectations, so /dev/shm is cleaned even when a check fails.
    fs::remove(target);
    EXPECT_EQ(os_text(error), "<success>");
    EXPECT_EQ(copied, content.size());
    EXPECT_EQ(result, std::string(3, '\0') + content);
}

}  // namespace
}  // namespace velmora
