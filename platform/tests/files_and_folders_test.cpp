#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <string_view>

#include "platform/file_mode.hpp"
#include "platform/left_over_folders.hpp"
#include "platform/link_safe_files.hpp"
#include "testing/files.hpp"
#include "testing/temp_dir.hpp"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempDir;
using velmora::testing::write_file;

TEST(FileModeTest, MakesAReadOnlyFileRunnable) {
    TempDir dir;
    velmora::testing::write_file(dir / "tool", "#!/bin/sh\n");
    fs::permissions(dir / "tool", fs::perms::owner_read);
    ASSERT_FALSE(velmora::platform::make_executable(dir / "tool"));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "tool").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(velmora::platform::make_executable(dir / "missing"),
              std::errc::no_such_file_or_directory);
}

// A temporary folder as a killed installer leaves it, beside entries that only look like one.
class LeftOverFoldersTest : public ::testing::Test {
protected:
    static constexpr std::string_view kPrefix = "velmora-installer-tools-";

    fs::path in(std::string_view end) const {
        return temp / (std::string(kPrefix) + std::string(end));
    }

    std::error_code sweep() const {
        return velmora::platform::remove_left_over_folders(temp.path(), kPrefix);
    }

    TempDir temp;
    TempDir outside;
};

TEST_F(LeftOverFoldersTest, RemovesOnlyThisUsersRealFoldersOfTheLeftOverName) {
    using velmora::testing::names_in;
    using velmora::testing::write_file;
    write_file(outside / "mine.txt", "mine");
    // The leftover, with a link inside to a folder outside it.
    write_file(in("aB3xY9") / "7z.so", "tool");
    write_file(in("aB3xY9") / "nested/app.zip", "payload");
    fs::create_directory_symlink(outside.path(), in("aB3xY9") / "nested/outside");
    // Entries of that name that are no folder of ours, and folders of other names.
    fs::create_directory_symlink(outside.path(), in("Lnk001"));
    write_file(in("File01"), "a file");
    for (const std::string_view end : {"Long001", "Shrt1", "a-b.c1", ""}) {
        fs::create_directory(in(end));
    }
    fs::create_directory(temp / "other-aB3xY9");
    const std::set<std::string> kept = {std::string(kPrefix) + "Lnk001",
                                        std::string(kPrefix) + "File01",
                                        std::string(kPrefix) + "Long001",
                                        std::string(kPrefix) + "Shrt1",
                                        std::string(kPrefix) + "a-b.c1",
                                        std::string(kPrefix),
                                        "other-aB3xY9"};

    EXPECT_FALSE(sweep());
    EXPECT_EQ(names_in(temp.path()), kept);
    EXPECT_EQ(velmora::testing::read_file(outside / "mine.txt"), "mine");
    EXPECT_TRUE(fs::is_symlink(in("Lnk001")));
    EXPECT_FALSE(velmora::platform::remove_left_over_folders(temp / "missing", kPrefix));
}

// Only root can give a folder to another user.
TEST_F(LeftOverFoldersTest, AnotherUsersFolderOfThatNameStays) {
    velmora::testing::write_file(in("Other1") / "theirs.txt", "theirs");
    // Only a root that owns the machine's users can give a folder away: not a normal user, nor
    // the root of a user namespace, where no other user is mapped.
    if (::chown(in("Other1").c_str(), 4321, 4321) != 0) {
        GTEST_SKIP() << "cannot give a folder to another user here: " << std::strerror(errno);
    }
    EXPECT_FALSE(sweep());
    EXPECT_EQ(velmora::testing::read_file(in("Other1") / "theirs.txt"), "theirs");
}

TEST(ReadRegularFile, TakesWhatTheFileHoldsWhateverItsLengthSays) {
    const TempDir dir;
    write_file(dir / "hive.ini", "[key]\nvalue=1\n");
    const struct {
        fs::path file;
        std::size_t limit;
        std::errc failure;  // std::errc() for none
    } cases[] = {
        {dir / "hive.ini", 14, std::errc()},
        {dir / "hive.ini", 13, std::errc::file_too_large},
        // A limit far beyond what could be held in memory costs nothing up front.
        {dir / "hive.ini", std::numeric_limits<std::size_t>::max() / 2, std::errc()},
        // /proc files tell a length of 0 and hold more.
        {"/proc/self/status", 1 << 20, std::errc()},
        {"/proc/self/status", 8, std::errc::file_too_large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string() + " at most " + std::to_string(c.limit));
        std::string text = "before";
        const std::error_code read = read_regular_file(c.file, c.limit, text);
        EXPECT_EQ(std::errc(read.default_error_condition().value()), c.failure);
        if (c.failure != std::errc()) {
            EXPECT_EQ(text, "before");
        } else if (c.file.filename() == "status") {
            EXPECT_TRUE(text.starts_with("Name:")) << text;
        } else {
            EXPECT_EQ(text, "[key]\nvalue=1\n");
        }
    }
}

}  // namespace
}  // namespace velmora::platform
